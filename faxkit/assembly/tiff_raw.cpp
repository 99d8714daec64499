// Classic TIFF directories read with bounds checks.
#include "assembly/tiff_raw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace faxkit::assembly {

// Byte sizes of the classic TIFF field types; 0 for an unknown type, which bytes() refuses
// whenever the entry has a count.
size_t type_size(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// With duplicate tags the first entry in the directory is returned.
const RawEntry* RawDirectory::find(uint16_t tag) const {
  for (const auto& e : entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

// Only a descriptor opened by open() is closed; one handed to open_fd stays the caller's.
RawTiff::~RawTiff() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

// On failure the descriptor is closed and fd_ is reset so that read_at refuses every later read;
// owned_ stays false.
bool RawTiff::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (!open_fd(fd)) {
    ::close(fd);
    fd_ = -1;
    return false;
  }
  owned_ = true;
  return true;
}

// Requires a regular file, records its size for every later bounds check, and takes the byte order
// from "II" or "MM" before checking the value 42.
bool RawTiff::open_fd(int fd) {
  fd_ = fd;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size_ = uint64_t(st.st_size);
  uint8_t h[8];
  if (!read_at(0, h, 8)) return false;
  if (h[0] == 'I' && h[1] == 'I') little_ = true;
  else if (h[0] == 'M' && h[1] == 'M') little_ = false;
  else return false;
  if (u16(h + 2) != 42) return false;
  first_ = u32(h + 4);
  return true;
}

bool RawTiff::read_at(uint64_t offset, void* out, size_t n) const {
  // The bound is written as n > size_ - offset after checking offset <= size_, so offset + n
  // cannot wrap. The loop resumes after short reads, and any error or end of file fails the read.
  if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
  uint8_t* p = static_cast<uint8_t*>(out);
  while (n) {
    ssize_t r = ::pread(fd_, p, n, off_t(offset));
    if (r <= 0) return false;
    p += r;
    offset += uint64_t(r);
    n -= size_t(r);
  }
  return true;
}

uint16_t RawTiff::u16(const uint8_t* p) const {
  return little_ ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

uint32_t RawTiff::u32(const uint8_t* p) const {
  return little_ ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)
                 : (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// One read takes up to 2 + 32 * 12 + 4 = 390 bytes, or fewer near the end of the file. Ten entries
// need 124 bytes after the count and are copied from that read, while 40 entries need 484 and are
// read again.
bool RawTiff::read_directory(uint64_t offset, RawDirectory& dir, size_t maxEntries) const {
  // One read takes the count and a directory of usual size; a longer one
  // needs a second read.
  constexpr size_t kUsualEntries = 32;
  uint8_t head[2 + kUsualEntries * 12 + 4];
  // Offsets inside the 8-byte header, and directories with no entries or more than maxEntries, are
  // refused.
  if (offset < 8 || size_ < 2 || offset > size_ - 2) return false;
  const size_t first = size_t(std::min<uint64_t>(sizeof head, size_ - offset));
  if (!read_at(offset, head, first)) return false;
  size_t n = u16(head);
  if (n == 0 || n > maxEntries) return false;
  std::vector<uint8_t> buf(n * 12 + 4);
  if (2 + buf.size() <= first) std::memcpy(buf.data(), head + 2, buf.size());
  else if (!read_at(offset + 2, buf.data(), buf.size())) return false;
  dir.offset = offset;
  dir.entries.clear();
  dir.entries.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = buf.data() + i * 12;
    RawEntry r;
    r.tag = u16(e);
    r.type = u16(e + 2);
    r.count = u32(e + 4);
    r.value = u32(e + 8);
    // The file offset of each entry, and of the next-directory link, is kept alongside its values.
    r.position = offset + 2 + i * 12;
    dir.entries.push_back(r);
  }
  dir.next = u32(buf.data() + n * 12);
  dir.nextPosition = offset + 2 + n * 12;
  return true;
}

// Follows the next-directory links until a zero link or the limit. A repeated offset or an
// unreadable directory stops the walk with ok set to false, and the directories read so far are
// still returned.
std::vector<RawDirectory> RawTiff::chain(size_t maxDirectories, bool* ok) const {
  std::vector<RawDirectory> out;
  std::set<uint64_t> seen;
  uint64_t off = first_;
  if (ok) *ok = true;
  while (off && out.size() < maxDirectories) {
    RawDirectory d;
    if (!seen.insert(off).second || !read_directory(off, d)) {
      if (ok) *ok = false;
      break;
    }
    off = d.next;
    out.push_back(std::move(d));
  }
  return out;
}

// The page number comes from tag 297's first value plus one. Without that tag only the first
// directory counts as page 1. An unreadable number becomes 65536, which matches no page. On false,
// out holds the last directory read.
bool RawTiff::page_directory(int page, RawDirectory& out, size_t maxDirectories) const {
  std::set<uint64_t> seen;
  uint64_t off = first_;
  for (size_t i = 0; off && i < maxDirectories; ++i) {
    if (!seen.insert(off).second || !read_directory(off, out)) return false;
    const RawEntry* pn = out.find(297);
    const long number = pn ? long(this->number(*pn, 0).value_or(0xFFFF)) + 1 : (i == 0 ? 1 : 0);
    if (number == page) return true;
    off = out.next;
  }
  return false;
}

// Only BYTE, SHORT and LONG are read. Inline values are split back into file byte order: a
// big-endian SHORT stored as 00 05 00 00 has value 0x00050000, which gives inl = 00 05 00 00 and
// then 5.
std::optional<uint32_t> RawTiff::number(const RawEntry& e, uint32_t index) const {
  if (index >= e.count) return std::nullopt;
  size_t sz = type_size(e.type);
  if (e.type != kShort && e.type != kLong && e.type != kByte) return std::nullopt;
  uint8_t inl[4];
  for (int i = 0; i < 4; ++i) inl[i] = little_ ? uint8_t(e.value >> (8 * i)) : uint8_t(e.value >> (24 - 8 * i));
  // The product is computed in 64 bits, so a huge count cannot wrap into an inline-sized total.
  uint64_t total = uint64_t(sz) * e.count;
  uint8_t v[4];
  if (total <= 4) {
    std::copy(inl + sz * index, inl + sz * index + sz, v);
  } else if (!read_at(uint64_t(e.value) + uint64_t(sz) * index, v, sz)) {
    return std::nullopt;
  }
  if (sz == 1) return v[0];
  if (sz == 2) return u16(v);
  return u32(v);
}

// An entry with count 0 gives an empty vector. The size limit is checked before anything is
// allocated, and up to 4 bytes are taken from the value field in file order.
std::optional<std::vector<uint8_t>> RawTiff::bytes(const RawEntry& e, size_t maxBytes) const {
  uint64_t total = uint64_t(type_size(e.type)) * e.count;
  if (total == 0 && e.count) return std::nullopt;
  if (total > maxBytes) return std::nullopt;
  std::vector<uint8_t> out(static_cast<size_t>(total));
  if (total <= 4) {
    for (size_t i = 0; i < total; ++i)
      out[i] = little_ ? uint8_t(e.value >> (8 * i)) : uint8_t(e.value >> (24 - 8 * i));
    return out;
  }
  if (!read_at(e.value, out.data(), out.size())) return std::nullopt;
  return out;
}

}  // namespace faxkit::assembly
