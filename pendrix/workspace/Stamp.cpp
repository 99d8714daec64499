// Stamps: units, pictures, redisplay, setters, mouse and wheel.
#include "workspace/Stamp.h"

#include <QClipboard>
#include <QEnterEvent>
#include <algorithm>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <cmath>
#include <cstring>

#include "platform/bitmap.h"
#include "store/PDCommon.h"
#include "store/faxkit32_common.h"
#include "document/BitmapImage.h"
#include "workspace/HookUnit.h"

namespace {

// Background for the corners that RotateBitmap uncovers, which white_transparent later clears.
constexpr COLORREF kWhite = 0xFFFFFF;

// Pure white becomes transparent so the page shows through.
void white_transparent(QImage& img) {
  // The ARGB copy gives an alpha channel; only pixels whose red, green and blue are all 255 become
  // fully transparent, and near-white stays opaque.
  img = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((row[x] & 0xFFFFFF) == 0xFFFFFF) row[x] = 0;
  }
}

QImage scaled(const QImage& img, int w, int h) {
  // At least 1×1, so a stamp shrunk to nearly nothing still yields an image; the aspect ratio is
  // ignored because callers derive w and h with one factor.
  return img.scaled(std::max(w, 1), std::max(h, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// The stamp starts hidden and empty until a picture is shown; wheel notches from the hook window
// reach WheelNotch with the Ctrl and Shift state.
TStamp::TStamp(TFaxImage* owner, QWidget* parent) : QWidget(parent), FOwner(owner), FHWnd(new THookWindow(this)) {
  setVisible(false);
  resize(0, 0);
  QFont f = font();
  // The original font is kept in the picture's own units; Font and SetFont convert it to and from
  // screen points.
  f.setPointSize(20);
  FData.SetOrgFont(f);
  connect(FHWnd, &THookWindow::MouseWheel, this, [this](int notches, Qt::KeyboardModifiers m, QPoint) {
    WheelNotch(notches, m & Qt::ControlModifier, m & Qt::ShiftModifier);
  });
}

TStamp::~TStamp() {
  // The reduced copy belongs to the stamp; the editor is created on the parent widget rather than
  // on the stamp, so the stamp deletes it itself.
  if (FOrgScaledPicture) DeleteObject(FOrgScaledPicture);
  delete FMemo.data();
}

// -1 when the stamp has no owner or the owner has no list.
int TStamp::ItemIndex() const { return FOwner && FOwner->Stamps ? FOwner->Stamps->IndexOf(this) : -1; }

void TStamp::BeginUpdate() { FLockUpdate = true; }

// Both the label rendering and Redisplay are skipped while locked, so they are caught up here.
void TStamp::EndUpdate() {
  FLockUpdate = false;
  if (FData.StampType() == sttLabel) RenderLabel();
  Redisplay();
}

void TStamp::LoadFromFile(const QString& fileName) {
  if (FData.StampType() == sttLabel) {
    FData.SetFileName(fileName);
    SetText(LoadTextFile(fileName));
    return;
  }
  const int dimension = FData.Dimension();
  if (!FData.LoadPicture(fileName)) return;  // not decodable: the previous picture stays
  // A stamp whose dimension was 0 adopts the one the new picture brought; a set dimension is kept.
  if (dimension == 0) SetDimension(FData.Dimension());
  PictureLoaded();
}

// A new picture: its rectangle on the page, the scaled copy, the display.
void TStamp::PictureLoaded() {
  QSize size = FData.PictureSize();
  // Page pixels are picture pixels × scale × picture-to-page factor: a 300×150 picture at scale 1
  // with factor 2/3 becomes 200×100.
  FStampWidth = RoundEven(size.width() * double(FData.Scale()) * FStampDimToFaxPageScale);
  FStampHeight = RoundEven(size.height() * double(FData.Scale()) * FStampDimToFaxPageScale);
  // The centre stays where it was and left and top follow from the new size, so a new picture
  // keeps its centre.
  PlaceFromCenter();
  RebuildScaledPicture();
  Redisplay();
  // A freshly loaded picture counts as not moved.
  SetStampShifted(false);
}

void TStamp::SetFileName(const QString& value) {
  // Names differing only in case do not reload.
  if (QString::compare(value, FData.FileName(), Qt::CaseInsensitive) != 0) LoadFromFile(value);
}

void TStamp::LoadFromClipboard() {
  const int dimension = FData.Dimension();
  // An image that cannot be loaded leaves the previous picture, as with files.
  if (!FData.LoadImage(QGuiApplication::clipboard()->image())) return;
  if (dimension == 0) SetDimension(FData.Dimension());
  PictureLoaded();
}

void TStamp::LoadFromImage(const QImage& image) {
  const int dimension = FData.Dimension();
  if (!FData.LoadImage(image)) return;
  if (dimension == 0) SetDimension(FData.Dimension());
  PictureLoaded();
}

void TStamp::CopyToClipboard() const {
  if (FData.Picture()) QGuiApplication::clipboard()->setImage(ImageFromBitmap(FData.Picture()));
}

void TStamp::RebuildScaledPicture() {
  if (FOrgScaledPicture) DeleteObject(FOrgScaledPicture);
  FOrgScaledPicture = nullptr;
  // A picture finer than the page is shown from a copy reduced to page
  // resolution with the library's smooth reduction.
  if (!FData.Picture() || FStampDimToFaxPageScale >= 1.0f) return;
  QSize s = BitmapSize(FData.Picture());
  TFaxkit& fk = Faxkit();
  // Without the library's reduction there is no copy, and Redisplay falls back to the original.
  if (!fk.HBitmapMash) return;
  // A 600×400 picture at factor 0.5 gives 300×200.
  int w = std::max(1, RoundEven(s.width() * double(FStampDimToFaxPageScale)));
  int h = std::max(1, RoundEven(s.height() * double(FStampDimToFaxPageScale)));
  HBITMAP out = nullptr;
  fk.HBitmapMash(w, h, FData.Picture(), &out, 2);
  // out stays null if the reduction produced nothing, which Redisplay treats as no copy.
  FOrgScaledPicture = out;
}

// Picture pixels to screen pixels: scale 1.5, zoom 0.5 and factor 0.5 give 0.375.
void TStamp::RecomputeScreenScale() { FStampDimToScreenScale = FData.Scale() * FFaxScale * FStampDimToFaxPageScale; }

void TStamp::PlaceFromCenter() {
  // Left and top are derived from the centre, so every size change grows the stamp around it.
  FStampLeft = FStampCenter.x() - RoundEven(FStampWidth / 2.0);
  FStampTop = FStampCenter.y() - RoundEven(FStampHeight / 2.0);
}

void TStamp::PlaceControl() {
  // The control is the size of the shown image, margin included; its position is the owner's
  // mapping of the page rectangle.
  QSize size = FShown.isNull() ? QSize(0, 0) : FShown.size();
  if (FOwner)
    setGeometry(QRect(FOwner->StampScreenPos(FStampLeft, FStampTop, FStampWidth, FStampHeight), size));
  else
    resize(size);
}

void TStamp::Redisplay() {
  // While locked or without a picture nothing changes; EndUpdate catches up.
  if (FLockUpdate || !FData.Picture()) return;
  QSize orgSize = BitmapSize(FData.Picture());
  if (orgSize.width() <= 0) return;
  // Labels never use the reduced copy, since their picture is re-rendered from text.
  bool useScaled = FStampDimToFaxPageScale < 1.0f && FOrgScaledPicture && FData.StampType() != sttLabel;
  HBITMAP pic = useScaled ? FOrgScaledPicture : FData.Picture();
  // The reduced copy is already at page resolution, so its factors to screen and to page drop the
  // picture-to-page factor.
  double f = useScaled ? double(FData.Scale()) * FFaxScale : double(FStampDimToScreenScale);
  double toPage = useScaled ? double(FData.Scale()) : double(FData.Scale()) * FStampDimToFaxPageScale;
  // A quarter view turn swaps width and height between the screen and the page.
  bool quarter = FOrientation == ar90 || FOrientation == ar270;
  // The page rectangle: the picture turned by the stamp's own angle, in page
  // pixels. Kept up to date on every page, shown or not.
  if (FData.Angle() != 0) {
    QSize picSize = BitmapSize(pic);
    QSize box = RotatedSize(picSize.width(), picSize.height(), FData.Angle());
    FStampWidth = RoundEven(box.width() * toPage);
    FStampHeight = RoundEven(box.height() * toPage);
  } else {
    FStampWidth = RoundEven(orgSize.width() * double(FData.Scale()) * FStampDimToFaxPageScale);
    FStampHeight = RoundEven(orgSize.height() * double(FData.Scale()) * FStampDimToFaxPageScale);
  }
  if (FVisibleOnPage) {
    if (FData.Angle() != 0 || FOrientation != ar0) {
      HBITMAP turned = nullptr;
      // The stamp's angle less the view's turn, brought into 0 to 359 by the double modulo: -60
      // becomes 300.
      int angle = ((FData.Angle() - 90 * int(FOrientation)) % 360 + 360) % 360;
      // RotateBitmap puts the turned picture's corners in FFrameRect; if it fails the previous
      // display stays.
      if (!RotateBitmap(pic, turned, angle, FFrameRect, kWhite)) return;
      QImage t = ImageFromBitmap(turned);
      DeleteObject(turned);
      // The corners are brought into the shown image by the same factor as the picture.
      for (auto& c : FFrameRect) {
        c.X *= f;
        c.Y *= f;
      }
      // Two extra pixels leave a one-pixel white margin on each side; the picture is drawn at
      // (1,1).
      int W = RoundEven(t.width() * f) + 2, H = RoundEven(t.height() * f) + 2;
      FShown = QImage(W, H, QImage::Format_RGB32);
      FShown.fill(Qt::white);
      QPainter p(&FShown);
      p.drawImage(QPoint(1, 1), scaled(t, W - 2, H - 2));
      // The page rectangle is the turned picture's box without the view's turn.
      int pw = RoundEven(t.width() * toPage), ph = RoundEven(t.height() * toPage);
      // The page rectangle is measured without the view's turn, so under a quarter turn width and
      // height swap back.
      FStampWidth = quarter ? ph : pw;
      FStampHeight = quarter ? pw : ph;
    } else {
      QImage src = ImageFromBitmap(pic);
      int W = RoundEven(src.width() * f) + 2, H = RoundEven(src.height() * f) + 2;
      FShown = QImage(W, H, QImage::Format_RGB32);
      FShown.fill(Qt::white);
      QPainter p(&FShown);
      p.drawImage(QPoint(1, 1), scaled(src, W - 2, H - 2));
      // Without a turn the frame runs along the shown image's outer pixels.
      FFrameRect[0] = {0, 0};
      FFrameRect[1] = {double(W - 1), 0};
      FFrameRect[2] = {double(W - 1), double(H - 1)};
      FFrameRect[3] = {0, double(H - 1)};
    }
    // The frame goes onto the opaque picture; then white becomes transparent.
    for (int i = 0; i < 4; ++i) {
      const auto& a = FFrameRect[i];
      const auto& b = FFrameRect[(i + 1) % 4];
      // The frame is drawn while the image is still opaque, so white_transparent clears only white
      // pixels around and inside it.
      DrawFrameLine(FShown, FFrameColor, a.X, a.Y, b.X, b.Y, FSelected);
    }
    white_transparent(FShown);
  }
  // Placement runs even while hidden, so the page rectangle and control stay current on every
  // page.
  PlaceFromCenter();
  PlaceControl();
  update();
  // UpdateMemo decides whether the label's editor stands in for the picture.
  UpdateMemo();
}

void TStamp::RenderLabel() {
  if (FLockUpdate) return;
  // Skipped while locked; EndUpdate renders afterwards.
  FData.RenderLabel();
}

void TStamp::DrawTo(HBITMAP* page) {
  // The quarter turns between the owner's view and the stamp, kept in 0 to 3 by adding 4; 0
  // without an owner.
  const int viewTurn = FOwner ? (int(FOwner->Orientation()) - int(FOrientation) + 4) % 4 : 0;
  FData.DrawTo(page, viewTurn);
}

void TStamp::SetText(const QString& value) {
  // The label picture is rendered from the new text before the display is rebuilt, and new text
  // counts as not moved.
  FData.SetText(value);
  RenderLabel();
  RebuildScaledPicture();
  Redisplay();
  SetStampShifted(false);
}

QFont TStamp::Font() const {
  QFont f = FData.OrgFont();
  // Original points × screen dots per inch ÷ dimension: 20 points at dimension 200 on a 96-dpi
  // screen gives 9.6, rounded to 10; at least 1 point, and dimension 0 counts as 1.
  f.setPointSizeF(std::max(1.0, double(RoundEven(f.pointSizeF() * logicalDpiY() / std::max(FData.Dimension(), 1)))));
  return f;
}

void TStamp::SetFont(const QFont& value) {
  QFont f = value;
  // The inverse of Font: 10 points at 96 dpi with dimension 200 gives 20.8, rounded to 21.
  f.setPointSizeF(
      std::max(1.0, double(RoundEven(value.pointSizeF() * FData.Dimension() / std::max(logicalDpiY(), 1)))));
  FData.SetOrgFont(f);
  RenderLabel();
  Redisplay();
}

void TStamp::PageFactors(int page, float& dimToFax, float& from600) {
  if (!FOwner) {
    // Without an owner both factors are 1.
    dimToFax = from600 = 1.0f;
    return;
  }
  float d = float(FOwner->GetPageDimension(page));
  // A 200-dpi page and a 300-dpi stamp give 2/3; from600 of 1/3 turns 600-unit places into page
  // pixels.
  dimToFax = FData.Dimension() > 0 ? d / float(FData.Dimension()) : 1.0f;
  from600 = d / 600.0f;
}

void TStamp::SetScale(float x) {
  // When FData.SetScale returns false nothing further happens.
  if (!FData.SetScale(x)) return;
  SetStampShifted(true);
  RecomputeScreenScale();
  Redisplay();
}

void TStamp::SetFaxScale(float x) {
  if (x == FFaxScale) return;
  // A non-positive zoom is taken as 1.
  if (x <= 0) x = 1;
  FFaxScale = x;
  RecomputeScreenScale();
  Redisplay();
}

void TStamp::SetDimension(int a) {
  FData.SetDimension(a);
  if (a <= 0) return;  // read from the picture file when it is loaded
  float from600 = FFrom600ToFaxPageScale;
  // Only the picture factor is updated here; the 600-unit factor stays as it was.
  if (FOwner) PageFactors(FData.Page(), FStampDimToFaxPageScale, from600);
  else FStampDimToFaxPageScale = 1.0f;
  RecomputeScreenScale();
  RebuildScaledPicture();
  Redisplay();
}

// New page factors: the scaled picture follows the picture factor, and the
// centre (from its 600-unit place), screen factor and display follow either.
void TStamp::ApplyPageFactors(float dimToFax, float from600) {
  // A new picture factor rebuilds the reduced copy; any change recomputes the centre from its
  // 600-unit place, so the stamp keeps its place when resolution changes.
  bool dimChanged = dimToFax != FStampDimToFaxPageScale;
  bool changed = dimChanged || from600 != FFrom600ToFaxPageScale;
  FStampDimToFaxPageScale = dimToFax;
  FFrom600ToFaxPageScale = from600;
  if (dimChanged) RebuildScaledPicture();
  if (!changed) return;
  // A 600-unit centre of (1200,600) on a 200-dpi page, factor 1/3, gives (400,200).
  FStampCenter = QPoint(RoundEven(FData.StampCenter600().x() * double(from600)), RoundEven(FData.StampCenter600().y() * double(from600)));
  RecomputeScreenScale();
  Redisplay();
}

void TStamp::SetFaxDimension(int D) {
  // Ignored while either dimension is unknown.
  if (D <= 0 || FData.Dimension() <= 0) return;
  float dimToFax = float(D) / float(FData.Dimension()), from600 = float(D) / 600.0f;
  ApplyPageFactors(dimToFax, from600);
}

void TStamp::SetPage(int p) {
  if (p == FData.Page()) return;
  FData.SetPage(p);
  float dimToFax = 1.0f, from600 = 1.0f;
  if (FOwner) {
    // A stamp on page 0 shows on whatever page the owner shows; any other only on its own page.
    SetVisibleOnPage(p == 0 || p == FOwner->PageIndex());
    SetStampShifted(true);
    PageFactors(p, dimToFax, from600);
  }
  // Without an owner both factors return to 1.
  ApplyPageFactors(dimToFax, from600);
}

void TStamp::SetOrientation(TOrientation o) {
  if (o == FOrientation) return;
  FOrientation = o;
  Redisplay();
}

void TStamp::SetAngle(int a) {
  if (!FData.SetAngle(a)) return;
  SetStampShifted(true);
  Redisplay();
}

void TStamp::SetStampCenter600(QPoint P) {
  // Placing the stamp directly clears the centre's fluctuation.
  FData.SetStampCenterFluct(QPoint(0, 0));
  bool changed = P != FData.StampCenter600();
  FData.SetStampCenter600(P);
  FStampCenter = QPoint(RoundEven(P.x() * double(FFrom600ToFaxPageScale)), RoundEven(P.y() * double(FFrom600ToFaxPageScale)));
  PlaceFromCenter();
  // Only the control moves; the size is unchanged, so no redisplay.
  if (FOwner) move(FOwner->StampScreenPos(FStampLeft, FStampTop, FStampWidth, FStampHeight));
  SetStampShifted(changed);
}

void TStamp::SetStampLeft(int v) {
  FStampLeft = v;
  FData.SetStampCenterFluct(QPoint(0, 0));
  // Left 100 with width 50 gives centre 125; the stamp counts as moved only if the rounded
  // 600-unit coordinate changed.
  FStampCenter.setX(v + RoundEven(FStampWidth / 2.0));
  int old = FData.StampCenter600().x();
  FData.SetStampCenter600(QPoint(RoundEven(FStampCenter.x() / double(FFrom600ToFaxPageScale)), FData.StampCenter600().y()));
  if (FOwner) move(FOwner->StampScreenPos(FStampLeft, FStampTop, FStampWidth, FStampHeight));
  SetStampShifted(old != FData.StampCenter600().x());
}

void TStamp::SetStampTop(int v) {
  FStampTop = v;
  FData.SetStampCenterFluct(QPoint(0, 0));
  FStampCenter.setY(v + RoundEven(FStampHeight / 2.0));
  int old = FData.StampCenter600().y();
  FData.SetStampCenter600(QPoint(FData.StampCenter600().x(), RoundEven(FStampCenter.y() / double(FFrom600ToFaxPageScale))));
  if (FOwner) move(FOwner->StampScreenPos(FStampLeft, FStampTop, FStampWidth, FStampHeight));
  SetStampShifted(old != FData.StampCenter600().y());
}

void TStamp::SetStampWidth(int value) {
  // Only labels can be resized, and only to a new width with a picture present.
  if (FData.StampType() != sttLabel || value == FStampWidth || !FData.Picture()) return;
  FStampWidth = value;
  QSize s = BitmapSize(FData.Picture());
  // Page pixels back to picture pixels: 200 at scale 1 and factor 0.5 gives 400; under a quarter
  // view turn the width on screen is the picture's height.
  int picture = std::max(1, RoundEven(value / (double(FData.Scale()) * FStampDimToFaxPageScale)));
  QSize ns = (FOrientation == ar90 || FOrientation == ar270) ? QSize(s.width(), picture) : QSize(picture, s.height());
  FData.ResizeLabelPicture(ns);
  PlaceFromCenter();
  RenderLabel();
  Redisplay();
}

void TStamp::SetStampHeight(int value) {
  if (FData.StampType() != sttLabel || value == FStampHeight || !FData.Picture()) return;
  FStampHeight = value;
  QSize s = BitmapSize(FData.Picture());
  int picture = std::max(1, RoundEven(value / (double(FData.Scale()) * FStampDimToFaxPageScale)));
  QSize ns = (FOrientation == ar90 || FOrientation == ar270) ? QSize(picture, s.height()) : QSize(s.width(), picture);
  FData.ResizeLabelPicture(ns);
  PlaceFromCenter();
  RenderLabel();
  Redisplay();
}

void TStamp::SetStampType(TStampType value) {
  FData.SetStampType(value);
  // SetFrameColor also redisplays the stamp.
  SetFrameColor(KindFrameColor(value));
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
  // The owner's moved flag is only ever set here, never cleared; clipboard stamps leave it alone.
  if (FOwner && FData.StampType() != sttFromClipboard) FOwner->SetStampsShifted(FOwner->StampsShifted() || value);
}

void TStamp::SetVisibleOnPage(bool value) {
  FVisibleOnPage = value;
  if (!value) {
    // Hiding the stamp hides its editor as well.
    hide();
    UpdateMemo();
    return;
  }
  // Redisplay runs first so MemoWanted sees the current picture.
  Redisplay();
  if (MemoWanted()) {
    hide();
    UpdateMemo();
    return;
  }
  show();
  raise();
  UpdateMemo();
}

// --- the label's editor ----------------------------------------------------------

bool TStamp::MemoWanted() const {
  // Only a visible label with a shown picture and a parent, upright on screen after its angle and
  // the view's turn.
  if (FData.StampType() != sttLabel || !FVisibleOnPage || FShown.isNull() || !parentWidget()) return false;
  return ((FData.Angle() - 90 * int(FOrientation)) % 360 + 360) % 360 == 0;
}

void TStamp::UpdateMemo() {
  if (FLockUpdate) return;
  if (!MemoWanted()) {
    if (FMemo && FMemo->isVisible()) {
      FMemo->hide();
      // The picture control comes back when the editor leaves.
      if (FVisibleOnPage) show();
    }
    return;
  }
  if (!FMemo) {
    // Built on the parent widget, so its geometry shares the stamp's coordinates.
    FMemo = new TTransparentMemo(parentWidget());
    FMemo->setObjectName(objectName() + QStringLiteral("Memo"));
    FMemo->SetOwnerStamp(this);
    FMemo->setFrameStyle(QFrame::NoFrame);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FMemo->setAcceptRichText(false);
    FMemo->document()->setDocumentMargin(2);  // as the label's picture
    FMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { emit customContextMenuRequested(mapFromGlobal(FMemo->mapToGlobal(p))); });
    connect(FMemo, &QTextEdit::textChanged, this, &TStamp::MemoTyped);
    connect(FMemo, &TTransparentMemo::MouseDown, this, &TStamp::MemoPressed);
    connect(FMemo, &TTransparentMemo::MouseMove, this, &TStamp::MemoMoved);
    connect(FMemo, &TTransparentMemo::MouseUp, this, &TStamp::MemoReleased);
    connect(FMemo, &TTransparentMemo::OnMouseWheel, this, [this](int notches, Qt::KeyboardModifiers m, QPoint) {
      WheelNotch(notches, m & Qt::ControlModifier, m & Qt::ShiftModifier);
    });
  }
  // The text at the size it has on screen: the picture's font scaled as the
  // picture is shown (pictures are drawn at 96 dots per inch).
  QFont f = FData.OrgFont();
  // 20 original points at screen factor 0.5 on a 96-dpi editor give 10 points.
  f.setPointSizeF(std::max(1.0, FData.OrgFont().pointSizeF() * double(FStampDimToScreenScale) * 96.0 /
                                    std::max(FMemo->logicalDpiY(), 1)));
  if (FMemo->font() != f) FMemo->setFont(f);
  // Text is reloaded only when it differs beyond surrounding spaces; FMemoLoading keeps MemoTyped
  // from taking the load for typing.
  if (FMemo->toPlainText().trimmed() != FData.Text()) {
    FMemoLoading = true;
    FMemo->setPlainText(FData.Text());
    FMemoLoading = false;
  }
  FMemo->SetTransparent(FData.MemoTransparent());
  FMemo->SetFontColor(LabelTextColor(FData.FontColor()));
  FMemo->SetSelected(FSelected);
  // The picture inside the control's one-pixel margin; the editor stands in
  // for the control.
  FMemo->setGeometry(geometry().adjusted(1, 1, -1, -1));
  // The control is hidden while the editor stands in for it.
  setVisible(false);
  FMemo->show();
  FMemo->raise();
  FMemo->Repaint();
}

void TStamp::MemoTyped() {
  if (FMemoLoading || !FMemo) return;
  FData.SetText(FMemo->toPlainText());
  // The label picture is re-rendered without Redisplay or UpdateMemo, so the editor is not rebuilt
  // on each keystroke.
  FData.RenderLabel();
}

void TStamp::MemoPressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) {
  if (button != Qt::LeftButton) return;
  FMoved = false;
  FMouseDown = true;
  FStartPoint = pos;
  // A press on the grip sizes the label; any other press moves it unless Shift is held.
  FMemoSizing = FMemo->InGrip(pos);
  FMemoMoving = !FMemoSizing && !(modifiers & Qt::ShiftModifier);  // Shift only places the caret
  // The press that follows a double click keeps the selection the double click made.
  if (!FDblClick) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    // A plain press on an unselected stamp clears the others; Ctrl adds to the selection.
    if (FOwner && !ctrl && !FSelected)
      for (int i = 0; i < FOwner->Stamps->Count(); ++i)
        if (TStamp* s = FOwner->Stamps->Items(i); s && s != this) s->SetSelected(false);
    // Records that this press selected the stamp, so a Ctrl release does not deselect it straight
    // away.
    FJustSelect = !FSelected;
    if (!FSelected) SetSelected(true);
  }
  FMemo->setFocus();
}

