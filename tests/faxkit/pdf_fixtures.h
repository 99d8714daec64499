// Helpers of the PDF tests: TIFF pages from known pixels, pages decoded by
// libtiff, PDFs checked by qpdf and rendered by Ghostscript and poppler.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/fileio.h"

namespace pdf_test {

// A page picture: one grey value per pixel (0 black ... 255 white), or RGB.
struct Picture {
  int width = 0, height = 0, channels = 1;
  std::vector<uint8_t> px;
  uint8_t at(int x, int y, int c = 0) const { return px[(size_t(y) * width + x) * channels + c]; }
};

// Runs a shell command; true when it succeeds. Its output goes to *out.
inline bool run(const std::string& cmd, std::string* out = nullptr, bool withErrors = true) {
  FILE* p = ::popen((withErrors ? cmd + " 2>&1" : cmd).c_str(), "r");
  if (!p) return false;
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
  int rc = ::pclose(p);
  if (out) *out = s;
  return rc == 0;
}

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

// qpdf --check output; empty when the file is clean (no errors, no warnings).
inline std::string qpdf_problems(const std::string& pdf) {
  std::string out;
  bool ok = run("qpdf --check " + quote(pdf), &out);
  if (ok && out.find("WARNING") == std::string::npos && out.find("No syntax or stream encoding errors") != std::string::npos)
    return "";
  return out.empty() ? "qpdf failed" : out;
}

// Reads a binary PBM (P4), PGM (P5) or PPM (P6) file.
inline bool read_pnm(const std::string& path, Picture& pic) {
  std::string bytes;
  if (!platform::read_file(path, bytes)) return false;
  size_t pos = 0;
  auto token = [&]() {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(uint8_t(bytes[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
    size_t s = pos;
    while (pos < bytes.size() && !std::isspace(uint8_t(bytes[pos]))) ++pos;
    return bytes.substr(s, pos - s);
  };
  std::string magic = token();
  pic.width = std::stoi(token());
  pic.height = std::stoi(token());
  int maxval = magic == "P4" ? 1 : std::stoi(token());
  ++pos;  // the single white-space byte
  (void)maxval;
  if (magic == "P4") {
    pic.channels = 1;
    size_t rowBytes = (size_t(pic.width) + 7) / 8;
    if (bytes.size() < pos + rowBytes * pic.height) return false;
    pic.px.assign(size_t(pic.width) * pic.height, 255);
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x)
        if (uint8_t(bytes[pos + y * rowBytes + x / 8]) & (0x80 >> (x % 8))) pic.px[size_t(y) * pic.width + x] = 0;
    return true;
  }
  pic.channels = magic == "P6" ? 3 : 1;
  size_t need = size_t(pic.width) * pic.height * pic.channels;
  if (bytes.size() < pos + need) return false;
  pic.px.assign(bytes.begin() + long(pos), bytes.begin() + long(pos + need));
  return true;
}

// Page (from 1) rendered by Ghostscript (device pbmraw, pgmraw or ppmraw)
// at the given resolution.
inline bool render_gs(const std::string& pdf, int page, double xres, double yres, const std::string& device,
                      const std::string& work, Picture& pic) {
  std::string out = work + "gs-page.pnm";
  char res[64];
  std::snprintf(res, sizeof res, "-r%gx%g", xres, yres);
  std::string log;
  if (!run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + device + " " + res + " -dFirstPage=" + std::to_string(page) +
               " -dLastPage=" + std::to_string(page) + " -sOutputFile=" + quote(out) + " " + quote(pdf),
           &log))
    return false;
  return read_pnm(out, pic);
}

// Page rendered by poppler: mono (PBM), grey (PGM) or colour (PPM).
inline bool render_poppler(const std::string& pdf, int page, double xres, double yres, const std::string& kind,
                           const std::string& work, Picture& pic) {
  std::string base = work + "pp-page";
  char res[80];
  std::snprintf(res, sizeof res, "-rx %g -ry %g", xres, yres);
  std::string opt = kind == "mono" ? "-mono" : kind == "gray" ? "-gray" : "";
  if (!run("pdftoppm " + opt + " " + res + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
           " -singlefile " + quote(pdf) + " " + quote(base)))
    return false;
  std::string ext = kind == "mono" ? ".pbm" : kind == "gray" ? ".pgm" : ".ppm";
  return read_pnm(base + ext, pic);
}

// Directory `dir` of a TIFF decoded by libtiff (RGBA reader), as grey or RGB.
inline bool decode_tiff(const std::string& path, int dir, int channels, Picture& pic) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  bool ok = TIFFSetDirectory(t, tdir_t(dir)) == 1;
  uint32_t w = 0, h = 0;
  ok = ok && TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(size_t(w) * h);
  ok = ok && TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(t);
  if (!ok) return false;
  pic.width = int(w);
  pic.height = int(h);
  pic.channels = channels;
  pic.px.resize(raster.size() * channels);
  for (size_t i = 0; i < raster.size(); ++i) {
    if (channels == 1) {
      pic.px[i] = uint8_t(TIFFGetR(raster[i]));
    } else {
      pic.px[3 * i] = uint8_t(TIFFGetR(raster[i]));
      pic.px[3 * i + 1] = uint8_t(TIFFGetG(raster[i]));
      pic.px[3 * i + 2] = uint8_t(TIFFGetB(raster[i]));
    }
  }
  return true;
}

// A bilevel directory as libtiff's scanline reader gives it, rows it cannot
// decode cleanly included (as libtiff mends them): 0 black, 255 white.
inline bool decode_bilevel(const std::string& path, int dir, Picture& pic) {
  TIFFErrorHandler e = TIFFSetErrorHandler(nullptr), w = TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(path.c_str(), "r");
  bool ok = t && TIFFSetDirectory(t, tdir_t(dir)) == 1;
  uint32_t width = 0, height = 0;
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  ok = ok && TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
  if (ok) {
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    pic.width = int(width);
    pic.height = int(height);
    pic.channels = 1;
    pic.px.assign(size_t(width) * height, 255);
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < height; ++y) {
      std::fill(line.begin(), line.end(), 0);
      TIFFReadScanline(t, line.data(), y, 0);
      for (uint32_t x = 0; x < width; ++x) {
        bool one = (line[x / 8] >> (7 - x % 8)) & 1;
        if (one == (photometric != PHOTOMETRIC_MINISBLACK)) pic.px[size_t(y) * width + x] = 0;
      }
    }
  }
  if (t) TIFFClose(t);
  TIFFSetErrorHandler(e);
  TIFFSetWarningHandler(w);
  return ok;
}

