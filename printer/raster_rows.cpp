#include "printer/raster_rows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "printer/stream_commands.h"

namespace printer {

namespace {

constexpr double kMaxPagePt = 7776;  // 108 inches: 1/600 inch values stay within 16 bits
constexpr double kMinPagePt = 7.2;   // 0.1 inch

int bits_per_pixel(RasterFormat f) { return f == RasterFormat::Bilevel ? 1 : f == RasterFormat::Grey ? 8 : 24; }

size_t row_bytes(RasterFormat f, int width) {
  return f == RasterFormat::Bilevel ? (size_t(width) + 7) / 8 : size_t(width) * (f == RasterFormat::Grey ? 1 : 3);
}

uint8_t white(RasterFormat f) { return f == RasterFormat::Bilevel ? 0x00 : 0xFF; }

// Grey value (0 black .. 255 white) of pixel x of a source row.
int grey_at(const Raster& r, const uint8_t* row, int x) {
  switch (r.format) {
    case RasterFormat::Bilevel: return (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
    case RasterFormat::Grey: return row[x];
    case RasterFormat::Rgb: return (299 * row[3 * x] + 587 * row[3 * x + 1] + 114 * row[3 * x + 2]) / 1000;
  }
  return 255;
}

// Row y of the surface as drawn, in the job's format, `width` pixels wide:
// the picture's row y - originY placed from column originX on.
void surface_row(const Raster& r, RasterFormat job, const PageGeometry& g, int y, int width,
                 std::vector<uint8_t>& out) {
  out.assign(row_bytes(job, width), white(job));
  const int ry = y - g.originY;
  if (ry < 0 || ry >= r.height || r.width <= 0 || r.bytes.empty()) return;
  const uint8_t* src = r.bytes.data() + size_t(ry) * size_t(r.stride);
  // Source columns [x0, x1) land on surface columns [x0 + originX, x1 + originX).
  const int x0 = std::max(0, -g.originX);
  const int x1 = std::min(r.width, width - g.originX);
  if (x1 <= x0) return;
  if (r.format == job && g.originX == 0 && job != RasterFormat::Bilevel) {
    std::memcpy(out.data(), src, row_bytes(job, x1));
    return;
  }
  if (r.format == job && g.originX == 0) {
    std::memcpy(out.data(), src, size_t(x1) / 8);
    for (int x = x1 & ~7; x < x1; ++x)
      if (src[x >> 3] & (0x80 >> (x & 7))) out[size_t(x) >> 3] |= uint8_t(0x80 >> (x & 7));
    return;
  }
  if (r.format == RasterFormat::Grey && job == RasterFormat::Bilevel) {
    // The usual page of a print queue: grey rows made black and white eight
    // pixels at a time (eight white ones skipped at once).
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    int x = x0;
    while (x < x1) {
      if (x + 8 <= x1) {
        uint64_t eight;
        std::memcpy(&eight, src + x, 8);
        if ((eight & kHighBits) == kHighBits) {
          x += 8;
          continue;
        }
        unsigned bits = 0;
        if constexpr (std::endian::native == std::endian::little) {
          // A 1 in each byte of a dark pixel, gathered into one byte with
          // the first pixel in its top bit.
          const uint64_t dark = (~eight & kHighBits) >> 7;
          bits = unsigned((dark * 0x8040201008040201ull) >> 56);
        } else {
          for (int k = 0; k < 8; ++k) bits |= unsigned(src[x + k] < 128) << (7 - k);
        }
        const size_t d = size_t(x + g.originX), shift = d & 7;
        out[d >> 3] |= uint8_t(bits >> shift);
        if (shift) out[(d >> 3) + 1] |= uint8_t(bits << (8 - shift));
        x += 8;
        continue;
      }
      for (; x < x1; ++x)
        if (src[x] < 128) {
          const size_t d = size_t(x + g.originX);
          out[d >> 3] |= uint8_t(0x80 >> (d & 7));
        }
    }
    return;
  }
  for (int x = x0; x < x1; ++x) {
    const size_t d = size_t(x + g.originX);
    if (job == RasterFormat::Rgb && r.format == RasterFormat::Rgb) {
      std::memcpy(&out[3 * d], &src[3 * size_t(x)], 3);
      continue;
    }
    int v = grey_at(r, src, x);
    switch (job) {
      case RasterFormat::Bilevel:
        if (v < 128) out[d >> 3] |= uint8_t(0x80 >> (d & 7));
        break;
      case RasterFormat::Grey: out[d] = uint8_t(v); break;
      case RasterFormat::Rgb: out[3 * d] = out[3 * d + 1] = out[3 * d + 2] = uint8_t(v); break;
    }
  }
}

constexpr int kFaxLine = 1728;  // dots of a fax line at 204 dots per inch

}  // namespace

void stream_dots_per_inch(int resolution, int& across, int& down) {
  down = resolution;
  across = resolution == 98 || resolution == 196 ? 204 : resolution == 100 ? 200 : resolution;
}

bool page_geometry(const JobOptions& opt, double widthPt, double heightPt, PageGeometry& g) {
  const int r = opt.resolution;
  if (!std::isfinite(widthPt) || !std::isfinite(heightPt) || widthPt < kMinPagePt || heightPt < kMinPagePt ||
      widthPt > kMaxPagePt || heightPt > kMaxPagePt || r <= 0 || r >= 600)
    return false;
  g = PageGeometry();
  g.landscape = widthPt > heightPt;
  const double pw = g.landscape ? heightPt : widthPt, ph = g.landscape ? widthPt : heightPt;
  int across = 0, down = 0;
  stream_dots_per_inch(r, across, down);
  const bool faxLine = r == 98 || r == 196;
  double scale = 1;
  if (faxLine && pw * across / 72 > kFaxLine * 1.01) scale = kFaxLine / (pw * across / 72);
  // The picture in stream orientation, and where it starts on the row.
  const int pictureAcross = int(std::lround(pw * across * scale / 72));
  const int pictureDown = int(std::lround(ph * down * scale / 72));
  g.rowWidth = faxLine ? kFaxLine : pictureAcross;
  g.rows = pictureDown;
  const int left = faxLine ? (kFaxLine - pictureAcross) / 2 : 0;
  // The converter derives the row width and count from the page size: 100
  // dots per inch pages are 200 across (W / 3), all others r x W / 600.
  g.width600 = r == 100 ? 3 * g.rowWidth : int((int64_t(g.rowWidth) * 600 + r - 1) / r);
  g.height600 = int((int64_t(g.rows) * 600 + r - 1) / r);
  // Row numbers, page sizes and block lengths of the stream are 16-bit numbers.
  if (g.rowWidth < 1 || g.rows < 1 || g.rows > 65535 || g.width600 > 65535 || g.height600 > 65535 ||
      row_bytes(opt.format, g.rowWidth) > 65000)
    return false;
  if (!g.landscape) {
    g.surfaceWidth = g.rowWidth;
    g.surfaceHeight = g.rows;
    g.pictureWidth = pictureAcross;
    g.pictureHeight = pictureDown;
    g.originX = left;
    g.deviceDpiAcross = across;
    g.deviceDpiDown = down;
  } else {
    // Turned clockwise into the stream: stream column x is surface row
    // rowWidth - 1 - x, so the row's left margin is the surface's bottom one.
    g.surfaceWidth = g.rows;
    g.surfaceHeight = g.rowWidth;
    g.pictureWidth = pictureDown;
    g.pictureHeight = pictureAcross;
    g.originY = g.rowWidth - left - pictureAcross;
    g.deviceDpiAcross = down;
    g.deviceDpiDown = across;
  }
  g.dpiAcross = g.deviceDpiAcross * scale;
  g.dpiDown = g.deviceDpiDown * scale;
  return true;
}

std::string page_setup(const JobOptions& opt, const PageGeometry& g) {
  std::string s = command("*t", opt.resolution, 'R');
  s += command("*c", bits_per_pixel(opt.format), 'B');
  if (opt.format == RasterFormat::Rgb) s += command("*q", opt.colourCompression, 'Q');
  s += command("*s", g.width600, 'X');
  s += command("*s", g.height600, 'Y');
  s += command("&l", g.landscape ? 1 : 0, 'O');
  s += command("*b", 2, 'M');
  return s;
}

bool raster_usable(const Raster& r) {
  if (r.width < 0 || r.height < 0 || r.stride < 0) return false;
  if (r.width == 0 || r.height == 0) return true;  // a page without picture is white
  if (size_t(r.stride) < row_bytes(r.format, r.width)) return false;
  return r.bytes.size() / size_t(r.stride) >= size_t(r.height);
}

bool write_page_rows(const Page& page, const JobOptions& opt, const PageGeometry& g,
                     const std::function<bool(const std::string&)>& write) {
  const RasterFormat job = opt.format;
  const uint8_t w = white(job);
  std::vector<uint8_t> row(row_bytes(job, g.rowWidth), w);
  std::vector<uint8_t> src;
  // A landscape page is turned clockwise: stream row y is surface column y
  // read from the bottom up.
  std::vector<std::vector<uint8_t>> surface;
  if (g.landscape) {
    surface.resize(size_t(g.surfaceHeight));
    for (int y = 0; y < g.surfaceHeight; ++y) surface_row(page.raster, job, g, y, g.surfaceWidth, surface[size_t(y)]);
  }
  const int bpp = bits_per_pixel(job);
  std::string block;
  int nextRow = 0;
  for (int y = 0; y < g.rows; ++y) {
    if (!g.landscape) {
      surface_row(page.raster, job, g, y, g.rowWidth, row);
    } else {
      std::fill(row.begin(), row.end(), w);
      for (int x = 0; x < g.rowWidth; ++x) {
        const std::vector<uint8_t>& s = surface[size_t(g.surfaceHeight - 1 - x)];
        if (bpp == 1) {
          if (s[size_t(y) >> 3] & (0x80 >> (y & 7))) row[size_t(x) >> 3] |= uint8_t(0x80 >> (x & 7));
        } else {
          size_t k = size_t(bpp / 8);
          std::memcpy(&row[size_t(x) * k], &s[size_t(y) * k], k);
        }
      }
    }
    size_t n = row.size();
    while (n > 0 && row[n - 1] == w) --n;
    if (n == 0) {
      if (y != 0 && y != g.rows - 1) continue;
      n = 1;  // the first and last rows are always sent, so every page has its full length
    }
    block.clear();
    if (y != nextRow) block += command("*p", y - 1, 'Y');
    std::string packed;
    packbits(row.data(), n, packed);
    block += command("*b", long(packed.size()), 'W');
    block += packed;
    if (!write(block)) return false;
    nextRow = y + 1;
  }
  return true;
}

std::vector<std::pair<size_t, size_t>> run_pieces(const GlyphRun& run) {
  constexpr double kGapEm = 0.2;
  const size_t n = run.x.size();
  std::vector<std::pair<size_t, size_t>> pieces;
  const double gap = kGapEm * run.fontSize;
  size_t first = 0;
  if (run.advance.size() == n && gap > 0 && std::isfinite(gap)) {
    for (size_t i = 1; i < n; ++i) {
      const double end = run.x[i - 1] + run.advance[i - 1];
      if (run.x[i] - end > gap || run.x[i] < run.x[i - 1] - gap) {
        pieces.emplace_back(first, i);
        first = i;
      }
    }
  }
  pieces.emplace_back(first, n);
  return pieces;
}

bool device_run(const GlyphRun& run, const PageGeometry& g, DeviceRun& out) {
  const size_t n = run.x.size();
  if (n == 0 || (!run.text.empty() && run.text.size() != n) || (!run.advance.empty() && run.advance.size() != n))
    return false;
  const double kx = g.dpiAcross / 72.0, ky = g.dpiDown / 72.0;
  auto px = [](double v, double k, int origin) -> LONG {
    double d = std::round(v * k) + origin;
    return LONG(std::clamp(d, -1e6, 1e6));
  };
  if (!std::isfinite(run.baseline) || !std::isfinite(run.fontSize)) return false;
  out.origins.resize(n);
  out.advances16.resize(n);
  out.emPixels = std::max(0.0, run.fontSize * ky);
  LONG baseline = px(run.baseline, ky, g.originY);
  LONG right = LONG(-1e6);
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(run.x[i])) return false;
    double a = !run.advance.empty() ? run.advance[i] : i + 1 < n ? run.x[i + 1] - run.x[i] : run.fontSize / 2;
    if (!std::isfinite(a)) a = 0;
    out.origins[i] = {px(run.x[i], kx, g.originX), baseline};
    out.advances16[i] = int32_t(std::clamp(std::round(a * kx * 16), -1e8, 1e8));
    right = std::max(right, out.origins[i].x + out.advances16[i] / 16);
  }
  out.box.left = out.origins[0].x;
  out.box.right = std::max(right, out.box.left);
  out.box.top = baseline - LONG(std::lround(run.ascent * out.emPixels));
  out.box.bottom = baseline + LONG(std::lround(run.descent * out.emPixels));
  out.charInc = run.fixedPitch ? ULONG(std::max<int32_t>(1, out.advances16[0] / 16)) : 0;
  return true;
}

}  // namespace printer
