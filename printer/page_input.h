// The virtual printer's driver core: what a print queue backend gives it.
//
// A backend renders each page of a print job (for example a PDF page with
// poppler) and passes it here as
//   - the page's picture at the job's resolution (Raster), text included, and
//   - the text drawn on the page as glyph runs (GlyphRun): one run per piece
//     of text drawn with one font on one baseline, with the position and
//     advance of every glyph and the character it shows.
// The driver core writes the job stream that prnconv32 converts: the page
// set-up commands, the raster rows, a form feed per page, and through the
// rendering plug-in (libprnplug.so, loaded by name like an in-process
// object server) the text block with every printed word and its box.
//
// Usage (one job; pages are passed one at a time, so a backend holds only
// the current page in memory):
//
//   printer::JobOptions opt;                      // 200 dpi, bilevel
//   opt.resolution = 196;                         // or fax fine: 204 x 196 dpi
//   printer::JobWriter job(opt);
//   if (!job.start(file, u"Invoice 17")) fail(job.error());
//   for (each page) {
//     printer::Page p;
//     p.widthPt = 595.3; p.heightPt = 841.9;      // A4 portrait
//     auto size = printer::raster_size(opt, p.widthPt, p.heightPt);
//     p.raster = render(size.dpiAcross, size.dpiDown, size.width, size.height);
//     p.runs = glyph runs of the page;
//     if (!job.addPage(p)) fail(job.error());
//   }
//   if (!job.finish()) fail(job.error());
//
// Units: page coordinates are points (1/72 inch) from the top-left corner of
// the page as the document shows it. A page wider than high is printed in
// landscape: give its raster and runs in that orientation; the core turns
// the raster to portrait for the stream, and the converter turns the words.
//
// Threads: one JobWriter is used by one thread. Several JobWriters may exist
// in one process; each keeps its own plug-in object and device.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace printer {

// One piece of text drawn with one font on one baseline. Words are told
// apart by space characters and by gaps: a gap between one glyph's advance
// and the next glyph's origin wider than a fifth of the font size (or a step
// back by as much) starts a new word, so give the advances and the font size
// when the document places words apart without space glyphs.
struct GlyphRun {
  // The characters, one UTF-16 unit per glyph in drawing order (split
  // ligatures into one glyph per character). Empty when the glyphs carry no
  // characters (drawn by glyph index only): such a run is drawn, not recorded.
  std::u16string text;
  // Origin of each glyph on the baseline, in points from the page's left
  // edge (one per glyph).
  std::vector<double> x;
  // Baseline, points from the page's top edge.
  double baseline = 0;
  // Advance width of each glyph in points. Empty: each glyph advances to the
  // next glyph's origin and the last one by half the font size.
  std::vector<double> advance;
  // Em height of the font in points; 0 when not known.
  double fontSize = 0;
  // Parts of the em above and below the baseline, for the run's box.
  double ascent = 0.8;
  double descent = 0.2;
  // Face name of the font (informative).
  std::u16string fontName;
  // A fixed-pitch run whose glyphs all advance by the same amount: the core
  // draws it with a uniform character increment, and its words are then
  // recorded as one record for the whole run.
  bool fixedPitch = false;
};

enum class RasterFormat {
  Bilevel,  // 1 bit per pixel, most significant bit leftmost, 1 = black
  Grey,     // 1 byte per pixel, 0 = black, 255 = white
  Rgb,      // 3 bytes per pixel: red, green, blue
};

// A page picture, rows top to bottom.
struct Raster {
  int width = 0;   // pixels
  int height = 0;  // rows
  int stride = 0;  // bytes from one row to the next
  RasterFormat format = RasterFormat::Bilevel;
  std::vector<uint8_t> bytes;  // height * stride bytes
};

struct Page {
  double widthPt = 0;   // page size in points as the document shows it
  double heightPt = 0;
  // The page picture in the page's orientation, of the size and resolution
  // raster_size() gives (a raster of another size is cut or
  // completed with white; another format is converted to the job's).
  Raster raster;
  std::vector<GlyphRun> runs;
};

struct JobOptions {
  // The stream's resolution value: 196 (fax fine, 204 x 196 dots per inch)
  // and 98 (fax standard, 204 x 98) make every row a fax line of 1728 dots
  // with the page centred on it (cut by at most 1% of its width, scaled down
  // when wider); 100 is 200 x 100; any other value from 50 to 599 is square.
  int resolution = 200;
  RasterFormat format = RasterFormat::Bilevel;  // bits per pixel of the job's raster
  // Compression the converter chooses for RGB jobs: 1 PackBits; 3, 4, 5 JPEG
  // of quality 30, 75, 99; 6 JPEG with photometric 8; other values LZW.
  int colourCompression = 0;
  // Height of the bands the page is drawn in, in pixels; 0: the whole page
  // is one band.
  int bandHeight = 512;
  // The rendering plug-in; empty: "libprnplug.so" beside the module that
  // holds this code.
  std::string pluginPath;
  // Printer name given to the device.
  std::u16string printerName = u"Pendrix";
};

struct RasterSize {
  int width = 0;   // pixels across the page as the document shows it
  int height = 0;  // rows down
  // Pixels per inch of the picture across and down: not the same at the fax
  // resolutions, and fewer than the device's for a page scaled to the fax line.
  double dpiAcross = 0;
  double dpiDown = 0;
};

// Pixel size of a page's raster at the job's resolution; all 0 for a page
// the job cannot hold.
RasterSize raster_size(const JobOptions& options, double widthPt, double heightPt);

class JobWriter {
 public:
  explicit JobWriter(JobOptions options);
  ~JobWriter();
  JobWriter(const JobWriter&) = delete;
  JobWriter& operator=(const JobWriter&) = delete;

  // Starts the job stream in `out` (written from its current position; not
  // closed by the writer). The document title is given to the device.
  // Without the plug-in the job is still written, but without its text
  // block: pluginLoaded() tells, error() says why.
  bool start(std::FILE* out, const std::u16string& title);
  // Draws one page; false when the page cannot be written (error() says why).
  bool addPage(const Page& page);
  // Ends the document: the plug-in appends the text block, then the end of
  // the job is written and the stream flushed. False on a write error.
  bool finish();

  bool pluginLoaded() const;
  const std::string& error() const;

 private:
  struct Core;
  std::unique_ptr<Core> core_;
};

}  // namespace printer
