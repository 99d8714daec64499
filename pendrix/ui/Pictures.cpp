// Pictures drawn with QPainter: a blue-grey palette, rounded shapes, 2 px lines.
#include "ui/Pictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const QColor kInk(0x24, 0x4a, 0x7a);
const QColor kAccent(0x2f, 0x80, 0xd0);
const QColor kPaper(0xfb, 0xfc, 0xfe);
const QColor kHot(0xe6, 0xf0, 0xfb);
const QColor kPressed(0xc9, 0xdc, 0xf3);

// Each picture starts fully transparent, so only the drawn shapes cover what lies behind it.
QPixmap Canvas(int w, int h) {
  QPixmap p(w, h);
  p.fill(Qt::transparent);
  return p;
}

void Antialias(QPainter& g) { g.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing); }

// A sheet of paper with a folded corner and a few text lines.
void Sheet(QPainter& g, QRectF r, const QColor& line) {
  // The fold is 28% of the width. For the drag picture's 42 x 50 sheet at y 8 it is about 11.8 px,
  // so the rules run at y 24.8, 30.8 … 48.8: five lines, the last below the 52 limit.
  const qreal fold = r.width() * 0.28;
  QPainterPath p;
  p.moveTo(r.topLeft());
  p.lineTo(r.right() - fold, r.top());
  p.lineTo(r.right(), r.top() + fold);
  p.lineTo(r.bottomRight());
  p.lineTo(r.bottomLeft());
  p.closeSubpath();
  g.setPen(QPen(line, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(Qt::white);
  g.drawPath(p);
  // These two strokes draw the folded-back corner as an inner L from the fold's top edge down and
  // across to the right edge.
  g.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
  g.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
  // The text rules are thinner and lighter than the outline. They start 5 px below the fold and
  // are 6 px apart.
  g.setPen(QPen(line.lighter(150), 1.5));
  for (qreal y = r.top() + fold + 5; y < r.bottom() - 6; y += 6)
    g.drawLine(QPointF(r.left() + 5, y), QPointF(r.right() - 5, y));
}

// An envelope.
void Envelope(QPainter& g, QRectF r, const QColor& line) {
  g.setPen(QPen(line, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(Qt::white);
  g.drawRoundedRect(r, 3, 3);
  // The flap's two strokes meet 2 px below the centre rather than at it.
  g.drawLine(r.topLeft(), QPointF(r.center().x(), r.center().y() + 2));
  g.drawLine(r.topRight(), QPointF(r.center().x(), r.center().y() + 2));
}

// A fax machine: body, paper slot and a sheet coming out.
void FaxMachine(QPainter& g, QRectF r, const QColor& line) {
  // The sheet is drawn before the body, which covers it from 45% of the height down. The sheet
  // spans the top 55%, so only its upper part shows above the slot.
  Sheet(g, QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.5, r.height() * 0.55), line);
  g.setPen(QPen(line, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(line.lighter(170));
  const QRectF body(r.left(), r.top() + r.height() * 0.45, r.width(), r.height() * 0.55);
  g.drawRoundedRect(body, 4, 4);
  g.setBrush(line);
  for (int i = 0; i < 3; ++i)
    g.drawEllipse(QPointF(body.left() + body.width() * (0.62 + 0.12 * i), body.center().y() + 2), 2.2, 2.2);
  g.drawRect(QRectF(body.left() + body.width() * 0.12, body.center().y() - 1, body.width() * 0.35, 5));
}

// Frame of a send picture in the given state (0 normal, 1 hot, 2 pressed).
void SendFrame(QPainter& g, QRectF r, int state) {
  // State 2 is pressed and 1 is hot; any other value draws the normal paper fill.
  const QColor fill = state == 2 ? kPressed : state == 1 ? kHot : kPaper;
  // The normal frame is 1 px and light. Hot and pressed frames are 2 px in the accent colour.
  g.setPen(QPen(state == 0 ? kInk.lighter(200) : kAccent, state == 0 ? 1 : 2));
  g.setBrush(fill);
  // The 1 px inset keeps the 2 px stroke inside the canvas, because a pen straddles the
  // rectangle's edge.
  g.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
}

QPixmap SendButton(int state, bool fax) {
  QPixmap pm = Canvas(116, 62);
  QPainter g(&pm);
  Antialias(g);
  SendFrame(g, QRectF(0, 0, 116, 62), state);
  // When pressed, the drawing moves 1 px right and down. The frame does not move.
  const qreal shift = state == 2 ? 1 : 0;
  // The drawing area is 40 x 38 at the left, leaving the rest of the 116 px width empty.
  const QRectF pic(10 + shift, 12 + shift, 40, 38);
  if (fax)
    FaxMachine(g, pic, state == 0 ? kInk : kAccent.darker(120));
  else
    Envelope(g, pic.adjusted(0, 6, 0, -4), state == 0 ? kInk : kAccent.darker(120));
  // The window draws the text ("по email", "по факсу") right of the drawing.
  return pm;
}

QPixmap DragPicture(int state) {
  QPixmap pm = Canvas(86, 130);
  QPainter g(&pm);
  Antialias(g);
  SendFrame(g, QRectF(0, 0, 86, 130), state);
  // The red band drawn next sits over the sheet's lower rules. It runs from x 16 to 54, so it
  // sticks out 6 px left of the 22 px sheet edge.
  Sheet(g, QRectF(22, 8, 42, 50), kInk);
  // "PDF" band across the sheet.
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0xc8, 0x3a, 0x3a));
  g.drawRoundedRect(QRectF(16, 40, 38, 14), 3, 3);
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(10);
  f.setBold(true);
  g.setFont(f);
  g.setPen(Qt::white);
  g.drawText(QRectF(16, 40, 38, 14), Qt::AlignCenter, QStringLiteral("PDF"));
  // A downward arrow: the file is dragged out of the window. The window
  // draws "Перетащить" below it.
  g.setPen(QPen(state == 0 ? kInk : kAccent, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The shaft runs from y 62 to 82. Both head strokes start 8 px to the side at y 74 and meet at
  // the tip (43, 82).
  g.drawLine(QPointF(43, 62), QPointF(43, 82));
  g.drawLine(QPointF(35, 74), QPointF(43, 82));
  g.drawLine(QPointF(51, 74), QPointF(43, 82));
  return pm;
}

// Four-way arrows: the page can be moved. Filled while dragging.
QCursor MoveCursor(bool dragging) {
  QPixmap pm = Canvas(32, 32);
  QPainter g(&pm);
  Antialias(g);
  QPainterPath p;
  const QPointF c(16, 16);
  auto arrow = [&](qreal angle) {
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(angle);
    // One arrow points up from the centre: its head reaches y -14 and the 4 px shaft ends 2 px
    // from the centre. The transform moves it to (16, 16) and turns it.
    QPolygonF head{{0, -14}, {-5, -8}, {-2, -8}, {-2, -2}, {2, -2}, {2, -8}, {5, -8}};
    p.addPolygon(t.map(head));
    p.closeSubpath();
  };
  // Four turns, at 0, 90, 180 and 270 degrees, give the four directions.
  for (int a = 0; a < 360; a += 90) arrow(a);
  // The square covers the gap left by the shafts ending 2 px from the centre.
  p.addRect(QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5));
  // Winding fill plus simplified() merges the overlapping arrows and square into one outline, so
  // no inner seams are stroked.
  p.setFillRule(Qt::WindingFill);
  // A 2.5 px white stroke goes first as a halo, and a 1 px black outline is drawn over it. The
  // cursor then shows on both dark and light pages.
  g.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(Qt::NoBrush);
  g.drawPath(p.simplified());
  g.setPen(QPen(Qt::black, 1));
  g.setBrush(dragging ? QColor(Qt::black) : QColor(Qt::white));
  g.drawPath(p.simplified());
  // The painter is ended before the pixmap is handed to the cursor.
  g.end();
  // The hot spot is the centre, where the four arrows meet.
  return QCursor(pm, 16, 16);
}

QPainterPath ArrowPath(QPointF from, QPointF to, qreal head) {
  QPainterPath p;
  p.moveTo(from);
  p.lineTo(to);
  // This is the shaft's direction. The two head strokes leave the tip 0.5 rad (about 29°) to each
  // side of the line pointing back.
  const qreal a = std::atan2(to.y() - from.y(), to.x() - from.x());
  p.moveTo(to);
  // For the exit picture, from (20, 24) to (44, 24) with head 9: a = 0, so this stroke ends near
  // (36.1, 28.3) and the other near (36.1, 19.7).
  p.lineTo(to.x() - head * std::cos(a - 0.5), to.y() - head * std::sin(a - 0.5));
  p.moveTo(to);
  p.lineTo(to.x() - head * std::cos(a + 0.5), to.y() - head * std::sin(a + 0.5));
  return p;
}

// Quarter-turn arc with an arrow head, clockwise or not.
void TurnArrow(QPainter& g, QRectF r, bool clockwise, const QColor& c, qreal width) {
  g.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(Qt::NoBrush);
  // The arc's box is inset 15% on each side.
  const QRectF arc = r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15);
  // Qt arc angles are in sixteenths of a degree and grow counterclockwise from 3 o'clock. Both
  // cases end at 270°, which is 6 o'clock: 150 - 240 and 30 + 240.
  const int start = clockwise ? 150 * 16 : 30 * 16;
  const int span = clockwise ? -240 * 16 : 240 * 16;
  g.drawArc(arc, start, span);
  // Despite its name this value is in radians: for the clockwise case it is -90°, which is -π/2.
  const qreal endDeg = (start + span) / 16.0 * M_PI / 180.0;
  // The sine is subtracted because Qt's arc angles grow upward on screen while y grows downward.
  const QPointF end(arc.center().x() + arc.width() / 2 * std::cos(endDeg),
                    arc.center().y() - arc.height() / 2 * std::sin(endDeg));
  // The tangent is the direction of travel at the end. Clockwise at 6 o'clock gives -π, and dir =
  // (-1, 0) points left.
  const qreal tangent = endDeg + (clockwise ? -M_PI / 2 : M_PI / 2);
  const QPointF dir(std::cos(tangent), -std::sin(tangent));
  // The head is 28% of the rectangle's width long, and half as wide as 55% of that.
  const qreal h = r.width() * 0.28;
  const QPointF back = end - dir * h;
  const QPointF side(-dir.y() * h * 0.55, dir.x() * h * 0.55);
  g.setBrush(c);
  g.setPen(Qt::NoPen);
  // The tip is pushed 2 px past the arc's end so it covers the stroke's round cap.
  g.drawPolygon(QPolygonF{end + dir * 2, back + side, back - side});
}

void Triangle(QPainter& g, QRectF r, bool right, const QColor& c) {
  g.setPen(Qt::NoPen);
  g.setBrush(c);
  // The point sits at 75% of the width, or at 25% for the left triangle. The base is 30% from the
  // other side, and the triangle spans 20% to 80% of the height.
  if (right)
    g.drawPolygon(QPolygonF{{r.left() + r.width() * 0.3, r.top() + r.height() * 0.2},
                            {r.right() - r.width() * 0.25, r.center().y()},
                            {r.left() + r.width() * 0.3, r.bottom() - r.height() * 0.2}});
  else
    g.drawPolygon(QPolygonF{{r.right() - r.width() * 0.3, r.top() + r.height() * 0.2},
                            {r.left() + r.width() * 0.25, r.center().y()},
                            {r.right() - r.width() * 0.3, r.bottom() - r.height() * 0.2}});
}

void Pencil(QPainter& g, QRectF r, const QColor& c) {
  g.save();
  // The pencil is laid out along the x axis around the centre. A 45° turn, clockwise on screen,
  // puts its tip at the upper left.
  g.translate(r.center());
  g.rotate(45);
  // The pencil is 90% of the width long and 22% wide. The tip triangle takes the first W, and the
  // body runs from there to L/2 - W/2.
  const qreal L = r.width() * 0.9, W = r.width() * 0.22;
  // The line weight scales with size but is never below 1 px, so the 20 px button still gets a
  // visible outline.
  g.setPen(QPen(c, std::max<qreal>(1.0, r.width() / 24), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(QColor(0xf2, 0xc1, 0x4e));
  g.drawRect(QRectF(-L / 2 + W, -W / 2, L - W * 1.5, W));
  g.setBrush(c);
  g.drawPolygon(QPolygonF{{-L / 2, 0}, {-L / 2 + W, -W / 2}, {-L / 2 + W, W / 2}});
  g.restore();
}

void Floppy(QPainter& g, QRectF r, const QColor& c) {
  g.setPen(QPen(c, std::max<qreal>(1.0, r.width() / 20), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(c.lighter(160));
  g.drawRoundedRect(r, r.width() / 10, r.width() / 10);
  g.setBrush(Qt::white);
  // A white shutter sits at the top and a white label area in the lower 45%.
  g.drawRect(QRectF(r.left() + r.width() * 0.22, r.top(), r.width() * 0.5, r.height() * 0.32));
  g.drawRect(QRectF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.55, r.width() * 0.7, r.height() * 0.45));
}

void Plus(QPainter& g, QPointF c, qreal s, const QColor& col) {
  g.setPen(QPen(col, s / 3, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
  g.drawLine(QPointF(c.x(), c.y() - s), QPointF(c.x(), c.y() + s));
}

void Gear(QPainter& g, QRectF r, const QColor& c) {
  QPainterPath p;
  const QPointF m = r.center();
  // Sixteen points, 22.5° apart, alternate between the outer radius and 72% of it, making an
  // eight-tooth star.
  const qreal R = r.width() / 2, rIn = R * 0.72;
  for (int i = 0; i < 16; ++i) {
    const qreal a = i * M_PI / 8;
    const qreal rr = (i % 2 == 0) ? R : rIn;
    const QPointF q(m.x() + rr * std::cos(a), m.y() + rr * std::sin(a));
    if (i == 0)
      p.moveTo(q);
    else
      p.lineTo(q);
  }
  p.closeSubpath();
  // The path's default odd-even fill leaves this inner circle unfilled, so it is a hole through
  // the gear.
  p.addEllipse(m, R * 0.3, R * 0.3);
  g.setPen(QPen(c, 1.5));
  g.setBrush(c.lighter(150));
  g.drawPath(p);
}

void Letter(QPainter& g, QRectF r, const QString& text, const QColor& c) {
  g.setPen(QPen(c, 2));
  g.setBrush(Qt::white);
  g.drawEllipse(r.adjusted(2, 2, -2, -2));
  QFont f(QStringLiteral("Sans"));
  // The glyph is 55% of the height: the 22 px badge gets 12 px and the 36 px letter gets 19 px.
  f.setPixelSize(int(r.height() * 0.55));
  f.setBold(true);
  g.setFont(f);
  g.drawText(r, Qt::AlignCenter, text);
}

void Folder(QPainter& g, QRectF r, const QColor& c) {
  g.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(QColor(0xf2, 0xc1, 0x4e));
  QPainterPath p;
  p.moveTo(r.left(), r.top() + r.height() * 0.15);
  p.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.15);
  p.lineTo(r.left() + r.width() * 0.48, r.top() + r.height() * 0.3);
  p.lineTo(r.right(), r.top() + r.height() * 0.3);
  p.lineTo(r.bottomRight());
  p.lineTo(r.bottomLeft());
  p.closeSubpath();
  g.drawPath(p);
}

void Printer(QPainter& g, QRectF r, const QColor& c) {
  Sheet(g, QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.5, r.height() * 0.4), c);
  g.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(c.lighter(170));
  g.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.35, r.width(), r.height() * 0.4), 4, 4);
  g.setBrush(Qt::white);
  g.drawRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.62, r.width() * 0.6, r.height() * 0.38));
}

// Names are matched exactly. An unknown name falls through every branch and returns the
// transparent 48 x 48 canvas.
QPixmap DrawAction(const QString& name) {
  QPixmap pm = Canvas(48, 48);
  QPainter g(&pm);
  Antialias(g);
  // This is the usual area, 36 px with a 6 px margin. Some pictures use their own rectangles.
  const QRectF r(6, 6, 36, 36);
  if (name == QLatin1String("open")) {
    Folder(g, r, kInk);
    // The sheet is drawn after the folder, so it lies over the folder and sticks out above its
    // top.
    Sheet(g, QRectF(16, 4, 18, 22), kInk);
  } else if (name == QLatin1String("folder")) {
    Folder(g, r, kInk);
  } else if (name == QLatin1String("email")) {
    Envelope(g, QRectF(5, 12, 38, 26), kInk);
  } else if (name == QLatin1String("fax")) {
    FaxMachine(g, QRectF(6, 4, 36, 40), kInk);
  } else if (name == QLatin1String("preview")) {
    Sheet(g, QRectF(8, 4, 26, 34), kInk);
    g.setPen(QPen(kAccent, 3));
    // The lens is half-transparent white over the sheet, and its handle runs to the bottom-right
    // corner.
    g.setBrush(QColor(255, 255, 255, 180));
    g.drawEllipse(QPointF(28, 28), 9, 9);
    g.drawLine(QPointF(34.5, 34.5), QPointF(43, 43));
  } else if (name == QLatin1String("save") || name == QLatin1String("savetemplate")) {
    Floppy(g, r, kInk);
  } else if (name == QLatin1String("print") || name == QLatin1String("printsetup")) {
    Printer(g, r, kInk);
    // The gear is drawn last, over the printer's bottom-right corner.
    if (name == QLatin1String("printsetup")) Gear(g, QRectF(28, 28, 18, 18), kAccent);
  } else if (name == QLatin1String("properties")) {
    Sheet(g, QRectF(9, 4, 30, 40), kInk);
    Letter(g, QRectF(24, 24, 22, 22), QStringLiteral("i"), kAccent);
  } else if (name == QLatin1String("exit")) {
    g.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawRect(QRectF(8, 6, 20, 36));
    // A door frame, with an arrow leaving it to the right.
    g.drawPath(ArrowPath(QPointF(20, 24), QPointF(44, 24), 9));
  } else if (name == QLatin1String("newtemplate")) {
    Sheet(g, QRectF(8, 4, 28, 38), kInk);
    Plus(g, QPointF(36, 36), 8, kAccent);
  } else if (name == QLatin1String("edittemplate")) {
    Sheet(g, QRectF(6, 4, 28, 38), kInk);
    Pencil(g, QRectF(18, 18, 28, 28), kInk);
  } else if (name == QLatin1String("saveconfig") || name == QLatin1String("restoreconfig")) {
    Gear(g, QRectF(4, 4, 30, 30), kInk);
    g.setPen(QPen(kAccent, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::NoBrush);
    // The save arrow points down and the restore arrow points up, both beside the gear.
    if (name == QLatin1String("saveconfig"))
      g.drawPath(ArrowPath(QPointF(36, 24), QPointF(36, 44), 7));
    else
      g.drawPath(ArrowPath(QPointF(36, 44), QPointF(36, 24), 7));
  } else if (name == QLatin1String("companies")) {
    g.setPen(QPen(kInk, 2));
    g.setBrush(kInk.lighter(170));
    g.drawRect(QRectF(6, 14, 16, 30));
    g.drawRect(QRectF(24, 6, 18, 38));
    g.setBrush(Qt::white);
    // Two columns of windows on the taller building, at y 10, 17, 24, 31 and 38: five rows.
    for (int y = 10; y < 40; y += 7) g.drawRect(QRectF(28, y, 4, 4)), g.drawRect(QRectF(35, y, 4, 4));
  } else if (name == QLatin1String("settings")) {
    Gear(g, r, kInk);
  } else if (name == QLatin1String("help")) {
    Letter(g, r, QStringLiteral("?"), kAccent);
  } else if (name == QLatin1String("update")) {
    // The update picture is the clockwise turning arrow, drawn thicker than the buttons' version.
    TurnArrow(g, r, true, kAccent, 4);
  } else if (name == QLatin1String("about")) {
    Letter(g, r, QStringLiteral("i"), kInk);
  }
  return pm;
}

// A waste bin: lid with its handle, body with three ribs.
void Bin(QPainter& g, QRectF r, const QColor& c) {
  g.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(Qt::white);
  const qreal w = r.width();
  // The body takes the lower 70% and the middle 64% of the width, and it narrows by 6% of the
  // width on each side at the bottom.
  const QRectF body(r.left() + w * 0.18, r.top() + r.height() * 0.3, w * 0.64, r.height() * 0.7);
  QPainterPath p;
  p.moveTo(body.topLeft());
  p.lineTo(body.topRight());
  p.lineTo(body.right() - w * 0.06, body.bottom());
  p.lineTo(body.left() + w * 0.06, body.bottom());
  p.closeSubpath();
  g.drawPath(p);
  for (int i = 1; i <= 3; ++i) {
    // The ribs sit at a quarter, a half and three quarters of the body's width, 3 px short of top
    // and bottom.
    const qreal x = body.left() + body.width() * i / 4;
    g.drawLine(QPointF(x, body.top() + 3), QPointF(x, body.bottom() - 3));
  }
  // The lid is a line at 20% of the height, with the handle as a small box above it.
  g.drawLine(QPointF(r.left() + w * 0.08, r.top() + r.height() * 0.2), QPointF(r.right() - w * 0.08, r.top() + r.height() * 0.2));
  g.drawRect(QRectF(r.center().x() - w * 0.14, r.top() + 1, w * 0.28, r.height() * 0.19 - 1));
}

QPixmap DrawButton(const QString& name) {
  QPixmap pm = Canvas(20, 20);
  QPainter g(&pm);
  Antialias(g);
  const QRectF r(0, 0, 20, 20);
  if (name == QLatin1String("ccw") || name == QLatin1String("cw"))
    TurnArrow(g, r.adjusted(1, 1, -1, -1), name == QLatin1String("cw"), kInk, 2.2);
  else if (name == QLatin1String("prev") || name == QLatin1String("next"))
    Triangle(g, r, name == QLatin1String("next"), kInk);
  else if (name == QLatin1String("edit"))
    Pencil(g, r.adjusted(1, 1, -1, -1), kInk);
  else if (name == QLatin1String("new")) {
    Sheet(g, QRectF(3, 1, 12, 16), kInk);
    Plus(g, QPointF(15, 15), 4, kAccent);
  } else if (name == QLatin1String("save"))
    Floppy(g, r.adjusted(2, 2, -2, -2), kInk);
  else if (name == QLatin1String("company"))
    Gear(g, r.adjusted(1, 1, -1, -1), kInk);
  else if (name == QLatin1String("delete"))
    Bin(g, r.adjusted(2, 1, -2, -1), kInk);
  // An unknown name returns the transparent 20 x 20 canvas.
  return pm;
}

}  // namespace

QPixmap SendPicture(const QString& name) {
  // A name is one letter for the picture and one digit for the state. Longer or shorter names are
  // refused here.
  if (name.size() != 2) return QPixmap();
  // A non-digit gives -1, which fails every range check below. "D2" also gives a null pixmap,
  // because the drag picture has only states 0 and 1.
  const int state = name.at(1).digitValue();
  switch (name.at(0).toLatin1()) {
    case 'D':
      return state >= 0 && state <= 1 ? DragPicture(state) : QPixmap();
    case 'E':
      return state >= 0 && state <= 2 ? SendButton(state, false) : QPixmap();
    case 'F':
      return state >= 0 && state <= 2 ? SendButton(state, true) : QPixmap();
    default:
      return QPixmap();
  }
}

QCursor PageCursor(int number) {
  // Both cursors are built on the first call and then reused.
  static const QCursor one = MoveCursor(false);
  static const QCursor two = MoveCursor(true);
  // Any number other than 2 gives the cursor drawn for hovering over the page.
  return number == 2 ? two : one;
}

// Each call draws a new pixmap.
QIcon ActionPicture(const QString& name) { return QIcon(DrawAction(name)); }

QIcon ButtonPicture(const QString& name) { return QIcon(DrawButton(name)); }
