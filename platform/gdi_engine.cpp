// Engine string and font objects: the public structure first, the engine's
// own data behind it, so a pointer to either is a pointer to both.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gdi_driver.h"

namespace platform::engine {

// Private data behind each STROBJ handed out: pub is the first member because new_string returns
// &pub and the STROBJ_ services and free_string cast that pointer straight back to StringData, so
// only pointers from new_string may be passed to them.
struct StringData {
  STROBJ pub;
  std::vector<WCHAR> chars;
  std::vector<GLYPHPOS> positions;
  std::vector<int32_t> advances16;  // 1/16 pixel; empty when unknown
  bool positionsAvailable = true;
  // Set by STROBJ_bEnum once it has handed out the single batch and cleared by STROBJ_vEnumStart,
  // so a driver's enumeration loop sees TRUE once and then FALSE.
  bool enumerated = false;
};

// Same layout rule as StringData; xo carries no data of its own, and its address is what
// XFORMOBJ_iGetFloatObjXform steps back from to reach the font.
struct FontData {
  FONTOBJ pub;
  IFIMETRICS metrics;
  XFORMOBJ xo;
  FLOATOBJ_XFORM xform;
  bool withMetrics;
  bool withXform;
};

STROBJ* new_string(ULONG n, const WCHAR* chars, const POINTL* origins, const int32_t* advances16,
                   const RECTL& background, ULONG charInc, bool positionsAvailable) {
  // The () value-initialises the object, so pub starts zeroed and pwszOrg and pgp stay null unless
  // set below.
  auto* s = new StringData();
  s->pub.cGlyphs = n;
  s->pub.flAccel = SO_HORIZONTAL | (chars ? 0 : SO_GLYPHINDEX_TEXTOUT);
  s->pub.ulCharInc = charInc;
  s->pub.rclBkGround = background;
  if (chars) {
    s->chars.assign(chars, chars + n);
    // A terminating zero after the n characters makes pwszOrg a zero-terminated string.
    s->chars.push_back(0);
    s->pub.pwszOrg = s->chars.data();
  }
  s->positions.resize(n);
  for (ULONG i = 0; i < n; ++i) {
    // Glyph handles are simply 1..n; without origins every glyph sits at the bottom-left corner of
    // the background box.
    s->positions[i].hg = i + 1;
    s->positions[i].ptl = origins ? origins[i] : POINTL{background.left, background.bottom};
  }
  if (advances16) s->advances16.assign(advances16, advances16 + n);
  s->positionsAvailable = positionsAvailable;
  return &s->pub;
}

void free_string(STROBJ* s) { delete reinterpret_cast<StringData*>(s); }

FONTOBJ* new_font(LONG unitsPerEm, double emPixels, LONG dpiX, LONG dpiY, const char16_t* face,
                  bool withMetrics, bool withXform) {
  auto* f = new FontData();
  f->pub.iUniq = 1;
  f->pub.iFace = 1;
  f->pub.flFontType = FO_TYPE_TRUETYPE;
  f->pub.sizLogResPpi = {dpiX, dpiY};
  std::memset(&f->metrics, 0, sizeof f->metrics);
  f->metrics.cjThis = sizeof(IFIMETRICS);
  f->metrics.fwdUnitsPerEm = unitsPerEm;
  // Ascender and descender are fixed shares of the em: with 2048 units per em they are 1638 and
  // 409 after integer division.
  f->metrics.fwdWinAscender = unitsPerEm * 8 / 10;
  f->metrics.fwdWinDescender = unitsPerEm * 2 / 10;
  // At most 31 units are copied, so the 32-unit name keeps a zero from the memset.
  for (int i = 0; face && face[i] && i < 31; ++i) f->metrics.szFaceName[i] = face[i];
  // Pixels per design unit: a 24-pixel em at 2048 units gives about 0.0117; a unitsPerEm of zero
  // or less gives an all-zero transform.
  double scale = unitsPerEm > 0 ? emPixels / unitsPerEm : 0;
  f->xform = {FLOATL(scale), 0, 0, FLOATL(scale), 0, 0};
  f->withMetrics = withMetrics;
  f->withXform = withXform;
  return &f->pub;
}

void free_font(FONTOBJ* f) { delete reinterpret_cast<FontData*>(f); }

}  // namespace platform::engine

using platform::engine::FontData;
using platform::engine::StringData;

void STROBJ_vEnumStart(STROBJ* pstro) {
  if (pstro) reinterpret_cast<StringData*>(pstro)->enumerated = false;
}

BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* count, GLYPHPOS** ppgpos) {
  if (!pstro || !count || !ppgpos) return FALSE;
  auto* s = reinterpret_cast<StringData*>(pstro);
  if (!s->positionsAvailable || s->enumerated) {
    *count = 0;
    *ppgpos = nullptr;
    return FALSE;
  }
  s->enumerated = true;
  *count = ULONG(s->positions.size());
  *ppgpos = s->positions.data();
  return TRUE;
}

BOOL STROBJ_bGetAdvanceWidths(STROBJ* pstro, ULONG iFirst, ULONG c, POINTQF* out) {
  if (!pstro || !out) return FALSE;
  auto* s = reinterpret_cast<StringData*>(pstro);
  // Comparing c with size - iFirst instead of iFirst + c with size keeps the sum from wrapping;
  // iFirst 2 and c 3 need at least 5 stored advances.
  if (s->advances16.empty() || iFirst > s->advances16.size() || c > s->advances16.size() - iFirst) return FALSE;
  // An advance of 160 sixteenths (10 pixels) becomes 160 << 32, which equals 10 << 36, the value
  // 10 in 28.36.
  for (ULONG i = 0; i < c; ++i) {
    // 28.36: the 1/16-pixel value sits in the high 32 bits.
    out[i].x = int64_t(s->advances16[iFirst + i]) * (int64_t(1) << 32);
    out[i].y = 0;
  }
  return TRUE;
}

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  if (!pfo) return nullptr;
  auto* f = reinterpret_cast<FontData*>(pfo);
  return f->withMetrics ? &f->metrics : nullptr;
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  if (!pfo) return nullptr;
  auto* f = reinterpret_cast<FontData*>(pfo);
  return f->withXform ? &f->xo : nullptr;
}

ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* out) {
  if (!pxo || !out) return 0;
  // pxo must come from FONTOBJ_pxoGetXform: the owning FontData is found by stepping back from its
  // xo member by that member's offset.
  auto* f = reinterpret_cast<FontData*>(reinterpret_cast<char*>(pxo) - offsetof(FontData, xo));
  *out = f->xform;
  return 1;
}