// The picture of a page as poppler decodes it (pdfimages, no rendering).
inline bool extract_poppler(const std::string& pdf, int page, const std::string& work, Picture& pic) {
  std::string base = work + "pi";
  run("rm -f " + quote(base) + "-*");
  if (!run("pdfimages -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + quote(pdf) + " " +
           quote(base)))
    return false;
  return read_pnm(base + "-000.pbm", pic);
}

// Pixels that differ by more than `tolerance` in the area both pictures
// cover; a size difference above `sizeSlack` pixels counts as all pixels.
inline size_t differing(const Picture& a, const Picture& b, int tolerance = 0, int sizeSlack = 0) {
  if (std::abs(a.width - b.width) > sizeSlack || std::abs(a.height - b.height) > sizeSlack ||
      a.channels != b.channels)
    return size_t(-1);
  size_t n = 0;
  int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < a.channels; ++c)
        if (std::abs(int(a.at(x, y, c)) - int(b.at(x, y, c))) > tolerance) {
          ++n;
          break;
        }
  return n;
}

// A rendering one column or row larger than the page (its size in points is
// rounded up to whole pixels) cut to the page's size, when that margin is
// paper: the page itself is drawn on its own pixels. Otherwise unchanged.
inline Picture without_margin(const Picture& got, const Picture& want) {
  const bool wider = got.width == want.width + 1, higher = got.height == want.height + 1;
  if (!(wider || got.width == want.width) || !(higher || got.height == want.height) || got.channels != want.channels)
    return got;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      for (int c = 0; c < got.channels; ++c)
        if ((x >= want.width || y >= want.height) && got.at(x, y, c) != 255) return got;
  Picture cut;
  cut.width = want.width;
  cut.height = want.height;
  cut.channels = got.channels;
  for (int y = 0; y < cut.height; ++y)
    cut.px.insert(cut.px.end(), got.px.begin() + std::ptrdiff_t(size_t(y) * got.width * got.channels),
                  got.px.begin() + std::ptrdiff_t((size_t(y) * got.width + cut.width) * got.channels));
  return cut;
}

// Pixels of `got` with no pixel within one row and column in `want` that
// matches (within tolerance): renderers that resample a page by a pixel
// still match, noise does not. Grey pictures are compared thresholded when
// `threshold` is set.
inline size_t differing_near(const Picture& want, const Picture& got, int tolerance, bool threshold) {
  if (std::abs(want.width - got.width) > 1 || std::abs(want.height - got.height) > 1 || want.channels != got.channels)
    return size_t(-1);
  auto value = [threshold](const Picture& p, int x, int y, int c) {
    int v = p.at(x, y, c);
    return threshold ? (v < 128 ? 0 : 255) : v;
  };
  size_t n = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          int wx = x + dx, wy = y + dy;
          if (wx < 0 || wy < 0 || wx >= want.width || wy >= want.height) continue;
          bool all = true;
          for (int c = 0; c < got.channels && all; ++c)
            all = std::abs(value(got, x, y, c) - value(want, wx, wy, c)) <= tolerance;
          found = all;
        }
      if (!found) ++n;
    }
  return n;
}

// One TIFF page to write from known pixels.
struct PageSpec {
  uint32_t width = 1728, height = 300;
  uint16_t compression = COMPRESSION_CCITTFAX4;
  uint16_t bits = 1, spp = 1;
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t fill = FILLORDER_MSB2LSB;
  uint32_t t4 = 0;
  int faxMode = -1;           // libtiff's coder mode (FAXMODE_NOEOL ...), -1 for its default
  uint16_t predictor = 0;
  uint32_t rowsPerStrip = 0;  // 0: one strip
  float xres = 204, yres = 196;
  bool resolution = true;
  int pageNumber = -1;        // PageNumber tag value, -1 for none
  const char* dateTime = "2024:05:06 07:08:09";
  std::vector<std::pair<uint32_t, std::string>> asciiTags;
  std::vector<uint8_t> textTag;  // value of the private text tag 36005, when not empty
  std::string icc;               // ICC profile (tag 34675), when not empty
};

