// Prints the pages of a fax document to a job stream: each page's picture
// is scaled to the job's resolution and its text layer becomes glyph runs
// (one run per word, glyphs spread over the word's box). Landscape pages
// (words with the angle 270) are turned back upright first, as the
// application had drawn them.
#include <dlfcn.h>
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "printer/page_input.h"

namespace {

// Rows are packed eight pixels to a byte with the leftmost pixel in the high bit, and each row is
// padded to (width + 7) / 8 bytes. at() does no bounds check, so callers test the coordinates
// first. Example: for width 1728 a row is 216 bytes, and x = 9 reads byte 1 with mask 0x40.
struct Bilevel {
  int width = 0, height = 0;
  std::vector<uint8_t> bits;  // 1 = black
  bool at(int x, int y) const { return bits[size_t(y) * size_t((width + 7) / 8) + size_t(x / 8)] & (0x80 >> (x % 8)); }
};

// Reads only the current TIFF directory. The resolutions fall back to 204 x 196 when their tags
// are absent and are used as dots per inch without looking at the resolution unit. A page that is
// not one bit per sample, or that has no width or height, returns false. Min-is-black rows are
// inverted so that a set bit means black in both photometric cases.
bool read_page(TIFF* tif, Bilevel& b, float& xres, float& yres) {
  uint32_t w = 0, h = 0;
  uint16_t photometric = 0, bps = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres)) xres = 204;
  if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres)) yres = 196;
  if (bps != 1 || w == 0 || h == 0) return false;
  b.width = int(w);
  b.height = int(h);
  size_t stride = (w + 7) / 8;
  b.bits.assign(stride * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    // Each scanline is decoded straight into its slot of the packed buffer, so the stride here
    // must be the same one that at() computes.
    if (TIFFReadScanline(tif, &b.bits[y * stride], y) < 0) return false;
    if (photometric == PHOTOMETRIC_MINISBLACK)
      for (size_t i = 0; i < stride; ++i) b.bits[y * stride + i] = uint8_t(~b.bits[y * stride + i]);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: printjob <document.tif> <job file>\n");
    return 2;
  }
  const std::string doc = argv[1];
  // The imaging library is loaded from the program's own folder, and only GetOcrDataW is looked up
  // in it.
  void* fk = dlopen((platform::program_folder() + "libfaxkit32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto getOcr = fk ? reinterpret_cast<uint64_t (*)(const WCHAR*, int, TOCRData**)>(dlsym(fk, "GetOcrDataW")) : nullptr;
  TIFF* tif = TIFFOpen(doc.c_str(), "r");
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!tif || !out || !getOcr) {
    std::fprintf(stderr, "cannot open the document, the job file or the imaging library\n");
    return 1;
  }
  printer::JobOptions opt;
  printer::JobWriter job(opt);
  if (!job.start(out, platform::utf8_to_u16(platform::file_title(doc)))) {
    std::fprintf(stderr, "%s\n", job.error().c_str());
    return 1;
  }
  int index = 0;
  // This is a do-while because TIFFOpen already makes the first directory current.
  // TIFFReadDirectory moves to the next page and returns false after the last one. index is the
  // one-based page number passed to the text lookup.
  do {
    ++index;
    Bilevel src;
    float xres, yres;
    if (!read_page(tif, src, xres, yres)) {
      std::fprintf(stderr, "page %d is not a bilevel page\n", index);
      return 1;
    }
    TOCRData* data = nullptr;
    getOcr(platform::utf8_to_u16(doc).c_str(), index, &data);
    std::vector<TOCRPackWordW> words;
    if (data) {
      // The word records follow the TOCRData header in the same block, nPageWords of them. They
      // are copied out before LocalFree releases the block.
      auto* w = reinterpret_cast<TOCRPackWordW*>(data + 1);
      words.assign(w, w + data->nPageWords);
      LocalFree(data);
    }
    // Only the first word's angle decides the orientation, so a page without words is treated as
    // portrait.
    bool landscape = !words.empty() && words[0].Angle == 270;
    // The page as drawn: a landscape page's x runs down the stored raster.
    double pxW = landscape ? src.height / double(yres) : src.width / double(xres);  // inches
    double pxH = landscape ? src.width / double(xres) : src.height / double(yres);
    printer::Page page;
    page.widthPt = pxW * 72;
    page.heightPt = pxH * 72;
    printer::RasterSize size = printer::raster_size(opt, page.widthPt, page.heightPt);
    page.raster.width = size.width;
    page.raster.height = size.height;
    page.raster.stride = (size.width + 7) / 8;
    page.raster.bytes.assign(size_t(page.raster.stride) * size_t(size.height), 0);
    // Nearest-neighbour sampling: each target pixel centre is turned into inches on the drawn page
    // and then into a stored pixel, so the job resolution may differ from the source on either
    // axis.
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        double xin = (x + 0.5) / size.dpiAcross, yin = (y + 0.5) / size.dpiDown;  // inches on the drawn page
        int sx, sy;
        if (landscape) {  // stored turned clockwise: drawn (x, y) is stored (w - y, x)
          // Example: a drawn y of 0 inches maps to stored column width - 1, the right edge, while
          // the drawn x runs down the stored rows.
          sx = src.width - 1 - int(yin * xres);
          sy = int(xin * yres);
        } else {
          sx = int(xin * xres);
          sy = int(yin * yres);
        }
        // Truncation at the far edges can land outside the source, hence the range test before
        // at().
        if (sx >= 0 && sy >= 0 && sx < src.width && sy < src.height && src.at(sx, sy))
          page.raster.bytes[size_t(y) * size_t(page.raster.stride) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      }
    for (const TOCRPackWordW& w : words) {
      std::u16string text(w.Text);
      if (text.empty()) continue;
      double left, right, top, bottom;  // points on the drawn page
      if (landscape) {
        // Stored rows hold the drawn x, and stored columns count back from the right edge for the
        // drawn y, mirroring the raster mapping above.
        left = w.Top * 72.0 / yres;
        right = w.Bottom * 72.0 / yres;
        top = (src.width - w.Right) * 72.0 / xres;
        bottom = (src.width - w.Left) * 72.0 / xres;
      } else {
        left = w.Left * 72.0 / xres;
        right = w.Right * 72.0 / xres;
        top = w.Top * 72.0 / yres;
        bottom = w.Bottom * 72.0 / yres;
      }
      printer::GlyphRun run;
      run.text = text;
      run.fontSize = w.FontSize;
      double height = bottom - top;
      // The baseline sits 20% of the box height above its bottom. Ascent and descent express that
      // 80/20 split in units of the font size, and they keep their defaults when FontSize is 0.
      run.baseline = bottom - 0.2 * height;
      if (w.FontSize > 0) {
        run.ascent = 0.8 * height / w.FontSize;
        run.descent = 0.2 * height / w.FontSize;
      }
      // Glyphs share the box width evenly. Example: a four-letter word 40 points wide gets x =
      // left, left + 10, left + 20 and left + 30, each advancing 10.
      double step = (right - left) / double(text.size());
      for (size_t i = 0; i < text.size(); ++i) {
        run.x.push_back(left + step * double(i));
        run.advance.push_back(step);
      }
      page.runs.push_back(run);
    }
    if (!job.addPage(page)) {
      std::fprintf(stderr, "%s\n", job.error().c_str());
      return 1;
    }
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  if (!job.finish()) {
    std::fprintf(stderr, "%s\n", job.error().c_str());
    return 1;
  }
  std::fclose(out);
  // A job written without the plug-in still returns 0; only this warning tells that no words were
  // written.
  if (!job.pluginLoaded()) std::fprintf(stderr, "warning: %s; the job has no words\n", job.error().c_str());
  std::printf("%d pages\n", index);
  return 0;
}
