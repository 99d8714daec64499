// Reading back the PDF files the writer makes: page facts, page pictures,
// the description (Subject) and the text layer. Only files of the writer's
// form are accepted; anything else, damaged or foreign, gives a status.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "reading/fax_types.h"
#include "textlayer/text_record.h"

namespace faxkit::pdf {

struct PagePicture;

// Statuses of the reader (as 64-bit results: upper half all ones).
constexpr int64_t kDamagedXref = FAXKIT_PDF_DAMAGED_XREF;
constexpr int64_t kNotOurPdf = FAXKIT_PDF_NOT_OURS;  // also: no such page
constexpr int64_t kReaderNoMemory = FAXKIT_PDF_NO_MEMORY;
constexpr uint32_t kTempFileFailed = FAXKIT_E_TEMP_FILE;  // the page's TIFF description cannot be made

constexpr size_t kXrefWindow = 128 * 1024;   // read around the cross-reference table
constexpr size_t kObjectWindow = 16 * 1024;  // read of one object's dictionary

// Random access to the bytes of a PDF (a file or a buffer).
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  // Reads up to n bytes at offset (fewer at the end of the data).
  virtual std::string read(uint64_t offset, size_t n) const = 0;
};
std::unique_ptr<Source> file_source(const std::string& path);  // null when it cannot be opened
std::unique_ptr<Source> memory_source(const uint8_t* data, size_t size);

// One image page as the reader finds it.
struct PdfPage {
  int width = 0, height = 0;
  double mediaWidth = 0, mediaHeight = 0;  // points; 0 when the page has no MediaBox
  int bitsPerComponent = 0, components = 1;
  bool indexed = false;
  std::string palette;           // RGB triples of an indexed image
  int compression = 1;           // TIFF compression of the data: 1, 3, 4, 5, 7, 8
  uint32_t t4options = 0;
  int photometric = 0;
  int predictor = 1;
  uint16_t jpegH = 0, jpegV = 0; // sampling of a colour JPEG's first component (0 unknown)
  bool byteAlignedG4 = false;    // Group 4 rows that start on a byte: no TIFF form
  uint64_t dataOffset = 0, dataSize = 0;
  int textObject = 0;            // the page's text stream, 0 without
  int contentObject = 0;         // the page's picture content stream
  std::vector<int> pictureObjects;  // pictures drawn over the page's picture, in order
};

class PdfReader {
 public:
  explicit PdfReader(const Source& src) : src_(src) {}

  // Reads the header, cross-reference table and every object's dictionary.
  // 0 or a status.
  int64_t open();

  int page_count() const { return pageCount_; }
  // The description of the document (the Info dictionary's Subject).
  bool subject(std::u16string& out) const;
  // Facts of page (from 1); 0 or a status.
  int64_t page(int number, PdfPage& out) const;
  // The pictures over the page (decoded, placed on a grid of xdpi x ydpi);
  // false when one is damaged or off the grid.
  bool page_pictures(int number, const PdfPage& p, double xdpi, double ydpi, std::vector<PagePicture>& out) const;
  // Records of the page's text stream.
  std::vector<TOCRPackWord> page_text(int number) const;
  // Bytes of an object's stream (at most maxBytes), inflated when it is
  // Flate-compressed; false when missing or damaged.
  bool stream_bytes(int object, size_t maxBytes, std::string& out) const;

 private:
  struct Object {
    uint64_t offset = 0;
    std::string dict;         // text up to the stream keyword (or the window)
    uint64_t streamStart = 0; // 0 when the object has no stream
  };
  const Object* object(int number) const;
  bool stream_length(const Object& o, uint64_t& length) const;
  bool picture_mask(const Object& o, int number, const PagePicture& pic, std::string& out) const;

  const Source& src_;
  std::vector<Object> objects_;  // index = object number
  int pageCount_ = -1;
  std::string subjectBytes_;
  bool hasSubject_ = false;
};

// FaxPageInfo of a page (GetPdfPageInfo); page summary or a status.
int64_t pdf_page_facts(const std::string& path, FaxPageInfo& info, int page);
int64_t page_facts(const PdfReader& r, const PdfPage& p, FaxPageInfo& info);

// GetPdfInfoW: the summary of page 1; with out, a LocalAlloc array with one
// record per page.
int64_t pdf_document_facts(const std::string& path, FaxPageInfo** out);

// The page as a page bitmap through the TIFF page loader (HBitmapFaxPageLoadW
// result layout).
int64_t pdf_page_bitmap(const std::string& path, HBITMAP* out, int page, uint32_t flags);

// The Subject of a PDF (at most 127 characters; empty when it has none):
// 0, -1 when the file cannot be opened, or the reader's status.
int64_t pdf_subject(const std::string& path, std::u16string& subject);

// Text records of page (from 1) of a PDF; empty when it has none.
std::vector<TOCRPackWord> pdf_page_text(const std::string& path, int page);

}  // namespace faxkit::pdf