// Whether pixel (x, y) of the test pattern is black.
inline bool pattern_black(uint32_t x, uint32_t y) {
  return ((x / 9 + y / 7) % 4 == 0) || (x % 97 < 3) || (y % 61 == 0) || (x == y);
}
inline uint8_t pattern_grey(uint32_t x, uint32_t y) {
  return pattern_black(x, y) ? 0 : uint8_t(80 + (x * 7 + y * 3) % 170);
}

// Writes the pages into path; true on success.
inline bool write_tiff(const std::string& path, const std::vector<PageSpec>& pages) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  bool ok = true;
  for (const PageSpec& s : pages) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.spp);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_FILLORDER, s.fill);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    if (s.compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, s.t4);
    if (s.faxMode >= 0) TIFFSetField(t, TIFFTAG_FAXMODE, s.faxMode);
    if (s.predictor) TIFFSetField(t, TIFFTAG_PREDICTOR, s.predictor);
    if (s.compression == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
    if (s.compression == COMPRESSION_JPEG && s.photometric == PHOTOMETRIC_YCBCR)
      TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // rows are given as RGB
    if (s.resolution) {
      TIFFSetField(t, TIFFTAG_XRESOLUTION, s.xres);
      TIFFSetField(t, TIFFTAG_YRESOLUTION, s.yres);
      TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (!s.icc.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(s.icc.size()), s.icc.data());
    if (s.pageNumber >= 0) TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(s.pageNumber), uint16_t(pages.size()));
    if (s.dateTime) TIFFSetField(t, TIFFTAG_DATETIME, s.dateTime);
    for (const auto& [tag, value] : s.asciiTags) TIFFSetField(t, tag, value.c_str());
    if (!s.textTag.empty()) {
      static const TIFFFieldInfo text[] = {
          {36005, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, FIELD_CUSTOM, 1, 1, const_cast<char*>("TextLayer")}};
      TIFFMergeFieldInfo(t, text, 1);
      TIFFSetField(t, 36005, uint32_t(s.textTag.size()), s.textTag.data());
    }
    if (s.photometric == PHOTOMETRIC_PALETTE) {
      std::vector<uint16_t> r(256), g(256), b(256);
      for (int i = 0; i < 256; ++i) {
        r[i] = uint16_t(i * 257);
        g[i] = uint16_t((255 - i) * 257);
        b[i] = uint16_t((i * 5 % 256) * 257);
      }
      TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip ? s.rowsPerStrip : s.height);
    size_t rowBytes = (size_t(s.width) * s.bits * s.spp + 7) / 8;
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t y = 0; y < s.height && ok; ++y) {
      std::fill(row.begin(), row.end(), 0);
      for (uint32_t x = 0; x < s.width; ++x) {
        if (s.bits == 1) {
          bool black = pattern_black(x, y);
          bool one = s.photometric == PHOTOMETRIC_MINISWHITE ? black : !black;
          if (one) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        } else if (s.spp == 1) {
          uint8_t g = pattern_grey(x, y);
          row[x] = s.photometric == PHOTOMETRIC_MINISWHITE ? uint8_t(255 - g) : g;
        } else {
          row[3 * x] = pattern_grey(x, y);
          row[3 * x + 1] = uint8_t(x * 255 / s.width);
          row[3 * x + 2] = uint8_t(y * 255 / s.height);
        }
      }
      ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(t) == 1;
  }
  TIFFClose(t);
  return ok;
}

// The raw bytes of strip 0 of directory `dir`.
// The coded data of a directory's strips, one after another.
inline std::string raw_strip(const std::string& path, int dir) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return {};
  std::string out;
  if (TIFFSetDirectory(t, tdir_t(dir))) {
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
      std::string strip(size_t(TIFFGetStrileByteCount(t, s)), '\0');
      if (TIFFReadRawStrip(t, s, strip.data(), tmsize_t(strip.size())) != tmsize_t(strip.size())) {
        out.clear();
        break;
      }
      out += strip;
    }
  }
  TIFFClose(t);
  return out;
}

// The raw (still encoded) data of object `number` of a PDF, through qpdf.
inline std::string raw_stream(const std::string& pdf, int number, const std::string& work) {
  std::string out = work + "raw-stream.bin";
  if (!run("qpdf --show-object=" + std::to_string(number) + " --raw-stream-data " + quote(pdf) + " > " + quote(out), nullptr, false))
    return {};
  std::string bytes;
  platform::read_file(out, bytes);
  return bytes;
}

inline std::string reverse_bits(std::string s) {
  for (char& c : s) {
    auto b = uint8_t(c);
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
    c = char(b);
  }
  return s;
}

}  // namespace pdf_test
