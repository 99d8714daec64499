// The exports of libfaxkit32.so that the converter uses, looked up by name;
// a missing one disables only its use.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

typedef struct tiff TIFF;

namespace prnconv {

struct Faxkit {
  void* handle = nullptr;
  BYTE* (*cod1)(const BYTE* line, int inputBytes, BYTE* out, int minimumBits) = nullptr;
  // The TIFF library as the imaging library carries it.
  TIFF* (*TIFFOpen)(const char* name, const char* mode) = nullptr;
  TIFF* (*TIFFClientOpen)(const char* name, const char* mode, void* client, long (*read)(void*, void*, long),
                          long (*write)(void*, void*, long), uint64_t (*seek)(void*, uint64_t, int),
                          int (*close)(void*), uint64_t (*size)(void*), int (*map)(void*, void**, uint64_t*),
                          void (*unmap)(void*, void*, uint64_t)) = nullptr;
  int (*TIFFSetField)(TIFF* tif, uint32_t tag, ...) = nullptr;
  int (*TIFFWriteScanline)(TIFF* tif, void* row, uint32_t index, uint16_t sample) = nullptr;
  int (*TIFFFlushData)(TIFF* tif) = nullptr;
  void (*TIFFClose)(TIFF* tif) = nullptr;
  int (*AddOcrData2Tif)(const char* output, const char* source, const int32_t* counts, const void* const* records,
                        const char* title, int reserved) = nullptr;
  int (*AddOcrData2Pdf)(const char* pdf, const char* tiff, const int32_t* counts, const void* const* records,
                        const void* info, uint32_t flags) = nullptr;
  int (*SetDescriptionW)(const WCHAR* path, const void* info) = nullptr;
  int (*ExecInUserSessionW2)(const WCHAR* commandLine, const WCHAR* user, int show, DWORD* error) = nullptr;

  bool tiff_available() const {
    return TIFFOpen && TIFFClientOpen && TIFFSetField && TIFFWriteScanline && TIFFFlushData && TIFFClose;
  }
};

// Loads the library from `path` and looks up the exports; false when the
// library cannot be loaded.
bool load_faxkit(const std::string& path, Faxkit& out);
void unload_faxkit(Faxkit& fk);

}  // namespace prnconv
