// The page view: loading pages through the library, zoom, orientation,
// scrolling and the placement of the document's stamps.
#include "workspace/FaxImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <cmath>
#include <cstring>

#include "platform/bitmap.h"
#include "platform/dc.h"
#include "store/faxkit32_common.h"
#include "workspace/QtDeviceContext.h"
#include "document/RotateImage.h"
#include "workspace/Stamp.h"

namespace {

constexpr int kMaxZoomedSide = 20000;   // pixels of the zoomed page's long side
constexpr int kMinZoomedSide = 50;      // pixels of its short side
constexpr int kDefaultDimension = 200;  // dots per inch when a page tells none

// False for a null handle, a failed query or a non-positive side.
bool bitmap_size(HBITMAP bm, int& w, int& h) {
  BITMAP b{};
  if (!bm || GetObject(bm, sizeof b, &b) == 0) return false;
  w = b.bmWidth;
  h = b.bmHeight;
  return w > 0 && h > 0;
}

}  // namespace

TFaxImage::TFaxImage(QWidget* parent) : QWidget(parent), Stamps(new TStamptList) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TFaxImage::~TFaxImage() {
  delete Stamps;  // frees every stamp
  Stamps = nullptr;
  if (FFaxOrgImageHandle) DeleteObject(FFaxOrgImageHandle);
  if (FFaxImageHandle) DeleteObject(FFaxImageHandle);
}

// FPageIndex is set directly, skipping SetPageIndex's clamp and its stamp-visibility pass.
void TFaxImage::LoadFromFile(const QString& fileName) {
  FDocument.Open(fileName);
  FPageIndex = 1;
  LoadCurrentPage();
  if (FLockUpdate == 0) update();
}

void TFaxImage::LoadCurrentPage() {
  TFaxkit& fk = Faxkit();
  // Without the library's page loader nothing changes and OnLoaded is not emitted.
  if (!fk.HBitmapFaxPageLoadW) return;
  if (FFaxOrgImageHandle) DeleteObject(FFaxOrgImageHandle);
  FFaxOrgImageHandle = FDocument.LoadPage(FPageIndex);
  // A failed load leaves an empty view: both sizes and the page's recorded dimension become 0,
  // there is no display bitmap, and OnLoaded still fires.
  if (!FFaxOrgImageHandle) {
    FFaxWidth = FFaxHeight = 0;
    FDocument.SetPageDimension(FPageIndex, 0);
    if (FFaxImageHandle) DeleteObject(FFaxImageHandle);
    FFaxImageHandle = nullptr;
  } else {
    bitmap_size(FFaxOrgImageHandle, FFaxWidth, FFaxHeight);
    FDocument.SetPageDimension(FPageIndex, TFaxDocument::TagDimension(FFaxOrgImageHandle));
    RebuildDisplay();
  }
  emit OnLoaded();
}

int TFaxImage::GetPageDimension(int Page) {
  // Pages past the end answer kDefaultDimension; this test runs before Page < 1 is mapped to the
  // current page.
  if (Page > PageCount()) return kDefaultDimension;
  if (Page < 1) Page = FPageIndex;
  return FDocument.GetPageDimension(Page);
}

bool TFaxImage::RebuildDisplay() {
  if (FFaxImageHandle) DeleteObject(FFaxImageHandle);
  FFaxImageHandle = nullptr;
  // For example, a 1728 x 2200 page at zoom 0.5 is 864 x 1100 visible; with no page bitmap both
  // are 0.
  FaxVisibleWidth = RoundEven(FFaxWidth * double(FScale));
  FaxVisibleHeight = RoundEven(FFaxHeight * double(FScale));
  bool ok = true;
  if (FFaxOrgImageHandle) {
    HBITMAP display = nullptr;
    // At zoom 1 a copy is taken so the display bitmap can be rotated and deleted apart from the
    // page bitmap; at other zooms without HBitmapMash the display stays null and the rebuild
    // fails.
    if (FScale != 1.0f) {
      TFaxkit& fk = Faxkit();
      if (fk.HBitmapMash) fk.HBitmapMash(FaxVisibleWidth, FaxVisibleHeight, FFaxOrgImageHandle, &display, 2);
    } else {
      display = platform::copy_bitmap(FFaxOrgImageHandle);
    }
    ok = display != nullptr;
    // A failed turn keeps the unrotated bitmap but returns false, which EndUpdate treats as a
    // failed batch.
    if (display && FOrientation != ar0) {
      HBITMAP turned = nullptr;
      TFrameRect frame;
      QRgb c = FColor.rgb();
      if (RotateBitmap(display, turned, 360 - 90 * int(FOrientation), frame, RGB(qRed(c), qGreen(c), qBlue(c)))) {
        DeleteObject(display);
        display = turned;
      } else {
        ok = false;
      }
    }
    FFaxImageHandle = display;
  }
  update();
  RelayoutStamps();
  return ok;
}

