// The plug-in's component objects: the class factory COemCF, the rendering
// object COemUni2 and the module's two entry points. Each object is a
// structure whose first member is its interface, so the interface pointer
// the driver holds is the object pointer.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/printer_driver.h"
#include "prnplug/device_state.h"

// Exports a symbol with C linkage and default visibility, so the driver finds the entry points by
// their plain names.
#define PRNPLUG_API extern "C" __attribute__((visibility("default")))

namespace prnplug {
namespace {

// Raised in CF_CreateInstance and lowered when a COemUni2 is deleted. DllCanUnloadNow needs this
// count and serverLocks both at zero.
volatile LONG liveObjects = 0;  // COemUni2 objects alive
volatile LONG serverLocks = 0;  // outstanding LockServer(TRUE)

// Uni_GetInfo answers this for OEMGI_GETSIGNATURE, and every settings block this plug-in fills or
// converts carries it.
constexpr DWORD kSignature = 0x5A4C4D52;  // "ZLMR"
constexpr DWORD kVersion = 1;

// Private printer settings (16 bytes).
struct PrivateSettings {
  DWORD dwSize;       // 16
  DWORD dwSignature;  // "ZLMR"
  DWORD dwVersion;    // 1
  DWORD dwValue;      // 0, carries no setting
};
// Uni_DevMode reports sizeof this struct as the block size for OEMDM_SIZE, and convert never
// copies more than this.
static_assert(sizeof(PrivateSettings) == 16, "private settings layout");

// ---- COemUni2 ----

struct COemUni2 {
  IPrintOemUni2 iface;
  volatile LONG ref;
  // Obtained in Uni_PublishDriverInterface and released by Uni_DisableDriver or the last
  // Uni_Release, whichever comes first; null before and after.
  IPrintOemDriverUni* service;  // held with one reference
};

// Valid only because iface is the first member, so the interface pointer is the object's own
// address.
COemUni2* self(IPrintOemUni2* p) { return reinterpret_cast<COemUni2*>(p); }

ULONG Uni_AddRef(IPrintOemUni2* p) { return ULONG(InterlockedIncrement(&self(p)->ref)); }

void release_service(COemUni2* o) {
  if (o->service) {
    o->service->lpVtbl->Release(o->service);
    o->service = nullptr;
  }
}

// At zero the held service is released, the object is deleted and the live count is lowered; the
// new count is returned.
ULONG Uni_Release(IPrintOemUni2* p) {
  COemUni2* o = self(p);
  LONG n = InterlockedDecrement(&o->ref);
  if (n == 0) {
    release_service(o);
    delete o;
    InterlockedDecrement(&liveObjects);
  }
  return ULONG(n);
}

// The same pointer serves both interfaces, and success adds a reference that the caller owns.
HRESULT Uni_QueryInterface(IPrintOemUni2* p, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IPrintOemUni2)) {
    *out = p;
    Uni_AddRef(p);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// *needed is set to 4 before the buffer check, so a caller with a null buffer learns the size. A
// size of 2, for example, fails with ERROR_INSUFFICIENT_BUFFER and needed set to 4.
HRESULT Uni_GetInfo(IPrintOemUni2*, DWORD mode, void* buffer, DWORD size, DWORD* needed) {
  if (!needed || (mode != OEMGI_GETSIGNATURE && mode != OEMGI_GETVERSION)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  *needed = 4;
  if (!buffer || size < 4) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }
  DWORD v = mode == OEMGI_GETSIGNATURE ? kSignature : kVersion;
  std::memcpy(buffer, &v, 4);
  return S_OK;
}

// Writes a fresh block: size 16, the signature, version 1 and value 0.
void write_defaults(void* out) {
  if (!out) return;
  PrivateSettings d{sizeof(PrivateSettings), kSignature, kVersion, 0};
  std::memcpy(out, &d, sizeof d);
}

// Converts the input settings into the output block.
void convert(const OEMDMPARAM& p) {
  // If either block is missing, the output is left untouched.
  if (!p.pOEMDMIn || !p.pOEMDMOut) return;
  auto* in = static_cast<PrivateSettings*>(p.pOEMDMIn);
  auto* out = static_cast<PrivateSettings*>(p.pOEMDMOut);
  out->dwValue = 0;
  // When the signatures match, it copies the smaller of both sizes, capped at 16; an input of size
  // 8 copies only size and signature, and memmove allows the blocks to overlap. Otherwise only the
  // signature is stamped. Either way the version and size are rewritten below.
  if (in->dwSignature == out->dwSignature) {
    DWORD n = std::min<DWORD>(std::min(in->dwSize, out->dwSize), sizeof(PrivateSettings));
    std::memmove(out, in, n);
  } else {
    out->dwSignature = kSignature;
  }
  out->dwVersion = kVersion;
  out->dwSize = sizeof(PrivateSettings);
}

HRESULT Uni_DevMode(IPrintOemUni2*, DWORD mode, OEMDMPARAM* p) {
  // A mode outside the OEMDM_SIZE..OEMDM_MERGE range fails with ERROR_INVALID_PARAMETER.
  if (!p || mode < OEMDM_SIZE || mode > OEMDM_MERGE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  switch (mode) {
    case OEMDM_SIZE: p->cbBufSize = sizeof(PrivateSettings); break;
    case OEMDM_DEFAULT: write_defaults(p->pOEMDMOut); break;
    case OEMDM_CONVERT: convert(*p); break;
    case OEMDM_MERGE:
      convert(*p);
      write_defaults(p->pOEMDMOut);
      break;
  }
  return S_OK;
}

HRESULT Uni_EnableDriver(IPrintOemUni2*, DWORD, DWORD, DRVENABLEDATA* ded) {
  // The hook table replaces ded's contents; a null ded is ignored and the call still succeeds.
  if (ded) *ded = hook_table();
  return S_OK;
}

HRESULT Uni_DisableDriver(IPrintOemUni2* p) {
  release_service(self(p));
  return S_OK;
}

HRESULT Uni_EnablePDEV(IPrintOemUni2*, PDEVOBJ, WCHAR*, ULONG, HSURF*, ULONG, void*, ULONG, void*,
                       DRVENABLEDATA* ded, void** pdevOEM) {
  // The state lives in the device's pdevOEM until Uni_DisablePDEV frees it; a null state from
  // short memory fails the call.
  DeviceState* st = new_device_state(ded);
  if (pdevOEM) *pdevOEM = st;
  return st ? S_OK : E_FAIL;
}

HRESULT Uni_DisablePDEV(IPrintOemUni2*, PDEVOBJ devobj) {
  if (devobj) {
    free_device_state(static_cast<DeviceState*>(devobj->pdevOEM));
    devobj->pdevOEM = nullptr;
  }
  return S_OK;
}

HRESULT Uni_ResetPDEV(IPrintOemUni2*, PDEVOBJ oldDev, PDEVOBJ newDev) {
  if (oldDev && newDev)
    move_pages(static_cast<DeviceState*>(oldDev->pdevOEM), static_cast<DeviceState*>(newDev->pdevOEM));
  return S_OK;
}

HRESULT Uni_PublishDriverInterface(IPrintOemUni2* p, IUnknown* driver) {
  COemUni2* o = self(p);
  // The first service obtained is kept, and later calls succeed without asking the driver again.
  if (o->service) return S_OK;
  void* svc = nullptr;
  if (!driver || FAILED(driver->lpVtbl->QueryInterface(driver, IID_IPrintOemDriverUni, &svc)) || !svc) {
    o->service = nullptr;
    return E_FAIL;
  }
  o->service = static_cast<IPrintOemDriverUni*>(svc);
  return S_OK;
}

HRESULT Uni_GetImplementedMethod(IPrintOemUni2*, const char* name) {
  // Only CommandCallback is reported as implemented; every other optional method answers S_FALSE
  // here.
  return name && std::strcmp(name, "CommandCallback") == 0 ? S_OK : S_FALSE;
}

HRESULT Uni_CommandCallback(IPrintOemUni2*, PDEVOBJ, DWORD, DWORD, DWORD*, INT* result) {
  // Every command yields 0.
  if (result) *result = 0;
  return S_OK;
}

HRESULT Uni_FilterGraphics(IPrintOemUni2* p, PDEVOBJ devobj, BYTE* buffer, DWORD length) {
  COemUni2* o = self(p);
  DWORD written = 0;
  // Without a service the band data cannot be spooled, and the call reports S_FALSE.
  if (!o->service) return S_FALSE;
  o->service->lpVtbl->DrvWriteSpoolBuf(o->service, devobj, buffer, length, &written);
  // A short write to the spool also reports S_FALSE.
  return written == length ? S_OK : S_FALSE;
}

// The remaining optional methods are left to the driver; each answers E_NOTIMPL.
HRESULT Uni_DriverDMS(IPrintOemUni2*, void*, void*, DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT Uni_ImageProcessing(IPrintOemUni2*, PDEVOBJ, BYTE*, BITMAPINFOHEADER*, BYTE*, DWORD, void*, BYTE**) {
  return E_NOTIMPL;
}
HRESULT Uni_Compression(IPrintOemUni2*, PDEVOBJ, BYTE*, BYTE*, DWORD, DWORD, INT*) { return E_NOTIMPL; }
HRESULT Uni_HalftonePattern(IPrintOemUni2*, PDEVOBJ, BYTE*, DWORD, DWORD, DWORD, const BYTE*, DWORD) {
  return E_NOTIMPL;
}
HRESULT Uni_MemoryUsage(IPrintOemUni2*, PDEVOBJ, void*) { return E_NOTIMPL; }
HRESULT Uni_TTYGetInfo(IPrintOemUni2*, PDEVOBJ, DWORD, void*, DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT Uni_DownloadFontHeader(IPrintOemUni2*, PDEVOBJ, void*, DWORD*) { return E_NOTIMPL; }
HRESULT Uni_DownloadCharGlyph(IPrintOemUni2*, PDEVOBJ, void*, HGLYPH, DWORD*, DWORD*) { return E_NOTIMPL; }
HRESULT Uni_TTDownloadMethod(IPrintOemUni2*, PDEVOBJ, void*, DWORD*) { return E_NOTIMPL; }
HRESULT Uni_OutputCharStr(IPrintOemUni2*, PDEVOBJ, void*, DWORD, DWORD, void*) { return E_NOTIMPL; }
HRESULT Uni_SendFontCmd(IPrintOemUni2*, PDEVOBJ, void*, void*) { return E_NOTIMPL; }
HRESULT Uni_TextOutAsBitmap(IPrintOemUni2*, SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                            BRUSHOBJ*, POINTL*, MIX) {
  return E_NOTIMPL;
}
HRESULT Uni_WritePrinter(IPrintOemUni2*, PDEVOBJ, void*, DWORD, DWORD*) { return E_NOTIMPL; }

// The entries must keep the interface's method order, because the driver calls them by their
// position in the table.
const IPrintOemUni2Vtbl uniVtbl = {
    Uni_QueryInterface,   Uni_AddRef,           Uni_Release,          Uni_GetInfo,
    Uni_DevMode,          Uni_EnableDriver,     Uni_DisableDriver,    Uni_EnablePDEV,
    Uni_DisablePDEV,      Uni_ResetPDEV,        Uni_PublishDriverInterface,
    Uni_GetImplementedMethod, Uni_DriverDMS,    Uni_CommandCallback,  Uni_ImageProcessing,
    Uni_FilterGraphics,   Uni_Compression,      Uni_HalftonePattern,  Uni_MemoryUsage,
    Uni_TTYGetInfo,       Uni_DownloadFontHeader, Uni_DownloadCharGlyph, Uni_TTDownloadMethod,
    Uni_OutputCharStr,    Uni_SendFontCmd,      Uni_TextOutAsBitmap,  Uni_WritePrinter,
};

// ---- COemCF ----

struct COemCF {
  IClassFactory iface;
  volatile LONG ref;
};

COemCF* self(IClassFactory* p) { return reinterpret_cast<COemCF*>(p); }

ULONG CF_AddRef(IClassFactory* p) { return ULONG(InterlockedIncrement(&self(p)->ref)); }

ULONG CF_Release(IClassFactory* p) {
  LONG n = InterlockedDecrement(&self(p)->ref);
  // The factory does not touch liveObjects; only COemUni2 objects keep the module loaded.
  if (n == 0) delete self(p);
  return ULONG(n);
}

HRESULT CF_QueryInterface(IClassFactory* p, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
    *out = p;
    CF_AddRef(p);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The new object starts with one reference, and a successful query adds the caller's. The release
// below drops the creation reference, so a failed query deletes the object and lowers liveObjects
// again.
HRESULT CF_CreateInstance(IClassFactory*, IUnknown* outer, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* o = new (std::nothrow) COemUni2{{&uniVtbl}, 1, nullptr};
  if (!o) return E_OUTOFMEMORY;
  InterlockedIncrement(&liveObjects);
  HRESULT hr = Uni_QueryInterface(&o->iface, iid, out);
  Uni_Release(&o->iface);
  return hr;
}

// Each lock must be matched by an unlock before DllCanUnloadNow can answer S_OK.
HRESULT CF_LockServer(IClassFactory*, BOOL lock) {
  if (lock) InterlockedIncrement(&serverLocks);
  else InterlockedDecrement(&serverLocks);
  return S_OK;
}

const IClassFactoryVtbl cfVtbl = {CF_QueryInterface, CF_AddRef, CF_Release, CF_CreateInstance, CF_LockServer};

}  // namespace
}  // namespace prnplug

PRNPLUG_API HRESULT DllCanUnloadNow() {
  using namespace prnplug;
  // Unloading is allowed only when no rendering object is alive and no server lock is held.
  return __atomic_load_n(&liveObjects, __ATOMIC_SEQ_CST) == 0 && __atomic_load_n(&serverLocks, __ATOMIC_SEQ_CST) == 0
             ? S_OK
             : S_FALSE;
}

PRNPLUG_API HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
  using namespace prnplug;
  if (!out) return E_POINTER;
  *out = nullptr;
  // Only the rendering class is served. Each call makes a new factory and returns it with one
  // reference, using the same create, query and release pattern as CF_CreateInstance.
  if (!IsEqualGUID(clsid, CLSID_OEMRENDER)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* cf = new (std::nothrow) COemCF{{&cfVtbl}, 1};
  if (!cf) return E_OUTOFMEMORY;
  HRESULT hr = CF_QueryInterface(&cf->iface, iid, out);
  CF_Release(&cf->iface);
  return hr;
}
