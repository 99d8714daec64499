// The PDF writer. Objects are numbered in a fixed order (Catalog, Info,
// Pages, fonts, then per page: Page, text stream, picture content stream and
// its length, palette, image and its length) and written sequentially;
// their offsets end up in the cross-reference table.
#include "pdf/pdf_writer.h"
#include "pdf/page_pictures.h"

#include <sys/stat.h>
#include <libdeflate.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "assembly/doc_info.h"
#include "coder/ccitt.h"
#include "conventions/module_state.h"
#include "pdf/pdf_reader.h"
#include "pdf/pdf_text.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "textlayer/ocr_read.h"

namespace faxkit::pdf {
namespace {

constexpr size_t kMaxInfoChars = 511;       // longer document information values are cut
constexpr double kDefaultResolution = 300;  // pages without a resolution
constexpr size_t kMaxDirectories = 65535;   // directories looked at in one TIFF
constexpr uint64_t kMaxDecodedBytes = uint64_t(1) << 30;  // one decoded page at most
constexpr int kPictureLevel = 6;  // Flate level for pictures over a page: 9 saved 2 % at twice the time

// How a page's picture is written.
enum class Mode {
  CopyCCITT,   // Group 3/4 data copied (bit-reversed when stored LSB first) once it decodes cleanly
  EncodeG4,    // bilevel page decoded by libtiff and coded again as Group 4
  CopyJPEG,    // JPEG strip copied (with the TIFF's JPEG tables put in front)
  CopyFlate,   // Deflate strip copied
  CopyLZW,     // LZW strip copied
  DecodeRows,  // decoded row by row and Flate-compressed
  DecodeRGBA,  // decoded through libtiff's RGBA reader into RGB, Flate-compressed
};

// A picture over a page as written: its samples (RGB triples, or indexes
// into its palette) and its stencil, both coded, with their objects.
struct CodedPicture {
  int x = 0, y = 0, width = 0, height = 0;  // pixels of the page grid
  double xres = 0, yres = 0;
  std::vector<uint8_t> palette;  // RGB triples; empty for RGB samples
  std::vector<uint8_t> samples;  // Flate-coded
  std::vector<uint8_t> mask;     // coded as maskFilter says; empty: the palette's last entry is clear
  std::string maskFilter;
  int imageObj = 0, maskObj = 0, paletteObj = 0;
  size_t bytes() const { return samples.size() + mask.size() + palette.size(); }
};

struct PagePlan {
  tdir_t dir = 0;
  uint32_t sortKey = 0;
  uint32_t width = 0, length = 0;
  double xres = kDefaultResolution, yres = kDefaultResolution;
  uint16_t compression = 1, photometric = 1, bps = 1, spp = 1, fill = 1, planar = 1, predictor = 1;
  uint32_t t4 = 0;
  Mode mode = Mode::DecodeRGBA;
  std::vector<uint8_t> palette;  // RGB triples of an indexed page
  std::vector<TOCRPackWord> words;
  // Coded data of a CopyCCITT page read and checked ahead of writing (in the
  // order PDF wants its bits); `checked` says the check has been made.
  std::vector<uint8_t> coded;
  std::vector<size_t> stripStarts;  // where each strip's data begins in `coded`
  bool checked = false;
  std::vector<CodedPicture> pictures;  // drawn over the page's picture, in order
  std::vector<uint8_t> icc;           // the page's ICC profile, when it describes the written samples
  int iccComponents = 0;              // 1 or 3: the profile's colour channels
  int pageObj = 0, textObj = 0, contentObj = 0, contentLenObj = 0, paletteObj = 0, iccObj = 0, imageObj = 0, imageLenObj = 0;
};

struct WriteFailure {
  int status;
};

// Sequential output with the offsets of the objects.
class Output {
 public:
  explicit Output(FILE* f) : f_(f) { std::setvbuf(f_, nullptr, _IOFBF, 1 << 20); }
  void put(const void* data, size_t n) {
    if (n && std::fwrite(data, 1, n, f_) != n) throw WriteFailure{kPdfNotCreated};
    pos_ += n;
  }
  void put(const std::string& s) { put(s.data(), s.size()); }
  void begin_object(int number) {
    if (offsets_.size() < size_t(number) + 1) offsets_.resize(size_t(number) + 1, 0);
    offsets_[size_t(number)] = pos_;
    put(std::to_string(number) + " 0 obj\r");
  }
  void end_object() { put("endobj\r"); }
  void stream(const std::string& dict, const void* data, size_t n) {
    put(dict);
    put("stream\r\n");
    put(data, n);
    put("\rendstream\r");
  }
  uint64_t pos() const { return pos_; }
  const std::vector<uint64_t>& offsets() const { return offsets_; }

 private:
  FILE* f_;
  uint64_t pos_ = 0;
  std::vector<uint64_t> offsets_;
};

std::string fmt(const char* f, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, a);
  return buf;
}

// --- document information -------------------------------------------------

InfoValue ansi_value(const char* s) {
  InfoValue v;
  if (!s) return v;
  v.present = true;
  v.bytes = s;
  return v;
}

InfoValue wide_value(const WCHAR* s) {
  InfoValue v;
  if (!s) return v;
  v.present = true;
  v.wide = true;
  v.text = s;
  return v;
}

std::string info_literal(const InfoValue& v) {
  if (v.wide) return wide_literal(std::u16string_view(v.text).substr(0, kMaxInfoChars));
  std::string bytes = v.bytes.substr(0, kMaxInfoChars);
  bool high = std::any_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) > 127; });
  // Cyrillic ANSI text is kept readable as UTF-16.
  if (high && GetACP() == 1251) return wide_literal(platform::to_u16(bytes, 1251));
  return ansi_literal(bytes);
}

InfoValue tiff_tag_value(TIFF* tif, ttag_t tag) {
  char* s = nullptr;
  if (TIFFGetField(tif, tag, &s) == 1 && s && *s) return ansi_value(s);
  return {};
}

std::string pdf_date(TIFF* tif) {
  char* dt = nullptr;
  int v[6] = {};
  bool ok = false;
  if (TIFFGetField(tif, TIFFTAG_DATETIME, &dt) == 1 && dt && std::strlen(dt) >= 19) {
    // "YYYY:MM:DD HH:MM:SS"
    static const int pos[6][2] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
    ok = true;
    for (int i = 0; i < 6 && ok; ++i) {
      int n = 0;
      for (int k = 0; k < pos[i][1]; ++k) {
        char c = dt[pos[i][0] + k];
        if (c < '0' || c > '9') ok = false;
        n = n * 10 + (c - '0');
      }
      v[i] = n;
    }
  }
  if (!ok) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    v[0] = tm.tm_year + 1900;
    v[1] = tm.tm_mon + 1;
    v[2] = tm.tm_mday;
    v[3] = tm.tm_hour;
    v[4] = tm.tm_min;
    v[5] = tm.tm_sec;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "(D:%.4d%.2d%.2d%.2d%.2d%.2d)", v[0], v[1], v[2], v[3], v[4], v[5]);
  return buf;
}

// --- planning -------------------------------------------------------------

double resolution(TIFF* tif, ttag_t tag, uint16_t unit) {
  float r = 0;
  if (TIFFGetField(tif, tag, &r) != 1 || !std::isfinite(r) || r <= 0) return kDefaultResolution;
  double d = r;
  if (unit == RESUNIT_CENTIMETER) d *= 2.54;
  return d < 1 ? kDefaultResolution : d;
}

// Group 3/4 codings PDF's CCITT filter has: no uncompressed mode, no
// Huffman-only rows (compression 2), no Group 4 options.
bool coding_copyable(TIFF* tif, const PagePlan& p) {
  if (p.compression == COMPRESSION_CCITTFAX3) return (p.t4 & GROUP3OPT_UNCOMPRESSED) == 0;
  uint32_t t6 = 0;
  return p.compression == COMPRESSION_CCITTFAX4 && (TIFFGetField(tif, TIFFTAG_GROUP4OPTIONS, &t6) != 1 || t6 == 0);
}

