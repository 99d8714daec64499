// Table-driven Modified Huffman decoder: one lookup per code on the next 12
// (white) or 13 (black) bits of a 64-bit bit buffer.
#include "coder/mh_decoder.h"

#include <bit>
#include <cstring>

namespace faxkit::coder {
namespace {

struct Entry {
  int16_t run;     // run length of the code
  uint8_t length;  // code bits; 0 for no code
  uint8_t makeup;  // 1 for a make-up code (the run goes on)
};

constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
constexpr uint64_t kEolMask = 0x7FF;  // eleven zeros start an EOL

struct Tables {
  Entry white[1 << kWhiteBits];
  Entry black[1 << kBlackBits];
  uint8_t reverse[256];
};

void add(Entry* table, int indexBits, const MhCode& code) {
  int length = static_cast<int>(std::strlen(code.bits));
  uint32_t value = 0;
  for (int i = 0; i < length; ++i)
    if (code.bits[i] == '1') value |= 1u << i;
  Entry e{code.run, static_cast<uint8_t>(length), static_cast<uint8_t>(code.run >= 64)};
  for (uint32_t high = 0; high < (1u << (indexBits - length)); ++high) table[value | (high << length)] = e;
}

Tables build_tables() {
  Tables t{};
  {
    for (const MhCode& c : kWhiteCodes) add(t.white, kWhiteBits, c);
    for (const MhCode& c : kBlackCodes) add(t.black, kBlackBits, c);
    for (const MhCode& c : kExtendedMakeup) {
      add(t.white, kWhiteBits, c);
      add(t.black, kBlackBits, c);
    }
    for (int i = 0; i < 256; ++i) {
      uint8_t r = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r = static_cast<uint8_t>(r | (0x80 >> b));
      t.reverse[i] = r;
    }
  }
  return t;
}

const Tables& tables() {
  static const Tables t = build_tables();
  return t;
}

inline uint64_t low_bits(uint64_t v, int n) { return n >= 64 ? v : v & ((uint64_t{1} << n) - 1); }

}  // namespace

// Sets pixels [a, b) of a most-significant-bit-first row to one (or zero).
void set_range(uint8_t* row, int a, int b, bool one) {
  if (a >= b) return;
  int fa = a >> 3, fb = (b - 1) >> 3;
  uint8_t first = static_cast<uint8_t>(0xFF >> (a & 7));
  uint8_t last = static_cast<uint8_t>(0xFF << (7 - ((b - 1) & 7)));
  if (fa == fb) {
    uint8_t m = first & last;
    row[fa] = one ? (row[fa] | m) : (row[fa] & ~m);
    return;
  }
  row[fa] = one ? (row[fa] | first) : (row[fa] & ~first);
  if (fb > fa + 1) std::memset(row + fa + 1, one ? 0xFF : 0x00, fb - fa - 1);
  row[fb] = one ? (row[fb] | last) : (row[fb] & ~last);
}

void render_runs(const uint16_t* ends, int count, uint8_t* row, bool whiteIsOne) {
  std::memset(row, whiteIsOne ? 0xFF : 0x00, kFaxRowBytes);
  int start = 0;
  for (int i = 0; i < count; ++i) {
    int end = ends[i];
    if (i & 1) set_range(row, start, end, !whiteIsOne);
    start = end;
  }
}

const uint8_t* bit_reverse_table() { return tables().reverse; }

MhDecoder::MhDecoder(ByteSource& source, bool msbFirst)
    : source_(source), reverse_(msbFirst ? tables().reverse : nullptr) {
  tables();
}

void MhDecoder::refill() {
  while (bits_ <= 56) {
    if (pos_ + 8 <= size_) {
      // Eight bytes at once; the bytes above the taken ones are the data
      // that follows, so or-ing them in again later changes nothing.
      uint64_t w;
      std::memcpy(&w, data_ + pos_, 8);
      acc_ |= w << bits_;
      int take = (63 - bits_) >> 3;
      pos_ += take;
      bits_ += take * 8;
      return;
    }
    if (pos_ < size_) {
      acc_ |= static_cast<uint64_t>(data_[pos_++]) << bits_;
      bits_ += 8;
      continue;
    }
    if (sourceDone_) return;
    if (reverse_) {
      // Most-significant-bit-first data is reversed a chunk at a time.
      if (srcLeft_ == 0) srcLeft_ = source_.next_block(&src_);
      if (srcLeft_ == 0) {
        sourceDone_ = true;
        return;
      }
      size_t n = srcLeft_ < sizeof(reversed_) ? srcLeft_ : sizeof(reversed_);
      for (size_t i = 0; i < n; ++i) reversed_[i] = reverse_[src_[i]];
      src_ += n;
      srcLeft_ -= n;
      data_ = reversed_;
      size_ = n;
    } else {
      size_ = source_.next_block(&data_);
      if (size_ == 0) {
        sourceDone_ = true;
        return;
      }
    }
    pos_ = 0;
  }
}

// Consumes zero bits and the one that ends them. False at the end of data.
bool MhDecoder::skip_zeros_and_one() {
  for (;;) {
    refill();
    if (bits_ == 0) return false;
    uint64_t v = low_bits(acc_, bits_);
    if (v) {
      consume(std::countr_zero(v) + 1);
      return true;
    }
    consume(bits_);
  }
}

// Moves to the start of the next EOL. False when the data ends first.
bool MhDecoder::skip_to_eol() {
  for (;;) {
    refill();
    if (bits_ < 11) return false;
    uint64_t v = acc_ & kEolMask;
    if (v == 0) return true;
    consume(std::countr_zero(v) + 1);
  }
}

MhDecoder::Result MhDecoder::next_row() {
  count_ = 0;
  if (ended_) return kEndOfPage;
  if (resync_) {
    resync_ = false;
    if (!skip_to_eol()) {
      ended_ = true;
      return kEndOfPage;
    }
  }
  // EOLs before the row; a second one with no row between ends the page.
  int eols = 0;
  for (;;) {
    refill();
    if (bits_ < 11 && low_bits(acc_, bits_) == 0) {
      ended_ = true;
      return kEndOfPage;
    }
    if (bits_ >= 11 && (acc_ & kEolMask) == 0) {
      if (!skip_zeros_and_one() || ++eols >= 2) {
        ended_ = true;
        return kEndOfPage;
      }
      continue;
    }
    break;
  }
  // The bit buffer lives in locals inside the loop; it goes back to the
  // members around refills and on every way out.
  const Tables& t = tables();
  uint64_t acc = acc_;
  int bits = bits_;
  int x = 0;
  // One run of a colour: make-up codes, then a terminating code. The run, or
  // -1 when the row cannot go on (acc/bits left at the failing code).
  auto decode_run = [&](const Entry* table, uint32_t mask) -> int {
    int run = 0;
    for (;;) {
      if (bits < 25) {
        acc_ = acc;
        bits_ = bits;
        refill();
        acc = acc_;
        bits = bits_;
      }
      const Entry e = table[acc & mask];
      if (e.length == 0 || e.length > bits) {
        // No code here: an EOL inside the row (a short row, the EOL is left
        // for the next row), the end of the data inside a code, or damage
        // (look for the next EOL).
        if (!(bits >= 11 && (acc & kEolMask) == 0)) {
          if (e.length == 0) resync_ = true;
          else ended_ = true;
        }
        return -1;
      }
      acc >>= e.length;
      bits -= e.length;
      run += e.run;
      if (!e.makeup) return run;
      if (x + run > kFaxWidth) {
        resync_ = true;
        return -1;
      }
    }
  };
  Result result = kBadRow;
  for (;;) {
    int run = decode_run(t.white, (1u << kWhiteBits) - 1);
    if (run < 0) break;
    x += run;
    if (x >= kFaxWidth || count_ >= kFaxWidth) {
      result = x == kFaxWidth ? kRow : kBadRow;
      if (result == kBadRow) resync_ = true;
      ends_[count_++] = kFaxWidth;
      break;
    }
    ends_[count_++] = static_cast<uint16_t>(x);
    run = decode_run(t.black, (1u << kBlackBits) - 1);
    if (run < 0) break;
    x += run;
    if (x >= kFaxWidth || count_ >= kFaxWidth) {
      result = x == kFaxWidth ? kRow : kBadRow;
      if (result == kBadRow) resync_ = true;
      ends_[count_++] = kFaxWidth;
      break;
    }
    ends_[count_++] = static_cast<uint16_t>(x);
  }
  acc_ = acc;
  bits_ = bits;
  if (count_ == 0) ends_[count_++] = 0;
  return result;
}

int MhDecoder::count_rows(int limit) {
  int rows = 0;
  while (rows < limit && next_row() != kEndOfPage) ++rows;
  return rows;
}

void MhDecoder::render(uint8_t* row, bool whiteIsOne) const { render_runs(ends_, count_, row, whiteIsOne); }

}  // namespace faxkit::coder
