// Arithmetic of the view controls of the main window: the zoom list, fitting
// the page into the view, keeping the page in view, the page number box and
// the typed zoom. Pure functions, so the rules can be checked without a window.
#pragma once

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

#include "document/DocumentTypes.h"

// One entry of the zoom list: its text and its value (a percentage, or a
// mode in the high 16 bits: 1 fit width, 2 whole page).
struct TScaleEntry {
  QString Text;
  int Value;
};
inline constexpr int kScaleFitWidth = 1 << 16;
inline constexpr int kScaleWholePage = 2 << 16;
inline int ScaleMode(int value) { return value >> 16; }

// The zoom list in its order; the last entry is "Страница целиком".
const QList<TScaleEntry>& ScaleEntries();
int WholePageScaleIndex();

// The page as shown: width and height swapped for a quarter turn.
QSize ShownPageSize(int pageWidth, int pageHeight, TOrientation orientation);

// Keeps a page of shownSize at scale inside the view: the origin may only
// move the page so far that it never leaves a gap it could fill.
QPoint ClampOrigin(QPoint origin, double scale, QSize shownSize, QSize view);

struct TScaleResult {
  double Scale;
  QPoint Origin;
};
// Scale and origin for a zoom list value: the percentage, or the scale that
// fits the width or the whole page, with the page kept in view.
TScaleResult ComputeScale(int entryValue, QSize shownSize, QSize view, QPoint currentOrigin);

// The page index the page number box asks for (1 when unreadable, at most the
// page count, at least 1).
int PageFromText(const QString& text, int pageCount);

// Bounds of any zoom the user types or steps to; the view's bitmap grows with
// the square of the zoom and a zoom of 0 has no picture at all.
inline constexpr double kMinScale = 0.05;
inline constexpr double kMaxScale = 4.0;

// A typed zoom: "%" removed, '.' or ',' as decimal separator. Empty, not a
// number, or outside [kMinScale, kMaxScale] * 100 gives nothing.
std::optional<double> ParseTypedZoom(QString text);
// The zoom box text after a typed zoom: scale x 100, 3 significant digits.
QString TypedZoomText(double scale);
// The zoom box text after a zoom key: R(scale x 100) + "%".
QString StepZoomText(double scale);
// One Ctrl+plus (+1) or Ctrl+minus (-1) step of 0.05, kept within the bounds.
double StepZoom(double scale, int direction);

// Whether a key typed into the zoom box is kept: digits, the decimal separator
// and Backspace.
bool ZoomBoxAccepts(QChar c);