void TStamp::MemoMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos) {
  FMemo->viewport()->setCursor(FMemo->InGrip(pos)                  ? Qt::SizeFDiagCursor
                               : (modifiers & Qt::ShiftModifier) ? Qt::IBeamCursor
                                                                 : Qt::ArrowCursor);
  if (!FMouseDown || !(buttons & Qt::LeftButton)) return;
  const int dx = pos.x() - FStartPoint.x(), dy = pos.y() - FStartPoint.y();
  if (FMemoSizing) {
    // Resizing is incremental and keeps the label's top-left corner.
    const double s = FFaxScale;
    const bool quarter = FOrientation == ar90 || FOrientation == ar270;
    // Screen pixels become page pixels by dividing by the zoom: 10 at zoom 0.5 gives 20; quarter
    // turns swap them.
    const int dw = RoundEven((quarter ? dy : dx) / s), dh = RoundEven((quarter ? dx : dy) / s);
    // FStartPoint is kept, so moves under half a page pixel add up until one counts.
    if (dw == 0 && dh == 0) return;
    const int left = FStampLeft, top = FStampTop;
    SetStampWidth(std::max(1, FStampWidth + dw));
    SetStampHeight(std::max(1, FStampHeight + dh));
    // The size setters regrow the label around its centre; restoring left and top pins the
    // top-left corner.
    SetStampLeft(left);
    SetStampTop(top);
    SetStampShifted(true);
    FMoved = true;
    FStartPoint = pos;
    UpdateMemo();
  } else if (FMemoMoving) {
    Drag(dx, dy);
    UpdateMemo();
  }
}

