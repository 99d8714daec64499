// The hooks of the rendering plug-in: every text output call is watched and
// its words are recorded with their boxes, point size and code page; the
// words of the whole document are written as the text block at the end of
// the document. Every hook passes the call on to the driver core and returns
// its result, so text that cannot be captured never disturbs printing.
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/codepage.h"
#include "prnplug/device_state.h"

namespace prnplug {
namespace {

// Finds the plug-in's state through the surface's device handle: the handle is the driver's device
// object, and its OEM pointer holds the DeviceState. It returns null when either link is missing,
// and then every hook fails without calling the core.
DeviceState* state_of(SURFOBJ* pso) {
  if (!pso || !pso->dhpdev) return nullptr;
  auto* devobj = static_cast<PDEVOBJ>(pso->dhpdev);
  return static_cast<DeviceState*>(devobj->pdevOEM);
}

// Sends bytes through the core's spool-write routine and succeeds only when it reports every byte
// written. An empty write counts as done without a call.
bool spool(PDEVOBJ devobj, const void* bytes, DWORD size) {
  if (size == 0) return true;
  if (!devobj || !devobj->pDrvProcs || !devobj->pDrvProcs->DrvWriteSpoolBuf) return false;
  return devobj->pDrvProcs->DrvWriteSpoolBuf(devobj, bytes, size) == size;
}

bool is_cyrillic(WCHAR c) { return c >= 0x0400 && c <= 0x0462; }

// A character code page 1252 lacks and 1251 has (the numero sign of Russian
// documents, for one): stored in 1252 it would turn into "?".
bool only_in_1251(WCHAR c) {
  // ASCII converts the same way in both code pages, so it never needs 1251.
  if (c < 0x80) return false;
  char b;
  BOOL lost = FALSE;
  // The lost flag shows whether 1252 had to substitute its default character; only then is 1251
  // tried.
  WideCharToMultiByte(1252, 0, &c, 1, &b, 1, nullptr, &lost);
  if (!lost) return false;
  WideCharToMultiByte(1251, 0, &c, 1, &b, 1, nullptr, &lost);
  return !lost;
}

// Point size from the font's transform and metrics; 0 when either is missing.
uint16_t point_size(SURFOBJ* pso, FONTOBJ* pfo, const DeviceState& st) {
  if (!pfo) return 0;
  XFORMOBJ* xo = FONTOBJ_pxoGetXform(pfo);
  FLOATOBJ_XFORM xf;
  if (!xo || !XFORMOBJ_iGetFloatObjXform(xo, &xf)) return 0;
  // Vertical scale of the font: the length of the transform's second column, so a rotated font
  // gets the same scale as an upright one.
  float s = std::sqrt(xf.eM21 * xf.eM21 + xf.eM22 * xf.eM22);
  IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
  // Asks the core driver for the metrics when the font object has none.
  if (!ifi && st.queryFont) ifi = st.queryFont(pso->dhpdev, pfo->iFile, pfo->iFace, nullptr);
  if (!ifi || pfo->sizLogResPpi.cy == 0) return 0;
  // Em height in device pixels times 72, rounded; divided by the vertical resolution it gives
  // points. For example, 2048 units per em at a scale of 50/2048 gives 3600, which at 300 pixels
  // per inch is 12 points.
  double scaled = std::trunc(double(ifi->fwdUnitsPerEm) * s * 72 + 0.5);
  // Keeps the cast to LONG in range; a NaN scale fails both comparisons and gives 0.
  if (!(scaled >= 0 && scaled < 2e9)) return 0;
  return uint16_t(LONG(scaled) / pfo->sizLogResPpi.cy);
}

// A record occupies its slot only once these counts move past it, so text written into the current
// slot without a commit is overwritten by the next run.
void commit(DeviceState& st, int page, TextRecord& r, UINT codePage) {
  r.LangId = uint16_t(codePage);
  r.Angle = 0;
  // Text holds kMaxWordChars characters plus this terminator, so a word copied at full length
  // still ends.
  r.Text[kMaxWordChars] = 0;
  ++st.pageRecords[page];
  ++st.totalCount;
}

void capture(SURFOBJ* pso, STROBJ* s, FONTOBJ* pfo, DeviceState& st) {
  // Glyph-index output and empty runs carry no characters to record.
  if (!s || !s->pwszOrg || s->cGlyphs == 0 || (s->flAccel & SO_GLYPHINDEX_TEXTOUT)) return;
  // Records go to the page begun by the latest StartPage; before the first one, pageCount is 0 and
  // nothing is captured.
  const int page = st.pageCount - 1;
  if (page < 0 || page >= kMaxPages || !st.pageBuffers || !st.pageBuffers[page]) return;
  if (st.pageRecords[page] >= kMaxRecordsPerPage) return;
  // From the second band on, a run whose box starts above the band was already recorded in an
  // earlier band.
  if (st.bandY != 0 && s->rclBkGround.top < 0) return;  // captured in the band where it began

  // The whole run gets one code page: 1251 as soon as any character needs it, otherwise 1252.
  UINT codePage = 1252;
  for (ULONG i = 0; i < s->cGlyphs; ++i)
    if (is_cyrillic(s->pwszOrg[i]) || only_in_1251(s->pwszOrg[i])) {
      codePage = 1251;
      break;
    }
  // The buffer is zeroed and receives at most 4095 bytes, so it always ends in a zero and strlen
  // stays inside it.
  char text[4096] = {};
  WideCharToMultiByte(codePage, 0, s->pwszOrg, int(std::min<ULONG>(s->cGlyphs, 4095)), text, 4095, nullptr,
                      nullptr);
  size_t len = std::strlen(text);
  // Trailing blanks and line ends are dropped, so a run of blanks alone gives no record.
  while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t' || text[len - 1] == '\r' || text[len - 1] == '\n'))
    text[--len] = 0;
  if (len == 0) return;

  TextRecord* buf = st.pageBuffers[page];
  TextRecord* r = &buf[st.pageRecords[page]];
  r->Left = int16_t(s->rclBkGround.left);
  r->Right = int16_t(s->rclBkGround.right);
  // Adding the band's origin moves band-relative top and bottom to page coordinates.
  r->Top = int16_t(s->rclBkGround.top + st.bandY);
  r->Bottom = int16_t(s->rclBkGround.bottom + st.bandY);
  r->FontSize = point_size(pso, pfo, st);

  ULONG count = 0;
  GLYPHPOS* pos = nullptr;
  // Words are split only when glyphs carry their own positions (no fixed increment) and one
  // enumeration returns a position for every glyph. Otherwise the run stays whole.
  bool split = s->ulCharInc == 0;
  if (split) {
    STROBJ_vEnumStart(s);
    split = STROBJ_bEnum(s, &count, &pos) && count == s->cGlyphs && pos;
  }
  std::vector<POINTQF> adv;
  if (split) {
    try {
      adv.resize(count);
    } catch (const std::bad_alloc&) {
      split = false;
    }
    // Each word's right edge needs the advance widths. Failing to allocate or fetch them keeps the
    // run whole.
    split = split && STROBJ_bGetAdvanceWidths(s, 0, count, adv.data());
  }
  if (!split) {
    // One record for the whole run with its background box and text.
    std::memcpy(r->Text, text, std::min<size_t>(len, kMaxWordChars));
    commit(st, page, *r, codePage);
    return;
  }
  // Glyph i carries byte i of the converted text (len <= count).
  auto x = [&](size_t i) { return LONG(pos[i].ptl.x); };
  // The high 32 bits hold sixteenths of a device unit, so a high word of 160 gives an advance of
  // 10.
  auto advance = [&](size_t i) { return LONG(int32_t(adv[i].x >> 32) / 16); };
  size_t i = 0;
  // Leading blanks move the left edge to the glyph after them.
  while (text[i] == ' ') {
    r->Left = int16_t(x(i + 1));
    ++i;
  }
  size_t chars = 0;
  // Each character joins the current word, and the word's right edge grows to the end of that
  // glyph's advance. A blank run closes the record and starts a new one at the next character. For
  // example, "ab  cd" gives "ab" from x(0) to x(1)+advance(1), then "cd" starting at x(4).
  while (i < len) {
    char c = text[i];
    if (c == 0) break;
    if (c != ' ') {
      // Characters past kMaxWordChars are left out of the text but still widen the box.
      if (chars < kMaxWordChars) r->Text[chars++] = c;
      r->Right = int16_t(x(i) + advance(i));
      ++i;
      continue;
    }
    size_t k = i;
    while (text[k] == ' ') ++k;
    if (text[k] == 0) break;
    // A split needs a free slot after the current one for the new word.
    if (st.pageRecords[page] + 1 >= kMaxRecordsPerPage) break;  // no room: the rest of the run is dropped
    TextRecord* next = r + 1;
    *next = *r;
    std::memset(next->Text, 0, sizeof next->Text);
    commit(st, page, *r, codePage);
    r = next;
    r->Text[0] = text[k];
    chars = 1;
    r->Left = int16_t(x(k));
    r->Right = int16_t(x(k) + advance(k));
    i = k + 1;
  }
  commit(st, page, *r, codePage);
}

BOOL HookTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                 BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  DeviceState* st = state_of(pso);
  if (!st) return FALSE;
  // Capture runs before the core draws, and any exception is swallowed so the core call still
  // happens.
  try {
    capture(pso, pstro, pfo, *st);
  } catch (...) {
    // Capture never disturbs printing.
  }
  if (!st->textOut) return FALSE;
  return st->textOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}

BOOL HookStartDoc(SURFOBJ* pso, WCHAR* docName, DWORD jobId) {
  DeviceState* st = state_of(pso);
  return st && st->startDoc ? st->startDoc(pso, docName, jobId) : FALSE;
}

BOOL HookEndDoc(SURFOBJ* pso, FLONG fl) {
  DeviceState* st = state_of(pso);
  if (!st) return FALSE;
  // The text block is spooled before the core ends the document, and its result does not affect
  // the hook's result.
  write_text_block(static_cast<PDEVOBJ>(pso->dhpdev), *st);
  return st->endDoc ? st->endDoc(pso, fl) : FALSE;
}

BOOL HookStartPage(SURFOBJ* pso) {
  DeviceState* st = state_of(pso);
  if (!st) return FALSE;
  // A previous page with no records has its buffer freed and its pointer cleared; capture and
  // write_text_block both treat that as a page without data.
  if (st->pageCount > 0 && st->pageCount <= kMaxPages) {
    // Trim the previous page's buffer to its records; keep it when that fails.
    int prev = st->pageCount - 1;
    TextRecord* old = st->pageBuffers[prev];
    if (old) {
      size_t bytes = size_t(st->pageRecords[prev]) * sizeof(TextRecord);
      if (bytes == 0) {
        std::free(old);
        st->pageBuffers[prev] = nullptr;
      } else if (void* shrunk = std::realloc(old, bytes)) {
        st->pageBuffers[prev] = static_cast<TextRecord*>(shrunk);
      }
    }
  }
  if (st->pageCount < kMaxPages) {
    // Each new page gets a zeroed buffer of kMaxRecordsPerPage records; a failed calloc leaves a
    // null pointer, which capture skips.
    st->pageBuffers[st->pageCount] = static_cast<TextRecord*>(std::calloc(kMaxRecordsPerPage, sizeof(TextRecord)));
    st->pageRecords[st->pageCount] = 0;
    ++st->pageCount;
  }
  // The band origin resets at each page, so a page printed without banding uses page coordinates
  // directly.
  st->bandX = 0;
  st->bandY = 0;
  return st->startPage ? st->startPage(pso) : FALSE;
}

BOOL HookStartBanding(SURFOBJ* pso, POINTL* origin) {
  DeviceState* st = state_of(pso);
  if (!st || !st->startBanding) return FALSE;
  BOOL ok = st->startBanding(pso, origin);
  // The origin is recorded only when the core accepted the band; capture adds its y to each box.
  if (ok && origin) {
    st->bandX = origin->x;
    st->bandY = origin->y;
  }
  return ok;
}

BOOL HookNextBand(SURFOBJ* pso, POINTL* origin) {
  DeviceState* st = state_of(pso);
  if (!st || !st->nextBand) return FALSE;
  BOOL ok = st->nextBand(pso, origin);
  if (ok && origin) {
    st->bandX = origin->x;
    st->bandY = origin->y;
  }
  return ok;
}

// These are the driver functions the plug-in replaces; each hook reaches the core through the
// pointers collected in new_device_state.
DRVFN hooks[] = {
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(&HookTextOut)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&HookStartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&HookEndDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&HookStartPage)},
    {INDEX_DrvStartBanding, reinterpret_cast<PFN>(&HookStartBanding)},
    {INDEX_DrvNextBand, reinterpret_cast<PFN>(&HookNextBand)},
};

}  // namespace