bool is_page(TIFF* tif) {
  uint32_t sub = 0;
  if (TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &sub) == 1) return (sub & ~uint32_t(FILETYPE_PAGE)) == 0;
  uint16_t old = 0;
  if (TIFFGetField(tif, TIFFTAG_OSUBFILETYPE, &old) == 1) return old == OFILETYPE_IMAGE || old == OFILETYPE_PAGE;
  return true;
}

// A colour layout PDF takes as it is: 1- or 8-bit grey, indexed, 8-bit RGB.
bool plain_colour(const PagePlan& p) {
  if (p.planar != PLANARCONFIG_CONTIG && p.spp > 1) return false;
  if (p.spp == 1 && (p.photometric == PHOTOMETRIC_MINISWHITE || p.photometric == PHOTOMETRIC_MINISBLACK))
    return p.bps == 1 || p.bps == 8;
  if (p.spp == 1 && p.photometric == PHOTOMETRIC_PALETTE) return p.bps == 1 || p.bps == 2 || p.bps == 4 || p.bps == 8;
  return p.spp == 3 && p.bps == 8 && p.photometric == PHOTOMETRIC_RGB;
}

void read_palette(TIFF* tif, PagePlan& p) {
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) != 1 || !r || !g || !b) {
    p.photometric = PHOTOMETRIC_MINISBLACK;  // a palette page without a map reads as grey
    return;
  }
  size_t n = size_t(1) << p.bps;
  // Some writers store 8-bit values in the 16-bit map.
  bool eight = true;
  for (size_t i = 0; i < n; ++i)
    if (r[i] > 255 || g[i] > 255 || b[i] > 255) eight = false;
  p.palette.resize(3 * n);
  for (size_t i = 0; i < n; ++i) {
    p.palette[3 * i] = uint8_t(eight ? r[i] : r[i] >> 8);
    p.palette[3 * i + 1] = uint8_t(eight ? g[i] : g[i] >> 8);
    p.palette[3 * i + 2] = uint8_t(eight ? b[i] : b[i] >> 8);
  }
}

bool plan_page(TIFF* tif, PagePlan& p) {
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.length) != 1)
    return false;
  if (p.width == 0 || p.length == 0) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &p.fill);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric) != 1)
    p.photometric = p.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
  if (p.compression == COMPRESSION_LZW || p.compression == COMPRESSION_ADOBE_DEFLATE ||
      p.compression == COMPRESSION_DEFLATE)
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &p.predictor);
  if (p.compression == COMPRESSION_CCITTFAX3) TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &p.t4);
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  p.xres = resolution(tif, TIFFTAG_XRESOLUTION, unit);
  p.yres = resolution(tif, TIFFTAG_YRESOLUTION, unit);
  if (p.photometric == PHOTOMETRIC_PALETTE && p.spp == 1 && p.bps <= 8) read_palette(tif, p);

  uint16_t extra = 0, *extraTypes = nullptr;
  TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  bool oneStrip = !TIFFIsTiled(tif) && TIFFNumberOfStrips(tif) == 1;
  bool bilevel = p.bps == 1 && p.spp == 1 &&
                 (p.photometric == PHOTOMETRIC_MINISWHITE || p.photometric == PHOTOMETRIC_MINISBLACK);
  bool copyable = oneStrip && extra == 0;
  switch (p.compression) {
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
      if (!bilevel || TIFFIsTiled(tif)) break;
      // Coded fax data is copied only when every reader decodes it alike
      // (checked when the page is written); libtiff decodes the rest. Group 3
      // strips follow one another as one stream: each row has its EOL.
      p.mode = (copyable || (extra == 0 && p.compression == COMPRESSION_CCITTFAX3)) && coding_copyable(tif, p)
                   ? Mode::CopyCCITT
                   : Mode::EncodeG4;
      return true;
    case COMPRESSION_JPEG:
      if (copyable && p.fill == FILLORDER_MSB2LSB && p.bps == 8 && (p.spp == 1 || p.spp == 3) &&
          p.planar == PLANARCONFIG_CONTIG &&
          // RGB (untransformed) JPEG data is decoded: readers take a
          // three-component DCT stream for YCbCr unless it carries a marker.
          (p.spp == 3 ? p.photometric == PHOTOMETRIC_YCBCR
                      : (p.photometric == PHOTOMETRIC_MINISBLACK || p.photometric == PHOTOMETRIC_MINISWHITE))) {
        p.mode = Mode::CopyJPEG;
        return true;
      }
      break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_LZW:
      if (copyable && p.fill == FILLORDER_MSB2LSB && (p.predictor == 1 || p.predictor == 2) && plain_colour(p)) {
        p.mode = p.compression == COMPRESSION_LZW ? Mode::CopyLZW : Mode::CopyFlate;
        return true;
      }
      break;
    default:
      break;
  }
  bool rows = !TIFFIsTiled(tif) && extra == 0 && plain_colour(p) && p.compression != COMPRESSION_OJPEG;
  p.mode = rows ? Mode::DecodeRows : Mode::DecodeRGBA;
  // JPEG pages in YCbCr are decoded by libtiff's JPEG codec straight to RGB.
  if (p.compression == COMPRESSION_JPEG && p.photometric == PHOTOMETRIC_YCBCR && p.spp == 3 && p.bps == 8 &&
      p.planar == PLANARCONFIG_CONTIG && extra == 0 && !TIFFIsTiled(tif))
    p.mode = Mode::DecodeRows;
  return true;
}

// --- image data -----------------------------------------------------------

struct ImageData {
  std::string dict;          // entries after /ColorSpace (Decode, Filter, DecodeParms)
  int bpc = 8;
  std::string colorSpace;
  bool colour = false;       // ImageC rather than ImageB
  std::vector<uint8_t> owned;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

std::string colour_space(const PagePlan& p, int paletteObj) {
  if (p.photometric == PHOTOMETRIC_PALETTE && !p.palette.empty())
    return "[ /Indexed /DeviceRGB " + std::to_string(p.palette.size() / 3 - 1) + " " + std::to_string(paletteObj) +
           " 0 R ]";
  if (p.iccObj && p.iccComponents == (p.spp >= 3 ? 3 : 1)) return "[ /ICCBased " + std::to_string(p.iccObj) + " 0 R ]";
  return p.spp >= 3 ? "/DeviceRGB" : "/DeviceGray";
}

// Flate streams are coded by libdeflate in zlib's format (less time than
// zlib and a little smaller); each thread keeps its compressor for a level.
std::vector<uint8_t> deflate(const uint8_t* data, size_t n, int level = 6) {
  struct Compressor {
    int level = -1;
    libdeflate_compressor* c = nullptr;
    ~Compressor() { libdeflate_free_compressor(c); }
  };
  thread_local Compressor kept;
  if (kept.level != level) {
    libdeflate_free_compressor(kept.c);
    kept.c = libdeflate_alloc_compressor(level);
    kept.level = kept.c ? level : -1;
  }
  if (!kept.c) throw WriteFailure{kNoMemory};
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(kept.c, n));
  const size_t written = libdeflate_zlib_compress(kept.c, data, n, out.data(), out.size());
  if (written == 0) throw WriteFailure{kNoMemory};
  out.resize(written);
  return out;
}

// The page's strips one after another, with where each begins (when asked);
// false when a strip cannot be read. Together the strips cannot be longer
// than the file: guards against damaged counts.
bool read_raw_strips(TIFF* tif, std::vector<uint8_t>& out, std::vector<size_t>* starts = nullptr) {
  struct stat st{};
  if (fstat(TIFFFileno(tif), &st) != 0) return false;
  const uint32_t strips = TIFFNumberOfStrips(tif);
  uint64_t total = 0;
  for (uint32_t s = 0; s < strips; ++s) {
    int err = 0;
    const uint64_t n = TIFFGetStrileByteCountWithErr(tif, s, &err);
    if (err || n == 0 || n > uint64_t(st.st_size) - total) return false;
    total += n;
  }
  out.resize(size_t(total));
  if (starts) starts->clear();
  size_t at = 0;
  for (uint32_t s = 0; s < strips; ++s) {
    const tmsize_t n = tmsize_t(TIFFGetStrileByteCount(tif, s));
    if (TIFFReadRawStrip(tif, s, out.data() + at, n) != n) return false;
    if (starts) starts->push_back(at);
    at += size_t(n);
  }
  return strips > 0;
}

