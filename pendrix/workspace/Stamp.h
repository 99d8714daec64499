// A stamp: one signature, seal, picture, text label or pasted picture placed
// on a document. It keeps its place in 1/600 inch (so a template puts it at
// the same physical spot at any resolution), its picture at the picture's own
// resolution, and shows itself scaled and turned over the page view.
#pragma once

#include <QFont>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include "platform/wintypes.h"
#include "store/PDCommon.h"  // TStampType
#include "workspace/FaxImage.h"
#include "workspace/HookUnit.h"
#include "workspace/RotateImage.h"

class TStamp : public QWidget {
  Q_OBJECT
 public:
  // owner: the page view whose Stamps list will hold the stamp (may be null);
  // parent: the widget the page view lives on.
  TStamp(TFaxImage* owner, QWidget* parent);
  explicit TStamp(QWidget* parent = nullptr) : TStamp(nullptr, parent) {}
  ~TStamp() override;

  void BeginUpdate();
  void EndUpdate();

  // A label loads its text from the file; every other kind its picture.
  void LoadFromFile(const QString& fileName);
  void LoadFromClipboard();
  void CopyToClipboard() const;
  // Moves the control, keeping its size.
  void MoveTo(QPoint leftTop) { move(leftTop); }
  // The picture as it is burnt into pages: at its own resolution, unturned.
  HBITMAP OrgPicture() const { return FOrgPicture; }

  TFaxImage* Owner() const { return FOwner; }
  int ItemIndex() const;

  int Angle() const { return FAngle; }
  void SetAngle(int value);
  int AngleFluct() const { return FAngleFluct; }
  void SetAngleFluct(int value) { FAngleFluct = value; }
  int Dimension() const { return FDimension; }
  void SetDimension(int value);
  bool Empty() const { return FEmpty; }
  void SetFaxDimension(int value);
  float FaxScale() const { return FFaxScale; }
  void SetFaxScale(float value);
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& value);
  COLORREF FrameColor() const { return FFrameColor; }
  void SetFrameColor(COLORREF value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value) { FGroupIndex = value; }
  TOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TOrientation value);
  float MaxScale() const { return FMaxScale; }
  float MinScale() const { return FMinScale; }
  int Page() const { return FPage; }
  void SetPage(int value);
  bool Selected() const { return FSelected; }
  virtual void SetSelected(bool value);
  float Scale() const { return FScale; }
  void SetScale(float value);
  float ScaleFluct() const { return FScaleFluct; }
  void SetScaleFluct(float value) { FScaleFluct = value; }
  double Saturation() const { return FSaturation; }
  void SetSaturation(double value) { FSaturation = value; }
  QPoint StampCenter600() const { return FStampCenter600; }
  void SetStampCenter600(QPoint value);
  QPoint StampCenterFluct() const { return FStampCenterFluct; }
  void SetStampCenterFluct(QPoint value) { FStampCenterFluct = value; }
  QPoint StampCenter() const { return FStampCenter; }
  int StampLeft() const { return FStampLeft; }
  void SetStampLeft(int value);
  int StampTop() const { return FStampTop; }
  void SetStampTop(int value);
  int StampWidth() const { return FStampWidth; }
  void SetStampWidth(int value);
  int StampHeight() const { return FStampHeight; }
  void SetStampHeight(int value);
  int ImageNumber() const { return FImageNumber; }
  void SetImageNumber(int value) { FImageNumber = value; }
  QString StampName() const { return FStampName; }
  void SetStampName(const QString& value) { FStampName = value; }
  TStampType StampType() const { return FStampType; }
  // Also sets the frame colour of the kind.
  void SetStampType(TStampType value);
  bool StampShifted() const { return FStampShifted; }
  void SetStampShifted(bool value);
  QString Text() const { return FText; }
  void SetText(const QString& value);
  // A label's font with its size in screen terms, and setting it.
  QFont Font() const;
  void SetFont(const QFont& value);
  int WheelRotSensitivity() const { return FWheelRotSensitivity; }
  void SetWheelRotSensitivity(int value) { FWheelRotSensitivity = value == 0 ? 1 : value; }
  float WheelScaleSensitivity() const { return FWheelScaleSensitivity; }
  void SetWheelScaleSensitivity(float value) { FWheelScaleSensitivity = value == 0 ? 1.0f : value; }
  bool VisibleOnPage() const { return FVisibleOnPage; }
  void SetVisibleOnPage(bool value);
  // The template section the stamp came from, and the tag (low 16 bits: page
  // counted from the end; high 16 bits: stamp type).
  QString Name() const { return objectName(); }
  int Tag = 0;

  // Screen pixels per picture pixel.
  float StampDimToScreenScale() const { return FStampDimToScreenScale; }
  float StampDimToFaxPageScale() const { return FStampDimToFaxPageScale; }
  // Corners of the shown picture inside the control.
  const TFrameRect& FrameRect() const { return FFrameRect; }
  bool ShiftDown() const { return FHWnd->ShiftDown(); }
  bool CtrlDown() const { return FHWnd->CtrlDown(); }
  // The private message window the hooks post to while the mouse is over the stamp.
  THookWindow* HookWindow() const { return FHWnd; }
  // Mouse wheel notch (+1 away from the user, -1 towards), with modifiers.
  void WheelNotch(int delta, bool ctrl, bool shift);

 signals:
  // Ctrl + wheel: the main window replaces the picture with another one of
  // the element's images.
  void OnGetNextStamp(TStamp* stamp, int delta);
  void SelectedChanged(bool selected);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void SetPicture(HBITMAP picture);  // takes ownership
  void RebuildScaledPicture();
  void Redisplay();
  void RenderLabel();
  void PlaceFromCenter();
  void PlaceControl();
  void RecomputeScreenScale();
  void PageFactors(int page, float& dimToFax, float& from600);
  void ApplyPageFactors(float dimToFax, float from600);
  void Drag(int dx, int dy);

  TFaxImage* FOwner;
  THookWindow* FHWnd;
  int FAngle = 0;
  int FAngleFluct = 0;
  float FStampDimToScreenScale = 1.0f;
  bool FDblClick = false;
  int FDimension = 200;
  float FFrom600ToFaxPageScale = 1.0f;
  float FStampDimToFaxPageScale = 1.0f;
  TOrientation FOrientation = ar0;
  HBITMAP FOrgPicture = nullptr;
  QFont FOrgFont;
  HBITMAP FOrgScaledPicture = nullptr;
  QImage FShown;  // the shown picture, white transparent
  bool FJustSelect = false;
  bool FMoved = false;
  bool FEmpty = true;
  float FFaxScale = 1.0f;
  QString FFileName;
  COLORREF FFrameColor = 0;
  TFrameRect FFrameRect = {};
  int FGroupIndex = 0;
  bool FLockUpdate = false;
  float FMaxScale = 4.0f, FMinScale = 0.1f;
  int FPage = 2147483647;
  double FSaturation = 2.3;
  QPoint FStampCenter, FStampCenter600, FStampCenterFluct;
  int FStampHeight = 0, FStampWidth = 0, FStampLeft = 0, FStampTop = 0;
  QString FStampName;
  TStampType FStampType = sttNone;
  bool FStampShifted = false;
  float FScale = 1.0f;
  float FScaleFluct = 0.0f;
  QString FText;
  bool FMouseDown = false;
  bool FSelected = false;
  QPoint FStartPoint;
  int FWheelRotSensitivity = 10;
  float FWheelScaleSensitivity = 0.9f;
  bool FVisibleOnPage = false;
  int FImageNumber = 0;
  bool FCtrlDown = false;
};