void TStamp::MemoReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint) {
  if (button != Qt::LeftButton) return;
  // A drag moved or sized the label: the text the editor marked on the way is no selection.
  if ((FMemoMoving || FMemoSizing) && FMoved) {
    QTextCursor cursor = FMemo->textCursor();
    if (cursor.hasSelection()) {
      cursor.clearSelection();
      FMemo->setTextCursor(cursor);
    }
  }
  FMouseDown = false;
  FMemoSizing = FMemoMoving = false;
  if (FDblClick) {
    FDblClick = false;
    return;
  }
  const bool ctrl = modifiers & Qt::ControlModifier;
  // Ctrl release deselects only a stamp that was already selected before the press.
  if (ctrl && !FJustSelect) {
    SetSelected(false);
  } else if (!ctrl && !FMoved && FOwner) {
    for (int i = 0; i < FOwner->Stamps->Count(); ++i)
      if (TStamp* s = FOwner->Stamps->Items(i); s && s != this) s->SetSelected(false);
  }
}

void TStamp::paintEvent(QPaintEvent*) {
  if (FShown.isNull()) return;
  // Multiplied onto what lies beneath, as burning mixes ink into the page:
  // the light fringes of a smoothed picture vanish over the page's ink and
  // over the margin instead of showing as a pale box.
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Multiply);
  p.drawImage(QPoint(0, 0), FShown);
}

