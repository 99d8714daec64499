// Device context handles, brushes, the memory context and the drawing calls
// built on DeviceContext::draw_pixels and fill_rect.
#include "platform/dc.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// A brush is only a colour, stored with its high byte cleared; its handle is its own address.
struct Brush {
  COLORREF colour;
};

// One mutex guards both the context table and the brush table.
std::mutex& dc_mutex() {
  static std::mutex m;
  return m;
}
// Owns every registered context; the key is the object's address, which is also its HDC.
std::unordered_map<void*, std::unique_ptr<platform::DeviceContext>>& contexts() {
  static std::unordered_map<void*, std::unique_ptr<platform::DeviceContext>> t;
  return t;
}
std::unordered_map<void*, std::unique_ptr<Brush>>& brushes() {
  static std::unordered_map<void*, std::unique_ptr<Brush>> t;
  return t;
}

// DeleteObject reaches brushes through the platform's object table hook.
bool delete_brush(void* object) {
  // Returning false for a handle that is not a brush lets DeleteObject move on to the other
  // registered deleters.
  std::lock_guard<std::mutex> lock(dc_mutex());
  return brushes().erase(object) > 0;
}

// Registers the brush deleter once per process, when the first context or brush is created.
void ensure_deleter() {
  static std::once_flag once;
  std::call_once(once, [] { platform::register_object_deleter(&delete_brush); });
}

// Also serves as the brush-type test in SelectObject: false means the handle is not a live brush.
bool brush_colour(HBRUSH brush, COLORREF& colour) {
  std::lock_guard<std::mutex> lock(dc_mutex());
  auto it = brushes().find(brush);
  if (it == brushes().end()) return false;
  colour = it->second->colour;
  return true;
}

// Memory context: draws into the bitmap selected into it. It owns the 1 x 1
// monochrome bitmap it starts with.
class MemoryContext : public platform::DeviceContext {
 public:
  // Starts with its own 1 x 1 one-bit bitmap selected, so drawing before any SelectObject still
  // has a target.
  MemoryContext() {
    initial_ = platform::create_bitmap(1, 1, 1);
    selected_ = initial_;
  }
  // Only the initial bitmap is deleted; a bitmap the caller selected stays the caller's to delete.
  ~MemoryContext() override { DeleteObject(initial_); }

  bool draw_pixels(int x, int y, int w, int h, const platform::DibPixels& src, int sx, int sy,
                   int sw, int sh, DWORD rop) override {
    platform::BitmapView view;
    // If the selected bitmap has been deleted, bitmap_view fails and nothing is drawn.
    if (!platform::bitmap_view(selected_, view)) return false;
    return platform::draw_into_bitmap(view, *this, x, y, w, h, src, sx, sy, sw, sh, rop);
  }
  bool fill_rect(const RECT& r, COLORREF colour) override {
    platform::BitmapView view;
    if (!platform::bitmap_view(selected_, view)) return false;
    return platform::fill_bitmap_rect(view, r, colour);
  }
  HBITMAP selected_bitmap() const override { return selected_; }
  HBITMAP select_bitmap(HBITMAP bitmap) override {
    platform::BitmapView view;
    // A handle that is not a live bitmap leaves the selection as it is and returns null.
    if (!platform::bitmap_view(bitmap, view)) return nullptr;
    HBITMAP old = selected_;
    selected_ = bitmap;
    return old;
  }

 private:
  HBITMAP initial_ = nullptr;
  HBITMAP selected_ = nullptr;
};

bool is_bitmap(HGDIOBJ object) {
  platform::BitmapView view;
  return platform::bitmap_view(static_cast<HBITMAP>(object), view);
}

// Raster operations whose result does not depend on the source.
bool uses_source(DWORD rop) {
  // Returns true when the result does depend on the source. The ternary code sits in bits 16-23,
  // and its bit i is the result for i = P*4 + S*2 + D, so shifting by 2 pairs each S=1 entry with
  // its S=0 entry. SRCCOPY's 0xCC gives 0x33 against 0x00 and uses the source; PATCOPY's 0xF0
  // gives 0x30 against 0x30 and does not.
  unsigned code = (rop >> 16) & 0xFF;
  return ((code >> 2) & 0x33) != (code & 0x33);
}

