/*
 * Reads a job file through an 8 KB block buffer and turns its escape commands into page settings
 * and raster rows. open must succeed first; then for each page begin_page resets the counters and
 * next_row is called until it returns false. next_row scans bytes until a command yields a row:
 * data blocks are decoded into the shared row buffer at the current byte offset, and a row
 * position command delivers that buffer and raises targetRow, after which the rows in between come
 * out as fillByte. status and endFlag carry the page and job outcome between calls.
 */
#include "prnconv/job_stream.h"

#include <algorithm>
#include <cstring>

namespace prnconv {

namespace {
constexpr size_t kBlockBytes = 8192;
constexpr char kJobStart[] = "TelvoraBegin";
}  // namespace

JobStream::JobStream(std::FILE* file, bool greyAsIs)
    : file_(file), greyAsIs_(greyAsIs), block_(kBlockBytes), work_(kRowBufferBytes, 0) {}

// Each new block's file offset is the old block's start plus its length, which textOffset relies
// on; once a read returns nothing, eof_ keeps every later call at -1 without reading again.
int JobStream::get() {
  if (blockPos_ >= blockLen_) {
    if (eof_ || !file_) return -1;
    blockStart_ += long(blockLen_);
    blockLen_ = std::fread(block_.data(), 1, kBlockBytes, file_);
    blockPos_ = 0;
    if (blockLen_ == 0) {
      eof_ = true;
      return -1;
    }
  }
  return block_[blockPos_++];
}

bool JobStream::open() {
  blockLen_ = file_ ? std::fread(block_.data(), 1, kBlockBytes, file_) : 0;
  blockStart_ = 0;
  if (blockLen_ < kMinJobBytes || std::memcmp(block_.data(), kJobStart, sizeof kJobStart - 1) != 0) return false;
  blockPos_ = sizeof kJobStart;  // the separator byte is skipped unread
  return true;
}

void JobStream::begin_page() {
  status = kInPage;
  rowsDelivered = 0;
  targetRow = 0;
  byteOffset_ = 0;
}

bool JobStream::expect(const char* text) {
  for (const char* p = text; *p; ++p)
    if (get() != uint8_t(*p)) return false;
  return true;
}

// Optional sign and decimal digits, kept modulo 65536; the first other byte
// is the command's letter (-1 at the end of the file).
bool JobStream::number(long& value, bool& hasSign, int& letter) {
  // Digits accumulate in 16 bits, so "70000" gives 4464; a sign is only recorded, and "-5" yields
  // 5 with hasSign set.
  uint16_t v = 0;
  hasSign = false;
  int c = get();
  if (c == '+' || c == '-') {
    hasSign = true;
    c = get();
  }
  while (c >= '0' && c <= '9') {
    v = uint16_t(v * 10 + (c - '0'));
    c = get();
  }
  value = v;
  letter = c;
  return c >= 0;
}

void JobStream::deliver(uint8_t* out, size_t L) {
  ++rowsDelivered;
  std::memcpy(out, work_.data(), std::min(L, work_.size()));
}

void JobStream::set_bits_per_pixel(long n) {
  bitsPerPixel = int(n);
  // The whole row buffer is refilled so that bytes a row does not set take the new fill.
  fillByte = n == 24 ? 0xFF : n == 8 ? (greyAsIs_ ? 0xFF : 0x00) : 0x00;
  std::fill(work_.begin(), work_.end(), fillByte);
}

// One block of raster data of n bytes at the current byte offset.
void JobStream::data_block(long n, uint8_t* out, size_t L, bool& delivered) {
  size_t pos = byteOffset_;
  auto put = [&](int byte) {
    if (pos < work_.size()) work_[pos] = uint8_t(byte);
    ++pos;
  };
  // Uncompressed data only lands in the row buffer; the row is delivered later by a row position
  // command.
  if (!runLength) {
    for (long i = 0; i < n; ++i) {
      int c = get();
      if (c < 0) return;
      put(c);
    }
    return;
  }
  // The fast path needs all n bytes in the current block; otherwise the bytes are read one by one
  // across block reads.
  if (n > 0 && size_t(n) <= blockLen_ - blockPos_) {
    // The whole block is in memory (the usual case): decoded in runs.
    packbits_in_memory(&block_[blockPos_], size_t(n), pos);
    blockPos_ += size_t(n);
    deliver(out, L);
    delivered = true;
    return;
  }
  long left = n;
  while (left > 0) {
    int c = get();
    if (c < 0) return;
    --left;
    // Control 0 to 127 copies control+1 literal bytes; a negative control repeats the next byte
    // 1-control times, so FE 00 gives three zeros.
    int8_t control = int8_t(c);
    if (control >= 0) {
      for (int i = 0; i <= control && left > 0; ++i, --left) {
        int b = get();
        if (b < 0) return;
        put(b);
      }
    } else if (left > 0) {
      int b = get();
      if (b < 0) return;
      --left;
      for (int i = 0; i < 1 - control; ++i) put(b);
    }
  }
  deliver(out, L);
  delivered = true;
}

// The same decoding as data_block's byte by byte one, over n bytes at p;
// bytes that fall behind the row buffer are dropped.
void JobStream::packbits_in_memory(const uint8_t* p, size_t n, size_t pos) {
  const size_t room = work_.size();
  auto copy = [&](const uint8_t* from, size_t count) {
    if (pos < room) std::memcpy(&work_[pos], from, std::min(count, room - pos));
    pos += count;
  };
  auto fill = [&](uint8_t byte, size_t count) {
    if (pos < room) std::memset(&work_[pos], byte, std::min(count, room - pos));
    pos += count;
  };
  size_t i = 0;
  while (i < n) {
    const int8_t control = int8_t(p[i++]);
    if (control >= 0) {
      // A literal run is cut at the block end, so decoding never reads beyond the n bytes given.
      const size_t count = std::min(size_t(control) + 1, n - i);
      copy(p + i, count);
      i += count;
    } else if (i < n) {
      fill(p[i++], size_t(1 - control));
    }
  }
}

bool JobStream::next_row(uint8_t* out, size_t L) {
  L = std::min(L, work_.size());
  // Rows owed up to targetRow are handed out blank; reaching it closes the page or the job as
  // recorded.
  if (rowsDelivered < targetRow) {
    std::memset(out, fillByte, L);
    ++rowsDelivered;
    if (rowsDelivered == targetRow) {
      if (endFlag) status = kJobComplete;
      else if (status == kPageEndOwed) status = kPageComplete;
    }
    return true;
  }
  if (endFlag) {
    status = kJobComplete;
    return false;
  }
  targetRow = rowsDelivered;
  // The prefix cleared is L rounded up to a multiple of 4, e.g. 1729 bytes clears 1732.
  std::fill(work_.begin(), work_.begin() + long(std::min(work_.size(), (L + 3) & ~size_t(3))), fillByte);
  for (;;) {
    int c = get();
    if (c < 0) break;
    if (c == 0x0C) {
      // Form feeds before the page's first row are skipped, so a page may open with them.
      if (rowsDelivered == 0) continue;
      status = targetRow > rowsDelivered ? kPageEndOwed : kPageComplete;
      return false;
    }
    if (c != 0x1B) continue;
    int c1 = get();
    long n = 0;
    bool hasSign = false;
    int letter = 0;
    if (c1 == 'E') {
      if (expect("TelvoraEnd")) {
        status = kJobComplete;
        endFlag = true;
        endMarker = true;
        return false;
      }
      continue;
    }
    if (c1 == '&') {
      if (get() != 'l') continue;
      int d = get();
      if (d == '0' || d == '1') landscapeDigit = d - '0';
      continue;
    }
    if (c1 != '*') continue;
    int c2 = get();
    switch (c2) {
      case 'T':
        if (expect("EXT*")) {
          // blockStart_ plus blockPos_ is the file offset just past the marker, where the text
          // block begins.
          textOffset = blockStart_ + long(blockPos_);
          status = kJobComplete;
          endFlag = true;
          endMarker = true;
          return false;
        }
        break;
      case 't':
        if (number(n, hasSign, letter) && letter == 'R') resolution = int(n);
        break;
      case 'c':
        if (number(n, hasSign, letter)) set_bits_per_pixel(n);
        break;
      case 'q':
        if (number(n, hasSign, letter)) colourChoice = int(n);
        break;
      case 's':
        if (!number(n, hasSign, letter)) break;
        // Only the first width above 50 and the first height above 0 are kept; later sizes are
        // ignored.
        if (letter == 'X' && pageWidth == 0 && n > 50) pageWidth = int(n);
        if (letter == 'Y' && pageHeight == 0 && n > 0) pageHeight = int(n);
        break;
      case 'p':
        if (!number(n, hasSign, letter)) break;
        if (letter == 'X') {
          // Turns a pixel column into a byte offset: column 800 is byte 100 at 1 bit and byte 2400
          // at 24 bits.
          byteOffset_ = bitsPerPixel == 8 ? size_t(n) : bitsPerPixel == 24 ? 3 * size_t(n) : size_t(n) / 8;
        } else if (letter == 'Y') {
          // A signed move adds n+1 rows; an absolute Y of n sets the target to n+1 and is ignored
          // when that is already the target. From row 0, ESC *p9Y sets target 10, delivers the
          // current buffer so rowsDelivered is 1, and the next nine calls give blank rows.
          if (hasSign) {
            targetRow += n + 1;
          } else {
            if (n + 1 == targetRow) break;
            targetRow = n + 1;
          }
          deliver(out, L);
          return true;
        }
        break;
      case 'b':
        if (!number(n, hasSign, letter)) break;
        if (letter == 'M') {
          // Only method 2 selects run-length decoding; any other value turns it off.
          runLength = n == 2;
        } else if (letter == 'W') {
          bool delivered = false;
          data_block(n, out, L, delivered);
          if (delivered) return true;
        }
        break;
      default: break;
    }
  }
  // The file ended without the end command: the page is closed as owed, and the next call reports
  // the end of the job.
  status = kPageEndOwed;
  endFlag = true;
  return false;
}

}  // namespace prnconv