void TStamp::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  FMouseDown = true;
  FMoved = false;
  FStartPoint = event->position().toPoint();
  // The second press of a double click keeps the double click's selection.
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
  // Offsets run from the press point in widget coordinates, which move with the widget, so the
  // point stays under the cursor.
  Drag(p.x() - FStartPoint.x(), p.y() - FStartPoint.y());
}

void TStamp::Drag(int dx, int dy) {
  FMoved = true;
  FData.SetStampCenterFluct(QPoint(0, 0));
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
  // Clamped so one pixel overlaps the page: PL 50, width 80, left 0 and dx -40 give dx -29, right
  // edge 51.
  if (left + dx + width() < PL + 1) dx = PL - width() - left + 1;
  else if (PL + VW - 1 < left + dx) dx = PL + VW - left - 1;
  if (top + dy + height() < PT + 1) dy = PT - height() - top + 1;
  else if (PT + VH - 1 < top + dy) dy = PT + VH - top - 1;

  const double s = FFaxScale;
  QPoint oldCentre(FStampLeft + RoundEven(FStampWidth / 2.0), FStampTop + RoundEven(FStampHeight / 2.0));
  QPoint c = FStampCenter;
  // The screen offset is turned back by the view's turn and divided by the zoom to get page
  // pixels.
  switch (FOrientation) {
    case ar0: c += QPoint(RoundEven(dx / s), RoundEven(dy / s)); break;
    case ar90: c += QPoint(RoundEven(dy / s), -RoundEven(dx / s)); break;
    case ar180: c -= QPoint(RoundEven(dx / s), RoundEven(dy / s)); break;
    case ar270: c += QPoint(-RoundEven(dy / s), RoundEven(dx / s)); break;
  }
  FStampCenter = c;
  // How far this stamp's centre moved, applied below to the other selected stamps.
  QPoint shift = oldCentre - c;
  PlaceFromCenter();
  QPoint old600 = FData.StampCenter600();
  FData.SetStampCenter600(QPoint(RoundEven(c.x() / double(FFrom600ToFaxPageScale)), RoundEven(c.y() / double(FFrom600ToFaxPageScale))));
  move(FOwner->StampScreenPos(FStampLeft, FStampTop, FStampWidth, FStampHeight));
  for (int i = 0; i < FOwner->Stamps->Count(); ++i) {
    TStamp* o = FOwner->Stamps->Items(i);
    if (!o || o == this || !o->Selected()) continue;
    // Other selected stamps move by the same page offset, without the page clamp.
    o->SetStampLeft(o->StampLeft() - shift.x());
    o->SetStampTop(o->StampTop() - shift.y());
  }
  SetStampShifted(old600 != FData.StampCenter600());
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
      if (TStamp* s = FOwner->Stamps->Items(i)) s->SetSelected(ctrl || s->GroupIndex() == FData.GroupIndex());
  }
  FDblClick = true;
  // FMouseDown stays set so a drag after the double click still moves; FDblClick makes the next
  // release skip selection handling.
  FMouseDown = true;
}