DRVENABLEDATA hook_table() { return {PRINTER_OEMINTF_VERSION, ULONG(sizeof hooks / sizeof hooks[0]), hooks}; }

bool write_text_block(PDEVOBJ devobj, const DeviceState& st) {
  // A document with no captured text gets no block at all.
  if (st.totalCount == 0) return true;
  int32_t pages = std::min(st.pageCount, int32_t(kMaxPages));
  // Block layout: the 7-byte marker, the page count in 4 bytes, one 4-byte record count per page,
  // then each page's records in order. Writing stops at the first failed write.
  bool ok = spool(devobj, "\x1b*TEXT*", 7) && spool(devobj, &pages, 4) &&
            spool(devobj, st.pageRecords, DWORD(pages) * 4);
  for (int p = 0; ok && p < pages; ++p)
    if (st.pageRecords[p] > 0 && st.pageBuffers[p])
      ok = spool(devobj, st.pageBuffers[p], DWORD(st.pageRecords[p]) * sizeof(TextRecord));
  return ok;
}

DeviceState* new_device_state(const DRVENABLEDATA* core) {
  auto* st = new (std::nothrow) DeviceState();
  if (!st) return nullptr;
  st->pageRecords = static_cast<int32_t*>(std::calloc(kMaxPages, sizeof(int32_t)));
  st->pageBuffers = static_cast<TextRecord**>(std::calloc(kMaxPages, sizeof(TextRecord*)));
  if (!st->pageRecords || !st->pageBuffers) {
    // free_device_state copes with either array being missing.
    free_device_state(st);
    return nullptr;
  }
  // The core's table is searched by function index, and entries the plug-in does not use are
  // ignored.
  for (ULONG i = 0; core && core->pdrvfn && i < core->c; ++i) {
    PFN f = core->pdrvfn[i].pfn;
    switch (core->pdrvfn[i].iFunc) {
      case INDEX_DrvTextOut: st->textOut = reinterpret_cast<PFN_DrvTextOut>(f); break;
      case INDEX_DrvStartDoc: st->startDoc = reinterpret_cast<PFN_DrvStartDoc>(f); break;
      case INDEX_DrvEndDoc: st->endDoc = reinterpret_cast<PFN_DrvEndDoc>(f); break;
      case INDEX_DrvStartPage: st->startPage = reinterpret_cast<PFN_DrvStartPage>(f); break;
      case INDEX_DrvStartBanding: st->startBanding = reinterpret_cast<PFN_DrvStartBanding>(f); break;
      case INDEX_DrvNextBand: st->nextBand = reinterpret_cast<PFN_DrvNextBand>(f); break;
      case INDEX_DrvQueryFont: st->queryFont = reinterpret_cast<PFN_DrvQueryFont>(f); break;
      default: break;
    }
  }
  return st;
}

void free_device_state(DeviceState* st) {
  if (!st) return;
  if (st->pageBuffers)
    for (int p = 0; p < st->pageCount && p < kMaxPages; ++p) std::free(st->pageBuffers[p]);
  std::free(st->pageBuffers);
  std::free(st->pageRecords);
  delete st;
}

void move_pages(DeviceState* from, DeviceState* to) {
  if (!from || !to || from == to) return;
  // The new state starts empty; its own arrays are replaced by the old ones.
  for (int p = 0; to->pageBuffers && p < to->pageCount && p < kMaxPages; ++p) std::free(to->pageBuffers[p]);
  std::swap(from->pageRecords, to->pageRecords);
  std::swap(from->pageBuffers, to->pageBuffers);
  to->pageCount = from->pageCount;
  to->totalCount = from->totalCount;
  to->bandX = from->bandX;
  to->bandY = from->bandY;
  // With its counts at 0, a later free_device_state of the old state frees only the arrays it now
  // holds, not the buffers the new state owns.
  from->pageCount = 0;
  from->totalCount = 0;
}

}  // namespace prnplug
