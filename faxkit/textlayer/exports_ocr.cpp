// Text layer exports: AddOcrData2Tif(W), GetOcrData(W), GetOcrText(W).
#include <algorithm>
#include <cstring>
#include <vector>

#include "assembly/source_pages.h"
#include "faxkit_export.h"
#include "platform/codepage.h"
#include "platform/memory.h"
#include "textlayer/ocr_read.h"
#include "textlayer/ocr_tiff_writer.h"
#include "textlayer/text_layer.h"
#include "textlayer/text_tags.h"

namespace {

using namespace faxkit::textlayer;

// Failures as 64-bit results: the status in the low half, the upper half all ones.
constexpr uint64_t kException = uint64_t(LONGLONG(int32_t(FAXKIT_E_TIFF_EXCEPTION)));
constexpr uint64_t kNoMemory = uint64_t(LONGLONG(int32_t(FAXKIT_E_NO_MEMORY)));

// The page summary of a page's facts.
uint64_t summary(const faxkit::assembly::SourcePageInfo& p) {
  // Layout: length in bits 0-15, page count capped at 255 in bits 16-23, resolution class in bits
  // 24-31, page count in bits 48-63. Example: 300 pages, length 2200 gives 2200 | 255 << 16 |
  // class << 24 | 300 << 48.
  uint64_t pages = uint64_t(p.pages) & 0xFFFF;
  return (uint64_t(p.length) & 0xFFFF) | (std::min<uint64_t>(pages, 255) << 16) |
         ((uint64_t(p.resclass) & 0xFF) << 24) | (pages << 48);
}

template <typename Record>
uint64_t get_ocr_data(const std::u16string& path, int page, TOCRData** out) {
  if (out) *out = nullptr;
  faxkit::assembly::SourcePageInfo info{};
  uint32_t status = 0;
  // A page that cannot be described gives all ones in the upper half with the status in the low
  // half; *out stays null.
  if (!faxkit::assembly::source_page_info(path, page, info, status)) return 0xFFFFFFFF00000000ull | status;
  // The record kind is told apart by size alone, so the wide and ANSI records must differ in size.
  constexpr bool wide = sizeof(Record) == sizeof(TOCRPackWordW);
  std::vector<StoredWord> words;
  // Pages that are not PDF have their words read from the TIFF's stored text; PDF records are
  // copied into the same stored form, their first 20 bytes taken raw and the text through
  // record_text.
  if (faxkit::assembly::source_kind(path) != faxkit::assembly::SourceKind::Pdf) {
    words = read_tiff_page_words(platform::u16_to_utf8(path), page, wide);
  } else {
    for (const TOCRPackWord& r : pdf_page_records(platform::u16_to_utf8(path), page)) {
      StoredWord w;
      std::memcpy(&w.head, &r, 20);  // LangId ... LineId
      w.text = record_text(r);
      words.push_back(std::move(w));
    }
  }
  // Words past kMaxPageRecords are dropped, not reported.
  if (words.size() > size_t(kMaxPageRecords)) words.resize(size_t(kMaxPageRecords));
  // One block: the header followed at once by the records; LPTR zeroes it all.
  size_t bytes = sizeof(TOCRData) + words.size() * sizeof(Record);
  auto* block = static_cast<TOCRData*>(LocalAlloc(LPTR, bytes));
  if (!block) return kNoMemory;
  block->width = info.width;
  block->height = info.length;
  block->xres = info.xres;
  block->yres = info.yres;
  block->Pages = info.pages;
  block->nPageWords = int32_t(words.size());
  auto* records = reinterpret_cast<Record*>(block + 1);
  for (size_t i = 0; i < words.size(); ++i) {
    if constexpr (wide) records[i] = to_wide_record(words[i]);
    else records[i] = to_ansi_record(words[i]);
  }
  // Without an out pointer the block is still built and then freed, so callers can ask for just
  // the summary.
  if (out) *out = block;
  else LocalFree(block);
  return summary(info);
}

template <typename Record>
int write_with_text(const std::u16string& output, const std::u16string& source, const int32_t* counts,
                    const Record* const* records, const std::string& title) {
  uint32_t status = 0;
  // The status of a failed count is not passed on; any count of zero or below gives
  // kSourceUnreadable.
  int pages = faxkit::assembly::source_page_count(source, status);
  if (pages <= 0) return kSourceUnreadable;
  std::vector<PageText> texts(static_cast<size_t>(pages));
  // counts[p] and records[p] belong to page p + 1; pages with no count or a null record keep an
  // empty entry, and only the first `pages` entries of each array are read.
  for (int p = 0; counts && records && p < pages; ++p) {
    if (counts[p] <= 0 || !records[p]) continue;
    texts[size_t(p)].tag = sizeof(Record) == sizeof(TOCRPackWordW) ? uint16_t(kTagTextWide) : uint16_t(kTagTextAnsi);
    if constexpr (sizeof(Record) == sizeof(TOCRPackWordW))
      texts[size_t(p)].packed = pack_wide(records[p], size_t(counts[p]));
    else
      texts[size_t(p)].packed = pack_ansi(records[p], size_t(counts[p]));
  }
  return write_tiff_with_text(output, source, texts, title);
}

// Joins the layer of every page (page 1 only without an out pointer for the
// whole text) into the whole text and the heading text.
template <typename Char, typename Record>
int get_ocr_text(const std::u16string& path, Char** whole, Char** heading) {
  if (whole) *whole = nullptr;
  if (heading) *heading = nullptr;
  std::vector<Page> pages;
  TOCRData* first = nullptr;
  // Page 1 is read first to learn the page count; its result is ignored, and a null block means no
  // text is handed out (return 0).
  get_ocr_data<Record>(path, 1, &first);
  if (!first) return 0;
  // The count is clamped to 1...kMaxTextPages; when only the heading is asked for, page 1 is
  // enough.
  int pageCount = whole ? std::clamp(first->Pages, 1, kMaxTextPages) : 1;
  std::vector<TOCRData*> blocks(size_t(pageCount), nullptr);
  blocks[0] = first;
  // A later page that fails leaves a null entry, which pages_from_blocks receives as it is.
  for (int p = 2; p <= pageCount; ++p) get_ocr_data<Record>(path, p, &blocks[size_t(p - 1)]);
  pages = pages_from_blocks<Record>(blocks.data(), pageCount);
  for (TOCRData* b : blocks)
    if (b) LocalFree(b);

  auto hand_out = [](const std::u16string& text, Char** out) -> bool {
    // A null out pointer or empty text allocates nothing and leaves *out null, counting as
    // success.
    if (!out || text.empty()) return true;
    std::basic_string<Char> converted;
    if constexpr (sizeof(Char) == 2) converted = text;
    else converted = platform::u16_to_ansi(text);
    // One extra zeroed character ends the string.
    auto* buf = static_cast<Char*>(LocalAlloc(LPTR, (converted.size() + 1) * sizeof(Char)));
    if (!buf) return false;
    std::memcpy(buf, converted.data(), converted.size() * sizeof(Char));
    *out = buf;
    return true;
  };
  std::u16string text = whole ? join_text(pages) : std::u16string();
  if (!hand_out(text, whole)) return FAXKIT_NO_WORK_MEMORY;
  if (heading) {
    // The heading comes from page 1 only.
    std::u16string h = heading_text(pages[0]);
    if (!h.empty()) {
      // A 256-byte buffer, like the callers expect.
      auto* buf = static_cast<Char*>(LocalAlloc(LPTR, 256));
      if (!buf) return FAXKIT_NO_WORK_MEMORY;
      std::basic_string<Char> converted;
      if constexpr (sizeof(Char) == 2) converted = h;
      else converted = platform::u16_to_ansi(h);
      // At most 255 chars for ANSI or 127 for wide, keeping the zeroed last character as
      // terminator; a 300-byte ANSI heading keeps its first 255 bytes.
      size_t n = std::min(converted.size(), 256 / sizeof(Char) - 1);
      std::memcpy(buf, converted.data(), n * sizeof(Char));
      *heading = buf;
    }
  }
  // The wide form counts UTF-16 units of the joined text; the ANSI form measures the converted
  // buffer, whose length can differ, and gives 0 when no text was handed out.
  if constexpr (sizeof(Char) == 2) return int(text.size());
  else return whole && *whole ? int(std::strlen(*whole)) : 0;
}

std::u16string wide(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }
std::u16string ansi(const char* s) { return s ? platform::ansi_to_u16(s) : std::u16string(); }

}  // namespace

