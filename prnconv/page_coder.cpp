/*
 * Codes one page of a print job into the shared output file and records where its bytes lie.
 * convert_page reads the page's first row, derives rows and width from the stream's resolution and
 * page size, and rejects geometry out of range. It then picks a coder: fax_standard for 1-bit
 * pages 1728 pixels wide at resolution 200 or less, grey for 8-bit pages (dithered to 1 bit), and
 * other for the rest. fax_standard writes line codes itself, while other hands a bitmap to the
 * TIFF library, and only the strip bytes reach the file through the ClientOut callbacks. Every
 * path drains rows until the stream reports the page complete, and convert_page then appends the
 * page's facts to pages.
 */
#include "prnconv/page_coder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace prnconv {

namespace {

// Fixed bytes that fax_standard writes ahead of a page's first line code; kClosing follows its
// last one.
constexpr uint8_t kLeadIn[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
constexpr uint8_t kClosing[] = {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08};
// fax_standard writes its buffer to the file once the buffer holds more than this many bytes.
constexpr size_t kFlushBytes = 2048;
// A page's coder loop and finish_page share one guard counter, so a stream that never reports the
// page's end still stops after a bounded number of fetches.
constexpr long kMaxOwedRows = 65536;           // rows fetched while waiting for a page's end
// convert_page rejects a page whose row bytes times rows exceed this; with 15000-byte rows, at
// most 35791 rows pass.
constexpr size_t kMaxBitmapBytes = 512u << 20;  // a page held in memory
// Resolutions outside 10..2400 make convert_page report a damaged job.
constexpr int kMinResolution = 10;
constexpr int kMaxResolution = 2400;

// The output of the TIFF library while its write procedure is attached:
// strip bytes are appended to the converter's output file; everything else
// (header, directory) goes nowhere.
struct ClientOut {
  PageCoder* coder = nullptr;
  std::FILE* out = nullptr;
  // Points at PageCoder::length, so strip bytes the library writes add to the file's length just
  // as write() does.
  uint32_t* length = nullptr;
  // True only between the directory set-up and the flush in other(). The header the library writes
  // on open and the directory it writes on close arrive while it is false and are dropped.
  bool attached = false;
  // Set when a strip byte could not be written to the file; other() then fails the page.
  bool failed = false;
  // The library's idea of its file position. It advances for dropped bytes too, so the offsets the
  // library computes match what it believes it wrote.
  uint64_t pos = 0;
};

// Nothing is ever read back; the library only writes through this client.
long c_read(void*, void*, long) { return 0; }
long c_write(void* h, void* buf, long n) {
  auto* c = static_cast<ClientOut*>(h);
  if (c->attached && n > 0) {
    if (std::fwrite(buf, 1, size_t(n), c->out) != size_t(n)) c->failed = true;
    *c->length += uint32_t(n);
  }
  c->pos += uint64_t(n);
  return n;
}
// Only SEEK_SET and SEEK_CUR change the recorded position; nothing in the output file moves.
uint64_t c_seek(void* h, uint64_t off, int whence) {
  auto* c = static_cast<ClientOut*>(h);
  if (whence == SEEK_SET) c->pos = off;
  else if (whence == SEEK_CUR) c->pos += off;
  return c->pos;
}
int c_close(void*) { return 0; }
// Reports the current recorded position as the file size.
uint64_t c_size(void* h) { return static_cast<ClientOut*>(h)->pos; }
// Returning 0 tells the library that the file cannot be mapped.
int c_map(void*, void**, uint64_t*) { return 0; }
void c_unmap(void*, void*, uint64_t) {}

// White rows added below a page when full pages are off: 10 up to resolution 100, above that a
// tenth of it, for example 30 at 300.
int margin_rows(int r) { return r <= 100 ? 10 : r / 10; }

}  // namespace

// Appends raw bytes to the output file. length grows only after a complete write, and a short
// write returns false so the caller can fail the page.
bool PageCoder::write(const void* bytes, size_t n) {
  if (n == 0) return true;
  if (std::fwrite(bytes, 1, n, out) != n) return false;
  length += uint32_t(n);
  return true;
}

// Fetches rows until the page is complete (bounded, so a stream that owes
// endless rows cannot hold the converter).
void PageCoder::finish_page(JobStream& s, long& guard) {
  // Rows go into a 216-byte scratch row and are discarded. The guard is the caller's counter, so
  // the fetches made while coding count toward the same bound.
  std::vector<uint8_t> row(216);
  while (s.status < kPageComplete && guard++ < kMaxOwedRows) s.next_row(row.data(), row.size());
}

// Codes a 1728-pixel, 1-bit page (216 bytes a row) line by line with cod1 and writes the codes
// straight into the file, between kLeadIn and kClosing. It returns the stream status, or
// kCriticalFailure when cod1 is absent or the file cannot be written.
int PageCoder::fax_standard(JobStream& s, PageFacts& f, const uint8_t* first, int rows, int r) {
  if (!fk->cod1) {
    failure = "Old version faxkit32.dll: cod1 is missing";
    return kCriticalFailure;
  }
  std::vector<uint8_t> buf;
  // Room for the flush threshold plus two codes the size of the 1100-byte coded buffer, so
  // appending to a buffer just under the threshold does not reallocate.
  buf.reserve(kFlushBytes + 2 * 1100);
  buf.insert(buf.end(), kLeadIn, kLeadIn + sizeof kLeadIn);
  uint8_t row[216];
  // A line's code depends on its pixels alone: white rows (most of a
  // printed page) and rows equal to the row before are coded once and their
  // codes copied.
  uint8_t coded[1100];
  size_t codedBytes = 0;
  uint8_t previous[216];
  bool havePrevious = false;
  static constexpr uint8_t kWhiteRow[216] = {};
  // whiteCode lives in the PageCoder, so the white line is coded once, on the coder's first fax
  // page, and reused on every later page.
  if (whiteCode.empty()) {
    // cod1 returns the end of the code it wrote into coded; the code is the bytes from coded up to
    // that pointer.
    BYTE* end = fk->cod1(kWhiteRow, 216, coded, 0);
    whiteCode.assign(coded, end);
  }
  auto code = [&](const uint8_t* bits) {
    if (std::memcmp(bits, kWhiteRow, sizeof kWhiteRow) == 0) {
      buf.insert(buf.end(), whiteCode.begin(), whiteCode.end());
    } else {
      // Only a row that differs from the last non-white row is coded again. For example, three
      // equal text rows cost one cod1 call, even when white rows come between them.
      if (!havePrevious || std::memcmp(bits, previous, sizeof previous) != 0) {
        codedBytes = size_t(fk->cod1(bits, 216, coded, 0) - coded);
        std::memcpy(previous, bits, sizeof previous);
        havePrevious = true;
      }
      buf.insert(buf.end(), coded, coded + codedBytes);
    }
    // Past 2048 bytes the buffer goes to the file and starts over; a write failure ends the page
    // with a critical failure.
    if (buf.size() > kFlushBytes) {
      if (!write(buf.data(), buf.size())) {
        failure = "Create tiff critical error: the output file cannot be written";
        return false;
      }
      buf.clear();
    }
    return true;
  };
  // 1 when full pages are kept, else 0. Status values above it end the page's rows, so with full
  // pages a status of 1 still lets rows continue.
  const int fullPage = this->fullPage ? 1 : 0;
  int coded_rows = 0;
  long guard = 0;
  // The row fetched with the page's set-up is the page's first row.
  if (!code(first)) return kCriticalFailure;
  ++coded_rows;
  // At most rows + kMaxOwedRows fetches are made. A fetch that returns no row is retried without
  // counting a coded row.
  while (coded_rows < rows && guard++ < long(rows) + kMaxOwedRows) {
    bool got = s.next_row(row, sizeof row);
    if (s.status > fullPage) break;
    // Without full pages, a nonzero target row at or past the page's row count ends the page
    // early.
    if (!fullPage && s.targetRow != 0 && s.targetRow >= rows) break;
    if (!got) continue;
    if (!code(row)) return kCriticalFailure;
    ++coded_rows;
  }
  // Drains what the stream still owes for this page, on the same guard.
  finish_page(s, guard);
  // Cut pages get margin_rows(r) white rows below, for example 20 at r = 200, and f.rows counts
  // them.
  if (!fullPage) {
    std::memset(row, 0, sizeof row);
    for (int i = margin_rows(r); i > 0; --i, ++coded_rows)
      if (!code(row)) return kCriticalFailure;
  }
  // kClosing ends the page's code; the final write also flushes whatever the buffer still holds.
  buf.insert(buf.end(), kClosing, kClosing + sizeof kClosing);
  if (!write(buf.data(), buf.size())) {
    failure = "Create tiff critical error: the output file cannot be written";
    return kCriticalFailure;
  }
  f.rows = uint32_t(coded_rows);
  f.compression = 3;
  return s.status;
}

// Dithers an 8-bit page to 1 bit with Floyd–Steinberg weights (7/16 to the right; 3/16, 5/16 and
// 1/16 on the row below), then passes the bitmap to other() as a CCITT page. upper is the row
// being decided, with error already pushed into it, and lower is the next row; they swap after
// each row. A value above 128 becomes white and carries v - 255; any other value becomes black
// (bit set) and carries v. For example, v = 200 gives err = -55, adding -24 to the right neighbour
// and -17 below it, since integer division truncates.
int PageCoder::grey(JobStream& s, PageFacts& f, std::vector<uint8_t>& first, int rows, int width) {
  const size_t stride = (size_t(width) + 7) / 8;
  std::vector<uint8_t> bitmap;
  bitmap.assign(stride * size_t(rows), 0);
  const int fullPage = this->fullPage ? 1 : 0;
  std::vector<int> upper(size_t(width) + 1), lower(size_t(width) + 1);
  std::vector<uint8_t> row(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) upper[size_t(x)] = first[size_t(x)];
  long written = 0;
  for (int y = 0; y < rows; ++y) {
    bool got = s.next_row(row.data(), row.size());
    // Rows the stream does not deliver are taken as the stream's fill byte.
    for (int x = 0; x < width; ++x) lower[size_t(x)] = got ? row[size_t(x)] : s.fillByte;
    // Error flows down only while the page goes on. Once the stream has ended the page, the row
    // just read is not part of it, and the loop stops after deciding the current row.
    const bool below = s.status <= fullPage;
    uint8_t* bits = &bitmap[size_t(y) * stride];
    for (int x = 0; x < width; ++x) {
      // Diffused error can push a value outside 0..255; clamping keeps the threshold test within a
      // pixel's range.
      int v = std::clamp(upper[size_t(x)], 0, 255);
      int err;
      if (v > 128) {
        err = v - 255;
      } else {
        err = v;
        bits[size_t(x) >> 3] |= uint8_t(0x80 >> (x & 7));
      }
      if (x + 1 < width) upper[size_t(x) + 1] += err * 7 / 16;
      if (below) {
        if (x > 0) lower[size_t(x) - 1] += err * 3 / 16;
        lower[size_t(x)] += err * 5 / 16;
        if (x + 1 < width) lower[size_t(x) + 1] += err * 1 / 16;
      }
    }
    ++written;
    std::swap(upper, lower);
    if (s.status > fullPage) break;
  }
  // Resolution 200 or less gets Group 3 coding, above that Group 4.
  uint16_t compression = f.resolution <= 200 ? COMPRESSION_CCITTFAX3 : COMPRESSION_CCITTFAX4;
  return other(s, f, std::move(bitmap), written, rows, width, 1, compression, 0, 0, f.resolution);
}

// Codes a held bitmap through the TIFF library as one strip appended to the output file. It first
// drains the page and adds margin rows where they still fit. It then sets the directory fields for
// the chosen compression and depth, writes every row as a scanline and flushes. Only the strip
// reaches the file, and f.dataStart marks where it begins.
int PageCoder::other(JobStream& s, PageFacts& f, std::vector<uint8_t> bitmap, long written, int rows, int width,
                     int bits, uint16_t compression, int jpegQuality, uint16_t photometric, int r) {
  const size_t stride = (size_t(width) * size_t(bits) + 7) / 8;
  long guard = 0;
  finish_page(s, guard);
  // Margin rows count only if they stay inside the page's rows, and they are the bitmap's
  // untouched initial rows. For example, rows = 2200, written = 2190 and r = 200 give 20 margin
  // rows; these do not fit, so written stays 2190.
  if (!fullPage && margin_rows(r) + written < rows) written += margin_rows(r);
  // At least one row is written, so an empty page still yields a one-row image.
  if (written < 1) written = 1;
  // Without the library's TIFF exports no page but a fax standard one can be coded; oldLibrary
  // records this for the caller.
  if (!fk->tiff_available()) {
    oldLibrary = true;
    failure = "Old version faxkit32.dll";
    return kCriticalFailure;
  }
  const bool ccitt = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
  ClientOut client{this, out, &length, false, false, 0};
  // The name is only passed to the library; all of its I/O goes through the callbacks above, with
  // client as the handle.
  TIFF* tif = fk->TIFFClientOpen("nul", "w", &client, c_read, c_write, c_seek, c_close, c_size, c_map, c_unmap);
  if (!tif) {
    failure = "Create tiff critical error: the TIFF library's output cannot be opened";
    return kCriticalFailure;
  }
  // The strip starts at the file's current length, because nothing reached the file before
  // attached was set.
  const uint32_t start = length;
  client.attached = true;
  fk->TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_CCITTFAX3) {
    // Fill bits before every EOL, as the page's directory says.
    fk->TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_FILLBITS));
    fk->TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NORTC);
  } else if (compression == COMPRESSION_CCITTFAX4) {
    fk->TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, uint32_t(0));
  } else if (compression == COMPRESSION_JPEG) {
    fk->TIFFSetField(tif, TIFFTAG_JPEGQUALITY, jpegQuality);
    fk->TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);  // the strip carries its own tables
  }
  fk->TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits == 1 ? 1 : 8));
  fk->TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bits == 24 ? 3 : 1));
  fk->TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
    fk->TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  // CCITT strips are written least significant bit first, other strips most significant bit first.
  fk->TIFFSetField(tif, TIFFTAG_FILLORDER, uint16_t(ccitt ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB));
  // One strip per page: the page's directory describes its data as one strip.
  fk->TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, ccitt ? uint32_t(0xFFFFFFFF) : uint32_t(written));
  // CCITT pages first declare the full row count and set the real count after the scanlines, for
  // example 2200 declared and 1500 written.
  fk->TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(ccitt ? rows : written));
  fk->TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
  fk->TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  fk->TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  fk->TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
  fk->TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
  fk->TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
  bool ok = true;
  std::vector<uint8_t> white(stride, bits == 1 ? 0x00 : 0xFF);
  for (long y = 0; ok && y < written; ++y) {
    uint8_t* row = size_t(y) * stride < bitmap.size() ? &bitmap[size_t(y) * stride] : white.data();
    ok = fk->TIFFWriteScanline(tif, row, uint32_t(y), 0) >= 0;
  }
  if (ok && ccitt) ok = fk->TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(written)) != 0;
  if (ok) ok = fk->TIFFFlushData(tif) != 0;
  // Detached before closing, so the directory that TIFFClose writes is dropped and the file ends
  // with the strip.
  client.attached = false;
  fk->TIFFClose(tif);
  // A library error and a failed file write are reported the same way.
  if (!ok || client.failed) {
    failure = "Create tiff critical error: the TIFF library could not code the page";
    return kCriticalFailure;
  }
  f.dataStart = start;
  f.rows = uint32_t(written);
  f.compression = compression;
  f.photometric = photometric;
  f.bits = bits;
  return s.status;
}