// Bytes of the page decoded as a bilevel picture.
uint64_t bilevel_bytes(const PagePlan& p) { return (uint64_t(p.width) + 7) / 8 * p.length; }

// The JPEG stream of a one-strip JPEG page, with the TIFF's shared tables
// spliced in when the strip is an abbreviated stream.
bool jpeg_stream(TIFF* tif, std::vector<uint8_t>& strip) {
  uint32_t tablesSize = 0;
  uint8_t* tables = nullptr;
  if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesSize, &tables) == 1 && tables && tablesSize > 4) {
    if (tables[0] != 0xFF || tables[1] != 0xD8 || strip.size() < 2 || strip[0] != 0xFF || strip[1] != 0xD8)
      return false;
    size_t keep = tablesSize;
    if (tables[keep - 2] == 0xFF && tables[keep - 1] == 0xD9) keep -= 2;  // drop the tables' EOI
    std::vector<uint8_t> joined(tables, tables + keep);
    joined.insert(joined.end(), strip.begin() + 2, strip.end());  // drop the strip's SOI
    strip.swap(joined);
  }
  return strip.size() >= 2 && strip[0] == 0xFF && strip[1] == 0xD8;
}

// The ICC profile a JPEG stream carries in its APP2 "ICC_PROFILE" markers,
// its chunks joined in their sequence order; empty when it has none or a
// chunk is missing.
std::vector<uint8_t> jpeg_icc_profile(const std::vector<uint8_t>& j) {
  static const char kMark[] = "ICC_PROFILE";  // with its terminating zero: 12 bytes
  std::vector<std::vector<uint8_t>> chunks;
  size_t p = 2;
  while (p + 4 <= j.size() && j[p] == 0xFF) {
    const uint8_t m = j[p + 1];
    if (m == 0xFF) {
      ++p;
      continue;
    }
    if (m == 0xDA || m == 0xD9) break;  // the scan: no more tables
    const size_t len = size_t(j[p + 2]) << 8 | j[p + 3];
    if (len < 2 || p + 2 + len > j.size()) break;
    if (m == 0xE2 && len >= 16 && std::memcmp(&j[p + 4], kMark, 12) == 0) {
      const size_t seq = j[p + 16], count = j[p + 17];
      if (count == 0 || seq == 0 || seq > count) return {};
      if (chunks.empty()) chunks.resize(count);
      if (chunks.size() != count || !chunks[seq - 1].empty()) return {};
      chunks[seq - 1].assign(j.begin() + long(p + 18), j.begin() + long(p + 2 + len));
    }
    p += 2 + len;
  }
  std::vector<uint8_t> out;
  for (const auto& c : chunks) {
    if (c.empty()) return {};
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

// The profile's channel count (1 for a grey profile, 3 for an RGB one) when
// its header holds together, trimmed to the size it gives; 0 otherwise.
int profile_components(std::vector<uint8_t>& icc) {
  constexpr size_t kMaxProfile = size_t(4) << 20;
  if (icc.size() < 132 || icc.size() > kMaxProfile) return 0;
  const size_t size = size_t(icc[0]) << 24 | size_t(icc[1]) << 16 | size_t(icc[2]) << 8 | icc[3];
  if (size < 132 || size > icc.size() || std::memcmp(&icc[36], "acsp", 4) != 0) return 0;
  icc.resize(size);
  if (std::memcmp(&icc[16], "GRAY", 4) == 0) return 1;
  if (std::memcmp(&icc[16], "RGB ", 4) == 0) return 3;
  return 0;
}

// Keeps the page's ICC profile (its TIFF tag, else the one inside its copied
// JPEG data) when it describes the samples the page is written with: grey or
// RGB samples of 8 bits, not a palette.
void plan_profile(TIFF* tif, PagePlan& p) {
  const bool known = p.photometric == PHOTOMETRIC_MINISWHITE || p.photometric == PHOTOMETRIC_MINISBLACK ||
                     p.photometric == PHOTOMETRIC_RGB || p.photometric == PHOTOMETRIC_YCBCR;
  if (p.bps != 8 || !known) return;
  const int written = p.mode == Mode::DecodeRGBA ? 3 : p.spp >= 3 ? 3 : 1;
  uint32_t n = 0;
  void* data = nullptr;
  std::vector<uint8_t> icc;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &n, &data) == 1 && data && n > 0) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    icc.assign(b, b + n);
  } else if (p.mode == Mode::CopyJPEG) {
    std::vector<uint8_t> stream;
    if (read_raw_strips(tif, stream) && jpeg_stream(tif, stream)) icc = jpeg_icc_profile(stream);
  }
  const int components = profile_components(icc);
  if (components != written) return;
  p.icc = std::move(icc);
  p.iccComponents = components;
}

std::string predictor_parms(const PagePlan& p) {
  if (p.predictor != 2) return "";
  return "/DecodeParms << /Predictor 2 /Columns " + std::to_string(p.width) + " /Colors " +
         std::to_string(p.spp) + " /BitsPerComponent " + std::to_string(p.bps) + " >>\r";
}

// Decodes the page through libtiff into packed rows.
bool decode_rows(TIFF* tif, PagePlan& p, ImageData& img) {
  bool ycbcr = p.compression == COMPRESSION_JPEG && p.photometric == PHOTOMETRIC_YCBCR;
  if (ycbcr) {
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    p.photometric = PHOTOMETRIC_RGB;
  }
  uint64_t rowBytes = (uint64_t(p.width) * p.bps * p.spp + 7) / 8;
  uint64_t total = rowBytes * p.length;
  if (total > kMaxDecodedBytes) throw WriteFailure{kNoMemory};
  tmsize_t scan = TIFFScanlineSize(tif);
  if (scan <= 0 || uint64_t(scan) < rowBytes) return false;
  std::vector<uint8_t> raw(static_cast<size_t>(total));
  std::vector<uint8_t> line(static_cast<size_t>(scan));
  for (uint32_t y = 0; y < p.length; ++y) {
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0) return false;
    std::memcpy(raw.data() + y * rowBytes, line.data(), size_t(rowBytes));
  }
  img.owned = deflate(raw.data(), raw.size());
  img.bpc = p.bps;
  return true;
}

// Decodes a bilevel page through libtiff row by row and codes it as Group 4.
// The fax codecs hand out every row, a damaged one as libtiff mends it, and
// report the end of a strip's data as a failure while filling the rest of
// the strip white; those rows are kept as libtiff gives them. Only a strip
// libtiff cannot read at all fails the page.
bool encode_g4(TIFF* tif, const PagePlan& p, std::vector<uint8_t>& out) {
  const uint64_t rowBytes = (uint64_t(p.width) + 7) / 8;
  if (bilevel_bytes(p) > kMaxDecodedBytes) throw WriteFailure{kNoMemory};
  tmsize_t scan = TIFFScanlineSize(tif);
  if (scan <= 0 || uint64_t(scan) < rowBytes) return false;
  struct stat st{};
  if (fstat(TIFFFileno(tif), &st) != 0) return false;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    int err = 0;
    uint64_t offset = TIFFGetStrileOffsetWithErr(tif, s, &err);
    uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(tif, s, &err);
    if (err || count == 0 || offset > uint64_t(st.st_size) || count > uint64_t(st.st_size) - offset) return false;
  }
  std::vector<uint8_t> line(static_cast<size_t>(scan));
  coder::G4Coder coder(p.width);
  for (uint32_t y = 0; y < p.length; ++y) {
    std::memset(line.data(), 0, line.size());
    TIFFReadScanline(tif, line.data(), y, 0);
    coder.add_row(line.data());
  }
  out = coder.finish();
  return true;
}

