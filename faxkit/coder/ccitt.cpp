// Strict Group 3/Group 4 decoder and Group 4 coder. Rows travel as their
// changing elements (ascending positions below the width, followed by
// sentinels equal to the width); codes are looked up in tables indexed by
// the next 7 (modes) or 9 (runs; 12 white or 13 black bits for the rare
// longer codes) bits of a 64-bit buffer.
#include "coder/ccitt.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "coder/mh_codes.h"
#include "coder/mh_decoder.h"

namespace faxkit::coder {
namespace {

constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
constexpr int kModeBits = 7;
constexpr int kSentinels = 4;

// A run code in a lookup table: the run in the upper twelve bits (64 and
// above: a make-up code), the code's length in the lower four; length 0 is
// no code, kLonger a code longer than the short table's index.
using RunEntry = uint16_t;
constexpr int kShortBits = 9;  // index of the short tables, which hold the common codes
constexpr RunEntry kLonger = 15;
constexpr uint32_t run_of(RunEntry e) { return e >> 4; }
constexpr int length_of(RunEntry e) { return e & 15; }

enum Mode : uint8_t { kInvalid, kPass, kHorizontal, kVertical };

struct ModeEntry {
  Mode mode;
  int8_t delta;    // a1 - b1 of a vertical code
  uint8_t length;
};

struct Code {
  uint32_t value;  // the code's bits, the first in the highest of `length` bits
  int length;
};

Code parse(const char* bits) {
  Code c{0, 0};
  for (; bits[c.length]; ++c.length) c.value = (c.value << 1) | (bits[c.length] == '1' ? 1u : 0u);
  return c;
}

struct Tables {
  RunEntry white[1 << kWhiteBits];
  RunEntry black[1 << kBlackBits];
  RunEntry whiteShort[1 << kShortBits];
  RunEntry blackShort[1 << kShortBits];
  ModeEntry mode[1 << kModeBits];
  // Codes for writing: terminating 0-63, make-up 64-1728 by k = run/64 - 1, extended 1792-2560.
  Code whiteTerm[64], blackTerm[64], whiteMakeup[27], blackMakeup[27], extended[13];
};

void add_run(RunEntry* table, int indexBits, const MhCode& mc) {
  Code c = parse(mc.bits);
  RunEntry e = RunEntry((mc.run << 4) | c.length);
  uint32_t first = c.value << (indexBits - c.length);
  for (uint32_t i = 0; i < (1u << (indexBits - c.length)); ++i) table[first + i] = e;
}

// The short table: codes of up to kShortBits bits, kLonger where the code
// is longer (or there is none), which sends the reader to the full table.
void fill_short(RunEntry* shortTable, const RunEntry* full, int fullBits) {
  for (uint32_t i = 0; i < (1u << kShortBits); ++i) {
    RunEntry e = full[i << (fullBits - kShortBits)];
    shortTable[i] = length_of(e) != 0 && length_of(e) <= kShortBits ? e : kLonger;
  }
}

void add_mode(ModeEntry* table, const char* bits, Mode mode, int delta) {
  Code c = parse(bits);
  ModeEntry e{mode, static_cast<int8_t>(delta), static_cast<uint8_t>(c.length)};
  uint32_t first = c.value << (kModeBits - c.length);
  for (uint32_t i = 0; i < (1u << (kModeBits - c.length)); ++i) table[first + i] = e;
}

Tables build() {
  Tables t{};
  for (const MhCode& c : kWhiteCodes) add_run(t.white, kWhiteBits, c);
  for (const MhCode& c : kBlackCodes) add_run(t.black, kBlackBits, c);
  for (const MhCode& c : kExtendedMakeup) {
    add_run(t.white, kWhiteBits, c);
    add_run(t.black, kBlackBits, c);
  }
  fill_short(t.whiteShort, t.white, kWhiteBits);
  fill_short(t.blackShort, t.black, kBlackBits);
  add_mode(t.mode, "1", kVertical, 0);
  add_mode(t.mode, "011", kVertical, 1);
  add_mode(t.mode, "010", kVertical, -1);
  add_mode(t.mode, "001", kHorizontal, 0);
  add_mode(t.mode, "0001", kPass, 0);
  add_mode(t.mode, "000011", kVertical, 2);
  add_mode(t.mode, "000010", kVertical, -2);
  add_mode(t.mode, "0000011", kVertical, 3);
  add_mode(t.mode, "0000010", kVertical, -3);
  for (int i = 0; i < 64; ++i) {
    t.whiteTerm[i] = parse(kWhiteCodes[i].bits);
    t.blackTerm[i] = parse(kBlackCodes[i].bits);
  }
  for (int i = 0; i < 27; ++i) {
    t.whiteMakeup[i] = parse(kWhiteCodes[64 + i].bits);
    t.blackMakeup[i] = parse(kBlackCodes[64 + i].bits);
  }
  for (int i = 0; i < 13; ++i) t.extended[i] = parse(kExtendedMakeup[i].bits);
  return t;
}

const Tables& tables() {
  static const Tables t = build();
  return t;
}

// Most-significant-bit-first reader. Past the end of the data the buffer
// holds zeros and `bits_` goes below zero: a decoder that needs them has
// read past the end.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : start_(data), p_(data), end_(data + size) { refill(); }
  // Bits consumed so far.
  uint64_t position() const { return uint64_t(p_ - start_) * 8 - uint64_t(int64_t(bits_)); }

