#include "prnconv/faxkit_binding.h"

#include <dlfcn.h>

namespace prnconv {

namespace {
template <typename F>
void bind(void* h, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(h, name));
}
}  // namespace

bool load_faxkit(const std::string& path, Faxkit& fk) {
  fk = Faxkit();
  fk.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!fk.handle) return false;
  bind(fk.handle, "cod1", fk.cod1);
  // Symbols of the TIFF library are found through the imaging library's own
  // dependencies, so the converter uses exactly the TIFF code it carries.
  bind(fk.handle, "TIFFOpen", fk.TIFFOpen);
  bind(fk.handle, "TIFFClientOpen", fk.TIFFClientOpen);
  bind(fk.handle, "TIFFSetField", fk.TIFFSetField);
  bind(fk.handle, "TIFFWriteScanline", fk.TIFFWriteScanline);
  bind(fk.handle, "TIFFFlushData", fk.TIFFFlushData);
  bind(fk.handle, "TIFFClose", fk.TIFFClose);
  bind(fk.handle, "AddOcrData2Tif", fk.AddOcrData2Tif);
  bind(fk.handle, "AddOcrData2Pdf", fk.AddOcrData2Pdf);
  bind(fk.handle, "SetDescriptionW", fk.SetDescriptionW);
  bind(fk.handle, "ExecInUserSessionW2", fk.ExecInUserSessionW2);
  return true;
}

void unload_faxkit(Faxkit& fk) {
  if (fk.handle) dlclose(fk.handle);
  fk = Faxkit();
}

}  // namespace prnconv
