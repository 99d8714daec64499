// Stamps: units, pictures, redisplay, setters, mouse and wheel.
#include "workspace/Stamp.h"

#include <QClipboard>
#include <QEnterEvent>
#include <algorithm>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstring>

#include "platform/bitmap.h"
#include "store/PDCommon.h"
#include "store/faxkit32_common.h"
#include "workspace/BitmapImage.h"
#include "workspace/HookUnit.h"
#include "workspace/TrMemo.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kPlaceholderSize = 220;  // picture of a stamp whose file is missing

COLORREF frame_colour(TStampType t) {
  switch (t) {
    case sttSign: return 0x0000FF;
    case sttStamp: return 0xFF0000;
    case sttPicture: return 0x00FF00;
    case sttLabel: return 0x115A9D;
    case sttFromClipboard: return 0x808080;
    default: return 0;
  }
}

// The picture shown for a missing file: "Не задано" in bold grey on white.
QImage placeholder() {
  QImage img(kPlaceholderSize, kPlaceholderSize, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont f;
  f.setBold(true);
  f.setPointSize(24);
  p.setFont(f);
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.drawText(img.rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Не задано"));
  return img;
}

// Pure white becomes transparent so the page shows through.
void white_transparent(QImage& img) {
  img = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((row[x] & 0xFFFFFF) == 0xFFFFFF) row[x] = 0;
  }
}

QImage scaled(const QImage& img, int w, int h) {
  return img.scaled(std::max(w, 1), std::max(h, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

TStamp::TStamp(TFaxImage* owner, QWidget* parent) : QWidget(parent), FOwner(owner), FHWnd(new THookWindow(this)) {
  setVisible(false);
  resize(0, 0);
  FOrgFont = font();
  FOrgFont.setPointSize(20);
  connect(FHWnd, &THookWindow::MouseWheel, this, [this](int notches, Qt::KeyboardModifiers m, QPoint) {
    WheelNotch(notches, m & Qt::ControlModifier, m & Qt::ShiftModifier);
  });
}

TStamp::~TStamp() {
  if (FOrgPicture) DeleteObject(FOrgPicture);
  if (FOrgScaledPicture) DeleteObject(FOrgScaledPicture);
}

int TStamp::ItemIndex() const { return FOwner && FOwner->Stamps ? FOwner->Stamps->IndexOf(this) : -1; }

void TStamp::BeginUpdate() { FLockUpdate = true; }

void TStamp::EndUpdate() {
  FLockUpdate = false;
  if (FStampType == sttLabel) RenderLabel();
  Redisplay();
}

void TStamp::SetPicture(HBITMAP picture) {
  if (FOrgPicture) DeleteObject(FOrgPicture);
  FOrgPicture = picture;
}

void TStamp::LoadFromFile(const QString& fileName) {
  if (FStampType == sttLabel) {
    FFileName = fileName;
    SetText(LoadTextFile(fileName));
    return;
  }
  FFileName = fileName;
  bool exists = QFileInfo::exists(fileName);
  QImage img;
  if (exists) {
    img = LoadImageFileAsBitmap(fileName);
    if (img.isNull()) return;  // not decodable: the previous picture stays
  } else {
    img = placeholder();
  }
  bool mono = img.format() == QImage::Format_Mono || img.format() == QImage::Format_MonoLSB;
  SetPicture(BitmapFromImage(img, mono ? 1 : 24));
  FEmpty = !exists || img.width() == 0 || img.height() == 0;
  if (FDimension == 0) SetDimension(exists ? ImageFileResolution(fileName) : 200);
  FStampWidth = RoundEven(img.width() * double(FScale) * FStampDimToFaxPageScale);
  FStampHeight = RoundEven(img.height() * double(FScale) * FStampDimToFaxPageScale);
  PlaceFromCenter();
  RebuildScaledPicture();
  Redisplay();
  SetStampShifted(false);
}

void TStamp::SetFileName(const QString& value) {
  if (QString::compare(value, FFileName, Qt::CaseInsensitive) != 0) LoadFromFile(value);
}

void TStamp::LoadFromClipboard() {
  QImage img = QGuiApplication::clipboard()->image();
  if (img.isNull()) return;
  FFileName.clear();
  SetPicture(BitmapFromImage(img.convertToFormat(QImage::Format_RGB32), 24));
  FEmpty = img.width() == 0 || img.height() == 0;
  if (FDimension == 0) SetDimension(200);
  FStampWidth = RoundEven(img.width() * double(FScale) * FStampDimToFaxPageScale);
  FStampHeight = RoundEven(img.height() * double(FScale) * FStampDimToFaxPageScale);
  PlaceFromCenter();
  RebuildScaledPicture();
  Redisplay();
  SetStampShifted(false);
}

void TStamp::CopyToClipboard() const {
  if (FOrgPicture) QGuiApplication::clipboard()->setImage(ImageFromBitmap(FOrgPicture));
}

void TStamp::RebuildScaledPicture() {
  if (FOrgScaledPicture) DeleteObject(FOrgScaledPicture);
  FOrgScaledPicture = nullptr;
  // A picture finer than the page is shown from a copy reduced to page
  // resolution with the library's smooth reduction.
  if (!FOrgPicture || FStampDimToFaxPageScale >= 1.0f) return;
  QSize s = BitmapSize(FOrgPicture);
  TFaxkit& fk = Faxkit();
  if (!fk.HBitmapMash) return;
  int w = std::max(1, RoundEven(s.width() * double(FStampDimToFaxPageScale)));
  int h = std::max(1, RoundEven(s.height() * double(FStampDimToFaxPageScale)));
  HBITMAP out = nullptr;
  fk.HBitmapMash(w, h, FOrgPicture, &out, 2);
  FOrgScaledPicture = out;
}

void TStamp::RecomputeScreenScale() { FStampDimToScreenScale = FScale * FFaxScale * FStampDimToFaxPageScale; }

void TStamp::PlaceFromCenter() {
  FStampLeft = FStampCenter.x() - RoundEven(FStampWidth / 2.0);
  FStampTop = FStampCenter.y() - RoundEven(FStampHeight / 2.0);
}

void TStamp::PlaceControl() {
  QSize size = FShown.isNull() ? QSize(0, 0) : FShown.size();
  if (FOwner)
    setGeometry(QRect(FOwner->StampScreenPos(FStampLeft, FStampTop, FStampWidth, FStampHeight), size));
  else
    resize(size);
}

void TStamp::Redisplay() {
  if (FLockUpdate || !FOrgPicture) return;
  QSize orgSize = BitmapSize(FOrgPicture);
  if (orgSize.width() <= 0) return;
  bool useScaled = FStampDimToFaxPageScale < 1.0f && FOrgScaledPicture && FStampType != sttLabel;
  HBITMAP pic = useScaled ? FOrgScaledPicture : FOrgPicture;
  double f = useScaled ? double(FScale) * FFaxScale : double(FStampDimToScreenScale);
  double toPage = useScaled ? double(FScale) : double(FScale) * FStampDimToFaxPageScale;
  bool quarter = FOrientation == ar90 || FOrientation == ar270;
  // The page rectangle: the picture turned by the stamp's own angle, in page
  // pixels. Kept up to date on every page, shown or not.
  if (FAngle != 0) {
    QSize picSize = BitmapSize(pic);
    QSize box = RotatedSize(picSize.width(), picSize.height(), FAngle);
    FStampWidth = RoundEven(box.width() * toPage);
    FStampHeight = RoundEven(box.height() * toPage);
  } else {
    FStampWidth = RoundEven(orgSize.width() * double(FScale) * FStampDimToFaxPageScale);
    FStampHeight = RoundEven(orgSize.height() * double(FScale) * FStampDimToFaxPageScale);
  }
  if (FVisibleOnPage) {
    if (FAngle != 0 || FOrientation != ar0) {
      HBITMAP turned = nullptr;
      int angle = ((FAngle - 90 * int(FOrientation)) % 360 + 360) % 360;
      if (!RotateBitmap(pic, turned, angle, FFrameRect, kWhite)) return;
      QImage t = ImageFromBitmap(turned);
      DeleteObject(turned);
      for (auto& c : FFrameRect) {
        c.X *= f;
        c.Y *= f;
      }
      int W = RoundEven(t.width() * f) + 2, H = RoundEven(t.height() * f) + 2;
      FShown = QImage(W, H, QImage::Format_RGB32);
      FShown.fill(Qt::white);
      QPainter p(&FShown);
      p.drawImage(QPoint(1, 1), scaled(t, W - 2, H - 2));
      // The page rectangle is the turned picture's box without the view's turn.
      int pw = RoundEven(t.width() * toPage), ph = RoundEven(t.height() * toPage);
      FStampWidth = quarter ? ph : pw;
      FStampHeight = quarter ? pw : ph;
    } else {
      QImage src = ImageFromBitmap(pic);
      int W = RoundEven(src.width() * f) + 2, H = RoundEven(src.height() * f) + 2;
      FShown = QImage(W, H, QImage::Format_RGB32);
      FShown.fill(Qt::white);
      QPainter p(&FShown);
      p.drawImage(QPoint(1, 1), scaled(src, W - 2, H - 2));
      FFrameRect[0] = {0, 0};
      FFrameRect[1] = {double(W - 1), 0};
      FFrameRect[2] = {double(W - 1), double(H - 1)};
      FFrameRect[3] = {0, double(H - 1)};
    }
    // The frame goes onto the opaque picture; then white becomes transparent.
    for (int i = 0; i < 4; ++i) {
      const auto& a = FFrameRect[i];
      const auto& b = FFrameRect[(i + 1) % 4];
      DrawFrameLine(FShown, FFrameColor, a.X, a.Y, b.X, b.Y, FSelected);
    }
    white_transparent(FShown);
  }
  PlaceFromCenter();
  PlaceControl();
  update();
}

void TStamp::RenderLabel() {
  if (FLockUpdate) return;
  QSize size = FOrgPicture ? BitmapSize(FOrgPicture) : QSize(400, 100);
  if (size.isEmpty()) size = QSize(400, 100);
  // A temporary borderless editor off screen draws the text into the label's
  // picture, exactly as the editor on the page shows it.
  TTransparentMemo memo(parentWidget());
  memo.setFrameStyle(QFrame::NoFrame);
  QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1, 1);
  memo.setGeometry(-screen.width(), -screen.height(), size.width(), size.height());
  memo.setFont(FOrgFont);
  memo.setPlainText(FText);
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    memo.DrawTo(p, 0, 0);
  }
  SetPicture(BitmapFromImage(img, 24));
}

void TStamp::SetText(const QString& value) {
  FText = value.trimmed();
  FEmpty = false;
  RenderLabel();
  RebuildScaledPicture();
  Redisplay();
  SetStampShifted(false);
}

QFont TStamp::Font() const {
  QFont f = FOrgFont;
  f.setPointSizeF(std::max(1.0, double(RoundEven(FOrgFont.pointSizeF() * logicalDpiY() / std::max(FDimension, 1)))));
  return f;
}

void TStamp::SetFont(const QFont& value) {
  FOrgFont = value;
  FOrgFont.setPointSizeF(
      std::max(1.0, double(RoundEven(value.pointSizeF() * FDimension / std::max(logicalDpiY(), 1)))));
  RenderLabel();
  Redisplay();
}

void TStamp::PageFactors(int page, float& dimToFax, float& from600) {
  if (!FOwner) {
    dimToFax = from600 = 1.0f;
    return;
  }
  float d = float(FOwner->GetPageDimension(page));
  dimToFax = FDimension > 0 ? d / float(FDimension) : 1.0f;
  from600 = d / 600.0f;
}

void TStamp::SetScale(float x) {
  FScaleFluct = 0;
  x = std::clamp(x, FMinScale, FMaxScale);
  if (x == FScale) return;
  FScale = x;
  SetStampShifted(true);
  RecomputeScreenScale();
  Redisplay();
}

void TStamp::SetFaxScale(float x) {
  if (x == FFaxScale) return;
  if (x <= 0) x = 1;
  FFaxScale = x;
  RecomputeScreenScale();
  Redisplay();
}

void TStamp::SetDimension(int a) {
  FDimension = a;
  if (a <= 0) return;  // read from the picture file when it is loaded
  float from600 = FFrom600ToFaxPageScale;
  if (FOwner) PageFactors(FPage, FStampDimToFaxPageScale, from600);
  else FStampDimToFaxPageScale = 1.0f;
  RecomputeScreenScale();
  RebuildScaledPicture();
  Redisplay();
}

// New page factors: the scaled picture follows the picture factor, and the
// centre (from its 600-unit place), screen factor and display follow either.
void TStamp::ApplyPageFactors(float dimToFax, float from600) {
  bool dimChanged = dimToFax != FStampDimToFaxPageScale;
  bool changed = dimChanged || from600 != FFrom600ToFaxPageScale;
  FStampDimToFaxPageScale = dimToFax;
  FFrom600ToFaxPageScale = from600;
  if (dimChanged) RebuildScaledPicture();
  if (!changed) return;
  FStampCenter = QPoint(RoundEven(FStampCenter600.x() * double(from600)), RoundEven(FStampCenter600.y() * double(from600)));
  RecomputeScreenScale();
  Redisplay();
}

void TStamp::SetFaxDimension(int D) {
  if (D <= 0 || FDimension <= 0) return;
  float dimToFax = float(D) / float(FDimension), from600 = float(D) / 600.0f;
  ApplyPageFactors(dimToFax, from600);
}

void TStamp::SetPage(int p) {
  if (p == FPage) return;
  FPage = p;
  float dimToFax = 1.0f, from600 = 1.0f;
  if (FOwner) {
    SetVisibleOnPage(p == 0 || p == FOwner->PageIndex());
    SetStampShifted(true);
    PageFactors(p, dimToFax, from600);
  }
  ApplyPageFactors(dimToFax, from600);
}

void TStamp::SetOrientation(TOrientation o) {
  if (o == FOrientation) return;
  FOrientation = o;
  Redisplay();
}

void TStamp::SetAngle(int a) {
  FAngleFluct = 0;
  a %= 360;
  if (a == FAngle) return;
  FAngle = a;
  SetStampShifted(true);
  Redisplay();
}

void TStamp::SetStampCenter600(QPoint P) {
  FStampCenterFluct = QPoint(0, 0);
  bool changed = P != FStampCenter600;
  FStampCenter600 = P;
  FStampCenter = QPoint(RoundEven(P.x() * double(FFrom600ToFaxPageScale)), RoundEven(P.y() * double(FFrom600ToFaxPageScale)));
  PlaceFromCenter();
  if (FOwner) move(FOwner->StampScreenPos(FStampLeft, FStampTop, FStampWidth, FStampHeight));
  SetStampShifted(changed);
}

void TStamp::SetStampLeft(int v) {
  FStampLeft = v;
  FStampCenterFluct = QPoint(0, 0);
  FStampCenter.setX(v + RoundEven(FStampWidth / 2.0));
  int old = FStampCenter600.x();
  FStampCenter600.setX(RoundEven(FStampCenter.x() / double(FFrom600ToFaxPageScale)));
  if (FOwner) move(FOwner->StampScreenPos(FStampLeft, FStampTop, FStampWidth, FStampHeight));
  SetStampShifted(old != FStampCenter600.x());
}

void TStamp::SetStampTop(int v) {
  FStampTop = v;
  FStampCenterFluct = QPoint(0, 0);
  FStampCenter.setY(v + RoundEven(FStampHeight / 2.0));
  int old = FStampCenter600.y();
  FStampCenter600.setY(RoundEven(FStampCenter.y() / double(FFrom600ToFaxPageScale)));
  if (FOwner) move(FOwner->StampScreenPos(FStampLeft, FStampTop, FStampWidth, FStampHeight));
  SetStampShifted(old != FStampCenter600.y());
}

void TStamp::SetStampWidth(int value) {
  if (FStampType != sttLabel || value == FStampWidth || !FOrgPicture) return;
  FStampWidth = value;
  QSize s = BitmapSize(FOrgPicture);
  int picture = std::max(1, RoundEven(value / (double(FScale) * FStampDimToFaxPageScale)));
  QSize ns = (FOrientation == ar90 || FOrientation == ar270) ? QSize(s.width(), picture) : QSize(picture, s.height());
  SetPicture(platform::create_bitmap(ns.width(), ns.height(), 24));
  PlaceFromCenter();
  RenderLabel();
  Redisplay();
}

void TStamp::SetStampHeight(int value) {
  if (FStampType != sttLabel || value == FStampHeight || !FOrgPicture) return;
  FStampHeight = value;
  QSize s = BitmapSize(FOrgPicture);
  int picture = std::max(1, RoundEven(value / (double(FScale) * FStampDimToFaxPageScale)));
  QSize ns = (FOrientation == ar90 || FOrientation == ar270) ? QSize(picture, s.height()) : QSize(s.width(), picture);
  SetPicture(platform::create_bitmap(ns.width(), ns.height(), 24));
  PlaceFromCenter();
  RenderLabel();
  Redisplay();
}

void TStamp::SetStampType(TStampType value) {
  FStampType = value;
  SetFrameColor(frame_colour(value));
}

void TStamp::SetFrameColor(COLORREF value) {
  FFrameColor = value;
  Redisplay();
}

void TStamp::SetSelected(bool value) {
  if (value == FSelected) return;
  FSelected = value;
  emit SelectedChanged(value);
  Redisplay();
}

void TStamp::SetStampShifted(bool value) {
  FStampShifted = value;
  if (FOwner && FStampType != sttFromClipboard) FOwner->SetStampsShifted(FOwner->StampsShifted() || value);
}

void TStamp::SetVisibleOnPage(bool value) {
  FVisibleOnPage = value;
  if (!value) {
    hide();
    return;
  }
  Redisplay();
  show();
  raise();
}

void TStamp::paintEvent(QPaintEvent*) {
  if (FShown.isNull()) return;
  QPainter p(this);
  p.drawImage(QPoint(0, 0), FShown);
}

void TStamp::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  FMouseDown = true;
  FMoved = false;
  FStartPoint = event->position().toPoint();
  if (FDblClick) return;
  bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (FOwner && !ctrl && !FSelected)
    for (int i = 0; i < FOwner->Stamps->Count(); ++i)
      if (TStamp* s = FOwner->Stamps->Items(i); s && s != this) s->SetSelected(false);
  FJustSelect = !FSelected;
  if (!FSelected) SetSelected(true);
}

void TStamp::mouseMoveEvent(QMouseEvent* event) {
  if (!FMouseDown) return;
  QPoint p = event->position().toPoint();
  Drag(p.x() - FStartPoint.x(), p.y() - FStartPoint.y());
}

void TStamp::Drag(int dx, int dy) {
  FMoved = true;
  FStampCenterFluct = QPoint(0, 0);
  if (!FOwner) {
    move(pos() + QPoint(dx, dy));
    return;
  }
  // At least one pixel of the stamp stays over the page.
  bool quarter = FOrientation == ar90 || FOrientation == ar270;
  int PL = FOwner->x() + FOwner->FaxLeft(), PT = FOwner->y() + FOwner->FaxTop();
  int VW = quarter ? FOwner->FaxVisibleHeight : FOwner->FaxVisibleWidth;
  int VH = quarter ? FOwner->FaxVisibleWidth : FOwner->FaxVisibleHeight;
  int left = x(), top = y();
  if (left + dx + width() < PL + 1) dx = PL - width() - left + 1;
  else if (PL + VW - 1 < left + dx) dx = PL + VW - left - 1;
  if (top + dy + height() < PT + 1) dy = PT - height() - top + 1;
  else if (PT + VH - 1 < top + dy) dy = PT + VH - top - 1;

  const double s = FFaxScale;
  QPoint oldCentre(FStampLeft + RoundEven(FStampWidth / 2.0), FStampTop + RoundEven(FStampHeight / 2.0));
  QPoint c = FStampCenter;
  switch (FOrientation) {
    case ar0: c += QPoint(RoundEven(dx / s), RoundEven(dy / s)); break;
    case ar90: c += QPoint(RoundEven(dy / s), -RoundEven(dx / s)); break;
    case ar180: c -= QPoint(RoundEven(dx / s), RoundEven(dy / s)); break;
    case ar270: c += QPoint(-RoundEven(dy / s), RoundEven(dx / s)); break;
  }
  FStampCenter = c;
  QPoint shift = oldCentre - c;
  PlaceFromCenter();
  QPoint old600 = FStampCenter600;
  FStampCenter600 = QPoint(RoundEven(c.x() / double(FFrom600ToFaxPageScale)), RoundEven(c.y() / double(FFrom600ToFaxPageScale)));
  move(FOwner->StampScreenPos(FStampLeft, FStampTop, FStampWidth, FStampHeight));
  for (int i = 0; i < FOwner->Stamps->Count(); ++i) {
    TStamp* o = FOwner->Stamps->Items(i);
    if (!o || o == this || !o->Selected()) continue;
    o->SetStampLeft(o->StampLeft() - shift.x());
    o->SetStampTop(o->StampTop() - shift.y());
  }
  SetStampShifted(old600 != FStampCenter600);
}

void TStamp::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  FMouseDown = false;
  FStartPoint = QPoint(0, 0);
  if (FDblClick) {
    FDblClick = false;
    return;
  }
  bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (ctrl && !FJustSelect) {
    SetSelected(false);
  } else if (!ctrl && !FMoved && FOwner) {
    for (int i = 0; i < FOwner->Stamps->Count(); ++i)
      if (TStamp* s = FOwner->Stamps->Items(i); s && s != this) s->SetSelected(false);
  }
}

