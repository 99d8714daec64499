// TIFF page facts and page bitmaps through libtiff.
#include "reading/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "bitmap/cielab.h"
#include "coder/ccitt.h"
#include "coder/mh_decoder.h"
#include "platform/bitmap.h"
#include "platform/memory.h"

namespace faxkit::reading {
namespace {

// Largest page picture decoded into a private buffer or a bitmap. A fax page
// at 300 dpi in colour takes about 26 MiB; anything far above is damage.
constexpr size_t kMaxPictureBytes = 256u << 20;
// libtiff refuses single allocations above this (damaged strip tables).
constexpr tmsize_t kMaxTiffAlloc = 256 << 20;

// A libtiff handle with its own error and warning counters; nothing is printed.
class Tiff {
 public:
  explicit Tiff(const std::string& path) {
    TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
    if (!o) return;
    TIFFOpenOptionsSetErrorHandlerExtR(o, &Tiff::on_error, this);
    TIFFOpenOptionsSetWarningHandlerExtR(o, &Tiff::on_warning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(o, kMaxTiffAlloc);
    tif_ = TIFFOpenExt(path.c_str(), "r", o);
    TIFFOpenOptionsFree(o);
  }
  ~Tiff() {
    if (tif_) TIFFClose(tif_);
  }
  Tiff(const Tiff&) = delete;
  Tiff& operator=(const Tiff&) = delete;
  TIFF* get() const { return tif_; }
  int errors = 0;
  int warnings = 0;
  int dataEnded = 0;  // the codec found the end of the coded data

 private:
  static int on_error(TIFF*, void* self, const char*, const char*, va_list) {
    ++static_cast<Tiff*>(self)->errors;
    return 1;
  }
  static int on_warning(TIFF*, void* self, const char*, const char* fmt, va_list args) {
    // The fax codecs only warn at the end of a strip's data, and at an EOL
    // straight after an EOL (the end-of-page sequence), handing out made-up
    // white rows: both end the page. Other warnings mark a failed row.
    char text[256] = "";
    if (fmt) std::vsnprintf(text, sizeof(text), fmt, args);
    if (std::strstr(text, "Premature EOF") || (std::strstr(text, "Premature EOL") && std::strstr(text, "(got 0,")))
      ++static_cast<Tiff*>(self)->dataEnded;
    else
      ++static_cast<Tiff*>(self)->warnings;
    return 1;
  }
  TIFF* tif_ = nullptr;
};

// Resolution in dots per inch, truncated; 200 when absent. Values that are
// not a plausible resolution (NaN, zero, negative, huge) count as absent.
int resolution(TIFF* tif, ttag_t tag) {
  float v = 0;
  if (!TIFFGetField(tif, tag, &v) || !std::isfinite(v) || v < 1.0f || v > 100000.0f) return 200;
  return static_cast<int>(v);
}

uint32_t field_u16(TIFF* tif, ttag_t tag, uint32_t fallback) {
  uint16_t v = 0;
  return TIFFGetField(tif, tag, &v) ? v : fallback;
}
uint32_t field_u32(TIFF* tif, ttag_t tag, uint32_t fallback) {
  uint32_t v = 0;
  return TIFFGetField(tif, tag, &v) ? v : fallback;
}

// True for a one-dimensional Group 3 page whose rows follow one another
// without end-of-line codes (some fax programs write them so): the first
// bytes of its first strip hold no EOL (eleven zero bits, then a one), which
// no run of codes can form. libtiff looks for an EOL before every row.
bool g3_without_eols(TIFF* tif) {
  if (field_u16(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) != COMPRESSION_CCITTFAX3) return false;
  if (field_u32(tif, TIFFTAG_GROUP3OPTIONS, 0) & GROUP3OPT_2DENCODING) return false;
  if (TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) < 1) return false;
  uint8_t head[64];
  const tmsize_t n = TIFFReadRawStrip(tif, 0, head, sizeof head);
  if (n < tmsize_t(sizeof head)) return false;  // too little to tell
  const bool lsbFirst = field_u16(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == FILLORDER_LSB2MSB;
  int zeros = 0;
  for (tmsize_t k = 0; k < n; ++k) {
    const uint8_t b = head[k];
    for (int i = 0; i < 8; ++i) {
      const bool one = lsbFirst ? (b >> i) & 1 : (b >> (7 - i)) & 1;
      if (one && zeros >= 11) return false;  // an EOL
      zeros = one ? 0 : zeros + 1;
    }
  }
  return true;
}

// Decodes the rows of a Group 3 page without EOLs strip by strip (libtiff
// looks for an EOL before every row); store(row, r) gets each row, 1 for
// black. Answers the rows decoded: up to the first strip that is damaged.
int64_t decode_without_eols(TIFF* tif, uint32_t width, int64_t rows,
                            const std::function<void(const uint8_t*, int64_t)>& store) {
  const bool lsbFirst = field_u16(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == FILLORDER_LSB2MSB;
  uint32_t perStrip = field_u32(tif, TIFFTAG_ROWSPERSTRIP, 0);
  if (perStrip == 0) perStrip = uint32_t(std::min<int64_t>(rows, 0xFFFFFFFF));
  const uint8_t* reverse = coder::bit_reverse_table();
  int64_t done = 0;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif) && done < rows; ++s) {
    int err = 0;
    const uint64_t size = TIFFGetStrileByteCountWithErr(tif, s, &err);
    if (err || size == 0 || size > kMaxPictureBytes) break;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    const tmsize_t n = TIFFReadRawStrip(tif, s, data.data(), tmsize_t(size));
    if (n <= 0) break;
    data.resize(size_t(n));
    if (lsbFirst)
      for (uint8_t& b : data) b = reverse[b];
    coder::CcittLayout layout;
    layout.k = 0;
    layout.columns = width;
    layout.rows = uint32_t(std::min<int64_t>(perStrip, rows - done));
    layout.withoutEols = true;
    int64_t got = 0;
    coder::ccitt_decode(data.data(), data.size(), layout, [&](const uint8_t* row) { store(row, done + got++); });
    done += got;
    if (got < int64_t(layout.rows)) break;
  }
  return done;
}

// True when the strip of the current directory decodes the same under the
// tags a copier writes (see describe_current).
bool copy_keeps_meaning(TIFF* tif, const FaxPageInfo& info, uint32_t bps, uint32_t spp, bool tablesAllowed = false) {
  const bool bilevel = bps == 1 && spp == 1;
  const bool grey = bps == 8 && spp == 1;
  const bool colour = bps == 8 && spp == 3;
  if (!bilevel && !grey && !colour) return false;
  const int ph = info.photometric;
  if (colour ? !(ph == PHOTOMETRIC_RGB || (ph == PHOTOMETRIC_YCBCR && info.compression == COMPRESSION_JPEG))
             : !(ph == PHOTOMETRIC_MINISWHITE || ph == PHOTOMETRIC_MINISBLACK))
    return false;  // palettes (ColorMap), masks, separations, Lab ...
  if (field_u16(tif, TIFFTAG_PREDICTOR, PREDICTOR_NONE) != PREDICTOR_NONE) return false;
  if (field_u16(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) != SAMPLEFORMAT_UINT) return false;
  if (field_u16(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) != PLANARCONFIG_CONTIG) return false;
  uint16_t extra = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes) && extra != 0) return false;
  if (info.compression == COMPRESSION_CCITTFAX4 && field_u32(tif, TIFFTAG_GROUP4OPTIONS, 0) != 0) return false;
  if (g3_without_eols(tif)) return false;  // other readers expect the EOLs
  if (info.compression == COMPRESSION_JPEG) {
    uint32_t count = 0;
    void* tables = nullptr;
    if (!tablesAllowed && TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables) && count > 0) return false;
    uint16_t h = 2, v = 2;
    if (ph == PHOTOMETRIC_YCBCR && TIFFGetField(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v) && (h != 2 || v != 2))
      return false;
  }
  return true;
}

