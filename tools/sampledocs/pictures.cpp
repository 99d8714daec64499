#include "tools/sampledocs/pictures.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace sampledocs {

namespace {

constexpr double kPi = 3.14159265358979323846;

double px(double millimetres) { return millimetres / 25.4 * kPictureDpi; }

QImage white_canvas(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  img.fill(Qt::white);
  const int dpm = int(std::lround(kPictureDpi / 0.0254));
  img.setDotsPerMeterX(dpm);
  img.setDotsPerMeterY(dpm);
  return img;
}

double smooth(double a, double b, double f) { return a + (b - a) * (1 - std::cos(f * kPi)) / 2; }

}  // namespace

namespace {

// Capitals written with separate pen strokes, in a unit box (y up).
std::vector<QPainterPath> capital_strokes(QChar letter) {
  std::vector<QPainterPath> strokes;
  QPainterPath a, b, c;
  switch (letter.unicode()) {
    case u'К':
      a.moveTo(0.22, 1.0);
      a.cubicTo(0.18, 0.7, 0.12, 0.3, 0.05, 0.0);
      b.moveTo(0.85, 0.95);
      b.cubicTo(0.6, 0.75, 0.3, 0.5, 0.18, 0.45);
      b.cubicTo(0.45, 0.4, 0.55, 0.05, 0.95, 0.02);
      b.cubicTo(1.1, 0.0, 1.15, 0.2, 1.2, 0.3);
      strokes = {a, b};
      break;
    case u'С':
      a.moveTo(0.95, 0.8);
      a.cubicTo(0.85, 1.05, 0.25, 1.1, 0.1, 0.6);
      a.cubicTo(-0.05, 0.1, 0.45, -0.1, 0.8, 0.05);
      a.cubicTo(1.0, 0.12, 1.1, 0.25, 1.2, 0.3);
      strokes = {a};
      break;
    case u'П':
      a.moveTo(0.15, 0.0);
      a.cubicTo(0.18, 0.4, 0.2, 0.7, 0.22, 0.92);
      b.moveTo(0.0, 0.82);
      b.cubicTo(0.3, 1.02, 0.7, 1.0, 0.85, 0.98);
      b.cubicTo(0.8, 0.6, 0.72, 0.25, 0.75, 0.02);
      b.cubicTo(0.85, -0.05, 1.05, 0.1, 1.2, 0.3);
      strokes = {a, b};
      break;
    default:  // В and anything else: a stem with two bowls
      a.moveTo(0.2, 0.0);
      a.cubicTo(0.2, 0.4, 0.22, 0.7, 0.25, 1.0);
      a.cubicTo(0.95, 1.1, 0.9, 0.55, 0.3, 0.52);
      a.cubicTo(1.05, 0.5, 1.0, -0.08, 0.15, 0.03);
      b.moveTo(0.75, 0.15);
      b.cubicTo(0.9, 0.2, 1.05, 0.25, 1.2, 0.3);
      strokes = {a, b};
      break;
  }
  return strokes;
}

}  // namespace