FAXKIT_API int AddOcrData2Tif(const char* output, const char* source, const int32_t* counts,
                              const TOCRPackWord* const* records, const char* title, int) {
  return faxkit::trap(kSourceUnreadable, [&] {
    // Null paths give kSourceUnreadable before any conversion.
    if (!output || !source) return kSourceUnreadable;
    return write_with_text(ansi(output), ansi(source), counts, records, title ? std::string(title) : std::string());
  });
}

// The title argument is accepted and not used: the head says "Telvora Document".
FAXKIT_API int AddOcrData2TifW(const WCHAR* output, const WCHAR* source, const int32_t* counts,
                               const TOCRPackWordW* const* records, const WCHAR*, int) {
  return faxkit::trap(kSourceUnreadable, [&] {
    if (!output || !source) return kSourceUnreadable;
    return write_with_text(wide(output), wide(source), counts, records, std::string());
  });
}

FAXKIT_API LONGLONG GetOcrData(const char* path, int page, TOCRData** out) {
  // Anything thrown inside gives kException as the result.
  return LONGLONG(faxkit::trap(kException, [&] { return get_ocr_data<TOCRPackWord>(ansi(path), page, out); }));
}

FAXKIT_API LONGLONG GetOcrDataW(const WCHAR* path, int page, TOCRData** out) {
  return LONGLONG(faxkit::trap(kException, [&] { return get_ocr_data<TOCRPackWordW>(wide(path), page, out); }));
}

FAXKIT_API int GetOcrText(const char* path, char** whole, char** heading) {
  // A throw gives 0, the same result as a document without a text layer.
  return faxkit::trap(0, [&] { return get_ocr_text<char, TOCRPackWord>(ansi(path), whole, heading); });
}

FAXKIT_API int GetOcrTextW(const WCHAR* path, WCHAR** whole, WCHAR** heading) {
  return faxkit::trap(0, [&] { return get_ocr_text<WCHAR, TOCRPackWordW>(wide(path), whole, heading); });
}