void TStamp::WheelNotch(int delta, bool ctrl, bool shift) {
  if (delta == 0) return;
  if (ctrl) {
    // Ctrl with the wheel asks for another stamp instead of changing this one.
    emit OnGetNextStamp(this, delta);
    return;
  }
  auto others = [this](auto fn) {
    // The other selected stamps follow only while this stamp is selected.
    if (!FSelected || !FOwner) return;
    for (int i = 0; i < FOwner->Stamps->Count(); ++i)
      if (TStamp* s = FOwner->Stamps->Items(i); s && s != this && s->Selected()) fn(s);
  };
  if (!shift) {
    // 2 notches at sensitivity 5 turn this and each other selected stamp by 10 degrees.
    int step = delta * FWheelRotSensitivity;
    SetAngle(FData.Angle() + step);
    others([step](TStamp* s) { s->SetAngle(s->Angle() + step); });
    return;
  }
  // Only the magnitude counts; up multiplies, down divides. Two notches at 1.1 give factor 2.2,
  // not 1.21.
  float factor = std::fabs(delta * FWheelScaleSensitivity);
  if (factor == 0) return;
  auto apply = [delta, factor](TStamp* s) { s->SetScale(delta > 0 ? s->Scale() * factor : s->Scale() / factor); };
  apply(this);
  // When the owner scales without stamps, other selected stamps of type sttStamp keep their scale;
  // this one is scaled anyway.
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
  // Pairs the stamp with a watch on its destroyed signal, so a stamp deleted elsewhere drops out
  // of the list.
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
  // A stamp already held keeps its place and index.
  const int held = IndexOf(stamp);
  if (held >= 0) return held;
  FItems.append(Watched(stamp));
  return Count() - 1;
}

