# Writes the bytes of IN as a C array NAME (plus NAME_size) into OUT.
file(READ ${IN} HEX HEX)
string(LENGTH "${HEX}" HEXLEN)
math(EXPR SIZE "${HEXLEN} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," BYTES "${HEX}")
file(WRITE ${OUT} "#include <cstddef>\nextern \"C\" const unsigned char ${NAME}[] = {${BYTES} 0};\nextern \"C\" const size_t ${NAME}_size = ${SIZE};\n")
