// Four pages on one sheet, and pictures placed on pages.
#include "assembly/page_compose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bitmap/dib.h"
#include "bitmap/reduce.h"
#include "platform/bitmap.h"
#include "platform/dc.h"
#include "reading/reading_exports.h"

namespace faxkit::assembly {
namespace {

// Dots per inch of a bitmap across and rows per inch down, from its
// dimension tag (a fine fax page when there is none).
void resolution(SIZE dimension, int& xdpi, int& ydpi) {
  // The low 24 bits are tenths of a dot per inch; the high bits carry flags such as kRowsDoubled
  // and are dropped here.
  xdpi = int(uint32_t(dimension.cx) & 0x00FFFFFF) / 10;
  ydpi = int(uint32_t(dimension.cy) & 0x00FFFFFF) / 10;
  if (xdpi <= 0) xdpi = 204;
  if (ydpi <= 0) ydpi = 196;
}

bool page_depth(int bpp) { return bpp == 1 || bpp == 8 || bpp == 24; }

struct Rgb {
  uint8_t r, g, b;
};

// 24-bit rows store blue, green, red. A 1-bit index is read from the high bit first. An index
// without a palette entry is read as its own grey level, 0 or 255 for 1-bit pages.
Rgb colour_at(const platform::BitmapView& v, const uint8_t* row, int x) {
  if (v.bitsPerPixel == 24) return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
  int index = v.bitsPerPixel == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
  if (!v.palette || index >= v.paletteSize) {
    uint8_t g = v.bitsPerPixel == 1 ? uint8_t(index ? 255 : 0) : uint8_t(index);
    return {g, g, g};
  }
  const RGBQUAD& q = v.palette[index];
  return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

// Integer grey from 0 to 255 with the same weights as the header line's brightness.
int grey(Rgb c) { return (c.r * 299 + c.g * 587 + c.b * 114) / 1000; }

// Writes colours into a page of any accepted depth (palette pages through
// the nearest entry of their palette by grey level).
class PageWriter {
 public:
  // For palette pages this builds nearest_, mapping each grey level 0..255 to the index whose grey
  // is closest, with ties kept at the lowest index. With a black-then-white 1-bit palette, levels
  // 0..127 map to 0 and 128..255 map to 1. For 24-bit pages the table stays zero and is never
  // used.
  explicit PageWriter(const platform::BitmapView& v) : v_(v) {
    if (v.bitsPerPixel == 24) return;
    int entries = v.palette && v.paletteSize > 0 ? v.paletteSize : 0;
    auto level = [&](int i) -> int {
      if (!entries) return v.bitsPerPixel == 1 ? (i ? 255 : 0) : i;
      return grey({v.palette[i].rgbRed, v.palette[i].rgbGreen, v.palette[i].rgbBlue});
    };
    int count = entries ? entries : 1 << v.bitsPerPixel;
    for (int g = 0; g < 256; ++g) {
      int best = 0;
      for (int i = 1; i < count; ++i)
        if (std::abs(level(i) - g) < std::abs(level(best) - g)) best = i;
      nearest_[g] = uint8_t(best);
    }
  }
  void put(int x, int y, Rgb c) const {
    uint8_t* row = v_.row_from_top(y);
    switch (v_.bitsPerPixel) {
      case 24:
        row[3 * x] = c.b, row[3 * x + 1] = c.g, row[3 * x + 2] = c.r;
        break;
      case 8:
        row[x] = nearest_[grey(c)];
        break;
      default: {
        // Bilevel pages take the dark pixels only: light colours would vanish.
        int g = grey(c);
        // The bit written is the index nearest to black, so a palette with white at index 0 and
        // black at index 1 sets the bit instead of clearing it.
        if (g >= 128) return;
        uint8_t bit = uint8_t(0x80 >> (x % 8));
        if (nearest_[0]) row[x / 8] |= bit;
        else row[x / 8] &= uint8_t(~bit);
      }
    }
  }

 private:
  // Holds a reference, so the view given to the constructor must outlive the writer.
  const platform::BitmapView& v_;
  uint8_t nearest_[256] = {};
};

bool is_white(Rgb c) { return c.r >= 240 && c.g >= 240 && c.b >= 240; }

// A reduced (or enlarged) copy of a page of w x h pixels.
HBITMAP scaled_copy(HBITMAP page, const platform::BitmapView& v, int w, int h) {
  // Only 8-bit copies get the source palette. For other depths no palette is passed to
  // create_bitmap.
  const RGBQUAD* palette = v.bitsPerPixel == 8 ? v.palette : nullptr;
  int entries = v.bitsPerPixel == 8 ? v.paletteSize : 0;
  bitmap::BitmapGuard out(platform::create_bitmap(w, h, v.bitsPerPixel, palette, entries));
  platform::BitmapView o;
  if (!out.get() || !platform::bitmap_view(out.get(), o)) return nullptr;
  // Bilevel pages are reduced by counting black pixels, so thin strokes stay.
  if (v.bitsPerPixel == 1 && w <= v.width && h <= v.height) {
    size_t bytes = size_t(w + 7) / 8;
    if (bitmap::area_reduce(v, w, h, false,
                            [&](int y, const uint8_t* row) { std::memcpy(o.row_from_top(y), row, bytes); }))
      return out.release();
  }
  int mode = v.bitsPerPixel == 1 ? COLORONCOLOR : HALFTONE;
  if (!bitmap::stretch_copy(out.get(), 0, 0, w, h, page, 0, 0, v.width, v.height, mode)) return nullptr;
  return out.release();
}

}  // namespace

FourOnOne::~FourOnOne() { clear(); }

// width_, height_ and dimension_ are not reset here; the next first page of a group overwrites
// them.
void FourOnOne::clear() {
  for (Quarter& q : quarters_) {
    if (q.picture) DeleteObject(q.picture);
    q = Quarter{};
  }
  count_ = 0;
}

bool FourOnOne::add(HBITMAP page) {
  platform::BitmapView v;
  if (!platform::bitmap_view(page, v) || !page_depth(v.bitsPerPixel) || v.width <= 0 || v.height <= 0)
    return false;
  // This check comes after the page has been validated, so a fifth page is refused without any
  // reduction being made.
  if (count_ == 4) return false;
  // The first page of a group fixes the sheet's size and resolution for all four quarters.
  if (count_ == 0) {
    width_ = v.width;
    height_ = v.height;
    dimension_ = v.dimension;
  }
  int sheetX, sheetY, pageX, pageY;
  resolution(dimension_, sheetX, sheetY);
  resolution(v.dimension, pageX, pageY);
  // The page's printed size in sheet pixels, fitted into its quarter.
  double pw = double(v.width) * sheetX / pageX, ph = double(v.height) * sheetY / pageY;
  int qw = width_ / 2, qh = height_ / 2;
  // Worked example: a 1728 x 2292 sheet with an equal page gives qw = 864 and qh = 1146, gutters
  // of 17 and 22, and an inner box of 830 x 1102. Then s = 830 / 1728 gives a picture of 830 x
  // 1101, placed at (17, 22).
  int gx = std::max(3, width_ / 100), gy = std::max(3, height_ / 100);
  int iw = std::max(1, qw - 2 * gx), ih = std::max(1, qh - 2 * gy);
  double s = std::min(iw / pw, ih / ph);
  // The clamp keeps rounding from pushing the picture past the inner box or below one pixel.
  int w = std::clamp(int(std::lround(pw * s)), 1, iw), h = std::clamp(int(std::lround(ph * s)), 1, ih);
  Quarter& q = quarters_[count_];
  q.picture = scaled_copy(page, v, w, h);
  // On failure count_ is not advanced, so the next add reuses this quarter.
  if (!q.picture) return false;
  q.x = (count_ % 2) * qw + gx + (iw - w) / 2;
  q.y = (count_ / 2) * qh + gy + (ih - h) / 2;
  ++count_;
  return true;
}

// The sheet takes the depth of its deepest quarter (1, 8 or 24) and the first page's dimension
// tag.
HBITMAP FourOnOne::take_sheet() {
  int depth = 1;
  for (int i = 0; i < count_; ++i) {
    platform::BitmapView v;
    if (platform::bitmap_view(quarters_[i].picture, v)) depth = std::max(depth, v.bitsPerPixel);
  }
  bitmap::BitmapGuard sheet(bitmap::create_need_bitmap(width_, height_, depth, dimension_.cx, dimension_.cy));
  platform::BitmapView s;
  bool ok = sheet.get() && platform::bitmap_view(sheet.get(), s);
  int xdpi, ydpi;
  resolution(dimension_, xdpi, ydpi);
  // A hairline that survives the halving of row-doubled sheets.
  int tx = std::max(1, xdpi / 200);
  int ty = (uint32_t(dimension_.cy) & uint32_t(kRowsDoubled)) ? 2 * std::max(1, ydpi / 400) : std::max(1, ydpi / 200);
  for (int i = 0; ok && i < count_; ++i) {
    const Quarter& q = quarters_[i];
    platform::BitmapView p;
    ok = platform::bitmap_view(q.picture, p) &&
         bitmap::stretch_copy(sheet.get(), q.x, q.y, p.width, p.height, q.picture, 0, 0, p.width, p.height,
                              COLORONCOLOR);
    if (!ok) break;
    const COLORREF black = RGB(0, 0, 0);
    // The frame lies in the gutter just outside the picture. The top and bottom strips are widened
    // by tx so that the corners are filled.
    RECT top{q.x - tx, q.y - ty, q.x + p.width + tx, q.y};
    RECT bottom{q.x - tx, q.y + p.height, q.x + p.width + tx, q.y + p.height + ty};
    RECT left{q.x - tx, q.y, q.x, q.y + p.height};
    RECT right{q.x + p.width, q.y, q.x + p.width + tx, q.y + p.height};
    for (const RECT& r : {top, bottom, left, right}) platform::fill_bitmap_rect(s, r, black);
  }
  // The group is cleared even when the sheet fails, so the quarters' pictures are deleted and the
  // next add starts a new sheet.
  clear();
  return ok ? sheet.release() : nullptr;
}

PagePictures::~PagePictures() {
  // Each set picture is owned here and deleted once; copying is deleted so that no second owner
  // exists.
  for (HBITMAP b : {above, over, below})
    if (b) DeleteObject(b);
}

uint32_t load_page_pictures(const std::u16string paths[3], bool wanted[3], PagePictures& out) {
  HBITMAP* slots[3] = {&out.above, &out.over, &out.below};
  for (int i = 0; i < 3; ++i) {
    if (!wanted[i] || paths[i].empty()) continue;
    HBITMAP bm = nullptr;
    // Page 1 of each picture is loaded with the same loader flag used for source pages.
    uint64_t r = HBitmapFaxPageLoadW(paths[i].c_str(), &bm, 1, 0x800);
    if ((r & 0x8000) || !bm) {
      if (bm) DeleteObject(bm);
      // Pictures loaded before the failure remain in out and are freed by its destructor. A
      // success that yields no bitmap is reported as 0xFFC6FFFF.
      return (r & 0x8000) ? uint32_t(r) : 0xFFC6FFFF;
    }
    *slots[i] = bm;
  }
  return 0;
}

bool draw_page_pictures(HBITMAP page, const PagePictures& pictures) {
  platform::BitmapView v;
  if (!platform::bitmap_view(page, v) || !page_depth(v.bitsPerPixel)) return false;
  PageWriter writer(v);
  int pageX, pageY;
  resolution(v.dimension, pageX, pageY);
  enum Place { kAbove, kOver, kBelow };
  std::pair<HBITMAP, Place> list[] = {{pictures.above, kAbove}, {pictures.over, kOver}, {pictures.below, kBelow}};
  for (auto [picture, place] : list) {
    platform::BitmapView p;
    if (!picture) continue;
    // A picture that is present but unreadable fails the whole call, even after earlier pictures
    // were already drawn.
    if (!platform::bitmap_view(picture, p) || p.width <= 0 || p.height <= 0) return false;
    int picX, picY;
    resolution(p.dimension, picX, picY);
    // Each picture keeps its printed size: a 600-pixel-wide picture at 300 dots per inch on a
    // 204-dot page becomes 408 pixels wide.
    double w = double(p.width) * pageX / picX, h = double(p.height) * pageY / picY;
    if (pictures.pageWidth) {
      // With pageWidth, the height is scaled by the same factor as the width, so proportions are
      // kept.
      h *= v.width / w;
      w = v.width;
    }
    int64_t tw = std::max<int64_t>(1, std::llround(w)), th = std::max<int64_t>(1, std::llround(h));
    // x0 and y0 may be negative or run past the page; the start and end values below clip the
    // drawing to the page.
    int64_t x0 = (v.width - tw) / 2;
    int64_t y0 = place == kAbove ? 0 : place == kOver ? pictures.offset : v.height - th;
    int64_t xs = std::max<int64_t>(0, x0), xe = std::min<int64_t>(v.width, x0 + tw);
    int64_t ys = std::max<int64_t>(0, y0), ye = std::min<int64_t>(v.height, y0 + th);
    std::vector<int> column;
    // The nearest source column for each page column is computed once per picture and reused on
    // every row. The products are taken in 64 bits, so 204 * 600 / 408 gives column 300.
    for (int64_t x = xs; x < xe; ++x) column.push_back(int((x - x0) * p.width / tw));
    for (int64_t y = ys; y < ye; ++y) {
      const uint8_t* row = p.row_from_top(int((y - y0) * p.height / th));
      for (int64_t x = xs; x < xe; ++x) {
        Rgb c = colour_at(p, row, column[size_t(x - xs)]);
        // Near-white pixels (every channel at 240 or above) are skipped, so the page shows
        // through.
        if (!is_white(c)) writer.put(int(x), int(y), c);
      }
    }
  }
  return true;
}

}  // namespace faxkit::assembly