  void refill() {
    if (bits_ >= 32) return;
    if (end_ - p_ >= 8) {
      // Eight bytes at once; the bytes past the ones counted are the data
      // that follows, so loading them again later changes nothing.
      uint64_t w;
      std::memcpy(&w, p_, 8);
      w = __builtin_bswap64(w);
      int have = bits_ < 0 ? 0 : bits_;
      buf_ |= w >> have;
      int take = (63 - have) >> 3;
      p_ += take;
      bits_ = have + take * 8;
      return;
    }
    while (bits_ <= 56 && p_ < end_) {
      int have = bits_ < 0 ? 0 : bits_;
      buf_ |= uint64_t(*p_++) << (56 - have);
      bits_ = have + 8;
    }
  }
  uint32_t peek(int n) const { return uint32_t(buf_ >> (64 - n)); }
  // n below 64.
  void consume_short(int n) {
    buf_ <<= n;
    bits_ -= n;
  }
  void consume(int n) {
    buf_ = n < 64 ? buf_ << n : 0;
    bits_ -= n;
  }
  bool overrun() const { return bits_ < 0; }
  // One bits at the head of the data (not counting bits past its end).
  int leading_ones() const {
    int n = std::countl_one(buf_);
    return n < bits_ ? n : (bits_ > 0 ? bits_ : 0);
  }
  bool at_end() const { return bits_ <= 0 && p_ >= end_; }

  // Skips zero bits and the one bit after them; the zeros skipped, or -1
  // when the data ends first.
  long skip_zeros_and_one() {
    long zeros = 0;
    for (;;) {
      refill();
      if (bits_ <= 0) return -1;
      uint64_t top = buf_ >> (64 - bits_);
      if (top == 0) {
        zeros += bits_;
        consume(bits_);
        continue;
      }
      int n = std::countl_zero(buf_);
      consume(n + 1);
      return zeros + n;
    }
  }

  // True when only zero bits are left.
  bool rest_is_zero() {
    for (;;) {
      refill();
      if (bits_ <= 0) return true;
      if (buf_ >> (64 - bits_)) return false;
      consume(bits_);
    }
  }

