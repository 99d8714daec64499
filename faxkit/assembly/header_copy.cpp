// Pages with the fax header line and header copies of documents.
#include "assembly/header_copy.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "assembly/doc_info.h"
#include "assembly/fax_tiff_layout.h"
#include "assembly/glue.h"
#include "assembly/source_pages.h"
#include "conventions/module_state.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "reading/reading_exports.h"

extern "C" int GetDescriptionW(const WCHAR* path, void* out);

namespace faxkit::assembly {
namespace {

constexpr uint64_t kFailedHigh = 0xFFFFFFFF00000000ull;
constexpr uint32_t kBitmapNotMade = 0xFFC6FFFF;

bool failed(uint64_t r) { return (r & 0x8000) != 0; }

// The five buffers start zeroed, so a field the reader does not fill reads as an empty string.
// `record` points into this object's own buffers, so a Description must not be copied.
struct Description {
  WCHAR subject[80] = {}, creator[80] = {}, producer[80] = {}, author[80] = {}, title[80] = {};
  TDocInfoW record{1, subject, creator, producer, author, title};
  void read(const std::u16string& path) { GetDescriptionW(path.c_str(), &record); }
};

// With no '/', npos + 1 wraps to 0 and the whole path is the name. Only the last extension is
// dropped, and a name starting with its only dot keeps it. For example, "/in/report.v2.tif" gives
// "report.v2".
std::u16string file_title(const std::u16string& path) {
  std::u16string name = path.substr(path.find_last_of(u'/') + 1);
  size_t dot = name.find_last_of(u'.');
  return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string fax_settings_file() { return platform::u16_to_utf8(module_state().dataFolderW) + "telvora.ini"; }

// Fails when the page count is 0 or less, with `status` as the count left it. The title falls back
// from the document title, to the subject, to the file name.
bool document_header_fields(const std::u16string& path, const std::string& settingsFile, HeaderFields& f,
                            uint32_t& status) {
  f.pages = source_page_count(path, status);
  if (f.pages <= 0) return false;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  f.when = header_time(local);
  read_header_sender(settingsFile, f);
  Description d;
  d.read(path);
  f.title = d.title[0] ? d.title : d.subject[0] ? d.subject : file_title(path);
  return true;
}

// `fields` is taken by value, so setting the page number here never changes the caller's copy. On
// failure `*out` is null and any bitmap is freed. On success the loader's own result is returned,
// because its upper bits carry the page's coding kind and quality.
uint64_t load_page_with_header(const std::u16string& path, HBITMAP* out, int page, uint32_t flags,
                               HeaderFields fields) {
  HBITMAP bm = nullptr;
  uint64_t r = HBitmapFaxPageLoadW(path.c_str(), &bm, page, flags);
  if (failed(r) || !bm) {
    if (bm) DeleteObject(bm);
    *out = nullptr;
    return failed(r) ? r : (kFailedHigh | kBitmapNotMade);
  }
  fields.page = page;
  if (!draw_header_line(bm, fields)) {
    DeleteObject(bm);
    *out = nullptr;
    return kFailedHigh | kBitmapNotMade;
  }
  *out = bm;
  return r;
}

// Packs the choices into the bit fields `compression_for` reads. The bilevel kind goes in bits
// 12–15, the grey or colour kind in bits 16–19, and quality / 5 in bits 20–24. For example, a
// 24-bit page with quality 80 gives 86, stored as 17, read back as 85.
uint32_t header_copy_flags(int bitsPerPixel, int codingKind, int jpegQuality) {
  uint32_t flags = kFlagBitmaps;
  if (bitsPerPixel == 1) return flags | uint32_t(codingKind & 0xF) << 12;
  if (bitsPerPixel == 24 || codingKind == 5 || codingKind == 6) {
    int quality = std::min(95, (jpegQuality > 0 ? jpegQuality : 75) + 6);
    return flags | uint32_t(codingKind == 5 ? 5 : 6) << 16 | uint32_t(quality / 5) << 20;
  }
  return flags | uint32_t(codingKind & 0xF) << 16;
}

uint32_t add_header_copy(const std::u16string& source, const std::u16string& output,
                         const std::string& settingsFile) {
  HeaderFields fields;
  uint32_t status = 0;
  if (!document_header_fields(source, settingsFile, fields, status)) return status ? status : 0xFFF7FFFF;
  Description d;
  d.read(source);
  DescriptionEntries description;
  description.imageDescription = description_bytes(d.subject);
  description.software = description_bytes(d.creator);
  description.artist = description_bytes(d.author);
  description.documentName = description_bytes(d.title);

  // A fresh name beside the output: the assembler appends to existing files.
  std::string final8 = platform::u16_to_utf8(output);
  // mkstemp only reserves a unique name. It is closed and removed so that the first `glue` call
  // creates the file new, and later calls append to it.
  std::string tmp8 = final8 + ".XXXXXX";
  int fd = ::mkstemp(tmp8.data());
  if (fd < 0) return kCannotCreate;
  ::close(fd);
  ::unlink(tmp8.c_str());
  std::u16string tmp = platform::utf8_to_u16(tmp8);

  bool exactKinds = source_kind(source) != SourceKind::PageBlock;
  uint32_t result = 0;
  for (int page = 1; page <= fields.pages; ++page) {
    HBITMAP bm = nullptr;
    uint64_t r = load_page_with_header(source, &bm, page, 0x800, fields);
    if (failed(r)) {
      result = uint32_t(r);
      break;
    }
    int kind = int((r >> 48) & 0xFF);
    int quality = int((r >> 40) & 0xFF);
    SourcePageInfo info{};
    uint32_t ignored = 0;
    // The loader calls every Group 3 page one-dimensional; the page facts know.
    if (exactKinds && source_page_info(source, page, info, ignored)) kind = info.coding;
    platform::BitmapView v;
    platform::bitmap_view(bm, v);
    GlueInput in;
    in.bitmaps.push_back(bm);
    // Each call appends one page, so every page's directory gets the description entries.
    result = glue(tmp, in, &description, header_copy_flags(v.bitsPerPixel, kind, quality));
    DeleteObject(bm);
    if (result & 0x8000) break;
  }
  if ((result & 0x8000) == 0 && ::rename(tmp8.c_str(), final8.c_str()) != 0) result = kCannotCreate;
  // A failing `glue` call removes only a file it created itself. Pages that earlier calls already
  // wrote stay in the temporary file, so it is removed here.
  if (result & 0x8000) ::unlink(tmp8.c_str());
  return result;
}

}  // namespace faxkit::assembly
