// The rendering plug-in interface of the universal printer driver: the
// plug-in object the driver core creates from the plug-in module
// (IPrintOemUni2), the driver services it hands the plug-in
// (IPrintOemDriverUni), the device object both share, and the private
// settings block. Plain structures of function pointers in slot order.
#pragma once

#include "platform/com.h"
#include "platform/gdi_driver.h"

// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}: the virtual printer's plug-in class.
constexpr CLSID CLSID_OEMRENDER = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
// {B91220AC-15CC-4E7A-A21E-9591F34D6F6C}
constexpr IID IID_IPrintOemUni2 = {0xB91220AC, 0x15CC, 0x4E7A, {0xA2, 0x1E, 0x95, 0x91, 0xF3, 0x4D, 0x6F, 0x6C}};
// {D67EBBF1-78BF-11D1-9480-00A0C90640B8}
constexpr IID IID_IPrintOemDriverUni = {0xD67EBBF1, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

struct DEVOBJ;
typedef DEVOBJ* PDEVOBJ;

// The driver's helper routines every plug-in can reach through its device.
struct DRVPROCS {
  DWORD (*DrvWriteSpoolBuf)(PDEVOBJ pdevobj, const void* buffer, DWORD size);  // bytes written
};

// One printer device context as the driver core and its plug-in see it.
// The surfaces the driver draws on carry it as their device data (dhpdev).
struct DEVOBJ {
  DWORD dwSize;       // sizeof(DEVOBJ)
  void* pdevOEM;      // the plug-in's device state (from EnablePDEV)
  HANDLE hEngine;
  HANDLE hPrinter;
  HANDLE hOEM;
  void* pPublicDM;    // device mode, public part
  void* pOEMDM;       // the plug-in's private settings
  const DRVPROCS* pDrvProcs;
};

// Settings block passed to DevMode.
struct OEMDMPARAM {
  DWORD cbSize;
  void* pdriverobj;
  HANDLE hPrinter;
  HANDLE hModule;
  void* pPublicDMIn;
  void* pPublicDMOut;
  void* pOEMDMIn;     // the plug-in's private settings, input
  void* pOEMDMOut;    // output
  DWORD cbBufSize;    // size of the private settings
};

#define OEMGI_GETSIGNATURE 1
#define OEMGI_GETVERSION 3
#define OEMDM_SIZE 1
#define OEMDM_DEFAULT 2
#define OEMDM_CONVERT 3
#define OEMDM_MERGE 4
#define PRINTER_OEMINTF_VERSION 0x00010000

// Driver services (the part this system calls).
struct IPrintOemDriverUni;
struct IPrintOemDriverUniVtbl {
  HRESULT (*QueryInterface)(IPrintOemDriverUni* self, const IID& iid, void** out);
  ULONG (*AddRef)(IPrintOemDriverUni* self);
  ULONG (*Release)(IPrintOemDriverUni* self);
  HRESULT (*DrvWriteSpoolBuf)(IPrintOemDriverUni* self, PDEVOBJ pdevobj, const void* buffer, DWORD size,
                              DWORD* written);
};
struct IPrintOemDriverUni {
  const IPrintOemDriverUniVtbl* lpVtbl;
};

struct IPrintOemUni2;
struct IPrintOemUni2Vtbl {
  // IUnknown
  HRESULT (*QueryInterface)(IPrintOemUni2* self, const IID& iid, void** out);
  ULONG (*AddRef)(IPrintOemUni2* self);
  ULONG (*Release)(IPrintOemUni2* self);
  // IPrintOemCommon
  HRESULT (*GetInfo)(IPrintOemUni2* self, DWORD mode, void* buffer, DWORD size, DWORD* needed);
  HRESULT (*DevMode)(IPrintOemUni2* self, DWORD mode, OEMDMPARAM* param);
  // IPrintOemEngine
  HRESULT (*EnableDriver)(IPrintOemUni2* self, DWORD driverVersion, DWORD size, DRVENABLEDATA* ded);
  HRESULT (*DisableDriver)(IPrintOemUni2* self);
  HRESULT (*EnablePDEV)(IPrintOemUni2* self, PDEVOBJ pdevobj, WCHAR* printerName, ULONG cPatterns,
                        HSURF* phsurfPatterns, ULONG cjGdiInfo, void* pGdiInfo, ULONG cjDevInfo, void* pDevInfo,
                        DRVENABLEDATA* ded, void** pdevOEM);
  HRESULT (*DisablePDEV)(IPrintOemUni2* self, PDEVOBJ pdevobj);
  HRESULT (*ResetPDEV)(IPrintOemUni2* self, PDEVOBJ oldDev, PDEVOBJ newDev);
  // IPrintOemUni
  HRESULT (*PublishDriverInterface)(IPrintOemUni2* self, IUnknown* driver);
  HRESULT (*GetImplementedMethod)(IPrintOemUni2* self, const char* methodName);
  HRESULT (*DriverDMS)(IPrintOemUni2* self, void* devobj, void* buffer, DWORD size, DWORD* needed);
  HRESULT (*CommandCallback)(IPrintOemUni2* self, PDEVOBJ pdevobj, DWORD callbackId, DWORD count,
                             DWORD* params, INT* result);
  HRESULT (*ImageProcessing)(IPrintOemUni2* self, PDEVOBJ pdevobj, BYTE* src, BITMAPINFOHEADER* header,
                             BYTE* colorTable, DWORD callbackId, void* ipp, BYTE** result);
  HRESULT (*FilterGraphics)(IPrintOemUni2* self, PDEVOBJ pdevobj, BYTE* buffer, DWORD length);
  HRESULT (*Compression)(IPrintOemUni2* self, PDEVOBJ pdevobj, BYTE* in, BYTE* out, DWORD inLength,
                         DWORD outLength, INT* result);
  HRESULT (*HalftonePattern)(IPrintOemUni2* self, PDEVOBJ pdevobj, BYTE* pattern, DWORD cx, DWORD cy,
                             DWORD callbackId, const BYTE* resource, DWORD resourceSize);
  HRESULT (*MemoryUsage)(IPrintOemUni2* self, PDEVOBJ pdevobj, void* usage);
  HRESULT (*TTYGetInfo)(IPrintOemUni2* self, PDEVOBJ pdevobj, DWORD infoIndex, void* output, DWORD size,
                        DWORD* needed);
  HRESULT (*DownloadFontHeader)(IPrintOemUni2* self, PDEVOBJ pdevobj, void* font, DWORD* result);
  HRESULT (*DownloadCharGlyph)(IPrintOemUni2* self, PDEVOBJ pdevobj, void* font, HGLYPH glyph, DWORD* width,
                               DWORD* result);
  HRESULT (*TTDownloadMethod)(IPrintOemUni2* self, PDEVOBJ pdevobj, void* font, DWORD* result);
  HRESULT (*OutputCharStr)(IPrintOemUni2* self, PDEVOBJ pdevobj, void* font, DWORD type, DWORD count,
                           void* glyphs);
  HRESULT (*SendFontCmd)(IPrintOemUni2* self, PDEVOBJ pdevobj, void* font, void* info);
  HRESULT (*TextOutAsBitmap)(IPrintOemUni2* self, SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                             RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                             POINTL* pptlOrg, MIX mix);
  // IPrintOemUni2
  HRESULT (*WritePrinter)(IPrintOemUni2* self, PDEVOBJ pdevobj, void* buffer, DWORD size, DWORD* written);
};
struct IPrintOemUni2 {
  const IPrintOemUni2Vtbl* lpVtbl;
};