 private:
  const uint8_t* start_;
  const uint8_t* p_;
  const uint8_t* end_;
  uint64_t buf_ = 0;  // the next bit in bit 63
  int bits_ = 0;      // bits of data in buf_
};

// The next run code of a colour: the short table first, the full one for
// the rare long codes.
template <int FullBits>
[[gnu::always_inline]] inline RunEntry next_code(const BitReader& r, const RunEntry* shortTable, const RunEntry* full) {
  RunEntry e = shortTable[r.peek(kShortBits)];
  if (e == kLonger) [[unlikely]]
    e = full[r.peek(FullBits)];
  return e;
}

// One run of a colour (make-up codes, then a terminating code), or -1.
template <int FullBits>
[[gnu::always_inline]] inline long read_run(BitReader& r, const RunEntry* shortTable, const RunEntry* full,
                                            uint32_t room) {
  r.refill();
  RunEntry e = next_code<FullBits>(r, shortTable, full);
  if (length_of(e) == 0 || run_of(e) > room) return -1;
  r.consume_short(length_of(e));
  if (run_of(e) < 64) return long(run_of(e));  // the usual case: a terminating code alone
  uint32_t run = run_of(e);
  for (;;) {
    r.refill();
    e = next_code<FullBits>(r, shortTable, full);
    if (length_of(e) == 0) return -1;
    r.consume_short(length_of(e));
    run += run_of(e);
    if (run > room) return -1;
    if (run_of(e) < 64) return run;
  }
}

[[gnu::always_inline]] inline long read_white(BitReader& r, const Tables& t, uint32_t room) {
  return read_run<kWhiteBits>(r, t.whiteShort, t.white, room);
}
[[gnu::always_inline]] inline long read_black(BitReader& r, const Tables& t, uint32_t room) {
  return read_run<kBlackBits>(r, t.blackShort, t.black, room);
}
[[gnu::always_inline]] inline long read_run(BitReader& r, const Tables& t, bool black, uint32_t room) {
  return black ? read_black(r, t, room) : read_white(r, t, room);
}

// A one-dimensional row; cur receives its changes. The count, or -1.
long decode_1d(BitReader& r, const Tables& t, uint32_t columns, uint32_t* cur) {
  uint32_t a0 = 0;
  long n = 0;
  for (;;) {
    // Only the first white run may be empty (a row that starts black).
    long run = read_white(r, t, columns - a0);
    if (run < 0 || (run == 0 && n > 0)) return -1;
    a0 += uint32_t(run);
    if (a0 == columns) return n;
    cur[n++] = a0;
    run = read_black(r, t, columns - a0);
    if (run <= 0) return -1;
    a0 += uint32_t(run);
    if (a0 == columns) return n;
    cur[n++] = a0;
  }
}

// A two-dimensional row against the reference row's changes. The count, or -1.
long decode_2d(BitReader& r, const Tables& t, uint32_t columns, const uint32_t* ref, uint32_t* cur) {
  uint32_t a0 = 0;
  bool start = true;  // a0 is still the imaginary white pixel before the row
  bool black = false;
  long n = 0;
  size_t bi = 0;  // ref[bi] is b1
  for (;;) {
    r.refill();
    // A row much like the one above is mostly V0 codes (single one bits):
    // each takes b1 as its change and the next reference change as b1,
    // which always lies to the right, so a streak copies reference changes.
    if (int ones = r.leading_ones(); ones > 1) {
      for (int i = 0; i < ones; ++i) {
        uint32_t a1 = ref[bi++];
        if (a1 == columns) {
          r.consume(i + 1);
          return n;
        }
        cur[n++] = a1;
      }
      r.consume(ones);
      a0 = cur[n - 1];
      start = false;
      if (ones & 1) black = !black;
      continue;
    }
    const ModeEntry m = t.mode[r.peek(kModeBits)];
    if (m.mode == kInvalid) return -1;
    r.consume_short(m.length);
    if (m.mode == kVertical) {
      int64_t a1 = int64_t(ref[bi]) + m.delta;
      if (a1 > int64_t(columns) || (start ? a1 < 0 : a1 <= int64_t(a0))) return -1;
      a0 = uint32_t(a1);
      start = false;
      black = !black;
      if (a0 == columns) return n;
      cur[n++] = a0;
      if (m.delta < 0 && bi > 0) --bi;
      else ++bi;
      while (ref[bi] <= a0 && ref[bi] < columns) bi += 2;
    } else if (m.mode == kPass) {
      uint32_t b2 = ref[bi + 1];
      if (b2 >= columns) return -1;
      a0 = b2;
      start = false;
      bi += 2;
    } else {
      long run1 = read_run(r, t, black, columns - a0);
      if (run1 < 0 || (run1 == 0 && !start)) return -1;
      uint32_t a1 = a0 + uint32_t(run1);
      long run2 = read_run(r, t, !black, columns - a1);
      if (run2 < 0 || (run2 == 0 && a1 < columns)) return -1;
      uint32_t a2 = a1 + uint32_t(run2);
      start = false;
      if (a1 < columns) cur[n++] = a1;
      if (a2 < columns) cur[n++] = a2;
      a0 = a2;
      if (a0 == columns) return n;
      while (ref[bi] <= a0 && ref[bi] < columns) bi += 2;
    }
  }
}

void render(const uint32_t* changes, long n, uint32_t columns, uint8_t* row) {
  std::memset(row, 0, (columns + 7) / 8);
  for (long i = 0; i < n; i += 2)
    set_range(row, int(changes[i]), int(i + 1 < n ? changes[i + 1] : columns), true);
}

}  // namespace