// Page facts of the current directory (steps after selecting it).
int64_t describe_current(TIFF* tif, FaxPageInfo& info, int pages) {
  std::memset(&info, 0, sizeof(info));
  info.xres = resolution(tif, TIFFTAG_XRESOLUTION);
  info.yres = resolution(tif, TIFFTAG_YRESOLUTION);
  info.width = static_cast<int32_t>(field_u32(tif, TIFFTAG_IMAGEWIDTH, 0));
  info.length = static_cast<int32_t>(field_u32(tif, TIFFTAG_IMAGELENGTH, 0));
  info.compression = static_cast<int32_t>(field_u16(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE));
  if (!TIFFIsCODECConfigured(static_cast<uint16_t>(info.compression))) return failure(kNotSupported);
  info.photometric = static_cast<int32_t>(field_u16(tif, TIFFTAG_PHOTOMETRIC, 0));
  if (info.compression == COMPRESSION_CCITTFAX3)
    info.t4options = static_cast<int32_t>(field_u32(tif, TIFFTAG_GROUP3OPTIONS, 0));
  uint32_t bps = field_u16(tif, TIFFTAG_BITSPERSAMPLE, 1);
  uint32_t spp = field_u16(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  info.fillorder = static_cast<int32_t>(field_u16(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB));
  info.bits = static_cast<int32_t>(bps * spp);
  if (info.bits != 1 && info.bits != 8 && info.bits != 24) return failure(kNotSupported);
  info.resclass = resolution_class(info.xres, info.yres, info.bits);
  info.coding = coding_kind(info.compression, static_cast<uint32_t>(info.t4options), info.photometric);
  bool jpegTables = false;
  if (info.compression == COMPRESSION_JPEG) {
    uint32_t count = 0;
    void* tables = nullptr;
    jpegTables = TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables) && count > 0;
  }
  // Direct copy: the page's single strip is taken over unchanged by the
  // assembler and the text-layer writer, which write only the page's size,
  // depth, compression, photometric value, fill order, T4Options and
  // resolution. Data that needs any other tag to decode (a predictor, a
  // colour map, JPEG tables, a sample format, extra samples, subsampling,
  // tiles) is decoded and encoded again instead.
  bool single = !TIFFIsTiled(tif) && TIFFNumberOfStrips(tif) == 1 && copy_keeps_meaning(tif, info, bps, spp);
  int k = info.coding;
  bool codedFax = k == kCodingLzw || k == kCodingG3OneD || k == kCodingG3TwoD || k == kCodingG4;
  bool picture = (info.bits == 8 || info.bits == 24) && info.fillorder == 1 && !jpegTables &&
                 (k == kCodingPackBits || k == kCodingLzw || k == kCodingJpegYCbCr || k == kCodingJpeg ||
                  k == kCodingDeflate);
  if (single && (codedFax || picture)) {
    int err = 0;
    uint64_t offset = TIFFGetStrileOffsetWithErr(tif, 0, &err);
    uint64_t size = err ? 0 : TIFFGetStrileByteCountWithErr(tif, 0, &err);
    if (!err && offset <= 0x7FFFFFFF && size <= 0x7FFFFFFF) {
      info.dataoffset = static_cast<int32_t>(offset);
      info.datasize = static_cast<int32_t>(size);
    }
  }
  info.pages = pages;
  return page_summary(static_cast<uint32_t>(info.length), static_cast<uint32_t>(pages),
                      static_cast<uint32_t>(info.resclass));
}

