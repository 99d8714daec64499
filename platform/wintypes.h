// Basic types of the system interfaces the library and the programs were
// designed against. They are written here from what our code needs; sizes are
// fixed so that stored records (text layer, job stream) keep their layout.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t BOOL;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef char16_t WCHAR;
typedef char CHAR;
typedef DWORD COLORREF;
typedef intptr_t LPARAM;
typedef uintptr_t WPARAM;
typedef intptr_t LRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// Opaque handles. Every kind is a distinct pointer type so that a bitmap cannot
// be passed where a memory block is expected; the pointer value is a key into
// the owning table, never dereferenced by callers.
#define PLATFORM_DECLARE_HANDLE(name) \
  struct name##__ {                   \
    int unused;                       \
  };                                  \
  typedef struct name##__* name

PLATFORM_DECLARE_HANDLE(HBITMAP);
PLATFORM_DECLARE_HANDLE(HDC);
PLATFORM_DECLARE_HANDLE(HPALETTE);
PLATFORM_DECLARE_HANDLE(HWND);
typedef void* HANDLE;
typedef void* HGDIOBJ;
typedef void* HLOCAL;
typedef void* HGLOBAL;

#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)((c)&0xFF))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xFF))

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

#pragma pack(push, 1)
// Palette entry as stored in device-independent bitmaps and BMP files.
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

// Header of a device-independent bitmap (the 40-byte form of BMP files).
struct BITMAPINFOHEADER {
  DWORD biSize;          // 40
  LONG biWidth;          // pixels
  LONG biHeight;         // rows; positive: bottom-up
  WORD biPlanes;         // 1
  WORD biBitCount;       // 1, 4, 8, 24 or 32
  DWORD biCompression;   // BI_RGB only
  DWORD biSizeImage;     // bytes of pixel data, may be 0 for BI_RGB
  LONG biXPelsPerMeter;  // resolution
  LONG biYPelsPerMeter;
  DWORD biClrUsed;       // palette entries, 0: full palette for the depth
  DWORD biClrImportant;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];  // followed by the rest of the palette
};

struct BITMAPFILEHEADER {
  WORD bfType;  // "BM"
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)

#define BI_RGB 0
#define DIB_RGB_COLORS 0

// Description of a bitmap as GetObject reports it.
struct BITMAP {
  LONG bmType;        // 0
  LONG bmWidth;       // pixels
  LONG bmHeight;      // rows
  LONG bmWidthBytes;  // bytes per row, padded to 4
  WORD bmPlanes;      // 1
  WORD bmBitsPixel;   // bits per pixel
  void* bmBits;       // first byte of the bottom row
};

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BMP info header layout");
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BMP file header layout");
static_assert(sizeof(RGBQUAD) == 4, "palette entry layout");