bool ccitt_decode(const uint8_t* data, size_t size, const CcittLayout& layout, const RowSink& sink) {
  const uint32_t columns = layout.columns;
  if (columns == 0 || layout.rows == 0 || !data) return false;
  const Tables& t = tables();
  // A row has at most a change per pixel, and every change costs at least a
  // bit of coded data: a damaged width cannot make the rows larger than the
  // data (past its end only zero bits come, which code no change).
  const size_t slots = size_t(std::min<uint64_t>(columns, uint64_t(size) * 8 + 64)) + kSentinels;
  std::vector<uint32_t> a(slots, columns), b(slots, columns);
  uint32_t* ref = a.data();
  uint32_t* cur = b.data();
  std::vector<uint8_t> row(sink ? (columns + 7) / 8 : 0);
  BitReader r(data, size);
  for (uint32_t y = 0; y < layout.rows; ++y) {
    bool oneD = layout.k == 0;
    if (layout.k == 0 && layout.withoutEols) {
      r.refill();
      if (r.peek(11) == 0 && r.skip_zeros_and_one() < 11) return false;
    } else if (layout.k >= 0) {
      // Group 3: every row follows an EOL; two-dimensional coding adds the tag bit.
      if (r.skip_zeros_and_one() < 11 || (layout.alignedEols && r.position() % 8 != 0)) return false;
      if (layout.k > 0) {
        r.refill();
        oneD = r.peek(1) == 1;
        r.consume(1);
      }
    }
    long n = oneD ? decode_1d(r, t, columns, cur) : decode_2d(r, t, columns, ref, cur);
    if (n < 0 || r.overrun()) return false;
    for (int s = 0; s < kSentinels; ++s) cur[n + s] = columns;
    if (sink) {
      render(cur, n, columns, row.data());
      sink(row.data());
    }
    std::swap(ref, cur);
  }
  // After the last row: EOLs (RTC, EOFB) and fill bits only.
  for (;;) {
    if (r.rest_is_zero()) return true;
    if (r.skip_zeros_and_one() < 11) return false;
    if (layout.k > 0) {
      r.refill();
      r.consume(1);
      if (r.overrun()) return false;
    }
  }
}

