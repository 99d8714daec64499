// Entry points of the rendering plug-in. The text capture arrives with its
// own work; until then the module loads and refuses every class request.
#include "platform/wintypes.h"

#define PRNPLUG_API extern "C" __attribute__((visibility("default")))

PRNPLUG_API LONG DllCanUnloadNow() { return 0; }

PRNPLUG_API LONG DllGetClassObject(const void*, const void*, void** out) {
  if (out) *out = nullptr;
  return LONG(0x80040111);  // class not available
}