// Raw bytes of the first strip (at most limit), read beside libtiff.
std::vector<uint8_t> first_strip(const std::string& path, TIFF* tif, size_t limit) {
  std::vector<uint8_t> out;
  int err = 0;
  uint64_t offset = TIFFGetStrileOffsetWithErr(tif, 0, &err);
  uint64_t size = err ? 0 : TIFFGetStrileByteCountWithErr(tif, 0, &err);
  if (err || size == 0) return out;
  std::ifstream f(path, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(offset));
  if (!f) return out;
  out.resize(static_cast<size_t>(std::min<uint64_t>(size, limit)));
  f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<size_t>(f.gcount()));
  return out;
}

struct Bitmap {
  HBITMAP handle = nullptr;
  ~Bitmap() {
    if (handle) DeleteObject(handle);
  }
  HBITMAP release() {
    HBITMAP h = handle;
    handle = nullptr;
    return h;
  }
};

}  // namespace

bool doubles_rows(int xres, int yres) {
  if (yres <= 0) return false;
  int ratio = static_cast<int>((static_cast<double>(xres) / yres - 1.0) * 10.0);
  return std::abs(ratio) > 1;
}

int jpeg_quality(const uint8_t* data, size_t size, int* height) {
  if (height) *height = 0;
  int quality = 0;
  size_t i = 0;
  while (i + 1 < size) {
    if (data[i] != 0xFF) {
      ++i;
      continue;
    }
    uint8_t m = data[i + 1];
    if (m == 0xFF) {
      ++i;
      continue;
    }
    i += 2;
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
    if (m == 0xD9 || m == 0xDA || i + 2 > size) break;  // image data or end: no more tables
    size_t length = (static_cast<size_t>(data[i]) << 8) | data[i + 1];
    if (length < 2 || i + length > size) break;
    const uint8_t* p = data + i + 2;
    size_t n = length - 2;
    if (m == 0xDB && quality == 0 && n >= 3) {
      int first = (p[0] >> 4) ? ((p[1] << 8) | p[2]) : p[1];
      quality = std::clamp(101 - 3 * first, 30, 100);
    } else if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC && n >= 3) {
      if (height) *height = (p[1] << 8) | p[2];
    }
    i += length;
  }
  return quality ? quality : 75;
}

