// Memory blocks handed across the library boundary.
//
// LocalAlloc blocks are fixed: the handle is the pointer to the bytes.
// GlobalAlloc blocks with GMEM_MOVEABLE are reached through GlobalLock, which
// counts locks; fixed ones behave like local blocks. Both kinds are checked
// against a table, so freeing an unknown or already freed handle fails cleanly
// (the free functions then return the handle, as the system's do).
#pragma once

#include "platform/wintypes.h"

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL block);  // null on success
size_t LocalSize(HLOCAL block);  // 0 for an unknown block

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL block);  // null for an unknown block
BOOL GlobalUnlock(HGLOBAL block); // TRUE while still locked
HGLOBAL GlobalFree(HGLOBAL block);  // null on success
size_t GlobalSize(HGLOBAL block);

namespace platform {
size_t live_memory_block_count();  // for leak checks in tests
}
