// Direct reading of classic TIFF directories, without libtiff: the assembler
// walks and patches the directory chain of fax TIFFs it appends to, and the
// text layer finds its private tags. Every offset and count is checked
// against the file; loops and oversized values end the walk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace faxkit::assembly {

enum TiffType : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

struct RawEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint32_t value = 0;      // the 4 value bytes as a 32-bit number (offset or inline value)
  uint64_t position = 0;   // file offset of the 12-byte entry
};

struct RawDirectory {
  uint64_t offset = 0;       // file offset of the entry count
  std::vector<RawEntry> entries;
  uint32_t next = 0;         // offset of the next directory
  uint64_t nextPosition = 0; // file offset of the next-directory field

  const RawEntry* find(uint16_t tag) const;
};

// An open file read through pread; little- or big-endian classic TIFF.
class RawTiff {
 public:
  RawTiff() = default;
  ~RawTiff();
  RawTiff(const RawTiff&) = delete;
  RawTiff& operator=(const RawTiff&) = delete;

  // Opens the file and reads the header; false when it is not a TIFF.
  bool open(const std::string& path);
  bool open_fd(int fd);  // borrows fd
  uint64_t size() const { return size_; }
  bool little_endian() const { return little_; }
  uint32_t first_directory() const { return first_; }

  // Reads the directory at offset (at most maxEntries entries). False when it
  // does not lie inside the file.
  bool read_directory(uint64_t offset, RawDirectory& dir, size_t maxEntries = 4096) const;

  // All directories of the chain, at most maxDirectories; stops at a loop or
  // a damaged directory (ok is set false then).
  std::vector<RawDirectory> chain(size_t maxDirectories, bool* ok = nullptr) const;

  // The first directory of the chain (at most maxDirectories) whose
  // PageNumber names the page; a directory without one is page 1 when it is
  // the first. The walk stops there, so early pages are found without
  // reading the whole chain.
  bool page_directory(int page, RawDirectory& out, size_t maxDirectories) const;

  // Value of an entry: SHORT/LONG as numbers (index into arrays).
  std::optional<uint32_t> number(const RawEntry& e, uint32_t index = 0) const;
  // Raw bytes of an entry's value (at most maxBytes; nothing when longer).
  std::optional<std::vector<uint8_t>> bytes(const RawEntry& e, size_t maxBytes) const;

  bool read_at(uint64_t offset, void* out, size_t n) const;

 private:
  uint16_t u16(const uint8_t* p) const;
  uint32_t u32(const uint8_t* p) const;

  int fd_ = -1;
  bool owned_ = false;
  bool little_ = true;
  uint64_t size_ = 0;
  uint32_t first_ = 0;
};

size_t type_size(uint16_t type);

}  // namespace faxkit::assembly
