// Pictures over a fax page: found by comparing the page before and after
// burning, kept in a TIFF of RGBA directories (colour and mask in one), and
// laid over a page bitmap again.
#include "pdf/page_pictures.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "bitmap/dib.h"
#include "platform/bitmap.h"

namespace faxkit::pdf {
namespace {

// Clean rows or columns between two changed areas that make them pictures
// of their own.
constexpr int kGap = 16;
// read_pictures accepts only directories whose subfile type equals exactly this value, so a
// directory written any other way makes the whole read fail.
constexpr uint16_t kPictureSubfile = FILETYPE_MASK;  // never a page of the file

// Rows of a bitmap as blue-green-red triples, the order of a 24-bit
// bitmap's own rows, which are handed out as they are.
class BgrRows {
 public:
  // The view is held by reference and must outlive this object. Palette indexes map through lut_,
  // and one-bit rows go through the widener, which gets the same palette.
  explicit BgrRows(const platform::BitmapView& v) : v_(v), row_(size_t(v.width) * 3) {
    for (int i = 0; i < 256; ++i) {
      // Indexes beyond the palette, or all of them when there is none, fall back to a grey ramp:
      // index 200 with a 16-entry palette gives blue, green and red of 200.
      RGBQUAD q = i < v.paletteSize && v.palette ? v.palette[i] : RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
      lut_[i][0] = q.rgbBlue;
      lut_[i][1] = q.rgbGreen;
      lut_[i][2] = q.rgbRed;
    }
    if (v.bitsPerPixel == 1) oneBit_ = std::make_unique<platform::OneBitWidener>(v.palette, v.paletteSize);
  }
  // Callers check this before calling row(); any other depth, such as 16 bits, makes them give up.
  bool supported() const {
    return v_.bitsPerPixel == 1 || v_.bitsPerPixel == 4 || v_.bitsPerPixel == 8 || v_.bitsPerPixel == 24 ||
           v_.bitsPerPixel == 32;
  }
  // For every depth except 24, the result points into row_, so the next call on the same object
  // overwrites it. Comparisons therefore take one row from each of two BgrRows objects.
  const uint8_t* row(int y) {
    const uint8_t* s = v_.row_from_top(y);
    // A 24-bit row is returned straight from the bitmap's memory, without a copy.
    if (v_.bitsPerPixel == 24) return s;
    uint8_t* d = row_.data();
    const int w = v_.width;
    switch (v_.bitsPerPixel) {
      case 1:
        oneBit_->row(s, w, d);
        break;
      case 4:
        // The high nibble is the left pixel: x 0 takes s[0] >> 4 and x 1 takes s[0] & 15.
        for (int x = 0; x < w; ++x, d += 3) std::memcpy(d, lut_[(s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15], 3);
        break;
      case 8:
        for (int x = 0; x < w; ++x, d += 3) std::memcpy(d, lut_[s[x]], 3);
        break;
      default:
        // A 32-bit pixel keeps its first three bytes and drops the fourth.
        for (int x = 0; x < w; ++x, d += 3, s += 4) std::memcpy(d, s, 3);
    }
    return row_.data();
  }

 private:
  const platform::BitmapView& v_;
  std::vector<uint8_t> row_;
  uint8_t lut_[256][3];
  std::unique_ptr<platform::OneBitWidener> oneBit_;
};

struct Box {
  int x0, y0, x1, y1;  // half-open
};

// Runs of indexes whose flag is set, joined across gaps shorter than kGap.
std::vector<std::pair<int, int>> runs(const std::vector<uint8_t>& flags) {
  std::vector<std::pair<int, int>> out;
  const int n = int(flags.size());
  for (int i = 0; i < n; ++i) {
    if (!flags[size_t(i)]) continue;
    if (!out.empty() && i - out.back().second < kGap) out.back().second = i + 1;
    else out.emplace_back(i, i + 1);
  }
  return out;
}

}  // namespace

// Returns false when a bitmap cannot be viewed, the sizes differ or are empty, or a depth is
// unsupported. Otherwise it returns true, with out empty when nothing differs. Each picture holds
// the burnt bitmap's colours in red-green-blue order, plus a mask of the pixels that differ.
bool changed_pictures(HBITMAP page, HBITMAP burnt, std::vector<PagePicture>& out) {
  out.clear();
  platform::BitmapView a, b;
  if (!platform::bitmap_view(page, a) || !platform::bitmap_view(burnt, b)) return false;
  if (a.width != b.width || a.height != b.height || a.width <= 0 || a.height <= 0) return false;
  BgrRows ra(a), rb(b);
  if (!ra.supported() || !rb.supported()) return false;
  const int w = a.width, h = a.height;
  // Which rows change, then which columns within each band of such rows.
  std::vector<uint8_t> rowChanged(size_t(h), 0);
  for (int y = 0; y < h; ++y) rowChanged[size_t(y)] = std::memcmp(ra.row(y), rb.row(y), size_t(w) * 3) != 0;
  std::vector<Box> boxes;
  // A band joined across gaps can hold unchanged rows; those set no columns.
  for (auto [y0, y1] : runs(rowChanged)) {
    std::vector<uint8_t> colChanged(size_t(w), 0);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* pa = ra.row(y);
      const uint8_t* pb = rb.row(y);
      // Sixteen pixels at a time; only a block that differs is looked into.
      for (int x0 = 0; x0 < w; x0 += 16) {
        const int n = std::min(16, w - x0);
        if (std::memcmp(pa + 3 * x0, pb + 3 * x0, size_t(n) * 3) == 0) continue;
        for (int x = x0; x < x0 + n; ++x)
          if (std::memcmp(pa + 3 * x, pb + 3 * x, 3) != 0) colChanged[size_t(x)] = 1;
      }
    }
    for (auto [x0, x1] : runs(colChanged)) {
      // The rows of this column range that change.
      int top = y1, bottom = y0;
      for (int y = y0; y < y1; ++y) {
        if (!rowChanged[size_t(y)]) continue;
        if (std::memcmp(ra.row(y) + 3 * x0, rb.row(y) + 3 * x0, size_t(x1 - x0) * 3) != 0) {
          top = std::min(top, y);
          bottom = y + 1;
        }
      }
      if (top < bottom) boxes.push_back(Box{x0, top, x1, bottom});
    }
  }
  SIZE tag{};
  GetBitmapDimensionEx(burnt, &tag);
  // The dimension tag is read as tenths of a dot per inch, with only the low 24 bits of cy used. A
  // cx of 2040 gives 204 dpi, and a tag of 0 gives 200.
  const double dpiX = tag.cx > 0 ? tag.cx / 10.0 : 200, dpiY = (tag.cy & 0x00FFFFFF) > 0 ? (tag.cy & 0x00FFFFFF) / 10.0 : 200;
  for (const Box& box : boxes) {
    PagePicture p;
    p.x = box.x0;
    p.y = box.y0;
    p.width = box.x1 - box.x0;
    p.height = box.y1 - box.y0;
    p.xres = dpiX;
    p.yres = dpiY;
    // Mask rows are padded to whole bytes, with the leftmost pixel in the top bit: a width of 20
    // gives a stride of 3.
    const size_t maskStride = (size_t(p.width) + 7) / 8;
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    p.mask.assign(maskStride * size_t(p.height), 0);
    for (int y = 0; y < p.height; ++y) {
      const uint8_t* pa = ra.row(p.y + y) + 3 * p.x;
      const uint8_t* pb = rb.row(p.y + y) + 3 * p.x;
      uint8_t* d = p.rgb.data() + size_t(y) * size_t(p.width) * 3;
      // The bytes are swapped from the bitmap's blue-green-red order to red-green-blue.
      for (int x = 0; x < p.width; ++x, d += 3) d[0] = pb[3 * x + 2], d[1] = pb[3 * x + 1], d[2] = pb[3 * x];
      uint8_t* m = p.mask.data() + size_t(y) * maskStride;
      for (int x = 0; x < p.width; ++x)
        if (std::memcmp(pa + 3 * x, pb + 3 * x, 3) != 0) m[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    out.push_back(std::move(p));
  }
  return true;
}

namespace {

struct TiffCloser {
  void operator()(TIFF* t) const {
    if (t) TIFFClose(t);
  }
};

// Returning 1 with no output keeps libtiff's errors and warnings silent; failures show only
// through the return values.
int quiet_handler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The handlers are set through open options, so they apply to this handle only.
TIFF* open_quiet(const std::string& path, const char* mode) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, quiet_handler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet_handler, nullptr);
  TIFF* t = TIFFOpenExt(path.c_str(), mode, opts);
  TIFFOpenOptionsFree(opts);
  return t;
}

}  // namespace

// An empty list returns without opening the file. Mode "a" adds directories after the existing
// ones. A failing picture returns at once, possibly after earlier pictures in the list were
// written.
int append_pictures(const std::string& path, const std::vector<PagePicture>& pictures) {
  if (pictures.empty()) return FAXKIT_WRITE_DONE;
  std::unique_ptr<TIFF, TiffCloser> t(open_quiet(path, "a"));
  if (!t) return FAXKIT_WRITE_NOT_CREATED;
  for (const PagePicture& p : pictures) {
    if (p.width <= 0 || p.height <= 0 || p.xres <= 0 || p.yres <= 0) return FAXKIT_WRITE_NOT_CREATED;
    TIFF* tif = t.get();
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(kPictureSubfile));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
    // The fourth sample is unassociated alpha: the colour is not premultiplied.
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // This is deflate level 1, the fastest setting.
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    // The whole picture is one strip, which is why strip 0 is the only one written.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(p.xres));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(p.yres));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // The corner in pixels: positions are in resolution units.
    TIFFSetField(tif, TIFFTAG_XPOSITION, float(p.x / p.xres));
    TIFFSetField(tif, TIFFTAG_YPOSITION, float(p.y / p.yres));
    // The page is stored from 0, and read_pictures adds 1 again. The page count is left at 0.
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(p.page - 1), uint16_t(0));
    const size_t maskStride = (size_t(p.width) + 7) / 8;
    std::vector<uint8_t> strip(size_t(p.width) * size_t(p.height) * 4);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const size_t i = size_t(y) * size_t(p.width) + size_t(x);
        const bool on = p.mask[size_t(y) * maskStride + size_t(x >> 3)] & (0x80 >> (x & 7));
        // Pixels under a clear mask are written white: they are never shown.
        for (int c = 0; c < 3; ++c) strip[4 * i + size_t(c)] = on ? p.rgb[3 * i + size_t(c)] : 0xFF;
        // The alpha is 255 or 0. read_pictures takes any alpha of 0x80 or more as part of the
        // mask.
        strip[4 * i + 3] = on ? 0xFF : 0;
      }
    if (TIFFWriteEncodedStrip(tif, 0, strip.data(), tmsize_t(strip.size())) < 0 || !TIFFWriteDirectory(tif))
      return FAXKIT_WRITE_NOT_CREATED;
  }
  return FAXKIT_WRITE_DONE;
}