// Describes the caller's memory in place. Only uncompressed 1, 4, 8, 24 and 32-bit pictures with
// positive width and nonzero height are accepted. The palette count is biClrUsed capped at the
// depth's maximum (300 at 8 bits gives 256), or all 2^depth entries when biClrUsed is 0.
bool dib_from_info(const void* bits, const BITMAPINFO* info, platform::DibPixels& p, bool& topDown) {
  if (!bits || !info) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  p.width = h.biWidth;
  p.height = std::abs(h.biHeight);
  p.bitsPerPixel = bpp;
  p.stride = platform::dib_stride(p.width, bpp);
  p.bits = static_cast<const uint8_t*>(bits);
  if (bpp <= 8) {
    p.palette = info->bmiColors;
    p.paletteSize = h.biClrUsed ? int(std::min<DWORD>(h.biClrUsed, DWORD(1) << bpp)) : 1 << bpp;
  }
  // Row order is reported to the caller, which must flip or reject top-down data.
  topDown = h.biHeight < 0;
  return true;
}

}  // namespace

namespace platform {

// The map takes ownership, and the handle is the object's address.
HDC register_device_context(std::unique_ptr<DeviceContext> context) {
  if (!context) return nullptr;
  ensure_deleter();
  std::lock_guard<std::mutex> lock(dc_mutex());
  void* key = context.get();
  contexts().emplace(key, std::move(context));
  return static_cast<HDC>(key);
}

// The returned pointer is used after the lock is released; it stays valid until DeleteDC removes
// the context.
DeviceContext* device_context(HDC dc) {
  std::lock_guard<std::mutex> lock(dc_mutex());
  auto it = contexts().find(dc);
  return it == contexts().end() ? nullptr : it->second.get();
}

size_t live_device_context_count() {
  std::lock_guard<std::mutex> lock(dc_mutex());
  // Counts brushes as well as contexts.
  return contexts().size() + brushes().size();
}

// Returns false for a handle that is not a live bitmap.
bool dib_pixels(HBITMAP bitmap, DibPixels& out) {
  BitmapView v;
  if (!bitmap_view(bitmap, v)) return false;
  out = DibPixels(v);
  return true;
}

// Expands each 4-bit index into its own byte, high nibble first: the source byte 0xA3 gives the
// pixels 0x0A and 0x03. Other depths are returned unchanged; otherwise the result points into
// storage, which must outlive it.
DibPixels widen_nibbles(const DibPixels& in, std::vector<uint8_t>& storage) {
  if (in.bitsPerPixel != 4 || !in.bits) return in;
  DibPixels out = in;
  out.bitsPerPixel = 8;
  out.stride = dib_stride(in.width, 8);
  storage.assign(size_t(out.stride) * in.height, 0);
  for (int r = 0; r < in.height; ++r) {
    const uint8_t* s = in.bits + size_t(r) * in.stride;
    uint8_t* d = storage.data() + size_t(r) * out.stride;
    for (int x = 0; x < in.width; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
  }
  out.bits = storage.data();
  return out;
}

}  // namespace platform

HDC CreateCompatibleDC(HDC) {
  // The argument is ignored; every new context is a memory context with its own initial bitmap.
  return platform::register_device_context(std::make_unique<MemoryContext>());
}

BOOL DeleteDC(HDC dc) {
  std::unique_ptr<platform::DeviceContext> doomed;
  {
    std::lock_guard<std::mutex> lock(dc_mutex());
    auto it = contexts().find(dc);
    if (it == contexts().end()) return FALSE;
    // The context leaves the table under the lock and is destroyed when doomed goes out of scope,
    // after unlocking. Its destructor calls DeleteObject, which may reach delete_brush, and that
    // would lock dc_mutex again, which a std::mutex held by the same thread does not allow.
    doomed = std::move(it->second);
    contexts().erase(it);
  }
  return TRUE;  // destroyed outside the lock (it deletes its own bitmap)
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  platform::DeviceContext* c = platform::device_context(dc);
  if (!c || !object) return nullptr;
  COLORREF colour;
  // Brushes are tested before bitmaps, and for a brush the previously selected brush handle is
  // returned.
  if (brush_colour(static_cast<HBRUSH>(object), colour)) {
    HBRUSH old = c->brush;
    c->brush = static_cast<HBRUSH>(object);
    c->brushColour = colour;
    return old;
  }
  if (is_bitmap(object)) return c->select_bitmap(static_cast<HBITMAP>(object));
  // Anything that is neither a live brush nor a live bitmap is refused with null.
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
  platform::DeviceContext* c = platform::device_context(dc);
  if (!c) return nullptr;
  // Only the bitmap and brush kinds are answered; any other kind gives null.
  if (kind == OBJ_BITMAP) return c->selected_bitmap();
  if (kind == OBJ_BRUSH) return c->brush;
  return nullptr;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  ensure_deleter();
  // The high byte of the colour is cleared, so 0x01FF0000 is stored as 0x00FF0000.
  auto b = std::make_unique<Brush>(Brush{colour & 0x00FFFFFF});
  std::lock_guard<std::mutex> lock(dc_mutex());
  void* key = b.get();
  brushes().emplace(key, std::move(b));
  return static_cast<HBRUSH>(key);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  platform::DeviceContext* c = platform::device_context(dc);
  COLORREF colour;
  // Both the context and the brush must be live handles.
  if (!c || !rect || !brush_colour(brush, colour)) return 0;
  return c->fill_rect(*rect, colour) ? 1 : 0;
}

int SetStretchBltMode(HDC dc, int mode) {
  platform::DeviceContext* c = platform::device_context(dc);
  // Modes outside BLACKONWHITE..HALFTONE are refused with 0; otherwise the previous mode is
  // returned.
  if (!c || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = c->stretchMode;
  c->stretchMode = mode;
  return old;
}

int GetStretchBltMode(HDC dc) {
  platform::DeviceContext* c = platform::device_context(dc);
  return c ? c->stretchMode : 0;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
  platform::DeviceContext* c = platform::device_context(dc);
  if (!c) return FALSE;
  if (old) *old = c->brushOrigin;
  c->brushOrigin = POINT{x, y};
  return TRUE;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  platform::DeviceContext* c = platform::device_context(dc);
  if (!c) return CLR_INVALID;
  COLORREF old = c->backgroundColour;
  // Colours are stored without their high byte, the same as text colours.
  c->backgroundColour = colour & 0x00FFFFFF;
  return old;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  platform::DeviceContext* c = platform::device_context(dc);
  if (!c) return CLR_INVALID;
  COLORREF old = c->textColour;
  c->textColour = colour & 0x00FFFFFF;
  return old;
}

COLORREF GetBkColor(HDC dc) {
  platform::DeviceContext* c = platform::device_context(dc);
  return c ? c->backgroundColour : CLR_INVALID;
}

COLORREF GetTextColor(HDC dc) {
  platform::DeviceContext* c = platform::device_context(dc);
  return c ? c->textColour : CLR_INVALID;
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
  platform::DeviceContext* d = platform::device_context(dst);
  if (!d) return FALSE;
  platform::DibPixels pixels;
  // The source context is looked up only for operations that read it; otherwise src may hold any
  // value and pixels stay empty.
  if (uses_source(rop)) {
    platform::DeviceContext* s = platform::device_context(src);
    if (!s || !platform::dib_pixels(s->selected_bitmap(), pixels)) return FALSE;
    // Marks the pixels as coming from a context and carries that context's background colour along
    // to draw_pixels.
    pixels.fromContext = true;
    pixels.contextBackground = s->backgroundColour;
  }
  return d->draw_pixels(x, y, w, h, pixels, sx, sy, sw, sh, rop) ? TRUE : FALSE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  // A StretchBlt where the source rectangle takes the destination's width and height.
  return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT, DWORD rop) {
  platform::DeviceContext* d = platform::device_context(dc);
  platform::DibPixels p;
  bool topDown = false;
  if (!d || !dib_from_info(bits, info, p, topDown)) return 0;
  std::vector<uint8_t> flipped;
  // flipped must stay alive until draw_pixels returns, because p.bits then points into it.
  if (topDown) {
    // Reorder into bottom-up rows, the form every context takes.
    flipped.resize(size_t(p.stride) * p.height);
    for (int r = 0; r < p.height; ++r)
      std::copy_n(p.bits + size_t(r) * p.stride, p.stride,
                  flipped.data() + size_t(p.height - 1 - r) * p.stride);
    p.bits = flipped.data();
  }
  if (!d->draw_pixels(x, y, w, h, p, sx, sy, sw, sh, rop)) return 0;
  // On success returns the source height as a row count, with its sign dropped.
  return std::abs(sh);
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
  platform::DeviceContext* d = platform::device_context(dc);
  platform::DibPixels p;
  bool topDown = false;
  // Only bottom-up data is accepted here.
  if (!d || !dib_from_info(bits, info, p, topDown) || topDown) return 0;
  if (startScan >= UINT(p.height) || lines == 0) return 0;
  lines = std::min<UINT>(lines, UINT(p.height) - startScan);
  // The band in bits holds picture rows [top, top + lines) counted from the top.
  int top = p.height - int(startScan) - int(lines);
  p.height = int(lines);
  // The requested source rows [sy, sy + h) are cut to the band: with sy 0 and h 100 that leaves
  // rows 70-89, drawn at y + 70 starting from band row 0.
  int y0 = std::max(sy, top), y1 = std::min<int>(sy + int(h), top + int(lines));
  if (y1 <= y0) return 0;
  int dy = y + (y0 - sy);
  // Drawn one to one with SRCCOPY. The return value is the band's row count, not the number of
  // rows drawn.
  if (!d->draw_pixels(x, dy, int(w), y1 - y0, p, sx, y0 - top, int(w), y1 - y0, SRCCOPY)) return 0;
  return int(lines);
}
