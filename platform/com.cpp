// Interlocked counters and the thread's last error.
#include "platform/com.h"

// Both return the new value and act as full sequentially consistent barriers.
LONG InterlockedIncrement(volatile LONG* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }

namespace {
// Kept per thread, starting at 0 in each thread.
thread_local DWORD lastError = 0;
}

void SetLastError(DWORD error) { lastError = error; }
DWORD GetLastError() { return lastError; }