// Every directory must be a picture directory, or the result is false, with out holding the
// pictures read before the failure.
bool read_pictures(const std::string& path, std::vector<PagePicture>& out) {
  out.clear();
  std::unique_ptr<TIFF, TiffCloser> t(open_quiet(path, "r"));
  if (!t) return false;
  TIFF* tif = t.get();
  uint64_t pixels = 0;
  do {
    // The count is checked before each directory, so a file with more than kMaxPictures
    // directories fails.
    if (out.size() >= kMaxPictures) return false;
    PagePicture p;
    uint32_t w = 0, h = 0, subfile = 0;
    uint16_t bps = 0, spp = 0, photometric = 0, planar = PLANARCONFIG_CONTIG, number = 0, count = 0;
    float xres = 0, yres = 0, xpos = 0, ypos = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) != 1 ||
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile) != 1 || subfile != kPictureSubfile ||
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps) != 1 || bps != 8 ||
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp) != 1 || spp != 4 ||
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 || photometric != PHOTOMETRIC_RGB ||
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) != 1 || TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) != 1 ||
        TIFFGetField(tif, TIFFTAG_XPOSITION, &xpos) != 1 || TIFFGetField(tif, TIFFTAG_YPOSITION, &ypos) != 1 ||
        TIFFGetField(tif, TIFFTAG_PAGENUMBER, &number, &count) != 1)
      return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // These bounds keep the positions, once multiplied by the resolutions, small enough for an
    // int.
    if (planar != PLANARCONFIG_CONTIG || w == 0 || h == 0 || !(xres > 0) || !(yres > 0) || !(xpos >= 0) ||
        !(ypos >= 0) || xres > 100000 || yres > 100000 || xpos > 1e5f || ypos > 1e5f)
      return false;
    // The total covers all directories so far and is kept in 64 bits, so w * h cannot overflow
    // before the limit check.
    pixels += uint64_t(w) * h;
    if (pixels > kMaxPicturePixels) return false;
    p.page = number + 1;
    p.width = int(w);
    p.height = int(h);
    p.xres = xres;
    p.yres = yres;
    // This reverses append_pictures: 2.0 inches at 200 dpi gives pixel 400.
    p.x = int(std::lround(xpos * double(xres)));
    p.y = int(std::lround(ypos * double(yres)));
    const size_t maskStride = (size_t(w) + 7) / 8;
    p.rgb.resize(size_t(w) * h * 3);
    p.mask.assign(maskStride * h, 0);
    // Each scanline must be exactly four bytes per pixel, the size of row, before anything is read
    // into it.
    if (TIFFScanlineSize(tif) != tmsize_t(w) * 4) return false;
    std::vector<uint8_t> row(size_t(w) * 4);
    for (uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(tif, row.data(), y) < 0) return false;
      for (uint32_t x = 0; x < w; ++x) {
        std::memcpy(&p.rgb[(size_t(y) * w + x) * 3], &row[size_t(x) * 4], 3);
        if (row[size_t(x) * 4 + 3] >= 0x80) p.mask[size_t(y) * maskStride + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
      }
    }
    out.push_back(std::move(p));
  } while (TIFFReadDirectory(tif));
  return true;
}