// The stamps of a document. The list owns its stamps: removing, deleting or
// replacing an item frees it, clearing or destroying the list frees all. A
// stamp destroyed by anyone else leaves the list by itself. A stamp is held
// at most once; null items are not held.
class TStamptList : public QObject {
  Q_OBJECT

 public:
  explicit TStamptList(QObject* parent = nullptr);
  ~TStamptList() override;
  TStamptList(const TStamptList&) = delete;
  TStamptList& operator=(const TStamptList&) = delete;

  // Appends the stamp; its index (the old one when already held), -1 for null.
  int Add(TStamp* stamp);
  // Inserts at index (limited to 0..Count); a stamp already held is moved there.
  void Insert(int index, TStamp* stamp);
  // Takes the stamp out and frees it; its former index or -1.
  int Remove(TStamp* stamp);
  // Takes the stamp out without freeing it; the stamp or null when not held.
  TStamp* Extract(TStamp* stamp);
  // Frees the stamp at index.
  void Delete(int index);
  // Frees every stamp.
  void Clear();

  int IndexOf(const TStamp* stamp) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TStamp* First() const { return FItems.isEmpty() ? nullptr : FItems.first().Stamp; }
  TStamp* Last() const { return FItems.isEmpty() ? nullptr : FItems.last().Stamp; }
  // The stamp at index; null outside the list.
  TStamp* Items(int index) const;
  TStamp* operator[](int index) const { return Items(index); }
  // Replaces the stamp at index, freeing the one held there (null removes the item).
  void SetItems(int index, TStamp* stamp);
  // Number of selected stamps.
  int SelCount() const;

 private:
  struct Item {
    TStamp* Stamp;
    QMetaObject::Connection Watch;  // forgets the stamp when it is destroyed
  };
  Item Watched(TStamp* stamp);
  void Forget(QObject* destroyed);

  QList<Item> FItems;
};