// A capital written with separate strokes, then the rest of the name as
// coupled oscillations: the pen swings up and down while it drifts to the
// right, with a horizontal swing whose phase makes loops or sharp turns.
// Letter heights and phases change smoothly from stroke to stroke, and a
// long stroke back under the name finishes the signature.
QImage signature(QChar capital, unsigned seed, int variant) {
  std::mt19937 shape(seed);
  std::mt19937 hand(seed * 7919u + unsigned(variant) * 104729u + 1u);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  // A second variant is the same hand on another day: visibly looser.
  const double looseness = variant ? 2.5 : 1.0;
  auto jitter = [&](double v, double amount) { return v * (1.0 + looseness * amount * (2 * u01(hand) - 1)); };

  const double slant = 0.25 + 0.12 * u01(shape) + (variant ? 0.1 : 0.0);
  const double rise = 0.04 + 0.06 * u01(shape);  // the line climbs to the right
  std::vector<std::vector<QPointF>> lines;       // millimetres, y up; the pen lifts between lines

  // The capital.
  const double capH = jitter(11.0 + 3 * u01(shape), 0.06), capW = jitter(0.72, 0.08) * capH;
  for (const QPainterPath& path : capital_strokes(capital)) {
    std::vector<QPointF> line;
    for (int i = 0; i <= 80; ++i) {
      const QPointF q = path.pointAtPercent(i / 80.0);
      const double y = q.y() * capH;
      line.emplace_back(q.x() * capW + slant * y, y);
    }
    lines.push_back(line);
  }

  // The rest of the name.
  const int strokes = 6 + int(shape() % 4);
  struct Stroke {
    double height, swing, phase;
  };
  std::vector<Stroke> s;
  for (int i = 0; i < strokes; ++i) {
    const double kind = u01(shape);
    const double height = kind < 0.2 ? 7.0 : kind < 0.32 ? -4.5 : 3.2;  // tall, descending or small letters
    s.push_back({jitter(height + 1.2 * u01(shape), 0.1), jitter(1.5 + 0.7 * u01(shape), 0.1),
                 (u01(shape) < 0.6 ? kPi / 2 : 0.2) + 0.3 * (u01(shape) - 0.5)});
  }
  const double drift = jitter(3.0 + 0.7 * u01(shape), 0.05) / (2 * kPi);
  const double x0 = capW * 1.15 + slant * 0.3 * capH;
  std::vector<QPointF> body;
  const int perStroke = 90;
  for (int i = 0; i < strokes * perStroke; ++i) {
    const double t = 2 * kPi * i / perStroke;
    const int k = i / perStroke;
    const double f = double(i % perStroke) / perStroke;
    const Stroke& a = s[size_t(k)];
    const Stroke& b = s[size_t(std::min(k + 1, strokes - 1))];
    const double h = smooth(a.height, b.height, f), sw = smooth(a.swing, b.swing, f);
    const double ph = smooth(a.phase, b.phase, f);
    const double y0 = h / 2 * (1 - std::cos(t));
    const double x = x0 + drift * t + sw * std::sin(t + ph) * 0.5 + slant * y0;
    body.emplace_back(x, y0 + 0.3 * capH * 0.3 + rise * (x - x0));
  }
  // The finishing stroke: down and back to the left under the name, then a
  // long, slightly rising line to the right.
  const QPointF end = body.back();
  const double width = end.x();
  const double back = jitter(0.5, 0.1) * width, under = jitter(-2.8, 0.15);
  const double reach = jitter(1.1, 0.05) * width;
  QPainterPath tail;
  tail.moveTo(end);
  tail.cubicTo(end + QPointF(1.5, -2.0), QPointF(back + 4, under - 1.5), QPointF(back, under));
  tail.cubicTo(QPointF(back - 3, under + 0.5), QPointF(back - 1, under + 1.2), QPointF(back + 2, under + 0.9));
  tail.cubicTo(QPointF(back + 10, under + 0.3), QPointF(reach - 6, under + 1.8), QPointF(reach, under + 3.2));
  for (int i = 1; i <= 160; ++i) body.push_back(tail.pointAtPercent(i / 160.0));
  lines.push_back(body);

  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const auto& line : lines)
    for (const QPointF& p : line) {
      minX = std::min(minX, p.x());
      maxX = std::max(maxX, p.x());
      minY = std::min(minY, p.y());
      maxY = std::max(maxY, p.y());
    }
  const double pad = 2.0;
  QImage img = white_canvas(int(px(maxX - minX + 2 * pad)), int(px(maxY - minY + 2 * pad)));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor ink(28, 36, 128);  // ball-point pen
  auto map = [&](const QPointF& q) { return QPointF(px(q.x() - minX + pad), px(maxY - q.y() + pad)); };
  for (const auto& line : lines) {
    // Pressure: the line thins where the pen moves fast, and where it
    // touches down and lifts.
    double maxSpeed = 1e-9;
    for (size_t i = 1; i < line.size(); ++i)
      maxSpeed = std::max(maxSpeed, std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y()));
    for (size_t i = 1; i < line.size(); ++i) {
      const double speed = std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y()) / maxSpeed;
      const double lift = std::min({1.0, double(i) / 8.0, double(line.size() - i) / 30.0});
      QPen pen(ink, px(0.45) * (1.1 - 0.35 * speed) * (0.45 + 0.55 * lift));
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.drawLine(map(line[i - 1]), map(line[i]));
    }
  }
  p.end();
  return img;
}

