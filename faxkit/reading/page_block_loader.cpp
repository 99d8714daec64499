// Page-block pages: decoding, row doubling, reduction and grey output.
#include "reading/page_block_loader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "coder/mh_decoder.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "reading/block_reader.h"
#include "reading/fax_types.h"

namespace faxkit::reading {
namespace {

using coder::kFaxRowBytes;
using coder::kFaxWidth;
using coder::MhDecoder;

constexpr int kReadBlock = 16384;   // coded data is read in blocks of this size
constexpr int kMaxRows = 0x7FFF;    // rows travel in a signed 16-bit field

// Replacement of rows that fail to decode (flag bits 8-11).
// 0x0100 (pad the short row) is what happens without any of them.
constexpr uint32_t kBadBlank = 0x0200, kBadPrevious = 0x0400,
                   kBadCombine = 0x0800;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Bytes the decoder reads of a page: its data length, or, when the end of
// the page is unknown, up to the end of the file (the end-of-page sequence
// stops the decoder; the 16384 bytes reported for such a page would cut a
// longer page short).
int64_t readable_length(const BlockPage& facts) {
  return facts.endKnown ? facts.dataLength : std::numeric_limits<int64_t>::max();
}

// Coded data of one page read from its file in blocks of 16384 bytes.
class FileSource : public coder::ByteSource {
 public:
  FileSource(std::FILE* f, int64_t length, uint8_t* buffer) : f_(f), left_(length), buffer_(buffer) {}
  size_t next_block(const uint8_t** data) override {
    if (left_ <= 0) return 0;
    size_t want = static_cast<size_t>(std::min<int64_t>(left_, kReadBlock));
    size_t n = std::fread(buffer_, 1, want, f_);
    left_ = n < want ? 0 : left_ - static_cast<int64_t>(n);
    *data = buffer_;
    return n;
  }