void TFaxImage::SetScale(float x) {
  int longSide = std::max(FFaxWidth, FFaxHeight);
  int shortSide = std::min(FFaxWidth, FFaxHeight);
  // Example: a 1728 x 2200 page asked for zoom 10 gets 20000 / 2200 ≈ 9.09, and asked for 0.02
  // gets 50 / 1728 ≈ 0.029; the short-side limit is applied last, so it wins when both apply.
  if (longSide > 0 && x * float(longSide) > float(kMaxZoomedSide)) x = float(kMaxZoomedSide) / float(longSide);
  if (shortSide > 0 && x * float(shortSide) < float(kMinZoomedSide)) x = float(kMinZoomedSide) / float(shortSide);
  // The comparison runs after clamping, so repeated requests past a limit rebuild nothing.
  if (x == FScale) return;
  FScale = x;
  if (FLockUpdate == 0) RebuildDisplay();
}

void TFaxImage::SetOrientation(TOrientation value) {
  if (value == FOrientation) return;
  FOrientation = value;
  if (FLockUpdate == 0) RebuildDisplay();
}

void TFaxImage::SetPageIndex(int p) {
  // All stamps are hidden first, then the page is loaded, which lays the stamps out again with its
  // dimension, and then the stamps belonging to it are shown again.
  if (p <= 0) p = 1;
  if (p > PageCount()) p = PageCount();
  if (p == FPageIndex) return;
  FPageIndex = p;
  for (int i = 0; i < Stamps->Count(); ++i)
    if (TStamp* s = Stamps->Items(i)) s->SetVisibleOnPage(false);
  LoadCurrentPage();
  ApplyVisibility();
  if (FLockUpdate == 0) update();
}

void TFaxImage::SetStampsShifted(bool value) {
  if (value == FStampsShifted) return;
  FStampsShifted = value;
  emit StampsShiftedChanged(value);
}

void TFaxImage::SetShowNotDefined(bool value) {
  FShowNotDefined = value;
  ApplyVisibility();
}

bool TFaxImage::StampShown(const TStamp* s) const {
  // Page 0 means every page; an empty stamp on the current page shows only while ShowNotDefined is
  // on.
  return s->Page() == 0 || (s->Page() == FPageIndex && (FShowNotDefined || !s->Empty()));
}

void TFaxImage::ApplyVisibility() {
  for (int i = 0; i < Stamps->Count(); ++i)
    if (TStamp* s = Stamps->Items(i)) s->SetVisibleOnPage(StampShown(s));
}

void TFaxImage::SetFaxLeft(int value) {
  FFaxLeft = value;
  if (FLockUpdate == 0) {
    update();
    RelayoutStamps();
  }
}

void TFaxImage::SetFaxTop(int value) {
  FFaxTop = value;
  if (FLockUpdate == 0) {
    update();
    RelayoutStamps();
  }
}

// Only the positions change, so the stamps are moved without the rescale pass of RelayoutStamps.
void TFaxImage::MoveTo(QPoint leftTop) {
  FFaxLeft = leftTop.x();
  FFaxTop = leftTop.y();
  if (FLockUpdate != 0) return;
  update();
  for (int i = 0; i < Stamps->Count(); ++i)
    if (TStamp* s = Stamps->Items(i))
      s->move(StampScreenPos(s->StampLeft(), s->StampTop(), s->StampWidth(), s->StampHeight()));
}