bool tiff_jpeg_stream(const std::string& path, int page, std::vector<uint8_t>& out) {
  out.clear();
  Tiff t(path);
  TIFF* tif = t.get();
  if (!tif || page < 1 || !TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1))) return false;
  FaxPageInfo info;
  if (describe_current(tif, info, 1) < 0) return false;
  const uint32_t bps = field_u16(tif, TIFFTAG_BITSPERSAMPLE, 1), spp = field_u16(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  if (info.compression != COMPRESSION_JPEG || info.fillorder != FILLORDER_MSB2LSB || bps != 8 || TIFFIsTiled(tif) ||
      TIFFNumberOfStrips(tif) != 1 || !copy_keeps_meaning(tif, info, bps, spp, true))
    return false;
  int err = 0;
  const uint64_t size = TIFFGetStrileByteCountWithErr(tif, 0, &err);
  if (err || size < 4 || size > kMaxPictureBytes) return false;
  std::vector<uint8_t> strip = first_strip(path, tif, size_t(size));
  if (strip.size() != size || strip[0] != 0xFF || strip[1] != 0xD8) return false;
  uint32_t count = 0;
  void* data = nullptr;
  if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &data) && data && count > 0) {
    const uint8_t* tables = static_cast<const uint8_t*>(data);
    if (count < 4 || tables[0] != 0xFF || tables[1] != 0xD8) return false;
    size_t keep = count;
    if (tables[keep - 2] == 0xFF && tables[keep - 1] == 0xD9) keep -= 2;  // the tables' end
    out.assign(tables, tables + keep);
    out.insert(out.end(), strip.begin() + 2, strip.end());  // the strip without its start
  } else {
    out = std::move(strip);
  }
  return true;
}

std::vector<uint8_t> tiff_page_icc(const std::string& path, int page) {
  constexpr uint32_t kMaxProfile = 4u << 20;
  Tiff t(path);
  TIFF* tif = t.get();
  uint32_t count = 0;
  void* data = nullptr;
  if (!tif || page < 1 || !TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1)) ||
      TIFFGetField(tif, TIFFTAG_ICCPROFILE, &count, &data) != 1 || !data || count == 0 || count > kMaxProfile)
    return {};
  const uint8_t* b = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(b, b + count);
}

int64_t tiff_page_info(const std::string& path, FaxPageInfo& info, int page) {
  std::memset(&info, 0, sizeof(info));
  Tiff t(path);
  if (!t.get()) return failure(kCannotOpen);
  tdir_t pages = TIFFNumberOfDirectories(t.get());
  if (pages == 0) return failure(kNotSupported);
  if (page < 1 || static_cast<tdir_t>(page) > pages || !TIFFSetDirectory(t.get(), static_cast<tdir_t>(page - 1)))
    return failure(kNoSuchPage);
  return describe_current(t.get(), info, static_cast<int>(std::min<tdir_t>(pages, 0xFFFF)));
}

int64_t tiff_info(const std::string& path, FaxPageInfo** out, bool skipFailedPages) {
  if (!out) {
    FaxPageInfo info;
    return tiff_page_info(path, info, 1);
  }
  *out = nullptr;
  Tiff t(path);
  if (!t.get()) return failure(kCannotOpen);
  tdir_t count = TIFFNumberOfDirectories(t.get());
  if (count < 1 || count > static_cast<tdir_t>(kMaxDescribedPages)) return failure(kNotSupported);
  auto* records = static_cast<FaxPageInfo*>(LocalAlloc(LPTR, count * sizeof(FaxPageInfo)));
  if (!records) return failure(kOutOfMemory);
  int64_t last = failure(kNotSupported);
  int good = 0;
  for (tdir_t p = 0; p < count; ++p) {
    int64_t r = TIFFSetDirectory(t.get(), p) ? describe_current(t.get(), records[p], static_cast<int>(count))
                                             : failure(kNoSuchPage);
    if (is_failure(static_cast<uint32_t>(r))) {
      std::memset(&records[p], 0, sizeof(FaxPageInfo));
      last = r;
      if (!skipFailedPages) break;
      continue;
    }
    ++good;
  }
  if (good == 0) {
    LocalFree(records);
    return last;
  }
  *out = records;
  return page_summary(0, static_cast<uint32_t>(count), static_cast<uint32_t>(records[0].resclass));
}

