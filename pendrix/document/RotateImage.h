// Image machinery under the stamps: the resolution of picture files, turning
// a picture by any angle, the anti-aliased dashed frame line and burning a
// stamp into a page with an ink-like blend.
//
// Angles are degrees, counter-clockwise positive on screen; colours are
// 0x00BBGGRR values.
#pragma once

#include <QImage>
#include <QString>

#include "platform/bitmap.h"

struct TDoublePoint {
  double X = 0;
  double Y = 0;
};

// Corners top-left, top-right, bottom-right, bottom-left of a turned picture
// inside its turned bounding box.
using TFrameRect = TDoublePoint[4];

// Sine and cosine of whole degrees 0..359, computed once.
double SinDeg(int degrees);
double CosDeg(int degrees);

// round() with halves to the even neighbour.
int RoundEven(double value);

// Dots per inch recorded in a .bmp, .jpg/.jpeg or .png file (extension without
// regard to case); 200 when the file is missing, unreadable, of another kind or
// records none.
int ImageFileResolution(const QString& path);

// Size of a W x H picture turned by angle degrees:
// round(|H sin a| + |W cos a|) x round(|W sin a| + |H cos a|).
QSize RotatedSize(int width, int height, int angle);

// The corners of a W x H picture turned by angle degrees inside its turned
// bounding box.
void RotatedFrame(int width, int height, int angle, TFrameRect& frame);

// Turns source by angle degrees counter-clockwise into a new bitmap that
// replaces target (the old target is deleted). Quarter turns move whole
// pixels; other angles resample the picture onto the parallelogram of the
// frame corners over the background colour. The result has the depth of the
// old target when that is 8, 24 or 32 bits, otherwise 24 bits; the dimension
// pair follows the source (exchanged for quarter turns). Returns false, leaving
// target alone, when source is not a bitmap.
bool RotateBitmap(HBITMAP source, HBITMAP& target, int angle, TFrameRect& frame, COLORREF background);

// The same for Qt images: the result has the format of target when it is
// Indexed8 or Grayscale8 (8 bits), RGB16 (16), BGR888 (24), RGB32 or ARGB32 (32), otherwise
// BGR888. False for a null source.
bool RotateBitmap(const QImage& source, QImage& target, int angle, TFrameRect& frame, COLORREF background);

// Anti-aliased line (after Xiaolin Wu) from (x1, y1) to (x2, y2) in colour
// on a 24- or 32-bit picture: dashes of about four pixels, or solid when
// selected. Pixels outside the picture are skipped. An image in another format
// is made RGB32 first.
void DrawFrameLine(HBITMAP bitmap, COLORREF color, double x1, double y1, double x2, double y2, bool selected);
void DrawFrameLine(QImage& image, COLORREF color, double x1, double y1, double x2, double y2, bool selected);

// Burns a stamp into a page with its top-left corner at (x, y) of the page.
// One-bit stamp on a one-bit page: the stamp's black pixels are set black in
// the page, placed at byte granularity. Otherwise colours blend like ink:
// pixels of the transparent colour leave the page alone, others cover it with
// the weight round((m + n) / saturation) (m: the largest channel distance from
// the transparent colour, n: the darkest channel of the page). A page that is
// neither 24 nor 32 bits deep is then replaced by a 24-bit copy (same
// dimension pair; the old handle is deleted). Parts outside the page are
// skipped. Returns false when page or stamp is not a picture.
bool BlendStampIntoPage(HBITMAP& page, int x, int y, COLORREF transparent, HBITMAP stamp, double saturation);
bool BlendStampIntoPage(HBITMAP& page, int x, int y, COLORREF transparent, const QImage& stamp,
                        double saturation);

// Ink weight of a stamp pixel over a page pixel: round((m + n) / saturation),
// limited to 0..255 (a hand-edited saturation below 2 would exceed 255; none
// above 0 falls back to the strongest ink).
int InkWeight(COLORREF transparent, COLORREF stampPixel, COLORREF pagePixel, double saturation);
