// Drawing bitmaps and raw fax rows into device contexts, bitmap-to-bitmap
// copies and transparent drawing.
#pragma once

#include "platform/dc.h"

namespace faxkit::bitmap {

// HBitmapDraw: 0, or -2 when bitmap is not a bitmap.
int draw_bitmap(HDC dc, HBITMAP bitmap, int x, int y, int w, int h, int sx, int sy, HBRUSH brush);

}  // namespace faxkit::bitmap