bool decode_rgba(TIFF* tif, PagePlan& p, ImageData& img) {
  uint64_t pixels = uint64_t(p.width) * p.length;
  if (pixels * 4 > kMaxDecodedBytes) throw WriteFailure{kNoMemory};
  // libtiff's reader also holds a strip or tile as stored, whose size follows
  // the samples per pixel the file claims: a damaged count can make it
  // thousands of times the picture.
  const uint64_t stored = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  if (stored == 0) return false;
  if (stored > kMaxDecodedBytes) throw WriteFailure{kNoMemory};
  std::vector<uint32_t> raster(static_cast<size_t>(pixels));
  if (!TIFFReadRGBAImageOriented(tif, p.width, p.length, raster.data(), ORIENTATION_TOPLEFT, 0)) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(pixels) * 3);
  for (size_t i = 0; i < raster.size(); ++i) {
    rgb[3 * i] = uint8_t(TIFFGetR(raster[i]));
    rgb[3 * i + 1] = uint8_t(TIFFGetG(raster[i]));
    rgb[3 * i + 2] = uint8_t(TIFFGetB(raster[i]));
  }
  p.spp = 3;
  p.bps = 8;
  p.photometric = PHOTOMETRIC_RGB;
  p.palette.clear();
  img.owned = deflate(rgb.data(), rgb.size());
  img.bpc = 8;
  return true;
}

bool old_style_lzw(const std::vector<uint8_t>& d) { return d.size() >= 2 && d[0] == 0 && (d[1] & 1); }

int ccitt_k(const PagePlan& p) {
  return p.compression == COMPRESSION_CCITTFAX4 ? -1 : (p.t4 & GROUP3OPT_2DENCODING) ? 1 : 0;
}

// The page's fax data: its strips one after another, with where each
// begins. PDF has no fill order: data stored least-significant bit first is
// reversed.
bool read_fax_data(TIFF* tif, const PagePlan& p, std::vector<uint8_t>& out, std::vector<size_t>& starts) {
  if (!read_raw_strips(tif, out, &starts)) return false;
  if (p.fill == FILLORDER_LSB2MSB) TIFFReverseBits(out.data(), tmsize_t(out.size()));
  return true;
}

// True when the strip's data begins with a one-dimensional row: zero bits
// (fill and the EOL's zeros, at least eleven), the EOL's one bit, and the
// tag bit 1.
bool starts_one_dimensional(const uint8_t* data, size_t size) {
  size_t zeros = 0;
  for (size_t bit = 0; bit + 1 < size * 8; ++bit) {
    if (!((data[bit >> 3] >> (7 - (bit & 7))) & 1)) {
      ++zeros;
      continue;
    }
    const size_t tag = bit + 1;
    return zeros >= 11 && ((data[tag >> 3] >> (7 - (tag & 7))) & 1);
  }
  return false;
}

// True when the page's coded data (most significant bit first) decodes
// strictly to exactly its rows and columns, so every reader shows it alike.
// Strips of a page are one stream to a PDF reader: a two-dimensional row
// at the start of a strip would be read against the last row of the strip
// before instead of a white row, so each strip must begin one-dimensional.
bool clean_ccitt(const PagePlan& p, const std::vector<uint8_t>& coded, const std::vector<size_t>& starts) {
  const int k = ccitt_k(p);
  if (k > 0 && starts.size() > 1)
    for (size_t s = 1; s < starts.size(); ++s)
      if (!starts_one_dimensional(coded.data() + starts[s], coded.size() - starts[s])) return false;
  const bool aligned = k >= 0 && (p.t4 & GROUP3OPT_FILLBITS);
  return coder::ccitt_decode(coded.data(), coded.size(), {k, p.width, p.length, aligned});
}

// Reads the coded data of the CopyCCITT pages among [first, last) for
// checking; a page whose data cannot be read is left to the writer, which
// reports it.
std::vector<PagePlan*> read_ccitt_pages(TIFF* tif, PagePlan* first, PagePlan* last) {
  std::vector<PagePlan*> todo;
  for (PagePlan* p = first; p != last; ++p) {
    if (p->mode == Mode::CopyCCITT && bilevel_bytes(*p) <= kMaxDecodedBytes &&
        TIFFSetDirectory(tif, p->dir) && read_fax_data(tif, *p, p->coded, p->stripStarts))
      todo.push_back(p);
  }
  return todo;
}

// Checks pages' coded data on worker threads, one page per thread at a
// time, while the writer goes on with pages checked before.
class PageChecks {
 public:
  PageChecks() = default;
  PageChecks(const PageChecks&) = delete;
  PageChecks& operator=(const PageChecks&) = delete;
  ~PageChecks() { wait(); }

  void start(std::vector<PagePlan*> todo) {
    wait();
    todo_ = std::move(todo);
    next_ = 0;
    const size_t threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, todo_.size()});
    try {
      for (size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No more threads: the pages are checked by fewer, or here and now.
    }
    if (threads_.empty()) work();
  }

  void wait() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void work() {
    for (size_t i; (i = next_++) < todo_.size();) {
      PagePlan& p = *todo_[i];
      try {
        if (!clean_ccitt(p, p.coded, p.stripStarts)) {
          p.mode = Mode::EncodeG4;
          std::vector<uint8_t>().swap(p.coded);
        }
        p.checked = true;
      } catch (const std::bad_alloc&) {
        // Left unchecked: the writer checks the page again and reports the shortage.
      }
    }
  }

  std::vector<PagePlan*> todo_;
  std::atomic<size_t> next_{0};
  std::vector<std::thread> threads_;
};

// Fills img for the page; false when the page's data cannot be read.
bool page_image(TIFF* tif, PagePlan& p, std::vector<uint8_t>& strip, ImageData& img) {
  std::string& d = img.dict;
  if (p.mode == Mode::CopyCCITT) {
    // Readers decode the page whole: it is held to the size of a page the
    // writer would decode itself.
    if (bilevel_bytes(p) > kMaxDecodedBytes) throw WriteFailure{kNoMemory};
    if (p.checked) {
      strip.swap(p.coded);
      std::vector<uint8_t>().swap(p.coded);
    } else {
      if (!read_fax_data(tif, p, strip, p.stripStarts)) return false;
      if (!clean_ccitt(p, strip, p.stripStarts)) p.mode = Mode::EncodeG4;
    }
  } else if (p.mode != Mode::DecodeRows && p.mode != Mode::DecodeRGBA && p.mode != Mode::EncodeG4) {
    if (!read_raw_strips(tif, strip)) return false;  // pages copied this way have one strip
    if (p.mode == Mode::CopyLZW && old_style_lzw(strip)) p.mode = Mode::DecodeRows;
    if (p.mode == Mode::CopyJPEG && !jpeg_stream(tif, strip)) p.mode = Mode::DecodeRows;
  }
  if (p.mode == Mode::DecodeRows && !plain_colour(p) &&
      !(p.compression == COMPRESSION_JPEG && p.photometric == PHOTOMETRIC_YCBCR))
    p.mode = Mode::DecodeRGBA;

  bool grey = p.spp == 1 && p.photometric != PHOTOMETRIC_PALETTE;
  bool inverted = grey && p.photometric == PHOTOMETRIC_MINISWHITE;
  int k = ccitt_k(p);
  if (p.mode == Mode::EncodeG4) {
    if (!TIFFSetDirectory(tif, p.dir) || !encode_g4(tif, p, img.owned)) return false;
    k = -1;
  }
  switch (p.mode) {
    case Mode::CopyCCITT:
    case Mode::EncodeG4: {
      img.bpc = 1;
      d += "/Filter /CCITTFaxDecode\r/DecodeParms << /K " + std::to_string(k);
      // Fill bits make every EOL end on a byte boundary (checked), so each
      // row begins on one; readers align only when they also expect the EOLs.
      if (k >= 0 && p.mode == Mode::CopyCCITT && (p.t4 & GROUP3OPT_FILLBITS))
        d += " /EndOfLine true /EncodedByteAlign true";
      d += " /Columns " + std::to_string(p.width) + " /Rows " + std::to_string(p.length);
      if (p.photometric != PHOTOMETRIC_MINISWHITE) d += " /BlackIs1 true";
      d += " >>\r";
      inverted = false;  // the CCITT parameters carry the polarity
      img.data = p.mode == Mode::CopyCCITT ? strip.data() : img.owned.data();
      img.size = p.mode == Mode::CopyCCITT ? strip.size() : img.owned.size();
      break;
    }
    case Mode::CopyJPEG:
      img.bpc = 8;
      d += "/Filter /DCTDecode\r";
      img.data = strip.data();
      img.size = strip.size();
      break;
    case Mode::CopyFlate:
    case Mode::CopyLZW:
      img.bpc = p.bps;
      d += p.mode == Mode::CopyLZW ? "/Filter /LZWDecode\r" : "/Filter /FlateDecode\r";
      d += predictor_parms(p);
      img.data = strip.data();
      img.size = strip.size();
      break;
    case Mode::DecodeRows:
      if (!decode_rows(tif, p, img)) return false;
      break;
    case Mode::DecodeRGBA:
      if (!decode_rgba(tif, p, img)) return false;
      break;
  }
  if (p.mode == Mode::DecodeRows || p.mode == Mode::DecodeRGBA) {
    grey = p.spp == 1 && p.photometric != PHOTOMETRIC_PALETTE;
    inverted = grey && p.photometric == PHOTOMETRIC_MINISWHITE;
    d += "/Filter /FlateDecode\r";
    img.data = img.owned.data();
    img.size = img.owned.size();
  }
  if (inverted) d = "/Decode [ 1 0 ]\r" + d;
  img.colour = !grey;
  return true;
}

