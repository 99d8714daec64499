// Fax TIFF with text tags: directory block, text and coded data per page.
#include "textlayer/ocr_tiff_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "assembly/fax_tiff_layout.h"
#include "assembly/glue.h"
#include "assembly/little_endian.h"
#include "assembly/source_pages.h"
#include "assembly/tiff_raw.h"
#include "platform/codepage.h"
#include "platform/fileio.h"

namespace faxkit::textlayer {
namespace {

using assembly::SourcePageInfo;

// Block layout: a 2-byte count plus 17 entries of 12 bytes (206 bytes), then a 4-byte next offset
// (210 bytes, which is kRationals), then the two resolution rationals of 8 bytes each (226 bytes).
constexpr size_t kBlockSize = 226;     // 17 entry slots, next offset, two rationals
constexpr size_t kRationals = 2 + 17 * 12 + 4;

using assembly::put16;
using assembly::put32;

// A source page can be copied byte for byte only when its coded data has a non-zero offset and a
// non-zero size.
bool copyable(const SourcePageInfo& p) { return p.dataoffset > 0 && p.datasize > 0; }

struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};

// The page's block at `at`; extras (colour depth triple, text) follow it, then the data.
std::vector<uint8_t> page_block(const SourcePageInfo& p, const PageText& text, uint32_t at, uint32_t pageIndex,
                                uint32_t pageCount, uint32_t next, uint32_t& dataOffset) {
  std::vector<uint8_t> out(kBlockSize, 0);
  bool colour = p.bits == 24;
  // Bilevel pages with compression 2, 3 or 4 count as CCITT and get a T4 or T6 options entry in
  // place of PlanarConfiguration.
  bool ccitt = p.bits == 1 && (p.compression == 2 || p.compression == 3 || p.compression == 4);
  uint32_t extra = at + uint32_t(kBlockSize);
  uint32_t bpsOffset = 0, textOffset = 0;
  if (colour) {
    bpsOffset = extra;
    extra += 6;
  }
  bool hasText = text.tag && !text.packed.empty();
  if (hasText) {
    textOffset = extra;
    extra += uint32_t(text.packed.size());
    // The text is padded to an even length. For example, extra 326 plus 51 bytes of text gives
    // 377, which becomes 378, so the data starts on an even offset.
    extra += extra % 2;
  }
  dataOffset = extra;
  // There are 16 fixed entries, plus one for the text, which fills the 17 slots. PageNumber packs
  // two SHORTs into its value field: the page index in the low half and the page count in the high
  // half.
  std::vector<Entry> e = {
      {254, 4, 1, 0},
      {256, 4, 1, uint32_t(p.width)},
      {257, 4, 1, uint32_t(p.length)},
      colour ? Entry{258, 3, 3, bpsOffset} : Entry{258, 3, 1, uint32_t(p.bits == 1 ? 1 : 8)},
      {259, 3, 1, uint32_t(p.compression)},
      {262, 3, 1, uint32_t(p.photometric)},
      {266, 3, 1, uint32_t(p.fillorder ? p.fillorder : 1)},
      {273, 4, 1, dataOffset},
      {277, 3, 1, colour ? 3u : 1u},
      {278, 4, 1, p.bits == 1 && !ccitt ? 0xFFFFFFFFu : uint32_t(p.length)},
      {279, 4, 1, uint32_t(p.datasize)},
      {282, 5, 1, at + uint32_t(kRationals)},
      {283, 5, 1, at + uint32_t(kRationals) + 8},
      ccitt ? (p.compression == 4 ? Entry{293, 4, 1, 0} : Entry{292, 4, 1, uint32_t(p.t4options)})
            : Entry{284, 3, 1, 1},
      {296, 3, 1, 2},
      {297, 3, 2, (pageIndex & 0xFFFF) | (pageCount << 16)},
  };
  if (hasText) e.push_back({text.tag, 1, uint32_t(text.packed.size()), textOffset});
  // Entries are sorted into ascending tag order, as TIFF directories require. The text tag (36004
  // or 36005) always ends up last.
  std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  put16(out, 0, uint32_t(e.size()));
  for (size_t i = 0; i < e.size(); ++i) {
    put16(out, 2 + i * 12, e[i].tag);
    put16(out, 4 + i * 12, e[i].type);
    put32(out, 6 + i * 12, e[i].count);
    put32(out, 10 + i * 12, e[i].value);
  }
  // The next offset follows the last entry used: at byte 194 with 16 entries and at 206 with 17.
  put32(out, 2 + e.size() * 12, next);
  put32(out, kRationals, uint32_t(p.xres));
  put32(out, kRationals + 4, 1);
  put32(out, kRationals + 8, uint32_t(p.yres));
  put32(out, kRationals + 12, 1);
  // The triple and then the text are appended in the same order that their offsets were assigned
  // above.
  if (colour) out.insert(out.end(), {8, 0, 8, 0, 8, 0});
  if (hasText) {
    out.insert(out.end(), text.packed.begin(), text.packed.end());
    if (out.size() % 2) out.push_back(0);
  }
  return out;
}

}  // namespace

