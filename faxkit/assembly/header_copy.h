// Pages with the fax header line, and copies of whole documents with it.
#pragma once

#include <cstdint>
#include <string>

#include "assembly/header_line.h"
#include "platform/wintypes.h"

namespace faxkit::assembly {

// The header fields of a document: the local time now, the sender from
// settingsFile, the title (the description's Title, else its Subject, else
// the file name without extension) and the page count. False with status
// set when the document cannot be read.
bool document_header_fields(const std::u16string& path, const std::string& settingsFile, HeaderFields& fields,
                            uint32_t& status);

// The fax program's settings file: "telvora.ini" in the data folder.
std::string fax_settings_file();

// Loads a page as HBitmapFaxPageLoadW does and draws the header line for
// that page over it. The result is the loader's; a bitmap that cannot be
// drawn on is deleted and reported as not made (0xFFC6FFFF).
uint64_t load_page_with_header(const std::u16string& path, HBITMAP* out, int page, uint32_t flags,
                               HeaderFields fields);

// Copies the document into output page by page with the header line over
// every page, keeping its description. Written to a temporary file in the
// output's folder and renamed into place; on failure no output is left and
// an existing output is kept. Returns the page count << 16 or a status with
// bit 15 set.
uint32_t add_header_copy(const std::u16string& source, const std::u16string& output,
                         const std::string& settingsFile);

// Assembler flags for appending one page with the header: the source's
// coding kind (bits < 8) or kind and JPEG quality (colour pages and JPEG
// pages as JPEG, quality raised by 6, at most 95).
uint32_t header_copy_flags(int bitsPerPixel, int codingKind, int jpegQuality);

}  // namespace faxkit::assembly
