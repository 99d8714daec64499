// Drawing into device contexts.
#include "bitmap/draw.h"

#include <algorithm>

#include "bitmap/dib.h"

namespace faxkit::bitmap {

int draw_bitmap(HDC dc, HBITMAP bitmap, int x, int y, int w, int h, int sx, int sy, HBRUSH brush) {
  platform::BitmapView v;
  if (!platform::bitmap_view(bitmap, v)) return -2;
  {
    MemoryDC src(bitmap);
    BitBlt(dc, x, y, w, h, src.get(), sx, sy, SRCCOPY);
  }
  if (brush) {
    // The bitmap covers (v.width - sx) x (v.height - sy) of the rectangle;
    // the brush fills what lies right of it and below it.
    const int coverW = std::max(0, std::min(w, v.width - sx));
    const int coverH = std::max(0, std::min(h, v.height - sy));
    if (coverW < w) {
      RECT r{x + coverW, y, x + w, y + h};
      FillRect(dc, &r, brush);
    }
    if (coverH < h && coverW > 0) {
      RECT r{x, y + coverH, x + coverW, y + h};
      FillRect(dc, &r, brush);
    }
  }
  return 0;
}

}  // namespace faxkit::bitmap
