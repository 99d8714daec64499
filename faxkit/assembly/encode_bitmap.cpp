// Bitmap pages coded by libtiff into a memory stream; the strip is taken out.
#include "assembly/encode_bitmap.h"

#include <algorithm>
#include <cstring>

#include "bitmap/cielab.h"
#include "platform/bitmap.h"

namespace faxkit::assembly {
namespace {

// A growable memory file for libtiff's client procedures.
struct MemoryStream {
  // Encodes a page bitmap through libtiff. write_bitmap_rows sets the tags from the bitmap's depth
  // and the params, converts each row top first and writes them all as a single strip.
  // encode_bitmap opens libtiff on an in-memory MemoryStream through the mem_* client procedures,
  // writes the directory, reads it back and copies only the strip's bytes out of the stream. The
  // stream's pos is shared by read, write and seek, and writes past the end grow the vector.
  std::vector<uint8_t> bytes;
  uint64_t pos = 0;
};

// Returns 0 at or past the end; otherwise copies only what is left, e.g. pos 90 in 100 bytes with
// n 20 copies 10.
tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemoryStream*>(h);
  if (m->pos >= m->bytes.size()) return 0;
  size_t k = std::min<size_t>(size_t(n), m->bytes.size() - size_t(m->pos));
  std::memcpy(buf, m->bytes.data() + m->pos, k);
  m->pos += k;
  return tmsize_t(k);
}

tmsize_t mem_write(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemoryStream*>(h);
  // A write past the end, also after a seek beyond it, grows the vector; resize fills any gap with
  // zeros.
  size_t end = size_t(m->pos) + size_t(n);
  if (end > m->bytes.size()) m->bytes.resize(end);
  std::memcpy(m->bytes.data() + m->pos, buf, size_t(n));
  m->pos = end;
  return n;
}

toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemoryStream*>(h);
  // Any whence other than SEEK_SET or SEEK_CUR counts from the end.
  uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->bytes.size();
  m->pos = base + off;
  return m->pos;
}

int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemoryStream*>(h)->bytes.size(); }
// Mapping is refused by returning 0, so libtiff reads through mem_read.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

uint8_t luminance(const RGBQUAD& c) {
  // The weights sum to 32772, just above 2^15, so white (255,255,255) gives 255 and no result
  // leaves a byte.
  return uint8_t((c.rgbRed * 9799u + c.rgbGreen * 19236u + c.rgbBlue * 3737u) >> 15);
}

}  // namespace