void TStamp::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  if (FOwner) {
    bool ctrl = event->modifiers() & Qt::ControlModifier;
    for (int i = 0; i < FOwner->Stamps->Count(); ++i)
      if (TStamp* s = FOwner->Stamps->Items(i)) s->SetSelected(ctrl || s->GroupIndex() == FGroupIndex);
  }
  FDblClick = true;
  FMouseDown = true;
}

void TStamp::WheelNotch(int delta, bool ctrl, bool shift) {
  if (delta == 0) return;
  if (ctrl) {
    emit OnGetNextStamp(this, delta);
    return;
  }
  auto others = [this](auto fn) {
    if (!FSelected || !FOwner) return;
    for (int i = 0; i < FOwner->Stamps->Count(); ++i)
      if (TStamp* s = FOwner->Stamps->Items(i); s && s != this && s->Selected()) fn(s);
  };
  if (!shift) {
    int step = delta * FWheelRotSensitivity;
    SetAngle(FAngle + step);
    others([step](TStamp* s) { s->SetAngle(s->Angle() + step); });
    return;
  }
  float factor = std::fabs(delta * FWheelScaleSensitivity);
  if (factor == 0) return;
  auto apply = [delta, factor](TStamp* s) { s->SetScale(delta > 0 ? s->Scale() * factor : s->Scale() / factor); };
  apply(this);
  bool keepSeals = FOwner && FOwner->ScaleWithoutStamps();
  others([&](TStamp* s) {
    if (!(keepSeals && s->StampType() == sttStamp)) apply(s);
  });
}