 private:
  std::FILE* f_;
  int64_t left_;
  uint8_t* buffer_;
};

// A global memory block locked for the life of the object.
class LockedBlock {
 public:
  explicit LockedBlock(size_t bytes) {
    handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (handle_) data_ = static_cast<uint8_t*>(GlobalLock(handle_));
  }
  ~LockedBlock() {
    if (data_) GlobalUnlock(handle_);
    if (handle_) GlobalFree(handle_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  HGLOBAL handle() const { return handle_; }
  uint8_t* data() const { return data_; }
  // Unlocks and hands the block over.
  HGLOBAL release() {
    if (data_) GlobalUnlock(handle_);
    data_ = nullptr;
    HGLOBAL h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  HGLOBAL handle_ = nullptr;
  uint8_t* data_ = nullptr;
};

// Run ends of a rendered 1-bit row (white = 1).
int runs_of(const uint8_t* row, uint16_t* ends) {
  int count = 0, colour = 0, x = 0;
  while (x < kFaxWidth) {
    while (x < kFaxWidth && (((row[x >> 3] >> (7 - (x & 7))) & 1) == 0) == (colour == 1)) ++x;
    ends[count++] = static_cast<uint16_t>(x);
    colour ^= 1;
  }
  return count;
}

// Turns source rows into output rows: doubling, reduction, bit or grey
// packing, and placement in the target (top-down, or from the end backwards).
class RowWriter {
 public:
  RowWriter(int factor, bool grey, uint8_t* target, int capacity, bool bottomUp, int skip)
      : factor_(factor),
        grey_(grey),
        rowBytes_(reduced_row_bytes(factor, grey)),
        width_(reduced_width(factor)),
        target_(target),
        capacity_(capacity),
        bottomUp_(bottomUp),
        skip_(skip),
        counts_(static_cast<size_t>(reduced_width(factor)), 0) {}

  bool full() const { return produced_ >= capacity_; }
  int produced() const { return produced_; }

  void push(const uint16_t* ends, int count) {
    if (full()) return;
    if (factor_ == 1) {
      uint8_t* out = next_slot();
      if (!out) return;
      render(ends, count, out);
      return;
    }
    for (int i = 1; i < count; i += 2) {
      int a = ends[i - 1], b = ends[i];
      for (int c = a / factor_; c * factor_ < b && c < width_; ++c)
        counts_[c] += std::min(b, (c + 1) * factor_) - std::max(a, c * factor_);
    }
    if (++accumulated_ == factor_) flush();
  }

  // Emits a partly accumulated reduced row at the end of the page.
  void finish() {
    if (factor_ > 1 && accumulated_ > 0) flush();
  }

 private:
  static void render(const uint16_t* ends, int count, uint8_t* out) {
    coder::render_runs(ends, count, out, true);
  }

  uint8_t* next_slot() {
    if (skipped_ < skip_) {
      ++skipped_;
      std::memset(scratch_, 0, sizeof(scratch_));
      return scratch_;
    }
    if (full()) return nullptr;
    int index = bottomUp_ ? capacity_ - 1 - produced_ : produced_;
    ++produced_;
    return target_ + static_cast<size_t>(index) * rowBytes_;
  }

  void flush() {
    uint8_t* out = next_slot();
    if (out) {
      std::memset(out, grey_ ? 0x00 : 0xFF, rowBytes_);
      for (int c = 0; c < width_; ++c) {
        int total = accumulated_ * std::min(factor_, kFaxWidth - c * factor_);
        int black = counts_[c];
        if (grey_) {
          int level = (black * 15 + total / 2) / total;
          out[c >> 1] = static_cast<uint8_t>(out[c >> 1] | ((c & 1) ? level : level << 4));
        } else if (black * 4 >= total && black > 0) {
          // A quarter of the covered pixels black keeps thin strokes visible.
          out[c >> 3] = static_cast<uint8_t>(out[c >> 3] & ~(0x80 >> (c & 7)));
        }
      }
    }
    std::fill(counts_.begin(), counts_.end(), 0);
    accumulated_ = 0;
  }

  int factor_;
  bool grey_;
  int rowBytes_;
  int width_;
  uint8_t* target_;
  int capacity_;
  bool bottomUp_;
  int skip_;
  int skipped_ = 0;
  int produced_ = 0;
  int accumulated_ = 0;
  std::vector<int> counts_;
  uint8_t scratch_[432];  // a skipped row (largest row size)
};

// Decodes the page into writer, doubling the rows of standard pages.
void decode_into(std::FILE* f, const BlockPage& facts, uint8_t* readBuffer, uint32_t flags,
                 RowWriter& writer) {
  FileSource source(f, readable_length(facts), readBuffer);
  MhDecoder decoder(source, facts.coding == kBlockCodingMsbFirst);
  const int copies = facts.fine ? 1 : 2;
  uint16_t previous[kFaxWidth + 2];
  int previousCount = 1;
  previous[0] = kFaxWidth;
  uint16_t work[kFaxWidth + 2];
  uint8_t a[kFaxRowBytes], b[kFaxRowBytes];
  int rows = 0;
  while (!writer.full() && rows < kMaxRows * 2) {
    MhDecoder::Result r = decoder.next_row();
    if (r == MhDecoder::kEndOfPage) break;
    ++rows;
    const uint16_t* ends = decoder.run_ends();
    int count = decoder.run_count();
    if (r == MhDecoder::kBadRow) {
      if (flags & kBadCombine) {
        // The previous row with the partly decoded one's black pixels added.
        decoder.render(a, true);
        coder::render_runs(previous, previousCount, b, true);
        for (int i = 0; i < kFaxRowBytes; ++i) a[i] &= b[i];
        count = runs_of(a, work);
        ends = work;
      } else if (flags & kBadPrevious) {
        ends = previous;
        count = previousCount;
      } else if (flags & kBadBlank) {
        work[0] = kFaxWidth;
        ends = work;
        count = 1;
      }
      // 0x0100 or no bit: the short row is completed with white and kept.
    } else {
      std::memcpy(previous, ends, sizeof(uint16_t) * count);
      previousCount = count;
    }
    for (int c = 0; c < copies; ++c) writer.push(ends, count);
  }
  writer.finish();
}

int64_t open_page(const std::string& path, int page, BlockPage& facts, std::FILE** f) {
  int64_t info = read_block_info(path, nullptr, page, 0, facts, f);
  if (is_failure(static_cast<uint32_t>(info))) return info;
  if (!facts.exists) return failure(kNoSuchPage);
  return info;
}

// Page facts for the block loader; rows counted by decoding when unknown.
struct PageJob {
  BlockPage facts;
  int rows = 0;  // source rows of the page
};

int64_t prepare(const std::string& path, int page, uint8_t* readBuffer, PageJob& job) {
  std::FILE* raw = nullptr;
  int64_t info = open_page(path, page, job.facts, &raw);
  std::unique_ptr<std::FILE, FileCloser> f(raw);
  if (is_failure(static_cast<uint32_t>(info))) return info;
  job.rows = job.facts.rows;
  if (job.rows == 0 && f) {
    // Counting mode: the page is decoded once to learn its rows.
    FileSource source(f.get(), readable_length(job.facts), readBuffer);
    MhDecoder decoder(source, job.facts.coding == kBlockCodingMsbFirst);
    job.rows = decoder.count_rows(kMaxRows);
  }
  return info;
}

int64_t decode_page(const std::string& path, int page, uint8_t* readBuffer, uint32_t flags, RowWriter& writer) {
  BlockPage facts;
  std::FILE* raw = nullptr;
  int64_t info = open_page(path, page, facts, &raw);
  std::unique_ptr<std::FILE, FileCloser> f(raw);
  if (is_failure(static_cast<uint32_t>(info))) return info;
  if (f) decode_into(f.get(), facts, readBuffer, flags, writer);
  return info;
}

}  // namespace

bool valid_reduction(int factor) {
  switch (factor) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 16: case 24: case 32:
      return true;
    default:
      return false;
  }
}

int reduced_row_bytes(int factor, bool grey) {
  switch (factor) {
    case 1: return 216;
    case 2: return grey ? 432 : 108;
    case 3: return grey ? 288 : 72;
    case 4: return grey ? 216 : 54;
    case 5: return grey ? 176 : 44;
    case 6: return grey ? 144 : 36;
    case 8: return grey ? 108 : 28;
    case 16: return grey ? 56 : 14;
    case 24: return grey ? 36 : 10;
    case 32: return grey ? 28 : 8;
    default: return 0;
  }
}

int reduced_width(int factor) { return factor > 0 ? (kFaxWidth + factor - 1) / factor : 0; }

int64_t blind_page_load(const std::string& path, HGLOBAL* out, int page, int factor, int firstRow,
                        uint32_t flags) {
  if (out) *out = nullptr;
  flags &= kBlindKeptFlags;
  if (!valid_reduction(factor)) return failure(kReadError);
  if (factor == 1) flags &= ~kBlindGrey;
  const bool grey = flags & kBlindGrey;
  const bool bottomUp = flags & kBlindBottomUp;
  LockedBlock readBuffer(kReadBlock);
  if (!readBuffer.handle()) return failure(kOutOfMemory);
  if (!readBuffer.data()) return failure(kLockFailed);

  PageJob job;
  int64_t info = prepare(path, page, readBuffer.data(), job);
  if (is_failure(static_cast<uint32_t>(info))) return info;
  const bool fine = job.facts.fine;
  int planned = std::min(kMaxRows, (job.rows + 32) * (fine ? 1 : 2) / factor);
  const int rowBytes = reduced_row_bytes(factor, grey);
  LockedBlock block(static_cast<size_t>(planned) * rowBytes);
  if (!block.handle()) return failure(kOutOfMemory);
  if (!block.data()) return failure(kLockFailed);

  RowWriter writer(factor, grey, block.data(), planned, bottomUp, std::max(0, firstRow));
  info = decode_page(path, page, readBuffer.data(), flags, writer);
  if (is_failure(static_cast<uint32_t>(info))) return info;
  int produced = writer.produced();
  if (bottomUp && produced < planned)
    std::memmove(block.data(), block.data() + static_cast<size_t>(planned - produced) * rowBytes,
                 static_cast<size_t>(produced) * rowBytes);
  if (grey && !bottomUp) {
    uint16_t word = static_cast<uint16_t>(planned);
    std::memcpy(block.data(), &word, 2);
  }
  if (out) *out = block.release();
  return static_cast<int64_t>(produced) | (fine ? (int64_t{1} << 32) : 0);
}

int32_t page_load_into(const std::string& path, uint8_t* buffer, int page, int factor, int rows,
                       int firstRow, uint32_t flags) {
  flags &= kBlindKeptFlags;
  if (!valid_reduction(factor)) return static_cast<int32_t>(kReadError);
  if (factor == 1) flags &= ~kBlindGrey;
  if (!buffer || rows <= 0) return 0;
  const bool grey = flags & kBlindGrey;
  const bool bottomUp = flags & kBlindBottomUp;
  LockedBlock readBuffer(kReadBlock);
  if (!readBuffer.handle()) return static_cast<int32_t>(kOutOfMemory);
  if (!readBuffer.data()) return static_cast<int32_t>(kLockFailed);
  RowWriter writer(factor, grey, buffer, std::min(rows, kMaxRows), bottomUp, std::max(0, firstRow));
  int64_t info = decode_page(path, page, readBuffer.data(), flags, writer);
  if (is_failure(static_cast<uint32_t>(info))) return static_cast<int32_t>(info);
  int produced = writer.produced();
  const int capacity = std::min(rows, kMaxRows);
  const int rowBytes = reduced_row_bytes(factor, grey);
  if (bottomUp && produced < capacity)
    std::memmove(buffer, buffer + static_cast<size_t>(capacity - produced) * rowBytes,
                 static_cast<size_t>(produced) * rowBytes);
  return produced;
}

int64_t block_bitmap_load(const std::string& path, HBITMAP* out, int page, uint32_t flags) {
  if (out) *out = nullptr;
  HGLOBAL block = nullptr;
  int64_t r = blind_page_load(path, &block, page, 1, 0, flags | kBlindBottomUp);
  struct Free {
    HGLOBAL h;
    ~Free() {
      if (h) GlobalFree(h);
    }
  } freeBlock{block};
  if (is_failure(static_cast<uint32_t>(r))) return failure(static_cast<uint32_t>(r));
  int rows = static_cast<int>(r & 0xFFFF);
  bool fine = (r >> 32) & 1;
  if (rows < 1) return failure(kNotSupported);
  HBITMAP bitmap = platform::create_bitmap(kFaxWidth, rows, 1);
  if (!bitmap) return failure(kBitmapFailed);
  platform::BitmapView view;
  const uint8_t* src = static_cast<const uint8_t*>(GlobalLock(block));
  if (!platform::bitmap_view(bitmap, view) || !src || view.stride != kFaxRowBytes) {
    if (src) GlobalUnlock(block);
    DeleteObject(bitmap);
    return failure(kBitmapFailed);
  }
  // Both are bottom-up: the block's first row is the bitmap's bottom row.
  std::memcpy(view.bits, src, static_cast<size_t>(rows) * kFaxRowBytes);
  GlobalUnlock(block);
  SetBitmapDimensionEx(bitmap, 2040, 1960 | (fine ? 0 : kRowsDoubled), nullptr);
  if (out) *out = bitmap;
  else DeleteObject(bitmap);
  return static_cast<int64_t>(rows) | (static_cast<int64_t>(fine ? 1 : 0) << 32);
}

}  // namespace faxkit::reading