// --- pictures over a page ---------------------------------------------------

// A stencil of packed rows (1: drawn) coded as Group 4 (black is 1) when
// that is smaller than zlib's coding.
void code_mask(const std::vector<uint8_t>& rows, int width, int height, CodedPicture& out) {
  out.mask = deflate(rows.data(), rows.size(), kPictureLevel);
  out.maskFilter = "/Filter /FlateDecode";
  const size_t stride = (size_t(width) + 7) / 8;
  coder::G4Coder g4{uint32_t(width)};
  for (size_t y = 0; y < size_t(height); ++y) g4.add_row(rows.data() + y * stride);
  std::vector<uint8_t> coded = g4.finish();
  if (coded.size() < out.mask.size()) {
    out.mask.swap(coded);
    out.maskFilter = "/Filter /CCITTFaxDecode\r/DecodeParms << /K -1 /Columns " + std::to_string(width) + " /Rows " +
                     std::to_string(height) + " /BlackIs1 true >>";
  }
}

bool inked(const PagePicture& pic, size_t x, size_t y) {
  return pic.mask[y * ((size_t(pic.width) + 7) / 8) + (x >> 3)] & (0x80 >> (x & 7));
}

uint32_t colour_at(const PagePicture& pic, size_t x, size_t y) {
  const uint8_t* c = &pic.rgb[(y * size_t(pic.width) + x) * 3];
  return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

// The picture as one of RGB samples. Pixels the mask hides repeat their
// left neighbour, which zlib codes almost for nothing.
CodedPicture rgb_picture(const PagePicture& pic) {
  CodedPicture c{pic.x, pic.y, pic.width, pic.height, pic.xres, pic.yres, {}, {}, {}, {}, 0, 0, 0};
  const size_t w = size_t(pic.width);
  std::vector<uint8_t> pixels = pic.rgb;
  for (size_t y = 0; y < size_t(pic.height); ++y) {
    uint8_t* row = pixels.data() + y * w * 3;
    for (size_t x = 0; x < w; ++x)
      if (!inked(pic, x, y)) std::memcpy(row + 3 * x, x ? row + 3 * (x - 1) : y ? row - 3 * w : row, 3);
  }
  c.samples = deflate(pixels.data(), pixels.size(), kPictureLevel);
  code_mask(pic.mask, pic.width, pic.height, c);
  return c;
}

// The picture coded in the smaller of two forms: RGB samples under a
// stencil, or (when it has at most 16 x 255 colours) its colours by use in
// groups of 255, each group a picture of palette indexes of its own over
// just the pixels in its colours, the index after its last colour marking
// the pixels it leaves clear. Stamps blend few inks, so most pixels fall in
// the first group, and a byte per pixel codes smaller than three. Either
// form draws exactly the same pixels.
std::vector<CodedPicture> code_picture(const PagePicture& pic) {
  const size_t w = size_t(pic.width), h = size_t(pic.height);
  constexpr size_t kGroup = 255, kMaxGroups = 16;
  std::unordered_map<uint32_t, uint32_t> uses;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      if (inked(pic, x, y)) ++uses[colour_at(pic, x, y)];
  if (uses.empty() || uses.size() > kGroup * kMaxGroups) return {rgb_picture(pic)};
  std::vector<std::pair<uint32_t, uint32_t>> byUse(uses.begin(), uses.end());
  std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::unordered_map<uint32_t, uint16_t> slotOf;  // colour -> group * kGroup + index
  for (size_t i = 0; i < byUse.size(); ++i) slotOf[byUse[i].first] = uint16_t(i);
  constexpr uint16_t kClear = 0xFFFF;
  std::vector<uint16_t> slot(w * h, kClear);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      if (inked(pic, x, y)) slot[y * w + x] = slotOf[colour_at(pic, x, y)];
  const size_t groups = (byUse.size() + kGroup - 1) / kGroup;
  std::vector<size_t> x0(groups, w), x1(groups, 0), y0(groups, h), y1(groups, 0);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      if (slot[y * w + x] != kClear) {
        const size_t g = slot[y * w + x] / kGroup;
        x0[g] = std::min(x0[g], x), x1[g] = std::max(x1[g], x + 1), y0[g] = std::min(y0[g], y), y1[g] = std::max(y1[g], y + 1);
      }
  std::vector<CodedPicture> split;
  for (size_t g = 0; g < groups; ++g) {
    const size_t cw = x1[g] - x0[g], ch = y1[g] - y0[g];
    const size_t first = g * kGroup, count = std::min(byUse.size(), first + kGroup) - first;
    std::vector<uint8_t> indexes(cw * ch, uint8_t(count));
    for (size_t y = 0; y < ch; ++y)
      for (size_t x = 0; x < cw; ++x) {
        const uint16_t s = slot[(y0[g] + y) * w + x0[g] + x];
        if (s != kClear && s / kGroup == g) indexes[y * cw + x] = uint8_t(s % kGroup);
      }
    CodedPicture c{pic.x + int(x0[g]), pic.y + int(y0[g]), int(cw), int(ch), pic.xres, pic.yres, {}, {}, {}, {}, 0, 0, 0};
    for (size_t i = first; i < first + count; ++i) {
      const uint32_t rgb = byUse[i].first;
      c.palette.insert(c.palette.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    }
    c.palette.insert(c.palette.end(), {0xFF, 0xFF, 0xFF});  // the clear index: never drawn
    c.samples = deflate(indexes.data(), indexes.size(), kPictureLevel);
    split.push_back(std::move(c));
  }
  return split;
}

// --- the document ---------------------------------------------------------

class Converter {
 public:
  Converter(TIFF* tif, Output& out, const std::string& tiffPath, const ConvertOptions& o)
      : tif_(tif), out_(out), tiffPath_(tiffPath), o_(o) {}

  int run() {
    if (!plan()) return kTiffUnreadable;
    TIFFSetDirectory(tif_, 0);
    write_head();
    // Fax pages are checked a batch ahead of writing, several at once, while
    // the batch before is written; two batches bound the coded data held in
    // memory.
    constexpr size_t kBatch = 16;
    const size_t n = pages_.size();
    auto batch = [&](size_t i) {
      return read_ccitt_pages(tif_, pages_.data() + i, pages_.data() + std::min(n, i + kBatch));
    };
    PageChecks checks;
    checks.start(batch(0));
    for (size_t i = 0; i < n; i += kBatch) {
      checks.wait();
      if (i + kBatch < n) checks.start(batch(i + kBatch));
      for (size_t j = i; j < std::min(n, i + kBatch); ++j) write_page(pages_[j]);
    }
    write_xref();
    return kDone;
  }

 private:
  bool plan() {
    size_t index = 0;
    do {
      if (index >= kMaxDirectories) break;
      PagePlan p;
      p.dir = tdir_t(index);
      uint16_t number = 0, count = 0;
      p.sortKey = TIFFGetField(tif_, TIFFTAG_PAGENUMBER, &number, &count) == 1 ? number : uint32_t(index);
      if (is_page(tif_)) {
        if (!plan_page(tif_, p)) return false;
        plan_profile(tif_, p);
        if (!p.icc.empty()) hasProfiles_ = true;
        pages_.push_back(std::move(p));
      }
      ++index;
    } while (TIFFReadDirectory(tif_));
    if (pages_.empty()) return false;
    std::stable_sort(pages_.begin(), pages_.end(),
                     [](const PagePlan& a, const PagePlan& b) { return a.sortKey < b.sortKey; });

    for (size_t i = 0; i < pages_.size(); ++i) {
      PagePlan& p = pages_[i];
      if (o_.flags & kFlagTextFromTiff) {
        for (const auto& w : textlayer::read_tiff_page_words(tiffPath_, int(i + 1), false))
          p.words.push_back(textlayer::to_ansi_record(w));
      } else if (o_.text) {
        p.words = o_.text(i);
      }
      if (!p.words.empty()) hasText_ = true;
      for (const auto& w : p.words)
        if (cyrillic_record(w)) hasF2_ = true;
    }
    if (!o_.pictures.empty()) {
      std::vector<PagePicture> pictures;
      if (!read_pictures(o_.pictures, pictures)) return false;
      for (PagePicture& pic : pictures) {
        if (pic.page < 1 || size_t(pic.page) > pages_.size()) return false;
        for (CodedPicture& c : code_picture(pic)) pages_[size_t(pic.page - 1)].pictures.push_back(std::move(c));
        pic = PagePicture();  // its coded form is all that is kept
        hasPictures_ = true;
      }
    }
    int next = hasF2_ ? 7 : hasText_ ? 5 : 4;
    for (PagePlan& p : pages_) {
      p.pageObj = next++;
      if (!p.words.empty()) p.textObj = next++;
      p.contentObj = next++;
      p.contentLenObj = next++;
      if (!p.palette.empty() && p.photometric == PHOTOMETRIC_PALETTE) p.paletteObj = next++;
      if (!p.icc.empty()) p.iccObj = next++;
      p.imageObj = next++;
      p.imageLenObj = next++;
      for (CodedPicture& c : p.pictures) {
        c.imageObj = next++;
        if (!c.mask.empty()) c.maskObj = next++;
        if (!c.palette.empty()) c.paletteObj = next++;
      }
    }
    objectCount_ = next;
    return true;
  }

  void write_head() {
    // Masked pictures over a page and ICC profiles need PDF 1.3.
    out_.put(hasPictures_ || hasProfiles_ ? "%PDF-1.3\r%\342\343\317\323\r\n" : "%PDF-1.2\r%\342\343\317\323\r\n");
    out_.begin_object(1);
    out_.put("<< \r/Type /Catalog \r/Pages 3 0 R \r>>\r");
    out_.end_object();

    TIFFSetDirectory(tif_, pages_.front().dir);
    DocumentInfo info = o_.info;
    auto fallback = [this](InfoValue& v, std::initializer_list<ttag_t> tags) {
      for (ttag_t t : tags)
        if (!v.present) v = tiff_tag_value(tif_, t);
    };
    fallback(info.creator, {TIFFTAG_SOFTWARE});
    fallback(info.author, {TIFFTAG_ARTIST, TIFFTAG_COPYRIGHT});
    fallback(info.title, {TIFFTAG_DOCUMENTNAME});
    fallback(info.subject, {TIFFTAG_IMAGEDESCRIPTION});
    if (!info.creator.present) info.creator = ansi_value("Telvora");
    std::string date = pdf_date(tif_);
    std::string s = "<< \r/CreationDate " + date + "\r/ModDate " + date;
    const std::pair<const char*, const InfoValue*> entries[] = {{"/Producer ", &info.producer},
                                                                {"/Creator ", &info.creator},
                                                                {"/Author ", &info.author},
                                                                {"/Title ", &info.title},
                                                                {"/Subject ", &info.subject}};
    for (const auto& [key, value] : entries)
      if (value->present) s += std::string("\r") + key + info_literal(*value);
    out_.begin_object(2);
    out_.put(s + ">> \r");
    out_.end_object();

    std::string kids = "<< \r/Type /Pages \r/Kids [ ";
    for (size_t i = 0; i < pages_.size(); ++i) {
      kids += std::to_string(pages_[i].pageObj) + " 0 R ";
      if (i % 8 == 7) kids += '\r';
    }
    kids += "] \r/Count " + std::to_string(pages_.size()) + " \r>> \r";
    out_.begin_object(3);
    out_.put(kids);
    out_.end_object();

    if (hasText_) {
      out_.begin_object(4);
      out_.put(font_f1_object());
      out_.end_object();
    }
    if (hasF2_) {
      out_.begin_object(5);
      out_.put(font_f2_object(6));
      out_.end_object();
      const ModuleState& ms = module_state();
      out_.begin_object(6);
      write_compressed(std::string(ms.toUnicodeCMap ? ms.toUnicodeCMap : "", ms.toUnicodeCMapSize), true);
      out_.end_object();
    }
  }

  // A stream Flate-compressed, or plain when compression fails or is off.
  void write_compressed(const std::string& body, bool compress) {
    std::vector<uint8_t> z;
    if (compress) {
      try {
        z = deflate(reinterpret_cast<const uint8_t*>(body.data()), body.size());
      } catch (const WriteFailure&) {
        z.clear();
      }
    }
    if (!z.empty()) out_.stream("<</Filter/FlateDecode /Length " + std::to_string(z.size()) + ">>\r", z.data(), z.size());
    else out_.stream("<< /Length " + std::to_string(body.size()) + " >>\r", body.data(), body.size());
  }

  void write_page(PagePlan& p) {
    if (!TIFFSetDirectory(tif_, p.dir)) throw WriteFailure{kTiffUnreadable};
    ImageData img;
    if (!page_image(tif_, p, strip_, img)) throw WriteFailure{kTiffUnreadable};
    int number = int(&p - pages_.data()) + 1;
    std::string im = "/Im" + std::to_string(number);
    double w = p.width * 72.0 / p.xres, h = p.length * 72.0 / p.yres;

    std::string s = "<<\r/Type /Page \r/Parent 3 0 R \r/MediaBox [0.0000 0.0000 " + fmt("%.4f", w) + " " +
                    fmt("%.4f", h) + "] \r/Contents ";
    if (p.textObj)
      s += "[" + std::to_string(p.contentObj) + " 0 R " + std::to_string(p.textObj) + " 0 R] \r";
    else
      s += std::to_string(p.contentObj) + " 0 R \r";
    s += "/Resources << ";
    if (hasText_)
      s += hasF2_ ? "/Font << /F1 4 0 R /F2 5 0 R >>\r" : "/Font << /F1 4 0 R >>\r";
    s += "/XObject <<\r" + im + " " + std::to_string(p.imageObj) + " 0 R ";
    for (size_t k = 0; k < p.pictures.size(); ++k)
      s += im + "_" + std::to_string(k + 1) + " " + std::to_string(p.pictures[k].imageObj) + " 0 R ";
    s += ">>\r/ProcSet [ ";
    if (p.textObj) s += "/Text ";
    s += img.colour ? (p.paletteObj ? "/ImageC /ImageI " : "/ImageC ") : p.pictures.empty() ? "/ImageB " : "/ImageB /ImageC ";
    s += "]\r>>\r>>\r";
    out_.begin_object(p.pageObj);
    out_.put(s);
    out_.end_object();

    if (p.textObj) {
      TextPage tp{p.words.data(), p.words.size(), int(p.length), p.xres, p.yres};
      out_.begin_object(p.textObj);
      write_compressed(text_stream(tp, int(o_.flags & kFlagRenderModeMask), hasF2_),
                       !(o_.flags & kFlagTextUncompressed));
      out_.end_object();
    }

    // The page's picture, and the pictures over it on the page's pixel grid
    // (that of the pictures, which a page of doubled rows has twice as fine
    // as its own), top-left first.
    const double top = std::round(h * 1e4);  // the MediaBox height as written, in 1/10000 point
    std::string content = placement(0, 0, p.width, p.length, p.xres, p.yres, top, im);
    for (size_t k = 0; k < p.pictures.size(); ++k) {
      const CodedPicture& pic = p.pictures[k];
      content += placement(pic.x, pic.y, pic.width, pic.height, pic.xres, pic.yres, top,
                           im + "_" + std::to_string(k + 1));
    }
    out_.begin_object(p.contentObj);
    out_.stream("<< /Length " + std::to_string(p.contentLenObj) + " 0 R >>\r", content.data(), content.size());
    out_.end_object();
    out_.begin_object(p.contentLenObj);
    out_.put(std::to_string(content.size()) + "\r");
    out_.end_object();

    if (p.paletteObj) {
      out_.begin_object(p.paletteObj);
      out_.stream("<< /Length " + std::to_string(p.palette.size()) + " >>\r", p.palette.data(), p.palette.size());
      out_.end_object();
    }
    if (p.iccObj) {
      const std::vector<uint8_t> icc = deflate(p.icc.data(), p.icc.size(), kPictureLevel);
      out_.begin_object(p.iccObj);
      out_.stream("<< /N " + std::to_string(p.iccComponents) +
                      (p.iccComponents == 3 ? " /Alternate /DeviceRGB" : " /Alternate /DeviceGray") +
                      " /Filter /FlateDecode /Length " + std::to_string(icc.size()) + " >>\r",
                  icc.data(), icc.size());
      out_.end_object();
      std::vector<uint8_t>().swap(p.icc);
    }

    std::string d = "<<\r/Type /XObject \r/Subtype /Image \r/Name " + im + "\r/Width " + std::to_string(p.width) +
                    "\r/Height " + std::to_string(p.length) + "\r/BitsPerComponent " + std::to_string(img.bpc) +
                    "\r/ColorSpace " + colour_space(p, p.paletteObj) + "\r" + img.dict + "/Length " +
                    std::to_string(p.imageLenObj) + " 0 R\r>>\r";
    out_.begin_object(p.imageObj);
    out_.stream(d, img.data, img.size);
    out_.end_object();
    out_.begin_object(p.imageLenObj);
    out_.put(std::to_string(img.size) + "\r");
    out_.end_object();
    for (size_t k = 0; k < p.pictures.size(); ++k) write_picture(p.pictures[k], im + "_" + std::to_string(k + 1));
    std::vector<CodedPicture>().swap(p.pictures);
  }

  // "q a 0 0 d e f cm /Name Do Q": draws an image over the pixels x, y,
  // w x h of a grid of xres x yres whose top lies `top` (1/10000 point)
  // above the page's bottom. The image's edges lie a hair inside the pixel
  // edges: renderers that take every device pixel an edge touches (poppler)
  // then draw exactly w x h pixels, and those that sample pixel centres
  // (Ghostscript) the same pixels.
  static std::string placement(int x, int y, int w, int h, double xres, double yres, double top,
                               const std::string& name) {
    const double k = 72e4;  // 1/10000 point per inch
    const double left = std::floor(x * k / xres) + 1, right = std::ceil((x + w) * k / xres) - 1;
    const double upper = std::ceil(top - y * k / yres) - 1, lower = std::floor(top - (y + h) * k / yres) + 1;
    char buf[256];
    std::snprintf(buf, sizeof buf, "q %s %.4f %.4f %.4f %.4f %.4f %.4f cm %s Do Q\r", "", (right - left) / 1e4, 0.0,
                  0.0, (upper - lower) / 1e4, left / 1e4, lower / 1e4, name.c_str());
    return buf;
  }

  void write_picture(const CodedPicture& pic, const std::string& name) {
    const std::string size = "\r/Width " + std::to_string(pic.width) + "\r/Height " + std::to_string(pic.height);
    const std::string space = pic.palette.empty() ? "/DeviceRGB"
                                                  : "[ /Indexed /DeviceRGB " + std::to_string(pic.palette.size() / 3 - 1) +
                                                        " " + std::to_string(pic.paletteObj) + " 0 R ]";
    const std::string clear = std::to_string(pic.palette.size() / 3 - 1);
    const std::string mask =
        pic.maskObj ? std::to_string(pic.maskObj) + " 0 R" : "[ " + clear + " " + clear + " ]";
    out_.begin_object(pic.imageObj);
    out_.stream("<<\r/Type /XObject \r/Subtype /Image \r/Name " + name + size + "\r/BitsPerComponent 8\r/ColorSpace " +
                    space + "\r/Mask " + mask + "\r/Filter /FlateDecode\r/Length " +
                    std::to_string(pic.samples.size()) + "\r>>\r",
                pic.samples.data(), pic.samples.size());
    out_.end_object();
    if (pic.maskObj) {
      out_.begin_object(pic.maskObj);
      out_.stream("<<\r/Type /XObject \r/Subtype /Image" + size + "\r/ImageMask true\r/Decode [ 1 0 ]\r" +
                      pic.maskFilter + "\r/Length " + std::to_string(pic.mask.size()) + "\r>>\r",
                  pic.mask.data(), pic.mask.size());
      out_.end_object();
    }
    if (pic.paletteObj) {
      // Compressed where that makes it smaller: a palette never takes more
      // than its 768 bytes.
      const std::vector<uint8_t> z = deflate(pic.palette.data(), pic.palette.size(), kPictureLevel);
      const bool packed = z.size() < pic.palette.size();
      const std::vector<uint8_t>& palette = packed ? z : pic.palette;
      out_.begin_object(pic.paletteObj);
      out_.stream(std::string(packed ? "<< /Filter /FlateDecode" : "<<") + " /Length " + std::to_string(palette.size()) +
                      " >>\r",
                  palette.data(), palette.size());
      out_.end_object();
    }
  }

  void write_xref() {
    uint64_t xref = out_.pos();
    const auto& offsets = out_.offsets();
    std::string s = "xref\r0 " + std::to_string(objectCount_) + " \r0000000000 65535 f\r\n";
    char buf[32];
    for (int i = 1; i < objectCount_; ++i) {
      std::snprintf(buf, sizeof buf, "%.10llu 00000 n\r\n",
                    static_cast<unsigned long long>(size_t(i) < offsets.size() ? offsets[size_t(i)] : 0));
      s += buf;
    }
    s += "trailer\r<<\r/Size " + std::to_string(objectCount_) + "\r/Root 1 0 R \r/Info 2 0 R \r>>\rstartxref\r" +
         std::to_string(xref) + "\r%%EOF\r";
    out_.put(s);
  }

  TIFF* tif_;
  Output& out_;
  std::string tiffPath_;
  const ConvertOptions& o_;
  std::vector<PagePlan> pages_;
  std::vector<uint8_t> strip_;
  bool hasText_ = false, hasF2_ = false, hasPictures_ = false, hasProfiles_ = false;
  int objectCount_ = 0;
};

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

DocumentInfo document_info(const void* info, bool wide) {
  return read_doc_info<DocumentInfo>(info, wide, [](auto* s) {
    if constexpr (std::is_same_v<decltype(s), const char*>)
      return ansi_value(s);
    else
      return wide_value(s);
  });
}

TOCRPackWord narrow_record(const TOCRPackWordW& w) {
  TOCRPackWord r{};
  std::memcpy(&r, &w, offsetof(TOCRPackWord, LineId));  // LangId ... RegionId
  size_t n = 0;
  while (n < 256 && w.Text[n]) ++n;
  UINT cp = (w.LangId == 1251 || w.LangId == 1252) ? w.LangId : CP_ACP;
  std::string bytes = platform::from_u16(std::u16string_view(reinterpret_cast<const char16_t*>(w.Text), n), cp);
  if (bytes.size() > 251) bytes.resize(251);
  std::memcpy(r.Text, bytes.data(), bytes.size());
  return r;
}

int convert_tiff_to_pdf(const std::string& pdfPath, const std::string& tiffPath, const ConvertOptions& options) {
  // libtiff's remarks on damaged data stay off the terminal: such pages are
  // judged by their own decoding.
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return kNoMemory;
  auto quiet = [](TIFF*, void*, const char*, const char*, va_list) { return 1; };
  TIFFOpenOptionsSetErrorHandlerExtR(opts, quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, nullptr);
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpenExt(tiffPath.c_str(), "r", opts), [](TIFF* t) {
    if (t) TIFFClose(t);
  });
  TIFFOpenOptionsFree(opts);
  if (!tif) return kTiffUnreadable;
  std::string temp = platform::make_temp_file(folder_of(pdfPath), "." + platform::file_title(pdfPath) + ".", ".tmp");
  if (temp.empty()) return kPdfNotCreated;
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    ::unlink(temp.c_str());
    return kPdfNotCreated;
  }
  int result;
  try {
    Output out(f);
    Converter c(tif.get(), out, tiffPath, options);
    result = c.run();
  } catch (const WriteFailure& e) {
    result = e.status;
  } catch (const std::bad_alloc&) {
    result = kNoMemory;
  }
  if (std::fclose(f) != 0 && result == kDone) result = kPdfNotCreated;
  if (result == kDone) ::chmod(temp.c_str(), 0644);
  if (result == kDone && std::rename(temp.c_str(), pdfPath.c_str()) != 0) result = kPdfNotCreated;
  if (result != kDone) ::unlink(temp.c_str());
  return result;
}

}  // namespace faxkit::pdf