// Reads the page's first row, sizes the page, checks it and codes it. An exception such as an
// allocation failure for a large bitmap becomes kCriticalFailure. Once 1024 pages exist, it
// returns kJobComplete whatever the stream says.
int PageCoder::convert_page(JobStream& s) {
  s.begin_page();
  std::vector<uint8_t> first(kRowBufferBytes);
  s.next_row(first.data(), first.size());
  // A status past kPageComplete right after the page's set-up means no page follows. The status is
  // passed on and nothing is recorded.
  if (s.status > kPageComplete) return s.status;

  PageFacts f;
  f.dataStart = length;
  const int r = s.resolution;
  const long W = s.pageWidth, H = s.pageHeight;
  const int bits = s.bitsPerPixel ? s.bitsPerPixel : 1;
  long rows, width, nominal;
  // For signing targets W and H count 600ths of an inch, so r = 200 with W = 5100 and H = 6600
  // gives 1700 by 2200 pixels. At resolution 100 the width is W scaled by 100/300 instead, and a
  // zero W or H falls back to 1728 scaled to r.
  if (signingTarget) {
    rows = long(r) * H / 600;
    width = r == 100 ? W * 100 / 300 : (W && H) ? long(r) * W / 600 : long(r) * 1728 / 200;
    nominal = width;
  } else {
    width = 1728;
    rows = r == 98 ? H / 2 : H;
    nominal = W;
  }
  // For example, 1728 pixels at 1 bit take 216 bytes, and 1700 pixels at 24 bits take 5100 bytes.
  const size_t rowBytes = (size_t(std::max(width, 0L)) * size_t(bits == 24 ? 24 : bits == 8 ? 8 : 1) + 7) / 8;
  if (r < kMinResolution || r > kMaxResolution || rows < 1 || rows > 65535 || width < 1 ||
      rowBytes > kRowBufferBytes || (bits != 1 && bits != 8 && bits != 24) ||
      rowBytes * size_t(rows) > kMaxBitmapBytes) {
    failure = "Damaged print job: page size, resolution or depth out of range";
    return kCriticalFailure;
  }
  f.width = uint32_t(width);
  f.nominalWidth = uint32_t(std::max(nominal, 0L));
  f.resolution = r;
  f.landscape = s.landscapeDigit == 1;
  // Grey pages are dithered, so only 24-bit pages keep their depth in the facts.
  f.bits = bits == 24 ? 24 : 1;

  int status;
  try {
    // Only 1-bit pages of exactly 1728 pixels at resolution 200 or less use the line coder; 1-bit
    // pages of other widths or resolutions go through the TIFF library.
    if (bits == 1 && width == 1728 && r <= 200) {
      status = fax_standard(s, f, first.data(), int(rows), r);
    } else if (bits == 8) {
      status = grey(s, f, first, int(rows), int(width));
    } else {
      // 1-bit bitmaps start as 0x00 and 24-bit bitmaps as 0xFF, so rows the stream never delivers
      // stay blank.
      std::vector<uint8_t> bitmap(rowBytes * size_t(rows), bits == 1 ? 0x00 : 0xFF);
      const int fullPage = this->fullPage ? 1 : 0;
      long written = 0;
      // The first row fills row 0; each later fetch fills the next row only when it delivers one.
      std::memcpy(bitmap.data(), first.data(), rowBytes);
      ++written;
      long guard = 0;
      while (written < rows && s.status <= fullPage && guard++ < rows + kMaxOwedRows)
        if (s.next_row(&bitmap[size_t(written) * rowBytes], rowBytes)) ++written;
      uint16_t compression;
      uint16_t photometric = bits == 24 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
      int quality = 75;
      if (bits == 24) {
        // colourChoice 1 gives PackBits; 3, 4 and 5 give JPEG in YCbCr at quality 30, 75 and 99; 6
        // gives JPEG with its own photometric value; any other value gives LZW.
        switch (s.colourChoice) {
          case 1: compression = COMPRESSION_PACKBITS; break;
          case 3: case 4: case 5:
            compression = COMPRESSION_JPEG;
            photometric = PHOTOMETRIC_YCBCR;
            quality = s.colourChoice == 3 ? 30 : s.colourChoice == 4 ? 75 : 99;
            break;
          case 6:
            compression = COMPRESSION_JPEG;
            photometric = 8;
            break;
          default: compression = COMPRESSION_LZW; break;
        }
      } else {
        // 1-bit pages that miss the fax standard shape get CCITT coding, Group 3 up to resolution
        // 200.
        compression = r <= 200 ? COMPRESSION_CCITTFAX3 : COMPRESSION_CCITTFAX4;
      }
      status = other(s, f, std::move(bitmap), written, int(rows), int(width), bits, compression, quality,
                     photometric, r);
    }
  } catch (const std::exception&) {
    failure = "Create tiff critical error";
    return kCriticalFailure;
  }
  if (status == kCriticalFailure) return status;
  f.dataEnd = length;
  pages.push_back(f);
  // A page that failed critically is never recorded, and its partial bytes are not counted in
  // pages.
  return int(pages.size()) >= kMaxPages ? kJobComplete : status;
}

}  // namespace prnconv
