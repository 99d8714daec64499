// Export conventions of libfaxkit32.so.
//
// Every export is declared with FAXKIT_API: C linkage, undecorated name,
// default visibility (everything else in the library is hidden). Callers bind
// exports by name with dlsym and cope with a missing one. No exception ever
// leaves an export: the body runs inside faxkit::trap, which turns any
// exception into the failure value the export's contract names.
#pragma once

#include "platform/wintypes.h"

// Every export is declared by the public header with its function type: a
// definition whose result or arguments differ does not compile.
#define FAXKIT32_DECLARE_EXPORTS
#include "faxkit/include/faxkit32.h"

#define FAXKIT_API extern "C" __attribute__((visibility("default")))

namespace faxkit {

template <typename R, typename F>
R trap(R onFailure, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace faxkit
