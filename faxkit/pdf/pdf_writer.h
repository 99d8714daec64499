// The PDF writer: a multi-page TIFF becomes a PDF with one picture per page
// and, optionally, an invisible text layer over each picture. Coded page
// data is copied unchanged wherever PDF has a matching filter; Group 3 and
// Group 4 data only after a strict decode shows that every reader decodes it
// to the page's rows and columns (a Group 3 page's strips one after another
// as one stream), other fax pages are coded again as Group 4 from libtiff's
// rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "textlayer/text_record.h"

namespace faxkit::pdf {

// Results of the writer.
constexpr int kDone = FAXKIT_WRITE_DONE;
constexpr int kNoMemory = FAXKIT_WRITE_NO_MEMORY;
constexpr int kTiffUnreadable = FAXKIT_WRITE_SOURCE_UNREADABLE;
constexpr int kPdfNotCreated = FAXKIT_WRITE_NOT_CREATED;

// Flags of the writer.
constexpr uint32_t kFlagRenderModeMask = 0x0F;  // text rendering mode, 0 means 3 (invisible)
constexpr uint32_t kFlagTextUncompressed = 0x80;
constexpr uint32_t kFlagTextFromTiff = 0x800;

// One value of the document information: UTF-16 (wide callers) or bytes in
// the system's ANSI code page (ANSI callers and TIFF tags).
struct InfoValue {
  bool present = false;
  bool wide = false;
  std::u16string text;  // wide value
  std::string bytes;    // ANSI value
};

struct DocumentInfo {
  InfoValue subject, creator, producer, author, title;
};

// The caller's document information argument: a record whose first 32-bit
// field is 1 followed by Subject, Creator, Producer, Author and Title, or a
// single string (the Subject); null gives no values.
DocumentInfo document_info(const void* info, bool wide);

// The records of page `index` (from 0, in PDF page order).
using PageText = std::function<std::vector<TOCRPackWord>(size_t index)>;

struct ConvertOptions {
  DocumentInfo info;
  PageText text;        // caller's records, or empty
  uint32_t flags = 0;
  std::string pictures; // a TIFF of pictures over the pages (page_pictures.h), or empty
};

// Converts tiffPath into pdfPath (both UTF-8). The PDF is written into a
// temporary file beside pdfPath and renamed into place only when the whole
// document was written, so a failure never leaves a partial PDF behind.
// Returns kDone or one of the failures above.
int convert_tiff_to_pdf(const std::string& pdfPath, const std::string& tiffPath, const ConvertOptions& options);

// Wide text records in the writer's single-byte form: fields up to RegionId
// copied, text in code page 1251 or 1252 when LangId names it, otherwise in
// the ANSI code page, at most 251 bytes.
TOCRPackWord narrow_record(const TOCRPackWordW& w);

// Stores new document information in a PDF of the writer's form: the given
// values replace theirs in the Info dictionary, everything else (pages, text
// layer, dates) stays byte for byte; the file is rewritten through a
// temporary file and a rename. 0, or -1 when the file is not of our form or
// cannot be written.
int replace_document_info(const std::string& pdfPath, const DocumentInfo& info);

}  // namespace faxkit::pdf
