# The Debian package: cpack -G DEB in a release build folder gives
# pendrix_<version>_<arch>.deb, installed with apt-get install ./pendrix_*.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pendrix)
set(CPACK_PACKAGE_VENDOR "Pendrix")
set(CPACK_PACKAGE_CONTACT "Pendrix developers <maintainers@users.noreply.c-seed-be26c39a.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Pendrix developers <maintainers@users.noreply.c-seed-be26c39a.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Факсимильные подписи и печати на документах")
set(CPACK_PACKAGE_DESCRIPTION
    "Pendrix ставит на страницы документов факсимильные подписи, печати,
картинки и надписи и передаёт подписанный документ в PDF, TIFF, по почте
или на печать. Виртуальный принтер Pendrix открывает напечатанное из любой
программы.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Programs and libraries without their debugging symbols.
set(CPACK_STRIP_FILES ON)
# The scripts that keep the print queue "Pendrix" (made on configure, kept on
# upgrade, deleted on removal), with the modes dpkg expects.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed under DESTDIR, so the files written by the install step (main.ini,
# the link in bin/) name the final paths.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Library dependencies found from the programs; the project's own libraries
# live beside them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# The Russian texts of Qt's own buttons, the desktop's hand-offs, fonts with
# Cyrillic glyphs and the data for reading scanned Russian and English text.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-translations-l10n, xdg-utils, fonts-dejavu-core, tesseract-ocr-rus, tesseract-ocr-eng")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, cups-client, pkexec, fonts-liberation2")
# Faxes go out through a HylaFAX server when the maker's fax program is absent.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hylafax-client")
include(CPack)