namespace faxkit::pdf {
namespace {

// One "/Key value" entry of the Info dictionary, as written.
struct InfoEntry {
  std::string key;    // with its slash
  std::string value;  // the value's text: a literal string with its parentheses, or a date
};

// Splits the body of our Info dictionary ("<< \r/Key value\r/Key value>> \r")
// into its entries; literal strings are read to their closing parenthesis, so
// any byte inside a UTF-16 value is taken as it is.
bool parse_info(const std::string& d, std::vector<InfoEntry>& out) {
  if (d.compare(0, 4, "<< \r") != 0) return false;
  size_t p = 4;
  while (p < d.size() && d[p] == '/') {
    size_t sp = d.find(' ', p);
    if (sp == std::string::npos) return false;
    InfoEntry e{d.substr(p, sp - p), {}};
    size_t v = sp + 1, end = v;
    if (v < d.size() && d[v] == '(') {
      int depth = 0;
      for (end = v; end < d.size(); ++end) {
        if (d[end] == '\\') {
          ++end;
        } else if (d[end] == '(') {
          ++depth;
        } else if (d[end] == ')' && --depth == 0) {
          ++end;
          break;
        }
      }
      if (depth != 0) return false;
    } else {
      while (end < d.size() && d[end] != '\r' && d[end] != '>') ++end;
    }
    e.value = d.substr(v, end - v);
    out.push_back(std::move(e));
    p = end;
    if (p < d.size() && d[p] == '\r') ++p;
  }
  return d.compare(p, 4, ">> \r") == 0 && p + 4 == d.size();
}

bool parse_offset(const std::string& s, size_t at, size_t digits, uint64_t& v) {
  if (at + digits > s.size()) return false;
  v = 0;
  for (size_t i = 0; i < digits; ++i) {
    if (s[at + i] < '0' || s[at + i] > '9') return false;
    v = v * 10 + uint64_t(s[at + i] - '0');
  }
  return true;
}

}  // namespace

int replace_document_info(const std::string& pdfPath, const DocumentInfo& info) {
  std::string b;
  if (!platform::read_file(pdfPath, b)) return -1;
  {
    auto src = memory_source(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    PdfReader r(*src);
    if (r.open() != 0) return -1;  // only PDFs of our own form are rewritten
  }
  size_t sx = b.rfind("startxref\r");
  if (sx == std::string::npos) return -1;
  uint64_t xref = 0;
  size_t digits = 0;
  while (sx + 10 + digits < b.size() && b[sx + 10 + digits] >= '0' && b[sx + 10 + digits] <= '9') ++digits;
  if (!digits || digits > 12 || !parse_offset(b, sx + 10, digits, xref) || xref >= b.size() ||
      b.compare(size_t(xref), 7, "xref\r0 ") != 0)
    return -1;
  size_t p = size_t(xref) + 7;
  size_t countEnd = b.find(" \r", p);
  uint64_t count = 0;
  if (countEnd == std::string::npos || countEnd - p > 9 || !parse_offset(b, p, countEnd - p, count) || count < 4)
    return -1;
  const size_t table = countEnd + 2 + 20;  // after the free entry of object 0
  size_t trailer = table + size_t(count - 1) * 20;
  if (trailer > sx || b.compare(trailer, 8, "trailer\r") != 0) return -1;
  std::vector<uint64_t> offsets(size_t(count), 0);
  for (size_t i = 1; i < count; ++i)
    if (!parse_offset(b, table + (i - 1) * 20, 10, offsets[i])) return -1;
  const uint64_t at = offsets[2], next = offsets[3];
  if (at >= next || next > xref || b.compare(size_t(at), 8, "2 0 obj\r") != 0 ||
      b.compare(size_t(next) - 7, 7, "endobj\r") != 0)
    return -1;
  std::vector<InfoEntry> entries;
  if (!parse_info(b.substr(size_t(at) + 8, size_t(next - at) - 15), entries)) return -1;

  // The given values replace their entries; the others (dates, values the
  // caller left out) stay as they were, in the writer's order.
  const std::pair<const char*, const InfoValue*> given[] = {{"/Producer", &info.producer},
                                                           {"/Creator", &info.creator},
                                                           {"/Author", &info.author},
                                                           {"/Title", &info.title},
                                                           {"/Subject", &info.subject}};
  for (const auto& [key, value] : given) {
    if (!value->present) continue;
    auto it = std::find_if(entries.begin(), entries.end(), [&key = key](const InfoEntry& e) { return e.key == key; });
    if (it != entries.end()) it->value = info_literal(*value);
    else entries.push_back({key, info_literal(*value)});
  }
  const char* order[] = {"/CreationDate", "/ModDate", "/Producer", "/Creator", "/Author", "/Title", "/Subject"};
  auto rank = [&](const InfoEntry& e) {
    return size_t(std::find(std::begin(order), std::end(order), e.key) - std::begin(order));
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const InfoEntry& x, const InfoEntry& y) { return rank(x) < rank(y); });
  std::string object = "2 0 obj\r<< ";
  for (const auto& e : entries) object += "\r" + e.key + " " + e.value;
  object += ">> \rendobj\r";

  const int64_t delta = int64_t(object.size()) - int64_t(next - at);
  std::string out;
  out.reserve(b.size() + object.size());
  out.append(b, 0, size_t(at));
  out += object;
  out.append(b, size_t(next), size_t(xref - next));
  out += "xref\r0 " + std::to_string(count) + " \r0000000000 65535 f\r\n";
  char buf[32];
  for (size_t i = 1; i < count; ++i) {
    uint64_t o = i >= 3 ? uint64_t(int64_t(offsets[i]) + delta) : offsets[i];
    std::snprintf(buf, sizeof buf, "%.10llu 00000 n\r\n", static_cast<unsigned long long>(o));
    out += buf;
  }
  out.append(b, trailer, sx + 10 - trailer);
  out += std::to_string(int64_t(xref) + delta) + "\r%%EOF\r";
  return platform::write_file_atomic(pdfPath, out) ? 0 : -1;
}

}  // namespace faxkit::pdf
