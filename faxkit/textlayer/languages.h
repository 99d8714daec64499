// Language identifiers of text records and the code pages their text uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace faxkit::textlayer {

// Code page of a record: LangId itself when it is 1250-1254 or at least 255,
// otherwise the table's code page for that language (the value as given when
// the language is unknown).
uint16_t record_codepage(uint16_t langId);

// Whether the table knows the primary language identifier.
bool language_known(uint16_t langId);

// Language identifiers of the spell-check dictionaries installed in the given
// folders (hunspell's "<lang>_<REGION>.dic" files), known to the table, each
// once, at most `limit`.
std::vector<uint32_t> installed_languages(const std::vector<std::string>& folders, size_t limit);

}  // namespace faxkit::textlayer
