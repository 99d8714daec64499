// Source pages through the reading exports of the library itself.
#include "assembly/source_pages.h"

#include "assembly/tiff_raw.h"
#include "pdf/pdf_reader.h"
#include "reading/reading_exports.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "platform/memory.h"
#include "textlayer/text_record.h"

namespace faxkit::assembly {
namespace {

constexpr uint32_t kNotSupported = 0xFFF7FFFF;

// A result fails when bit 15 of its low 16 bits is set.
bool failed(uint64_t r) { return (r & 0x8000) != 0; }

// Only a dot after the last '/' starts an extension, so "dir.v2/page" has none; the extension is
// compared upper-cased, so "a.tif" gives "TIF".
std::u16string extension(const std::u16string& path) {
  size_t dot = path.find_last_of(u'.');
  size_t slash = path.find_last_of(u'/');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  return platform::to_upper(path.substr(dot + 1));
}

}  // namespace

// Anything unrecognised is Other, and callers send it through the TIFF exports just like Tiff.
SourceKind source_kind(const std::u16string& path) {
  std::u16string e = extension(path);
  if (e == u"PDF") return SourceKind::Pdf;
  if (e == u"TIF" || e == u"TLC") return SourceKind::Tiff;
  if (e == u"TLX" || e == u"QFX" || e == u"REC") return SourceKind::PageBlock;
  return SourceKind::Other;
}

// PDF and TIFF results carry the page count in bits 48..63. The page-block reader carries it in
// bits 16..23 and is answered directly.
int source_page_count(const std::u16string& path, uint32_t& status) {
  uint64_t r = kNotSupported;
  switch (source_kind(path)) {
    case SourceKind::Pdf:
      r = uint64_t(pdf::pdf_document_facts(platform::u16_to_utf8(path), nullptr));
      break;
    case SourceKind::PageBlock: {
      uint8_t work[2048];
      // The page-block reader needs a 2048-byte work buffer from the caller, and the buffer is
      // only used during the call.
      r = ReadFaxBlockInfoW(path.c_str(), work, 1, 0, nullptr, nullptr, nullptr);
      if (!failed(r)) return int((r >> 16) & 0xFF);
      break;
    }
    default:
      r = GetTiffInfoW(path.c_str(), nullptr);
      break;
  }
  if (failed(r)) {
    status = uint32_t(r);
    return 0;
  }
  return int((r >> 48) & 0xFFFF);
}

bool source_page_info(const std::u16string& path, int page, SourcePageInfo& info, uint32_t& status) {
  info = SourcePageInfo{};
  uint64_t r = kNotSupported;
  if (source_kind(path) == SourceKind::Pdf) {
    r = uint64_t(pdf::pdf_page_facts(platform::u16_to_utf8(path), info, page));
  } else {
    r = GetTiffPageInfoW(path.c_str(), &info, page);
  }
  if (failed(r)) {
    status = uint32_t(r);
    return false;
  }
  return true;
}

// Only sources sent to the TIFF exports are read here; the records come from the export and are
// copied before LocalFree releases them.
std::vector<SourcePageInfo> source_page_infos(const std::u16string& path) {
  std::vector<SourcePageInfo> infos;
  const SourceKind kind = source_kind(path);
  if (kind == SourceKind::Pdf || kind == SourceKind::PageBlock) return infos;
  FaxPageInfo* records = nullptr;
  const uint64_t r = uint64_t(GetTiffInfoW(path.c_str(), &records));
  if (records && !failed(r)) infos.assign(records, records + ((r >> 48) & 0xFFFF));
  if (records) LocalFree(records);
  return infos;
}

HBITMAP source_page_bitmap(const std::u16string& path, int page, uint32_t& status) {
  HBITMAP bm = nullptr;
  // A bitmap returned alongside a failing status is deleted, so the caller sees either a bitmap or
  // null with status.
  uint64_t r = HBitmapFaxPageLoadW(path.c_str(), &bm, page, 0x800);
  if (failed(r) || !bm) {
    if (bm) DeleteObject(bm);
    status = uint32_t(r);
    return nullptr;
  }
  return bm;
}

// Looks through at most 4096 directories for the page. The wide text tag is tried before the ANSI
// one, and the first that reads within kMaxTextTagBytes wins. Any failure leaves tag 0 with empty
// text.
void source_page_text(const std::u16string& path, int page, uint16_t& tag, std::vector<uint8_t>& text) {
  tag = 0;
  text.clear();
  RawTiff t;
  if (!t.open(platform::u16_to_utf8(path))) return;
  RawDirectory d;
  if (!t.page_directory(page, d, 4096)) return;
  for (uint16_t want : {uint16_t(kTagTextWide), uint16_t(kTagTextAnsi)}) {
    const RawEntry* e = d.find(want);
    if (!e) continue;
    if (auto b = t.bytes(*e, kMaxTextTagBytes)) {
      tag = want;
      text = std::move(*b);
      return;
    }
  }
}

}  // namespace faxkit::assembly
