// The printer driver engine: the objects a printer driver core hands to the
// drawing functions of its device (surface, string, font), the function
// table a driver announces, and the engine services a driver or plug-in uses
// to look into a string or font object.
//
// The engine objects are created by a driver core (printer/) with
// engine_new_string / engine_new_font and read by everyone else through the
// services below, as a graphics engine's objects would be. Coordinates are
// device pixels of the surface: during banding, relative to the band.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

typedef void* DHPDEV;     // a driver's own device data
typedef void* HSURF;
typedef void* HDEV;
typedef ULONG FLONG;
typedef ULONG MIX;
typedef ULONG HGLYPH;
typedef float FLOATL;

struct POINTL {
  LONG x;
  LONG y;
};

struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct SIZEL {
  LONG cx;
  LONG cy;
};

// 28.36 fixed point number: 28 integer bits, 36 fraction bits.
struct POINTQF {
  int64_t x;
  int64_t y;
};

// A drawing surface: the page (or the current band of it).
struct SURFOBJ {
  DHPDEV dhpdev;   // the driver's device data of this surface
  HSURF hsurf;
  SIZEL sizlBitmap;  // size of the surface in pixels
  ULONG iType;
};

// Position of one glyph of a string: its origin on the baseline.
struct GLYPHPOS {
  HGLYPH hg;
  void* pgdf;  // glyph definition; not given by this engine
  POINTL ptl;
};

// A string to draw.
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_GLYPHINDEX_TEXTOUT 0x00000100  // drawn by glyph indices; no characters
struct STROBJ {
  ULONG cGlyphs;      // glyphs of the string
  FLONG flAccel;      // SO_ flags
  ULONG ulCharInc;    // fixed advance of every glyph, 0 for proportional text
  RECTL rclBkGround;  // background box of the whole string
  GLYPHPOS* pgp;      // positions when already at hand, else null
  WCHAR* pwszOrg;     // the characters (one per glyph), null when there are none
};

// Metrics of a font face (the part our drivers read).
struct IFIMETRICS {
  ULONG cjThis;          // size of this structure
  LONG fwdUnitsPerEm;    // design units per em
  LONG fwdWinAscender;   // in design units
  LONG fwdWinDescender;
  LONG fwdAveCharWidth;
  FLONG flInfo;          // FM_INFO_ flags
  WCHAR szFaceName[32];
};

#define FO_TYPE_TRUETYPE 0x00000002
struct FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  uintptr_t iTTUniq;
  uintptr_t iFile;
  SIZE sizLogResPpi;  // logical resolution of the device in dots per inch
  ULONG ulStyleSize;
  void* pvConsumer;   // the driver's own use
  void* pvProducer;
};

// Notional (design units) to device transform of a font.
struct FLOATOBJ_XFORM {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
};
struct XFORMOBJ {
  ULONG ulReserved;
};

struct CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
};

struct BRUSHOBJ {
  ULONG iSolidColor;
  void* pvRbrush;
  FLONG flColorType;
};

// Function table entries a driver announces.
typedef void (*PFN)();
struct DRVFN {
  ULONG iFunc;
  PFN pfn;
};
struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;       // entries of pdrvfn
  DRVFN* pdrvfn;
};

// Indices of the driver functions the printer side uses.
#define INDEX_DrvQueryFont 26
#define INDEX_DrvTextOut 23
#define INDEX_DrvSendPage 32
#define INDEX_DrvStartPage 33
#define INDEX_DrvEndDoc 34
#define INDEX_DrvStartDoc 35
#define INDEX_DrvStartBanding 57
#define INDEX_DrvNextBand 58

typedef BOOL (*PFN_DrvTextOut)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                               RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                               MIX mix);
typedef BOOL (*PFN_DrvStartDoc)(SURFOBJ* pso, WCHAR* docName, DWORD jobId);
typedef BOOL (*PFN_DrvEndDoc)(SURFOBJ* pso, FLONG fl);
typedef BOOL (*PFN_DrvStartPage)(SURFOBJ* pso);
typedef BOOL (*PFN_DrvSendPage)(SURFOBJ* pso);
typedef BOOL (*PFN_DrvStartBanding)(SURFOBJ* pso, POINTL* bandOrigin);
typedef BOOL (*PFN_DrvNextBand)(SURFOBJ* pso, POINTL* bandOrigin);
typedef IFIMETRICS* (*PFN_DrvQueryFont)(DHPDEV dhpdev, uintptr_t iFile, ULONG iFace, uintptr_t* pid);

// Engine services.
void STROBJ_vEnumStart(STROBJ* pstro);
// Hands out the glyph positions of the string (all of them in one batch);
// FALSE when there are no more to give.
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* count, GLYPHPOS** ppgpos);
// Advance widths of glyphs iFirst .. iFirst+c-1 in 28.36 device pixels.
BOOL STROBJ_bGetAdvanceWidths(STROBJ* pstro, ULONG iFirst, ULONG c, POINTQF* out);
// The font's face metrics, or null when the engine has none.
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
// The font's notional-to-device transform, or null.
XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// Fills the transform; returns 0 on failure.
ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* out);

// Creating engine objects (the driver core's side).
namespace platform::engine {

struct StringData;  // the engine's private part of a string object
struct FontData;

// A string of n glyphs: characters (null: drawn by glyph index), glyph
// origins, advance widths in 1/16 pixel (null when the engine cannot give
// them) and the background box. Freed with free_string.
STROBJ* new_string(ULONG n, const WCHAR* chars, const POINTL* origins, const int32_t* advances16,
                   const RECTL& background, ULONG charInc, bool positionsAvailable = true);
void free_string(STROBJ* s);

// A font with a uniform scale: design units per em, em height in device
// pixels, device resolution. withMetrics false: the engine has no face
// metrics (FONTOBJ_pifi answers null); withXform false: no transform.
FONTOBJ* new_font(LONG unitsPerEm, double emPixels, LONG dpiX, LONG dpiY, const char16_t* face,
                  bool withMetrics = true, bool withXform = true);
void free_font(FONTOBJ* f);

}  // namespace platform::engine