int write_tiff_with_text(const std::u16string& output, const std::u16string& source,
                         const std::vector<PageText>& texts, const std::string& title) {
  uint32_t status = 0;
  int count = assembly::source_page_count(source, status);
  // PDF sources are refused, as is any source that reports no pages.
  if (count <= 0 || assembly::source_kind(source) == assembly::SourceKind::Pdf) return kSourceUnreadable;
  std::vector<SourcePageInfo> infos(static_cast<size_t>(count));
  bool needsNormalising = false;
  for (int p = 0; p < count; ++p) {
    if (!assembly::source_page_info(source, p + 1, infos[size_t(p)], status)) return kSourceUnreadable;
    needsNormalising = needsNormalising || !copyable(infos[size_t(p)]);
  }

  // Pages whose coded data cannot be copied as it stands are first rewritten
  // by the assembler into a temporary document beside the source.
  std::u16string from = source;
  std::string temporary;
  if (needsNormalising) {
    from = source + u".tmp.tif";
    temporary = platform::u16_to_utf8(from);
    ::unlink(temporary.c_str());
    uint32_t r = assembly::glue(from, assembly::GlueInput{{source}, {}}, nullptr, 0);
    // Bit 0x8000 of the glue result is treated as failure. After that, every page of the rewritten
    // document must be readable and copyable, or the temporary file is removed.
    bool ok = !(r & 0x8000);
    for (int p = 0; ok && p < count; ++p)
      ok = assembly::source_page_info(from, p + 1, infos[size_t(p)], status) && copyable(infos[size_t(p)]);
    if (!ok) {
      ::unlink(temporary.c_str());
      return kNotNormalised;
    }
  }

  int result = 0;
  std::string out;
  out.reserve(1 << 16);
  auto head = assembly::fax_tiff_head(title.empty() ? std::string_view("Telvora Document") : title);
  head[4] = 100;  // first directory right after the head
  out.assign(head.begin(), head.end());
  int in = ::open(platform::u16_to_utf8(from).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) result = kSourceUnreadable;
  for (int p = 0; result == 0 && p < count; ++p) {
    const SourcePageInfo& info = infos[size_t(p)];
    // Pages beyond the given texts are written without a text tag.
    PageText text = size_t(p) < texts.size() ? texts[size_t(p)] : PageText{};
    uint32_t at = uint32_t(out.size());
    // The block's size is known before the next offset: build twice.
    uint32_t dataOffset = 0;
    // The block's size does not depend on next, so this first build, with next set to 0, gives the
    // real dataOffset. Example: at 100 with no extras gives dataOffset 326. A datasize of 1001
    // then makes dataEnd 1327, and next becomes 1328. The last page gets 0.
    auto probe = page_block(info, text, at, uint32_t(p), uint32_t(count), 0, dataOffset);
    uint32_t dataEnd = dataOffset + uint32_t(info.datasize);
    uint32_t next = p + 1 < count ? dataEnd + (dataEnd % 2) : 0;
    auto block = page_block(info, text, at, uint32_t(p), uint32_t(count), next, dataOffset);
    out.append(reinterpret_cast<const char*>(block.data()), block.size());
    size_t start = out.size();
    out.resize(start + size_t(info.datasize));
    // The coded data is copied from its offset in the source, or in the rewritten document. A
    // short read marks the result as failed, which ends the loop.
    ssize_t got = ::pread(in, out.data() + start, size_t(info.datasize), off_t(info.dataoffset));
    if (got != ssize_t(info.datasize)) result = kSourceUnreadable;
    // Padding keeps the end of the data at the even offset used as next.
    if (out.size() % 2) out.push_back(0);
  }
  if (in >= 0) ::close(in);
  // The temporary document is removed on success and on failure alike. The output is written only
  // when every page was copied.
  if (!temporary.empty()) ::unlink(temporary.c_str());
  if (result != 0) return result;
  return platform::write_file_atomic(platform::u16_to_utf8(output), out) ? 0 : kOutputNotCreated;
}

}  // namespace faxkit::textlayer
