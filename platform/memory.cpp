// Local and global memory blocks with a handle table.
#include "platform/memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// One table entry. size is the byte count that was asked for, so a zero-byte block records 0 even
// though one byte was allocated. global records which family (Local or Global) may use the handle.
// locks is counted only for moveable blocks.
struct Block {
  void* data;
  size_t size;
  bool global;
  bool moveable;
  int locks;
};

// A function-local static, so the table's mutex exists before any first call. Every read or write
// of the table below happens under it.
std::mutex& mutex() {
  static std::mutex m;
  return m;
}
// Keyed by the handle: the data pointer for fixed blocks, a separate token for
// moveable ones.
std::unordered_map<void*, Block>& blocks() {
  static std::unordered_map<void*, Block> b;
  return b;
}

constexpr size_t kMaxBlock = size_t(1) << 31;  // no single block beyond 2 GiB

// Requests above kMaxBlock give null. A zero-byte request still gets one byte, so each block has
// its own non-null address that can serve as its handle.
void* allocate(size_t bytes, bool zero) {
  if (bytes > kMaxBlock) return nullptr;
  size_t n = bytes ? bytes : 1;
  return zero ? std::calloc(1, n) : std::malloc(n);
}

// LMEM_ZEROINIT and GMEM_ZEROINIT share the value 0x0040, so one test serves both families. Only
// Global blocks with GMEM_MOVEABLE become moveable: LocalAlloc with GHND gives a fixed, zeroed
// block.
HANDLE alloc_block(UINT flags, size_t bytes, bool global) {
  bool moveable = global && (flags & GMEM_MOVEABLE);
  void* data = allocate(bytes, (flags & LMEM_ZEROINIT) != 0);
  if (!data) return nullptr;
  void* handle = data;
  if (moveable) {
    handle = std::malloc(1);  // distinct token, never the data address
    if (!handle) {
      std::free(data);
      return nullptr;
    }
  }
  // Both allocations happen before the lock is taken; the lock covers only the insert into the
  // table.
  std::lock_guard<std::mutex> lock(mutex());
  blocks()[handle] = Block{data, bytes, global, moveable, 0};
  return handle;
}

// A handle that is unknown, or that belongs to the other family (LocalFree on a Global handle), is
// returned unchanged and its entry stays. On success the data and any moveable token are freed,
// and null is returned.
HANDLE free_block(HANDLE handle, bool global) {
  std::lock_guard<std::mutex> lock(mutex());
  auto it = blocks().find(handle);
  if (it == blocks().end() || it->second.global != global) return handle;
  std::free(it->second.data);
  if (it->second.moveable) std::free(handle);
  blocks().erase(it);
  return nullptr;
}

// Gives the recorded requested size, so a zero-byte block reports 0, the same as an unknown
// handle.
size_t block_size(HANDLE handle, bool global) {
  std::lock_guard<std::mutex> lock(mutex());
  auto it = blocks().find(handle);
  return it == blocks().end() || it->second.global != global ? 0 : it->second.size;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, size_t bytes) { return alloc_block(flags, bytes, false); }
// A null handle gives null without looking at the table.
HLOCAL LocalFree(HLOCAL block) { return block ? free_block(block, false) : nullptr; }
size_t LocalSize(HLOCAL block) { return block_size(block, false); }

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) { return alloc_block(flags, bytes, true); }
HGLOBAL GlobalFree(HGLOBAL block) { return block ? free_block(block, true) : nullptr; }
size_t GlobalSize(HGLOBAL block) { return block_size(block, true); }

// For a fixed Global block this hands back the data and counts nothing. For a moveable one each
// call adds a lock.
void* GlobalLock(HGLOBAL block) {
  std::lock_guard<std::mutex> lock(mutex());
  auto it = blocks().find(block);
  if (it == blocks().end() || !it->second.global) return nullptr;
  if (it->second.moveable) ++it->second.locks;
  return it->second.data;
}

// Gives FALSE for unknown, Local and fixed blocks. The count never drops below zero: after two
// GlobalLock calls, the first unlock gives TRUE and the second gives FALSE.
BOOL GlobalUnlock(HGLOBAL block) {
  std::lock_guard<std::mutex> lock(mutex());
  auto it = blocks().find(block);
  if (it == blocks().end() || !it->second.global || !it->second.moveable) return FALSE;
  if (it->second.locks > 0) --it->second.locks;
  return it->second.locks > 0 ? TRUE : FALSE;
}

namespace platform {
// Counts entries of both families, including moveable blocks whose locks are still held.
size_t live_memory_block_count() {
  std::lock_guard<std::mutex> lock(mutex());
  return blocks().size();
}
}  // namespace platform