void TStamptList::Insert(int index, TStamp* stamp) {
  if (!stamp) return;
  Extract(stamp);  // a stamp already held is moved, not doubled
  // The index is clamped after the extraction, so it fits the shortened list.
  index = std::clamp(index, 0, Count());
  FItems.insert(index, Watched(stamp));
}

TStamp* TStamptList::Extract(TStamp* stamp) {
  const int index = IndexOf(stamp);
  if (index < 0) return nullptr;
  // The stamp is handed back, not deleted; the caller now owns it.
  disconnect(FItems[index].Watch);
  FItems.removeAt(index);
  return stamp;
}

int TStamptList::Remove(TStamp* stamp) {
  const int index = IndexOf(stamp);
  // Returns the stamp's former index, or -1 if it was not held.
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
  // Watches are dropped first, so each deletion cannot call back into Forget.
  for (Item& item : items) delete item.Stamp;
}

int TStamptList::IndexOf(const TStamp* stamp) const {
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems[i].Stamp == stamp) return i;
  return -1;
}

TStamp* TStamptList::Items(int index) const {
  // Out-of-range indexes give null.
  return index >= 0 && index < Count() ? FItems[index].Stamp : nullptr;
}

void TStamptList::SetItems(int index, TStamp* stamp) {
  TStamp* old = Items(index);
  // An out-of-range index or the same stamp changes nothing.
  if (!old || old == stamp) return;
  if (stamp) {
    const int held = IndexOf(stamp);
    if (held >= 0) {
      // The stamp moves to index; the one there is freed.
      disconnect(FItems[held].Watch);
      FItems.removeAt(held);
      // Removing an earlier entry shifts old down: stamp at 1 and old at 3 leave old at 2.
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
  // Each selected stamp adds 1.
  for (const Item& item : FItems) count += item.Stamp->Selected();
  return count;
}
