// Enumerations shared by the document, the page view, the stamps and the
// forms.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

// Display orientation: ar90 shows the page a quarter turn clockwise, ar180
// upside down, ar270 a quarter turn counter-clockwise.
enum TOrientation { ar0, ar90, ar180, ar270 };
// Printing a page larger than the printable area: shrink it, or cut it off.
enum TPrintParam { ppScale, ppCrop };
// Stamps on a shrunk page: keep their true size, or shrink with the page.
enum TPrintStampParam { pspNotScale, pspScale };
// Saved pages: as they are, smoothed 8-bit grey, or dithered black and white.
enum TFaxImageFormat { fifStandart, fif256GrayScaleBMP, fifBWBMP };