// A page that is not 24-bit is copied into a new 24-bit bitmap. The old handle is deleted and page
// is replaced, so the caller's handle changes. Only pixels with a set mask bit are drawn, and any
// part outside the page is clipped.
bool lay_picture(HBITMAP& page, const PagePicture& picture) {
  platform::BitmapView v;
  if (!platform::bitmap_view(page, v)) return false;
  if (v.bitsPerPixel != 24) {
    HBITMAP deep = platform::create_bitmap(v.width, v.height, 24);
    if (!deep) return false;
    platform::BitmapView d;
    platform::bitmap_view(deep, d);
    BgrRows rows(v);
    // On an unsupported depth, only the new bitmap is deleted and page is left as it was.
    if (!rows.supported()) {
      DeleteObject(deep);
      return false;
    }
    for (int y = 0; y < v.height; ++y) std::memcpy(d.row_from_top(y), rows.row(y), size_t(v.width) * 3);
    SIZE tag{};
    GetBitmapDimensionEx(page, &tag);
    // The dimension tag is carried over, so the resolution read from it survives the conversion.
    SetBitmapDimensionEx(deep, tag.cx, tag.cy, nullptr);
    DeleteObject(page);
    page = deep;
    // v must describe the new bitmap before the drawing loop writes through it.
    platform::bitmap_view(page, v);
  }
  const size_t maskStride = (size_t(picture.width) + 7) / 8;
  for (int y = 0; y < picture.height; ++y) {
    const int py = picture.y + y;
    if (py < 0 || py >= v.height) continue;
    uint8_t* t = v.row_from_top(py);
    for (int x = 0; x < picture.width; ++x) {
      const int px = picture.x + x;
      if (px < 0 || px >= v.width) continue;
      if (!(picture.mask[size_t(y) * maskStride + size_t(x >> 3)] & (0x80 >> (x & 7)))) continue;
      const uint8_t* s = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
      // The bytes are swapped back from red-green-blue to the bitmap's blue-green-red.
      t[3 * px] = s[2], t[3 * px + 1] = s[1], t[3 * px + 2] = s[0];
    }
  }
  return true;
}

}  // namespace faxkit::pdf