namespace {

// Letters set along a circle, reading clockwise from the top.
void text_on_circle(QPainter& p, const QString& text, const QFont& font, QPointF centre, double radius) {
  QFontMetricsF fm(font);
  const double total = fm.horizontalAdvance(text);
  const double circumference = 2 * kPi * radius;
  const double spread = circumference / total;  // spacing to close the circle
  double pos = 0;
  p.setFont(font);
  for (QChar ch : text) {
    const double adv = fm.horizontalAdvance(ch) * spread;
    const double angle = (pos + adv / 2) / radius;  // radians from the top, clockwise
    p.save();
    p.translate(centre);
    p.rotate(angle * 180 / kPi);
    p.drawText(QPointF(-fm.horizontalAdvance(ch) / 2, -radius), QString(ch));
    p.restore();
    pos += adv;
  }
}

// Ink that took unevenly on paper: coverage of the drawn mask times a blotchy
// density, mixed into the ink colour; untouched paper stays pure white.
QImage ink_print(const QImage& mask, QColor ink, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  const int w = mask.width(), h = mask.height();
  struct Blob {
    double x, y, r, depth;
  };
  std::vector<Blob> blobs;
  for (int i = 0; i < 40; ++i) blobs.push_back({u01(rng) * w, u01(rng) * h, (0.05 + 0.12 * u01(rng)) * w, 0.15 + 0.3 * u01(rng)});
  QImage out = white_canvas(w, h);
  for (int y = 0; y < h; ++y) {
    const uchar* m = mask.constScanLine(y);
    uchar* o = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const double cover = (255 - m[x]) / 255.0;
      if (cover <= 0) continue;
      double density = 1.0;
      for (const Blob& b : blobs) {
        const double d2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.r * b.r);
        if (d2 < 1) density -= b.depth * (1 - d2);
      }
      density = std::clamp(density - 0.25 * u01(rng), 0.35, 1.0);
      const double a = cover * density;
      o[3 * x] = uchar(std::lround(255 - a * (255 - ink.red())));
      o[3 * x + 1] = uchar(std::lround(255 - a * (255 - ink.green())));
      o[3 * x + 2] = uchar(std::lround(255 - a * (255 - ink.blue())));
    }
  }
  return out;
}

QFont picture_font(const QString& family, double pixels, bool bold) {
  QFont f(family);
  f.setPixelSize(std::max(1, int(std::lround(pixels))));
  f.setBold(bold);
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

}  // namespace

