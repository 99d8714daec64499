// Page-block files and fax TIFFs read without libtiff.
#include "reading/block_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "reading/fax_types.h"

namespace faxkit::reading {
namespace {

// Chosen from the file's extension in read_block_info; Rec and Tif files are always read as TIFF,
// and Qfx files only when their header starts with the little-endian TIFF mark.
enum class Kind { Tlx, Qfx, Rec, Tif };

// Lets File close the stream on every early return; read_block_info calls release() only when it
// hands the open stream to its caller.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Little-endian readers: the lowest byte comes first, so the bytes 0x34 0x12 give 0x1234.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads up to size bytes at offset; the count read, -1 on a read error.
long read_at(std::FILE* f, int64_t offset, uint8_t* buf, size_t size) {
  // fseek takes a long, and a negative offset is refused before seeking.
  if (offset < 0 || std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return -1;
  size_t n = std::fread(buf, 1, size, f);
  // A short read at end of file is not an error: the smaller count is returned, and callers
  // compare it with the size they need.
  if (n < size && std::ferror(f)) return -1;
  return static_cast<long>(n);
}

// Leaves the position at the end of the file; every later read goes through read_at, which seeks
// first.
int64_t file_size(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  return std::ftell(f);
}

int64_t summary(const BlockPage& p) {
  return page_summary(static_cast<uint32_t>(p.rows), static_cast<uint32_t>(p.pages), p.fine ? 1 : 0);
}

// The facts of a page given by its start and end offsets (end 0: unknown).
void locate(BlockPage& facts, int64_t start, int64_t end, int blockOffset, int64_t& dataStart) {
  // Page data begins blockOffset 16-byte blocks after start, e.g. start 512 with blockOffset 2
  // gives 544.
  dataStart = start + 16 * static_cast<int64_t>(blockOffset);
  // A negative length (end before dataStart) is clamped to 0.
  int64_t length = end ? end - dataStart : kUnknownPageLength;
  facts.dataLength = std::max<int64_t>(0, length);
  facts.endKnown = end != 0;
}

// Value of a SHORT or LONG entry holding one value.
uint32_t entry_value(const uint8_t* e) { return u16(e + 2) == 3 ? u16(e + 8) : u32(e + 8); }

// Fax TIFF read by the block reader (little-endian, one IFD per page).
int64_t read_tiff_page(std::FILE* f, Kind kind, uint8_t* work, int page, int blockOffset,
                       BlockPage& facts, int64_t& dataStart) {
  // Only little-endian TIFFs are read; any other header counts as no fax page.
  if (std::memcmp(work, "II*", 3) != 0) return failure(kNoFaxPage);
  const int64_t size = file_size(f);
  // A chain longer than this is damaged; the library never writes more
  // pages than a document may have.
  constexpr int kMaxChain = 1024;
  // The seen set and kMaxChain stop looping IFD chains; when file_size fails (-1), every IFD
  // offset fails the size test below.
  std::unordered_set<uint32_t> seen;
  uint32_t ifd = u32(work + 4);
  int index = 0;
  int declaredPages = 0;
  bool found = false;
  // Reset for each IFD so the facts come from the requested page's IFD only; without tag 266 a
  // page counts as LSB-first.
  uint32_t width = 0, fillOrder = 2, yresNumerator = 0;
  int64_t first = 0, total = 0;
  uint32_t rows = 0;
  while (ifd != 0 && !found) {
    if (++index > kMaxChain || !seen.insert(ifd).second || ifd >= size) return failure(kNotSupported);
    long n = read_at(f, ifd, work, kBlockWorkBuffer);
    if (n < 0) return failure(kReadError);
    if (n < 176) return failure(kNotSupported);
    int entries = u16(work);
    // The entry loop also stops at the first 12-byte entry that would run past the bytes actually
    // read.
    if (entries > 60) return failure(kNotSupported);
    width = 0;
    fillOrder = 2;
    yresNumerator = 0;
    rows = 0;
    first = total = 0;
    uint32_t bits = 1, samples = 1, compression = 0, t4 = 0;
    uint32_t offsetsCount = 0, offsetsType = 0, offsetsAt = 0;
    uint32_t countsCount = 0, countsType = 0, countsAt = 0;
    int pageCount = 0;
    for (int i = 0; i < entries && 2 + 12 * (i + 1) <= n; ++i) {
      const uint8_t* e = work + 2 + 12 * i;
      uint16_t tag = u16(e);
      uint32_t count = u32(e + 4);
      switch (tag) {
        case 256: width = entry_value(e); break;
        case 257: rows = entry_value(e); break;
        case 258: bits = entry_value(e); break;
        case 277: samples = entry_value(e); break;
        case 259: compression = entry_value(e); break;
        case 266: fillOrder = entry_value(e); break;
        case 292: t4 = entry_value(e); break;
        case 273: offsetsCount = count; offsetsType = u16(e + 2); offsetsAt = u32(e + 8); break;
        case 279: countsCount = count; countsType = u16(e + 2); countsAt = u32(e + 8); break;
        case 283: {
          uint8_t r[4];
          // YResolution is a RATIONAL stored elsewhere; only its numerator is read, and a page
          // counts as fine when it is above 100.
          if (read_at(f, u32(e + 8), r, 4) == 4) yresNumerator = u32(r);
          break;
        }
        case 297:  // PageNumber: this page (from 0), then the page count
          // The second SHORT of the value field holds the count.
          pageCount = u16(e + 10);
          break;
        case 32934: {
          uint8_t b;
          if (read_at(f, static_cast<int64_t>(u32(e + 8)) + 8, &b, 1) == 1) pageCount = b;
          break;
        }
        default: break;
      }
    }
    // The last nonzero count seen in the chain up to the requested page wins.
    if (pageCount > 0) declaredPages = pageCount;
    // Rec files may mark their pages with compression 2; they are treated as 3 so that they pass
    // the check below.
    if (kind == Kind::Rec && compression == 2) compression = 3;
    // Every IFD up to the requested one must pass: 1728 wide, one bit, one sample, compression 3,
    // with T4Options bits 0 and 1 (2-D coding, uncompressed mode) clear, so one earlier non-fax
    // page fails the whole call.
    if (width != 1728 || bits != 1 || samples != 1 || compression != 3 || (t4 & 3) != 0)
      return failure(kNoFaxPage);
    // IFDs are counted from 1, like page numbers.
    if (index == page) {
      found = true;
      // One strip: the value itself; several: the first offset and the sum of
      // all counts (the strips are taken as contiguous).
      if (offsetsCount == 0 || countsCount != offsetsCount || offsetsCount > 65536)
        return failure(kNoFaxPage);
      if (offsetsCount == 1) {
        // A SHORT value sits in the low two bytes of the little-endian field, hence the mask.
        first = offsetsType == 3 ? (offsetsAt & 0xFFFF) : offsetsAt;
        total = countsType == 3 ? (countsAt & 0xFFFF) : countsAt;
      } else {
        int offSize = offsetsType == 3 ? 2 : 4, cntSize = countsType == 3 ? 2 : 4;
        uint8_t v[4];
        // With several strips, only the first offset is read, from the array the entry points at.
        if (read_at(f, offsetsAt, v, offSize) != offSize) return failure(kReadError);
        first = offSize == 2 ? u16(v) : u32(v);
        // Counts are summed in chunks of the work buffer.
        uint32_t left = countsCount;
        int64_t at = countsAt;
        while (left) {
          // Each chunk fits the work buffer, which may be overwritten here because the loop ends
          // after this page.
          uint32_t chunk = std::min<uint32_t>(left, kBlockWorkBuffer / cntSize);
          long got = read_at(f, at, work, chunk * cntSize);
          if (got != static_cast<long>(chunk * cntSize)) return failure(kReadError);
          for (uint32_t k = 0; k < chunk; ++k)
            total += cntSize == 2 ? u16(work + 2 * k) : u32(work + 4 * k);
          left -= chunk;
          at += chunk * cntSize;
        }
      }
      break;
    }
    // Next IFD offset after the entries.
    int64_t nextAt = static_cast<int64_t>(ifd) + 2 + 12 * static_cast<int64_t>(entries);
    uint8_t next[4];
    if (read_at(f, nextAt, next, 4) != 4) return failure(kReadError);
    ifd = u32(next);
  }
  // Without a count tag the pages are the IFDs visited; since the loop stops at the requested
  // page, this equals page when it is found.
  if (declaredPages == 0) declaredPages = index;
  // A chain that ends early, or a page past the count, gives empty facts and 0, not a failure.
  if (!found || page > declaredPages) {
    facts = BlockPage{};
    return 0;
  }
  facts.exists = true;
  facts.pages = declaredPages;
  // The row count is capped so that it fits a positive 16-bit value.
  facts.rows = static_cast<int>(std::min<uint32_t>(rows, 0x7FFF));
  facts.fine = yresNumerator > 100;
  facts.coding = fillOrder != 2 ? kBlockCodingMsbFirst : kBlockCodingLsbFirst;
  locate(facts, first, first + total, blockOffset, dataStart);
  return summary(facts);
}

}  // namespace

// Lowercases ASCII letters after the last dot, e.g. "PAGE.TIF" gives "tif"; a path without a dot
// gives an empty string, which read_block_info does not support.
std::string extension_of(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return {};
  std::string e = path.substr(dot + 1);
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e;
}

int64_t read_block_info(const std::string& path, uint8_t* work, int page, int blockOffset,
                        BlockPage& facts, std::FILE** fileOut) {
  // Cleared first so that every early return leaves empty facts and no stream.
  facts = BlockPage{};
  if (fileOut) *fileOut = nullptr;
  std::string ext = extension_of(path);
  Kind kind;
  // Bytes of header read, and the fewest the file must supply, depending on the kind.
  int headerLength = 736, minimum;
  if (ext == "qfx") {
    kind = Kind::Qfx;
    minimum = 480;
  } else if (ext == "rec") {
    kind = Kind::Rec;
    minimum = 480;
  } else if (ext == "tif" || ext == "tlc") {
    kind = Kind::Tif;
    minimum = 408;
  } else if (ext == "tlx") {
    kind = Kind::Tlx;
    headerLength = 768;
    minimum = 768;
  } else {
    return failure(kNotSupported);
  }
  uint8_t own[kBlockWorkBuffer];
  if (!work) work = own;
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return failure(kCannotOpen);
  // Zeroed so that bytes past a short header read read as 0.
  std::memset(work, 0, kBlockWorkBuffer);
  long n = read_at(f.get(), 0, work, headerLength);
  if (n < 0) return failure(kReadError);
  if (n < minimum) return failure(kNotSupported);

  int64_t dataStart = 0;
  int64_t result;
  bool tiff = kind == Kind::Rec || kind == Kind::Tif || (kind == Kind::Qfx && std::memcmp(work, "II*", 3) == 0);
  if (tiff) {
    result = read_tiff_page(f.get(), kind, work, page, blockOffset, facts, dataStart);
  } else if (kind == Kind::Tlx) {
    // TLX: a page count of 0 means a single page starting at 512 with an unknown end.
    int count = work[101];
    facts.pages = count ? count : 1;
    facts.fine = u16(work + 102) != 0;
    if (page < 1 || page > facts.pages) {
      facts = BlockPage{};
      return 0;
    }
    int64_t start = 512, end = 0;
    if (count) {
      // Offsets past the header are unknown (0).
      size_t at = 104 + 4 * static_cast<size_t>(page - 1);
      start = at + 4 <= static_cast<size_t>(headerLength) ? u32(work + at) : 0;
      end = at + 8 <= static_cast<size_t>(headerLength) ? u32(work + at + 4) : 0;
    }
    // Row counts are signed 16-bit values at 542 + 2p (page 1 at 544), used only when byte 100 is
    // 'W' and the value is positive.
    size_t rowAt = 542 + 2 * static_cast<size_t>(page);
    int rows = rowAt + 2 <= static_cast<size_t>(headerLength) ? static_cast<int16_t>(u16(work + rowAt)) : 0;
    facts.rows = work[100] == 'W' && rows > 0 ? rows : 0;
    facts.exists = true;
    facts.coding = kBlockCodingLsbFirst;
    locate(facts, start, end, blockOffset, dataStart);
    result = summary(facts);
  } else {
    // Other files: the page count is at byte 8, a page is fine unless the word at 16 is 2, and the
    // offsets start at 32; the bounds test keeps the end entry inside the 736-byte header.
    int count = work[8];
    facts.pages = count;
    facts.fine = u16(work + 16) != 2;
    if (page < 1 || page > count || 32 + 4 * static_cast<size_t>(page) + 4 > static_cast<size_t>(headerLength)) {
      facts = BlockPage{};
      return 0;
    }
    int64_t start = u32(work + 32 + 4 * (page - 1));
    int64_t end = u32(work + 32 + 4 * page);
    facts.exists = true;
    facts.coding = kBlockCodingLsbFirst;
    locate(facts, start, end, blockOffset, dataStart);
    result = summary(facts);
  }
  // On a failure or a missing page the stream is closed by File without seeking.
  if (is_failure(static_cast<uint32_t>(result)) || !facts.exists) return result;
  if (fileOut) {
    // Positions the stream at the page's data before ownership passes to the caller, who must
    // close it.
    if (std::fseek(f.get(), static_cast<long>(std::max<int64_t>(0, dataStart)), SEEK_SET) != 0)
      return failure(kReadError);
    *fileOut = f.release();
  }
  return result;
}

}  // namespace faxkit::reading
