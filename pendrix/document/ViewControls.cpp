// Zoom arithmetic and the rules of the page number and zoom boxes.
#include "document/ViewControls.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "document/RotateImage.h"

// The list is built once, on the first call, and kept for the run. Percent entries have a
// ScaleMode of 0, and the two fit entries have modes 1 and 2. WholePageScaleIndex depends on
// "Страница целиком" staying last.
const QList<TScaleEntry>& ScaleEntries() {
  static const QList<TScaleEntry> entries{
      {QStringLiteral("100%"), 100},
      {QStringLiteral("75%"), 75},
      {QStringLiteral("50%"), 50},
      {QStringLiteral("33%"), 33},
      {QStringLiteral("25%"), 25},
      {QStringLiteral("10%"), 10},
      {QStringLiteral("5%"), 5},
      {QStringLiteral("По ширине страницы"), kScaleFitWidth},
      {QStringLiteral("Страница целиком"), kScaleWholePage},
  };
  return entries;
}

int WholePageScaleIndex() { return static_cast<int>(ScaleEntries().size()) - 1; }

QSize ShownPageSize(int pageWidth, int pageHeight, TOrientation orientation) {
  if (orientation == ar90 || orientation == ar270) return QSize(pageHeight, pageWidth);
  return QSize(pageWidth, pageHeight);
}

// The origin is kept between view minus scaled page and 0. With a view 800 wide and a page 1000
// wide, x stays in [-200, 0], so the right edge never comes inside. With a page 600 wide, x stays
// in [0, 200], so the page never leaves the view.
QPoint ClampOrigin(QPoint origin, double scale, QSize shownSize, QSize view) {
  const int sw = RoundEven(scale * shownSize.width());
  const int sh = RoundEven(scale * shownSize.height());
  const int dx = view.width() - sw;
  const int dy = view.height() - sh;
  return QPoint(std::clamp(origin.x(), std::min(dx, 0), std::max(dx, 0)),
                std::clamp(origin.y(), std::min(dy, 0), std::max(dy, 0)));
}

TScaleResult ComputeScale(int entryValue, QSize shownSize, QSize view, QPoint currentOrigin) {
  const double W = shownSize.width(), H = shownSize.height();
  const double V = view.width(), U = view.height();
  TScaleResult r{1.0, currentOrigin};
  switch (ScaleMode(entryValue)) {
    case 1:
      r.Scale = V / W;
      r.Origin = QPoint(0, std::max(RoundEven((U - H * r.Scale) / 2), 0));
      break;
    case 2:
      r.Scale = std::min(U / H, V / W);
      r.Origin = QPoint(std::max(RoundEven((V - W * r.Scale) / 2), 0),
                        std::max(RoundEven((U - H * r.Scale) / 2), 0));
      break;
    default:
      r.Scale = entryValue / 100.0;
      break;
  }
  r.Origin = ClampOrigin(r.Origin, r.Scale, shownSize, view);
  return r;
}

// "abc" gives 1 and "0" gives 1. "99" with 12 pages gives 12. With a page count of 0 the result is
// still 1.
int PageFromText(const QString& text, int pageCount) {
  bool ok = false;
  int value = text.trimmed().toInt(&ok);
  if (!ok) value = 1;
  return std::max(1, std::min(value, pageCount));
}

// Returns the percent, not the scale. "150 %" gives 150 and "3,5" gives 3.5. The 1e-9 margin lets
// exactly 5 and 400 pass.
std::optional<double> ParseTypedZoom(QString text) {
  text.remove(QLatin1Char('%'));
  text = text.trimmed();
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double p = text.toDouble(&ok);
  if (!ok || !std::isfinite(p)) return std::nullopt;
  if (p < kMinScale * 100 - 1e-9 || p > kMaxScale * 100 + 1e-9) return std::nullopt;
  return p;
}

QString TypedZoomText(double scale) { return QString::number(scale * 100, 'g', 3) + QLatin1Char('%'); }

QString StepZoomText(double scale) { return QString::number(RoundEven(scale * 100)) + QLatin1Char('%'); }

// Stepping up from 4.0 or down from 0.07 keeps the old scale. It does not stop at the bound.
double StepZoom(double scale, int direction) {
  const double next = scale + (direction > 0 ? 0.05 : -0.05);
  // A step that would leave the bounds keeps the scale.
  if (next < kMinScale - 1e-9 || next > kMaxScale + 1e-9) return scale;
  return next;
}

// QChar(0x08) is the Backspace control character.
bool ZoomBoxAccepts(QChar c) {
  return c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(',') || c == QChar(0x08);
}