namespace {

// A tiled page through libtiff's picture reader, into a bitmap of the depth a
// row-read page of its kind gets: black and white, grey, or colour. Standard
// pages get their rows doubled as row-read ones do (JPEG pages never).
int64_t tiled_page_load(TIFF* tif, FaxBitmapRecord* record, int xres, int yres, int bits, int photometric,
                        int compression) {
  const uint32_t width = field_u32(tif, TIFFTAG_IMAGEWIDTH, 0);
  const uint32_t length = field_u32(tif, TIFFTAG_IMAGELENGTH, 0);
  if (width < 1 || length < 1 || width > uint32_t(kMaxPageWidth) || length > uint32_t(kMaxPageRows))
    return failure(kNotSupported);
  const uint64_t tile = static_cast<uint64_t>(TIFFTileSize64(tif));
  if (tile == 0 || tile > kMaxPictureBytes) return failure(kOutOfMemory);
  const uint64_t pixels = uint64_t(width) * length;
  if (pixels * 4 > kMaxPictureBytes) return failure(kOutOfMemory);
  std::vector<uint32_t> raster;
  try {
    raster.resize(static_cast<size_t>(pixels));
  } catch (const std::bad_alloc&) {
    return failure(kOutOfMemory);
  }
  if (!TIFFReadRGBAImageOriented(tif, width, length, raster.data(), ORIENTATION_TOPLEFT, 0))
    return failure(kNotSupported);
  const bool colourless = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
  const int outBits = bits == 1 && colourless ? 1 : bits == 8 && colourless ? 8 : 24;
  const int doubling = compression != COMPRESSION_JPEG && doubles_rows(xres, yres) ? 2 : 1;
  const int height = static_cast<int>(length) * doubling;
  const size_t stride = static_cast<size_t>(platform::dib_stride(static_cast<int>(width), outBits));
  if (stride * static_cast<size_t>(height) > kMaxPictureBytes) return failure(kOutOfMemory);
  Bitmap made;
  made.handle = platform::create_bitmap(static_cast<int>(width), height, outBits);
  platform::BitmapView view;
  if (!made.handle || !platform::bitmap_view(made.handle, view)) return failure(kBitmapFailed);
  for (uint32_t y = 0; y < length; ++y) {
    const uint32_t* src = raster.data() + size_t(y) * width;
    uint8_t* dst = view.bits + static_cast<size_t>(height - 1 - int(y) * doubling) * stride;
    std::memset(dst, 0, stride);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t px = src[x];
      if (outBits == 1) {  // palette entry 1 is white
        if (TIFFGetG(px) >= 128) dst[x / 8] |= uint8_t(0x80 >> (x % 8));
      } else if (outBits == 8) {
        dst[x] = uint8_t(TIFFGetG(px));
      } else {
        dst[3 * x] = uint8_t(TIFFGetB(px));
        dst[3 * x + 1] = uint8_t(TIFFGetG(px));
        dst[3 * x + 2] = uint8_t(TIFFGetR(px));
      }
    }
    if (doubling == 2) std::memcpy(dst - stride, dst, stride);
  }
  SetBitmapDimensionEx(made.handle, xres * 10, (yres * 10 * doubling) | (doubling == 2 ? kRowsDoubled : 0), nullptr);
  record->bitmap = made.release();
  const int64_t cls = resolution_class(xres, yres, bits) & 0xFF;
  const int64_t kind = coding_kind(compression, 0, 0);
  return static_cast<int64_t>(static_cast<uint32_t>(height)) | ((cls | (kind << 16)) << 32);
}

}  // namespace