void TStamp::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  FHWnd->MouseEntered();
}

void TStamp::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  FHWnd->MouseLeft();
}

TStamptList::TStamptList(QObject* parent) : QObject(parent) {}

TStamptList::~TStamptList() { Clear(); }

TStamptList::Item TStamptList::Watched(TStamp* stamp) {
  return Item{stamp, connect(stamp, &QObject::destroyed, this, [this](QObject* gone) { Forget(gone); })};
}

void TStamptList::Forget(QObject* destroyed) {
  for (int i = 0; i < FItems.size(); ++i)
    if (static_cast<QObject*>(FItems[i].Stamp) == destroyed) {
      disconnect(FItems[i].Watch);
      FItems.removeAt(i);
      return;
    }
}

int TStamptList::Add(TStamp* stamp) {
  if (!stamp) return -1;
  const int held = IndexOf(stamp);
  if (held >= 0) return held;
  FItems.append(Watched(stamp));
  return Count() - 1;
}

void TStamptList::Insert(int index, TStamp* stamp) {
  if (!stamp) return;
  Extract(stamp);  // a stamp already held is moved, not doubled
  index = std::clamp(index, 0, Count());
  FItems.insert(index, Watched(stamp));
}

TStamp* TStamptList::Extract(TStamp* stamp) {
  const int index = IndexOf(stamp);
  if (index < 0) return nullptr;
  disconnect(FItems[index].Watch);
  FItems.removeAt(index);
  return stamp;
}