QPoint TFaxImage::StampScreenPos(int left, int top, int width, int height) const {
  const double s = FScale;
  // Stamps sit on the view's parent, so each position adds the view's own position to the page
  // offset.
  const int L = x() + FFaxLeft - 1;  // the stamp control's one-pixel border
  const int T = y() + FFaxTop - 1;
  switch (FOrientation) {
    // Example for ar90 at zoom 0.5, page height 2200, stamp left 300, top 100, height 50: x offset
    // (2200 - 100 - 50) * 0.5 = 1025, y offset 300 * 0.5 = 150.
    case ar90: return {L + RoundEven((FFaxHeight - top - height) * s), T + RoundEven(left * s)};
    case ar180:
      return {L + RoundEven((FFaxWidth - left - width) * s), T + RoundEven((FFaxHeight - top - height) * s)};
    case ar270: return {L + RoundEven(top * s), T + RoundEven((FFaxWidth - left - width) * s)};
    default: return {L + RoundEven(left * s), T + RoundEven(top * s)};
  }
}

void TFaxImage::RelayoutStamps() {
  if (!Stamps) return;
  int dimension = GetPageDimension(0);
  for (int i = 0; i < Stamps->Count(); ++i) {
    TStamp* s = Stamps->Items(i);
    if (!s) continue;
    s->BeginUpdate();
    s->SetFaxScale(FScale);
    s->SetOrientation(FOrientation);
    // Stamps of every page follow the current page; the current page's own
    // stamps follow its loaded bitmap too (a standard page's dimension
    // changes once its rows were doubled), so they show where they are burnt.
    if (s->Page() == 0 || s->Page() == FPageIndex) s->SetFaxDimension(dimension);
    s->EndUpdate();
  }
}

void TFaxImage::BeginUpdate() {
  // The snapshot is retaken on every call, nested ones included, so a failed batch returns to the
  // state at the latest BeginUpdate.
  FOldOrientation = FOrientation;
  FOldPageIndex = FPageIndex;
  FOldScale = FScale;
  ++FLockUpdate;
}

bool TFaxImage::EndUpdate() {
  // Inner calls only count down; an unmatched call stays at 0 and still rebuilds.
  if (FLockUpdate > 0) --FLockUpdate;
  if (FLockUpdate != 0) return true;
  if (RebuildDisplay()) return true;
  // The batch could not be shown: the last saved orientation, page and zoom
  // come back and are shown instead.
  FOrientation = FOldOrientation;
  FScale = FOldScale;
  if (FOldPageIndex != FPageIndex) {
    FPageIndex = FOldPageIndex;
    LoadCurrentPage();
    ApplyVisibility();
  }
  // The result of this second rebuild is not checked; false is returned either way.
  RebuildDisplay();
  return false;
}

void TFaxImage::DeleteAllStamps() { Stamps->Clear(); }

void TFaxImage::DeleteStampsFromPage(int PAge) {
  // Walking backwards keeps the indexes still to be visited valid as items are deleted.
  for (int i = Stamps->Count() - 1; i >= 0; --i) {
    TStamp* s = Stamps->Items(i);
    if (s && s->Page() == PAge) Stamps->Delete(i);
  }
}

void TFaxImage::SetColor(const QColor& c) {
  FColor = c;
  update();
}

// With opaque paint events every pixel is painted here: the library draws from (FFaxLeft, FFaxTop)
// to the bottom-right corner, and the two fills cover the strips above and to the left of it.
void TFaxImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  const QColor brush = FColor;
  TFaxkit& fk = Faxkit();
  if (fk.HBitmapDraw && FFaxImageHandle) {
    HDC dc = CreatePainterDC(painter);
    QRgb c = brush.rgb();
    HBRUSH b = CreateSolidBrush(RGB(qRed(c), qGreen(c), qBlue(c)));
    fk.HBitmapDraw(dc, FFaxImageHandle, FFaxLeft, FFaxTop, width() - FFaxLeft, height() - FFaxTop, 0, 0, b);
    DeleteObject(b);
    DeleteDC(dc);
    painter.fillRect(QRect(0, 0, width(), FFaxTop), brush);
    painter.fillRect(QRect(0, FFaxTop, FFaxLeft, height()), brush);
  } else {
    painter.fillRect(QRect(0, 0, width(), height()), brush);
  }
  emit OnPaint();
}

void TFaxImage::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  // A press on the page clears the selection of every stamp.
  for (int i = 0; i < Stamps->Count(); ++i)
    if (TStamp* s = Stamps->Items(i)) s->SetSelected(false);
}

void TFaxImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (event->oldSize() != event->size()) RelayoutStamps();
}

// Stamp positions derive from the view's x() and y(), so every move lays the stamps out again.
void TFaxImage::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  RelayoutStamps();
}