QImage seal(const Company& co) {
  const int size = int(px(41.5));
  QImage mask(size, size, QImage::Format_Grayscale8);
  mask.fill(255);
  QPainter p(&mask);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPointF c(size / 2.0, size / 2.0);
  auto ring = [&](double radiusMm, double widthMm) {
    p.setPen(QPen(Qt::black, px(widthMm)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, px(radiusMm), px(radiusMm));
  };
  ring(19.6, 0.9);
  ring(18.4, 0.3);
  ring(13.0, 0.45);
  p.setPen(Qt::black);
  // The full name and the city around the rim, the short name in the
  // middle; the letters are sized so that the text closes the circle.
  const QString rim = co.rimName + " * " + (co.city == "Москва" ? "г. МОСКВА" : "г. САНКТ-ПЕТЕРБУРГ") + " * ";
  const double baseline = px(14.3);
  QFont rimFont = picture_font("Liberation Sans", px(3.0), true);
  const double fit = 2 * kPi * baseline * 0.95 / QFontMetricsF(rimFont).horizontalAdvance(rim);
  rimFont = picture_font("Liberation Sans", std::min(px(3.4), px(3.0) * fit), true);
  text_on_circle(p, rim, rimFont, c, baseline);

  auto centred = [&](const QString& s, const QFont& f, double yMm) {
    QFontMetricsF fm(f);
    p.setFont(f);
    p.drawText(QPointF(c.x() - fm.horizontalAdvance(s) / 2, c.y() + px(yMm)), s);
  };
  centred("ОГРН " + co.ogrn, picture_font("Liberation Sans", px(2.1), false), -5.2);
  // The name as large as fits inside the inner ring.
  QFont big = picture_font("Liberation Sans", px(4.2), true);
  {
    // The longest line of the name must stay inside the inner ring.
    double widest = 0;
    for (const QString& line : {"«" + co.shortName.section(u' ', 0, 0), co.shortName.section(u' ', 1) + "»"})
      widest = std::max(widest, QFontMetricsF(big).horizontalAdvance(co.shortName.contains(u' ') ? line : "«" + co.shortName + "»"));
    if (widest > px(21.5)) big = picture_font("Liberation Sans", px(4.2) * px(21.5) / widest, true);
  }
  const QStringList words = co.shortName.split(u' ');
  if (words.size() == 2) {
    centred("«" + words[0], big, -0.3);
    centred(words[1] + "»", big, 4.3);
  } else {
    centred("«" + co.shortName + "»", big, 1.8);
  }
  centred("ИНН " + co.inn, picture_font("Liberation Sans", px(2.1), false), 8.6);
  p.end();
  return ink_print(mask, QColor(38, 62, 178), 17u + unsigned(co.inn.toULongLong() % 1000));
}

QImage logo(const Company& co, int style) {
  const int w = int(px(style == 0 ? 46 : 56)), h = int(px(16));
  QImage img = white_canvas(w, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor dark(20, 48, 120), accent(200, 40, 40);
  const double s = px(13);  // the sign's size
  const QPointF c(px(1.5) + s / 2, h / 2.0);
  if (style == 0) {
    // An arrow leaving a ring: "вектор".
    p.setPen(QPen(dark, px(1.3)));
    p.drawEllipse(c, s * 0.42, s * 0.42);
    QPainterPath arrow;
    arrow.moveTo(c + QPointF(-s * 0.32, s * 0.22));
    arrow.lineTo(c + QPointF(s * 0.28, -s * 0.28));
    p.setPen(QPen(accent, px(1.6), Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arrow);
    QPolygonF head;
    head << c + QPointF(s * 0.5, -s * 0.5) << c + QPointF(s * 0.08, -s * 0.36) << c + QPointF(s * 0.36, -s * 0.08);
    p.setBrush(accent);
    p.setPen(Qt::NoPen);
    p.drawPolygon(head);
  } else {
    // A compass star: "меридиан".
    p.setPen(QPen(dark, px(0.6)));
    p.drawEllipse(c, s * 0.36, s * 0.36);
    for (int i = 0; i < 4; ++i) {
      QPolygonF ray;
      const double a = i * kPi / 2;
      auto at = [&](double r, double da) { return c + QPointF(r * std::sin(a + da), -r * std::cos(a + da)); };
      ray << at(s * 0.5, 0) << at(s * 0.09, kPi / 4) << at(s * 0.09, -kPi / 4);
      p.setBrush(i == 0 ? accent : dark);
      p.setPen(Qt::NoPen);
      p.drawPolygon(ray);
    }
  }
  const QStringList words = co.shortName.split(u' ');
  p.setPen(dark);
  const double tx = px(16.5);
  QFont name = picture_font("Liberation Sans", px(words.size() == 2 ? 4.6 : 5.4), true);
  p.setFont(name);
  if (words.size() == 2) {
    p.drawText(QPointF(tx, px(7.2)), words[0]);
    p.drawText(QPointF(tx, px(12.2)), words[1]);
  } else {
    p.drawText(QPointF(tx, px(9.0)), co.shortName);
    p.setFont(picture_font("Liberation Sans", px(2.4), false));
    p.setPen(accent);
    p.drawText(QPointF(tx, px(12.6)), "торговый дом");
  }
  p.end();
  return img;
}

}  // namespace sampledocs