int64_t tiff_page_load(const std::string& path, FaxBitmapRecord* record, int page, uint32_t flags) {
  try {
    const bool intoCaller = (flags & kLoadIntoCallerDib) != 0;
    if (!record) return failure(kNotSupported);
    if (!intoCaller) record->bitmap = nullptr;
    Tiff t(path);
    TIFF* tif = t.get();
    if (!tif) return failure(kCannotOpen);
    if (page < 1 || !TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1))) return failure(kNoSuchPage);
    const int xres = resolution(tif, TIFFTAG_XRESOLUTION);
    const int yres = resolution(tif, TIFFTAG_YRESOLUTION);
    const uint32_t width = field_u32(tif, TIFFTAG_IMAGEWIDTH, 0);
    const uint32_t length = field_u32(tif, TIFFTAG_IMAGELENGTH, 0);
    const uint32_t bps = field_u16(tif, TIFFTAG_BITSPERSAMPLE, 1);
    const int64_t rowsPerStrip = static_cast<int64_t>(field_u32(tif, TIFFTAG_ROWSPERSTRIP, 0xFFFFFFFFu)) == 0xFFFFFFFFll
                                     ? -1
                                     : static_cast<int64_t>(field_u32(tif, TIFFTAG_ROWSPERSTRIP, 0));
    const uint32_t spp = field_u16(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    const int compression = static_cast<int>(field_u16(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE));
    const int photometric = static_cast<int>(field_u16(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE));
    if (!TIFFIsCODECConfigured(static_cast<uint16_t>(compression))) return failure(kNotSupported);
    const int bits = static_cast<int>(bps * spp);
    if (bits != 1 && bits != 8 && bits != 24) return failure(kNotSupported);
    if ((bits == 24 && bps != 8) || (bits == 8 && bps != 8)) return failure(kNotSupported);
    if (spp > 1 && field_u16(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) != PLANARCONFIG_CONTIG)
      return failure(kNotSupported);
    if (width < 1 || width > static_cast<uint32_t>(kMaxPageWidth)) return failure(kNotSupported);
    const bool jpeg = compression == COMPRESSION_JPEG;
    if (jpeg && photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const bool noEols = g3_without_eols(tif);
    // Tiled pages have no rows to read one by one: libtiff's picture reader
    // puts the tiles together.
    if (TIFFIsTiled(tif)) {
      if (intoCaller) return failure(kNotSupported);
      return tiled_page_load(tif, record, xres, yres, bits, photometric, compression);
    }

    // 1-bit polarity: the bitmap's palette is 0 black, 1 white.
    // 8-bit pages: min-is-white grey is inverted into the grey ramp; a
    // palette page is looked up in its colour map into a 24-bit bitmap.
    bool invert = bits == 8 && photometric == PHOTOMETRIC_MINISWHITE;
    const uint16_t *mapR = nullptr, *mapG = nullptr, *mapB = nullptr;
    const bool palette8 = bits == 8 && photometric == PHOTOMETRIC_PALETTE &&
                          TIFFGetField(tif, TIFFTAG_COLORMAP, &mapR, &mapG, &mapB) && mapR && mapG && mapB;
    const int outBits = palette8 ? 24 : bits;
    // CIELab pages come out of libtiff as Lab samples; they are shown in RGB
    // as libtiff's picture reader shows them.
    std::unique_ptr<bitmap::CielabToRgb> lab;
    if (bits == 24 && photometric == PHOTOMETRIC_CIELAB) {
      float* whitePoint = nullptr;
      TIFFGetFieldDefaulted(tif, TIFFTAG_WHITEPOINT, &whitePoint);
      lab = std::make_unique<bitmap::CielabToRgb>(whitePoint);
      if (!lab->ok()) return failure(kNotSupported);
    }
    std::vector<uint8_t> labRow(lab ? size_t(width) * 3 : 0);
    if (bits == 1) {
      if (photometric == PHOTOMETRIC_MINISBLACK) {
        invert = false;
      } else if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        invert = TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) && r && r[0] != 0;
      } else {
        invert = true;
      }
    }

    int doubling = doubles_rows(xres, yres) ? 2 : 1;
    int64_t rows = length;
    if (flags & kLoadPastLength) {
      // The page is taken as 2000 rows longer; decoding stops at the end of the data.
      rows += 2000;
      if (rows <= 0xFFFFFFFFll) {
        const bool oneStrip = TIFFNumberOfStrips(tif) == 1 && !TIFFIsTiled(tif);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows));
        if (oneStrip) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows));
      }
    }
    int quality = 0;
    if (jpeg) {
      doubling = 1;
      rows = std::min<int64_t>(rows, kMaxPageRows);
      uint32_t count = 0;
      void* tables = nullptr;
      int streamHeight = 0;
      std::vector<uint8_t> strip = first_strip(path, tif, 1 << 16);
      bool haveTables = TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables) && tables && count > 4;
      quality = jpeg_quality(strip.data(), strip.size(), &streamHeight);
      if (haveTables) {
        int unused = 0;
        // Tables hold the quantisation when the stream does not.
        int q = jpeg_quality(static_cast<const uint8_t*>(tables), count, &unused);
        bool streamHasTable = false;
        for (size_t i = 0; i + 1 < strip.size(); ++i)
          if (strip[i] == 0xFF && strip[i + 1] == 0xDB) {
            streamHasTable = true;
            break;
          }
        if (!streamHasTable) quality = q;
      }
      if ((rowsPerStrip <= 0 || rowsPerStrip >= rows - 1) && streamHeight > 0)
        rows = std::min<int64_t>(rows, streamHeight);
      if (rows < 1) return failure(kNotSupported);
    } else {
      rows = std::min<int64_t>(rows, kMaxPageRows / doubling);
    }
    if (rows < 1) return failure(kNotSupported);

    const tmsize_t scanline = TIFFScanlineSize(tif);
    const size_t dibStride = static_cast<size_t>(platform::dib_stride(static_cast<int>(width), outBits));
    const size_t rowBytes = static_cast<size_t>((static_cast<uint64_t>(width) * bits + 7) / 8);
    const size_t outRowBytes = static_cast<size_t>((static_cast<uint64_t>(width) * outBits + 7) / 8);
    if (scanline <= 0 || static_cast<size_t>(scanline) < rowBytes) return failure(kNotSupported);
    const size_t bufferBytes = ((static_cast<size_t>(scanline) + 3) & ~size_t{3}) + 4;
    std::unique_ptr<uint8_t[]> current(new (std::nothrow) uint8_t[bufferBytes]);
    std::unique_ptr<uint8_t[]> previous(new (std::nothrow) uint8_t[bufferBytes]);
    if (!current || !previous) return failure(kOutOfMemory);
    // The previous good row starts white (in the page's own polarity).
    std::memset(previous.get(), invert ? 0x00 : 0xFF, bufferBytes);

    // Where the rows go: the caller's bits, a private buffer (Group 3 and JPEG
    // pages, copied into a bitmap of the rows actually decoded), or a bitmap
    // made at once.
    Bitmap made;
    std::unique_ptr<uint8_t[]> privateBuffer;
    uint8_t* bitsBase = nullptr;
    int height = 0;
    const bool viaBuffer = compression == COMPRESSION_CCITTFAX3 || jpeg;
    if (intoCaller) {
      const BITMAP& bm = record->target;
      if (bm.bmWidth != static_cast<LONG>(width) || bm.bmBitsPixel != outBits || !bm.bmBits || bm.bmHeight < 1)
        return failure(kNotSupported);
      rows = std::min<int64_t>(rows, bm.bmHeight / doubling);
      if (rows < 1) return failure(kNotSupported);
      height = bm.bmHeight;
      bitsBase = static_cast<uint8_t*>(bm.bmBits);
    } else {
      height = static_cast<int>(rows * doubling);
      if (dibStride * static_cast<size_t>(height) > kMaxPictureBytes) return failure(kOutOfMemory);
      if (viaBuffer) {
        privateBuffer.reset(new (std::nothrow) uint8_t[dibStride * static_cast<size_t>(height)]);
        if (!privateBuffer) return failure(kOutOfMemory);
        bitsBase = privateBuffer.get();
      } else {
        made.handle = platform::create_bitmap(static_cast<int>(width), height, outBits);
        platform::BitmapView view;
        if (!made.handle || !platform::bitmap_view(made.handle, view)) return failure(kBitmapFailed);
        bitsBase = view.bits;
      }
    }
    const size_t stride = intoCaller ? static_cast<size_t>(record->target.bmWidthBytes) : dibStride;
    if (stride < outRowBytes) return failure(kNotSupported);
    auto dib_row = [&](int64_t y) { return bitsBase + static_cast<size_t>(height - 1 - y) * stride; };

    // Stores a row as libtiff gave it: inverted for the 1-bit polarity, red
    // and blue swapped for 24 bits; twice when the rows are doubled.
    auto store = [&](const uint8_t* src, int64_t r) {
      uint8_t* dst = dib_row(r * doubling);
      if (palette8) {
        for (size_t x = 0; x < rowBytes; ++x) {
          dst[3 * x] = static_cast<uint8_t>(mapB[src[x]] >> 8);
          dst[3 * x + 1] = static_cast<uint8_t>(mapG[src[x]] >> 8);
          dst[3 * x + 2] = static_cast<uint8_t>(mapR[src[x]] >> 8);
        }
      } else if (bits == 24) {
        if (lab) {
          lab->convert(src, labRow.data(), width);
          src = labRow.data();
        }
        for (size_t x = 0; x + 2 < rowBytes; x += 3) {
          dst[x] = src[x + 2];
          dst[x + 1] = src[x + 1];
          dst[x + 2] = src[x];
        }
      } else if (invert) {
        size_t i = 0;
        for (; i + 8 <= rowBytes; i += 8) {
          uint64_t v;
          std::memcpy(&v, src + i, 8);
          v = ~v;
          std::memcpy(dst + i, &v, 8);
        }
        for (; i < rowBytes; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
      } else {
        std::memcpy(dst, src, rowBytes);
      }
      if (doubling == 2) std::memcpy(dib_row(r * doubling + 1), dst, outRowBytes);
    };

    const bool faxCodec = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4 ||
                          compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW;
    int64_t done = 0;
    if (noEols) done = decode_without_eols(tif, width, rows, store);
    for (int64_t r = 0; r < rows && !noEols; ++r) {
      const int errorsBefore = t.errors, warningsBefore = t.warnings, endedBefore = t.dataEnded;
      int rc = TIFFReadScanline(tif, current.get(), static_cast<uint32_t>(r), 0);
      // The fax codecs report a bad code as an error yet mend the row and
      // go on with the next one, as every reader of the page does.
      const bool mended = faxCodec && rc >= 0;
      if (rc < 0 || (t.errors != errorsBefore && !mended) || t.dataEnded != endedBefore) {
        // Decoding ends; a page of more than 2 rows is kept as far as decoded.
        if (r <= 2) return failure(kNotSupported);
        break;
      }
      const bool failed = t.warnings != warningsBefore || t.errors != errorsBefore;
      if (failed && (flags & kLoadRepeatBadRows)) {
        store(previous.get(), r);
      } else {
        store(current.get(), r);
        if (!failed) std::swap(current, previous);
      }
      done = r + 1;
    }
    // Fewer than 3 rows are a damaged page, unless the page has no more.
    if (done < 3 && done < static_cast<int64_t>(length)) return failure(kNotSupported);
    if (done < 1) return failure(kNotSupported);
    const int doneHeight = static_cast<int>(done * doubling);

    if (!intoCaller && (viaBuffer || doneHeight < height)) {
      // A bitmap of the rows decoded; they sit at the end of the buffer (the
      // top of a bottom-up picture), which is copied as it stands.
      Bitmap final;
      final.handle = platform::create_bitmap(static_cast<int>(width), doneHeight, outBits);
      platform::BitmapView view;
      if (!final.handle || !platform::bitmap_view(final.handle, view)) return failure(kBitmapFailed);
      std::memcpy(view.bits, bitsBase + static_cast<size_t>(height - doneHeight) * stride,
                  static_cast<size_t>(doneHeight) * stride);
      HBITMAP first = made.handle;  // the full-height bitmap of a partly decoded page
      made.handle = final.release();
      if (first) DeleteObject(first);
    }
    if (!intoCaller) {
      SetBitmapDimensionEx(made.handle, xres * 10,
                           (yres * 10 * doubling) | (doubling == 2 ? kRowsDoubled : 0), nullptr);
      record->bitmap = made.release();
    }
    const int64_t cls = resolution_class(xres, yres, bits) & 0xFF;
    const int64_t kind = coding_kind(compression, 0, 0);
    return static_cast<int64_t>(static_cast<uint32_t>(doneHeight)) |
           ((cls | (static_cast<int64_t>(quality) << 8) | (kind << 16)) << 32);
  } catch (...) {
    return failure(kTiffException);
  }
}

}  // namespace faxkit::reading
