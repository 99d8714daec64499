// A device context that paints through a QPainter, so that the library's
// drawing calls (HBitmapDraw and the blits under it) reach a widget.
#pragma once

#include "platform/dc.h"

class QPainter;

// A new device context over the painter; DeleteDC frees it. The painter must
// outlive the context.
HDC CreatePainterDC(QPainter& painter);