int TStamptList::Remove(TStamp* stamp) {
  const int index = IndexOf(stamp);
  if (index >= 0) delete Extract(stamp);
  return index;
}

void TStamptList::Delete(int index) {
  if (TStamp* stamp = Items(index)) delete Extract(stamp);
}

void TStamptList::Clear() {
  // Taken out first, so that freeing one stamp cannot disturb the walk.
  QList<Item> items;
  items.swap(FItems);
  for (Item& item : items) disconnect(item.Watch);
  for (Item& item : items) delete item.Stamp;
}

int TStamptList::IndexOf(const TStamp* stamp) const {
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems[i].Stamp == stamp) return i;
  return -1;
}

TStamp* TStamptList::Items(int index) const {
  return index >= 0 && index < Count() ? FItems[index].Stamp : nullptr;
}

void TStamptList::SetItems(int index, TStamp* stamp) {
  TStamp* old = Items(index);
  if (!old || old == stamp) return;
  if (stamp) {
    const int held = IndexOf(stamp);
    if (held >= 0) {
      // The stamp moves to index; the one there is freed.
      disconnect(FItems[held].Watch);
      FItems.removeAt(held);
      index = IndexOf(old);
    }
  }
  disconnect(FItems[index].Watch);
  if (stamp)
    FItems[index] = Watched(stamp);
  else
    FItems.removeAt(index);
  delete old;
}

int TStamptList::SelCount() const {
  int count = 0;
  for (const Item& item : FItems) count += item.Stamp->Selected();
  return count;
}