uint32_t write_bitmap_rows(TIFF* tif, HBITMAP bitmap, const EncodeParams& p, EncodedPage* facts) {
  platform::BitmapView v;
  if (!platform::bitmap_view(bitmap, v)) return kBitmapUnreadable;
  int bits = v.bitsPerPixel;
  if (bits != 1 && bits != 8 && bits != 24) return kBitmapUnreadable;
  uint16_t compression = p.compression;
  bool ccitt = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
  // CCITT coding only takes bilevel rows, so deeper bitmaps are refused rather than written
  // wrongly.
  if (bits != 1 && ccitt) return kEncodingFailed;
  // With halveRows a height of 5 gives 3 rows, taken from source rows 0, 2 and 4.
  uint32_t rows = p.halveRows ? uint32_t((v.height + 1) / 2) : uint32_t(v.height);
  uint16_t photometric = bits == 1 ? PHOTOMETRIC_MINISWHITE : bits == 8 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
  if (bits == 24 && compression == COMPRESSION_JPEG) photometric = p.jpegPhotometric;
  uint16_t fill = ccitt ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB;

  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(v.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits == 1 ? 1 : 8));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bits == 24 ? 3 : 1));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_FILLORDER, fill);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
  uint32_t yscale = p.halveRows ? 2 : 1;
  // The low 24 bits divided by ten give dots per inch; a zero value falls back to 204 by 196. The
  // vertical value is halved with halveRows, since half the rows cover the same height.
  float xres = float(v.dimension.cx & 0x00FFFFFF) / 10.0f;
  float yres = float(v.dimension.cy & 0x00FFFFFF) / 10.0f / float(yscale);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, xres > 0 ? xres : 204.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, yres > 0 ? yres : 196.0f);
  if (compression == COMPRESSION_CCITTFAX3) {
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, p.t4options);
    TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NORTC);
  }
  if (compression == COMPRESSION_CCITTFAX4) TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, uint32_t(0));
  if (compression == COMPRESSION_JPEG) {
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::clamp(p.jpegQuality, 1, 100));
    TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);  // every strip carries its own tables
    if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  const bool lab = bits == 24 && photometric == PHOTOMETRIC_CIELAB;
  if (lab) TIFFSetField(tif, TIFFTAG_WHITEPOINT, bitmap::kLabWhitePoint);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);  // one strip

  // Rows go out top first; 1-bit rows so that white is 0, grey rows through
  // the palette, colour rows as red, green, blue.
  std::vector<uint8_t> row(size_t(platform::dib_stride(v.width, bits)) + 4);
  bool invert = true;
  uint8_t greyOf[256];
  // Inverted when index 1 is at least as bright as index 0, so white always comes out as 0; with
  // no usable palette, inversion is kept.
  if (bits == 1 && v.paletteSize >= 2) invert = luminance(v.palette[1]) >= luminance(v.palette[0]);
  if (bits == 8)
    for (int i = 0; i < 256; ++i) greyOf[i] = i < v.paletteSize ? luminance(v.palette[i]) : uint8_t(i);
  // Bytes holding pixels, e.g. width 1728 at 1 bit gives 216.
  size_t used = size_t((int64_t(v.width) * bits + 7) / 8);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* src = v.row_from_top(int(r * yscale));
    if (bits == 1) {
      for (size_t i = 0; i < used; ++i) row[i] = invert ? uint8_t(~src[i]) : src[i];
      // Clears the padding bits after the last pixel, e.g. width 1730 leaves rem 2 and mask 0xC0.
      if (int rem = v.width % 8) row[used - 1] &= uint8_t(0xFF << (8 - rem));
    } else if (bits == 8) {
      for (size_t i = 0; i < used; ++i) row[i] = greyOf[src[i]];
    } else {
      for (int x = 0; x < v.width; ++x) {
        // The bitmap stores blue, green, red; the TIFF row wants red, green, blue.
        row[3 * x] = src[3 * x + 2];
        row[3 * x + 1] = src[3 * x + 1];
        row[3 * x + 2] = src[3 * x];
      }
    }
    if (lab) bitmap::rgb_to_cielab(row.data(), row.data(), size_t(v.width));
    // Rows must go in order r = 0, 1, 2, since the whole page is one strip.
    if (TIFFWriteScanline(tif, row.data(), r, 0) < 0) return kEncodingFailed;
  }
  if (facts) {
    facts->width = uint32_t(v.width);
    facts->rows = rows;
    facts->bits = uint16_t(bits);
    facts->compression = compression;
    facts->photometric = photometric;
    facts->fillOrder = fill;
    facts->t4options = compression == COMPRESSION_CCITTFAX3 ? p.t4options : 0;
  }
  return 0;
}

uint32_t encode_bitmap(HBITMAP bitmap, const EncodeParams& params, EncodedPage& out) {
  MemoryStream m;
  TIFF* tif = TIFFClientOpen("page", "w", &m, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map, mem_unmap);
  uint32_t status = kEncodingFailed;
  if (tif) {
    status = write_bitmap_rows(tif, bitmap, params, &out);
    if (status == 0) {
      status = kEncodingFailed;
      if (TIFFWriteDirectory(tif)) {
        // The written directory is current again after reading it back.
        TIFFSetDirectory(tif, 0);
        uint64_t* offsets = nullptr;
        uint64_t* counts = nullptr;
        if (TIFFNumberOfStrips(tif) == 1 && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) &&
            TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) && offsets && counts &&
            offsets[0] + counts[0] <= m.bytes.size()) {
          out.data.assign(m.bytes.begin() + long(offsets[0]), m.bytes.begin() + long(offsets[0] + counts[0]));
          status = 0;
        }
      }
    }
    // Closed on every path once opened; status stays kEncodingFailed unless the strip was copied.
    TIFFClose(tif);
  }
  return status;
}

}  // namespace faxkit::assembly
