// A stamp: one signature, seal, picture, text label or pasted picture placed
// on a document. Its record (TStampRecord) keeps its place in 1/600 inch (so
// a template puts it at the same physical spot at any resolution) and its
// picture at the picture's own resolution; the control shows the record
// scaled and turned over the page view and edits it with the mouse.
#pragma once

#include <QFont>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "platform/wintypes.h"
#include "store/PDCommon.h"  // TStampType
#include "document/StampRecord.h"
#include "workspace/FaxImage.h"
#include "workspace/HookUnit.h"
#include "workspace/TrMemo.h"
#include "document/RotateImage.h"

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
  // A picture given as pixels (a pasted picture coming back).
  void LoadFromImage(const QImage& image);
  void CopyToClipboard() const;
  // Moves the control, keeping its size.
  void MoveTo(QPoint leftTop) { move(leftTop); }
  // The picture as it is burnt into pages: at its own resolution, unturned.
  HBITMAP OrgPicture() const { return FData.Picture(); }
  // The stamp's record.
  TStampRecord& Record() { return FData; }
  const TStampRecord& Record() const { return FData; }
  // Burns the stamp into a page bitmap as the saved document shows it; the
  // handle may be replaced by a deeper copy of the page.
  void DrawTo(HBITMAP* page);

  TFaxImage* Owner() const { return FOwner; }
  int ItemIndex() const;

  int Angle() const { return FData.Angle(); }
  void SetAngle(int value);
  int AngleFluct() const { return FData.AngleFluct(); }
  void SetAngleFluct(int value) { FData.SetAngleFluct(value); }
  int Dimension() const { return FData.Dimension(); }
  void SetDimension(int value);
  bool Empty() const { return FData.Empty(); }
  void SetFaxDimension(int value);
  float FaxScale() const { return FFaxScale; }
  void SetFaxScale(float value);
  QString FileName() const { return FData.FileName(); }
  void SetFileName(const QString& value);
  COLORREF FrameColor() const { return FFrameColor; }
  void SetFrameColor(COLORREF value);
  int GroupIndex() const { return FData.GroupIndex(); }
  void SetGroupIndex(int value) { FData.SetGroupIndex(value); }
  TOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TOrientation value);
  float MaxScale() const { return FData.MaxScale(); }
  float MinScale() const { return FData.MinScale(); }
  int Page() const { return FData.Page(); }
  void SetPage(int value);
  bool Selected() const { return FSelected; }
  virtual void SetSelected(bool value);
  float Scale() const { return FData.Scale(); }
  void SetScale(float value);
  float ScaleFluct() const { return FData.ScaleFluct(); }
  void SetScaleFluct(float value) { FData.SetScaleFluct(value); }
  double Saturation() const { return FData.Saturation(); }
  void SetSaturation(double value) { FData.SetSaturation(value); }
  QPoint StampCenter600() const { return FData.StampCenter600(); }
  void SetStampCenter600(QPoint value);
  QPoint StampCenterFluct() const { return FData.StampCenterFluct(); }
  void SetStampCenterFluct(QPoint value) { FData.SetStampCenterFluct(value); }
  QPoint StampCenter() const { return FStampCenter; }
  int StampLeft() const { return FStampLeft; }
  void SetStampLeft(int value);
  int StampTop() const { return FStampTop; }
  void SetStampTop(int value);
  int StampWidth() const { return FStampWidth; }
  void SetStampWidth(int value);
  int StampHeight() const { return FStampHeight; }
  void SetStampHeight(int value);
  int ImageNumber() const { return FData.ImageNumber(); }
  void SetImageNumber(int value) { FData.SetImageNumber(value); }
  QString StampName() const { return FData.StampName(); }
  void SetStampName(const QString& value) { FData.SetStampName(value); }
  TStampType StampType() const { return FData.StampType(); }
  // Also sets the frame colour of the kind.
  void SetStampType(TStampType value);
  bool StampShifted() const { return FStampShifted; }
  void SetStampShifted(bool value);
  QString Text() const { return FData.Text(); }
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
  // A label upright on screen is shown and typed in its editor over the page
  // instead of the control; null for other stamps and before it is needed.
  TTransparentMemo* Memo() const { return FMemo; }
  // A label whose editor is visible brings the editor up to date (place,
  // font, text, colours, selection); otherwise the editor is hidden.
  void UpdateMemo();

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
  void PictureLoaded();
  void RebuildScaledPicture();
  void Redisplay();
  void RenderLabel();
  void PlaceFromCenter();
  void PlaceControl();
  void RecomputeScreenScale();
  void PageFactors(int page, float& dimToFax, float& from600);
  void ApplyPageFactors(float dimToFax, float from600);
  void Drag(int dx, int dy);
  bool MemoWanted() const;
  void MemoPressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
  void MemoMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
  void MemoReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
  void MemoTyped();

  TStampRecord FData;
  TFaxImage* FOwner;
  THookWindow* FHWnd;
  float FStampDimToScreenScale = 1.0f;
  bool FDblClick = false;
  float FFrom600ToFaxPageScale = 1.0f;
  float FStampDimToFaxPageScale = 1.0f;
  TOrientation FOrientation = ar0;
  HBITMAP FOrgScaledPicture = nullptr;
  QImage FShown;  // the shown picture, white transparent
  bool FJustSelect = false;
  bool FMoved = false;
  float FFaxScale = 1.0f;
  COLORREF FFrameColor = 0;
  TFrameRect FFrameRect = {};
  bool FLockUpdate = false;
  QPoint FStampCenter;  // in page pixels
  int FStampHeight = 0, FStampWidth = 0, FStampLeft = 0, FStampTop = 0;
  bool FStampShifted = false;
  bool FMouseDown = false;
  bool FSelected = false;
  QPoint FStartPoint;
  int FWheelRotSensitivity = 10;
  float FWheelScaleSensitivity = 0.9f;
  bool FVisibleOnPage = false;
  bool FCtrlDown = false;
  QPointer<TTransparentMemo> FMemo;  // the label's editor (a sibling of the control)
  bool FMemoSizing = false, FMemoMoving = false;
  bool FMemoLoading = false;  // the text is being put into the editor, not typed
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
