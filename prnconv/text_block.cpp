/*
 * Reads a job's text block into per-page word records, bounding every count by the bytes actually
 * present, and adapts records to a page's geometry. parse_text_block fills a TextLayer, and
 * transform_page is then applied to each page's records.
 */
#include "prnconv/text_block.h"

#include <algorithm>
#include <cstring>

namespace prnconv {

bool TextLayer::empty() const {
  return std::all_of(pages.begin(), pages.end(), [](const auto& p) { return p.empty(); });
}

TextLayer parse_text_block(const uint8_t* data, size_t size, size_t maxPages) {
  TextLayer layer;
  // Fewer than 4 bytes, or a page count of zero, give an empty layer.
  if (!data || size < 4) return layer;
  uint32_t n = 0;
  std::memcpy(&n, data, 4);
  if (n == 0) return layer;
  // The counts themselves must lie inside the data.
  size_t countsFit = (size - 4) / 4;
  size_t pages = std::min<size_t>({n, countsFit, maxPages});
  layer.pages.resize(pages);
  size_t at = 4 + 4 * size_t(n);  // records begin behind all N counts
  // For example, with size 12 and n = 5, two counts fit, so there are two pages. The records would
  // start at byte 24, past the data, so both pages stay empty.
  if (size_t(n) > countsFit) at = size;
  bool cut = false;
  for (size_t p = 0; p < pages; ++p) {
    uint32_t count = 0;
    std::memcpy(&count, data + 4 + 4 * p, 4);
    if (cut || at >= size || count == 0) {
      if (at >= size) cut = true;
      continue;
    }
    size_t fit = (size - at) / sizeof(TOCRPackWord);
    size_t take = std::min<size_t>(count, fit);
    if (take == 0) {
      cut = true;
      continue;
    }
    auto& recs = layer.pages[p];
    recs.resize(take);
    std::memcpy(recs.data(), data + at, take * sizeof(TOCRPackWord));
    for (auto& r : recs) r.Text[255] = 0;  // a record's text always ends inside it
    if (take < count) cut = true;
    at += take * sizeof(TOCRPackWord);
  }
  return layer;
}

void transform_page(std::vector<TOCRPackWord>& records, const PageFacts& page) {
  const int r = page.resolution > 0 ? page.resolution : 1;
  const int w = int(page.nominalWidth);
  for (TOCRPackWord& t : records) {
    if (page.landscape) {
      const int left = t.Left, top = t.Top, right = t.Right, bottom = t.Bottom;
      t.Left = int16_t(w - bottom);
      t.Bottom = int16_t(right);
      t.Right = int16_t(w - top);
      t.Top = int16_t(left);
      t.Angle = 270;
      if (t.FontSize == 0) t.FontSize = uint16_t((t.Right - t.Left) * 72 / r);
    } else {
      // For example, r = 200, Top 100, Bottom 160 and no font size give 21 points. Then h = 160 -
      // 58 - 100 = 2, so the box becomes 101..159.
      if (t.FontSize == 0) t.FontSize = uint16_t((t.Bottom - t.Top) * 72 / r);
      int h = t.Bottom - t.FontSize * r / 72 - t.Top;
      if (h > 1) {
        t.Bottom = int16_t(t.Bottom - h / 2);
        t.Top = int16_t(t.Top + h / 2);
      }
    }
  }
}

}  // namespace prnconv