void row_changes(const uint8_t* row, uint32_t columns, std::vector<uint32_t>& out) {
  // Up to 64 pixels at a time, the first in the top bit of a word; within
  // a word each change is found by counting the pixels of the current
  // colour before it.
  const size_t bytes = (size_t(columns) + 7) / 8;
  bool black = false;
  uint32_t x = 0;
  while (x < columns) {
    const size_t at = x >> 3;
    uint64_t w = 0;
    if (at + 8 <= bytes) {
      std::memcpy(&w, row + at, 8);
      w = __builtin_bswap64(w);
    } else {
      for (size_t i = 0; at + i < bytes; ++i) w |= uint64_t(row[at + i]) << (56 - 8 * i);
    }
    w <<= (x & 7);
    // Pixels of the row this word holds.
    uint32_t left = std::min<uint32_t>(64 - (x & 7), columns - x);
    for (;;) {
      const uint64_t inRow = left >= 64 ? ~uint64_t(0) : ~(~uint64_t(0) >> left);  // the top `left` bits
      const uint64_t differ = (black ? ~w : w) & inRow;
      if (differ == 0) break;
      const int same = std::countl_zero(differ);
      x += uint32_t(same);
      left -= uint32_t(same);
      w <<= same;
      out.push_back(x);
      black = !black;
    }
    x += left;
  }
  for (int s = 0; s < kSentinels; ++s) out.push_back(columns);
}

G4Coder::G4Coder(uint32_t columns) : columns_(columns), ref_(kSentinels, columns) {}

void G4Coder::put(uint32_t bits, int length) {
  acc_ = (acc_ << length) | bits;
  bits_ += length;
  while (bits_ >= 8) {
    out_.push_back(uint8_t(acc_ >> (bits_ - 8)));
    bits_ -= 8;
  }
}

void G4Coder::put_run(uint32_t run, bool black) {
  const Tables& t = tables();
  while (run > 2560) {
    put(t.extended[12].value, t.extended[12].length);
    run -= 2560;
  }
  if (run >= 64) {
    uint32_t k = run / 64 - 1;
    const Code& c = k < 27 ? (black ? t.blackMakeup[k] : t.whiteMakeup[k]) : t.extended[k - 27];
    put(c.value, c.length);
    run %= 64;
  }
  const Code& c = black ? t.blackTerm[run] : t.whiteTerm[run];
  put(c.value, c.length);
}

void G4Coder::add_row(const uint8_t* row) {
  cur_.clear();
  row_changes(row, columns_, cur_);
  const uint32_t* cur = cur_.data();
  const uint32_t* ref = ref_.data();
  const uint32_t columns = columns_;
  uint32_t a0 = 0;
  bool black = false;
  size_t ai = 0, bi = 0;  // cur[ai] is a1, ref[bi] is b1
  for (;;) {
    uint32_t a1 = cur[ai], b1 = ref[bi], b2 = ref[bi + 1];
    if (b2 < a1) {
      put(0x1, 4);  // pass
      a0 = b2;
      bi += 2;
      continue;
    }
    int64_t d = int64_t(a1) - int64_t(b1);
    if (d >= -3 && d <= 3) {
      static const Code kVertical[7] = {{0x02, 7}, {0x02, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x03, 6}, {0x03, 7}};
      put(kVertical[d + 3].value, kVertical[d + 3].length);
      a0 = a1;
      black = !black;
      ++ai;
      if (a0 >= columns) break;
      if (d < 0 && bi > 0) --bi;
      else ++bi;
      while (ref[bi] <= a0 && ref[bi] < columns) bi += 2;
      continue;
    }
    uint32_t a2 = cur[ai + 1];
    put(0x1, 3);  // horizontal
    put_run(a1 - a0, black);
    put_run(a2 - a1, !black);
    a0 = a2;
    ai += 2;
    if (a0 >= columns) break;
    while (ref[bi] <= a0 && ref[bi] < columns) bi += 2;
  }
  ref_.swap(cur_);
}

std::vector<uint8_t> G4Coder::finish() {
  put(0x001, 12);
  put(0x001, 12);
  if (bits_ > 0) put(0, 8 - bits_);
  return std::move(out_);
}

}  // namespace faxkit::coder
