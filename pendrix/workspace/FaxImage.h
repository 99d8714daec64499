// The page view: one page of an open fax document at any zoom and in four
// display orientations. It paints the page itself; the stamps placed on the
// document are separate widgets on the same parent, owned by the view. The
// document itself (pages, resolutions, information, output options) is a
// TFaxDocument the view shows.
#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>
#include <memory>

#include "document/DocumentTypes.h"
#include "document/FaxDocument.h"
#include "platform/wintypes.h"
#include "store/PDCommon.h"  // TStampType

class QPrinter;
class TStamp;
class TStampRecord;

class TStamptList;  // the document's stamps (owning list)

class TFaxImage : public QWidget {
  Q_OBJECT
 public:
  explicit TFaxImage(QWidget* parent = nullptr);
  ~TFaxImage() override;

  // Opens a document: title, page count, page 1. Stamps are left alone.
  void LoadFromFile(const QString& fileName);
  QString FileName() const { return FDocument.FileName(); }
  // The document shown.
  TFaxDocument& Document() { return FDocument; }

  // Page dimension (average dots per inch) of a page; Page < 1: current page.
  int GetPageDimension(int Page);

  int PageCount() const { return FDocument.PageCount(); }
  int PageIndex() const { return FPageIndex; }
  void SetPageIndex(int value);
  float Scale() const { return FScale; }
  void SetScale(float value);
  TOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TOrientation value);
  int FaxLeft() const { return FFaxLeft; }
  int FaxTop() const { return FFaxTop; }
  void SetFaxLeft(int value);
  void SetFaxTop(int value);
  void MoveTo(QPoint leftTop);
  int FaxWidth() const { return FFaxWidth; }    // page bitmap size, unrotated
  int FaxHeight() const { return FFaxHeight; }
  int FaxVisibleWidth = 0;                       // page at the current zoom, unrotated
  int FaxVisibleHeight = 0;

  // Several changes, one redisplay.
  void BeginUpdate();
  // False when the batch could not be shown and the previous view came back.
  bool EndUpdate();

  void DeleteAllStamps();
  void DeleteStampsFromPage(int PAge);
  // Places every stamp for the current zoom, orientation, scroll and page.
  void RelayoutStamps();
  // Screen position of a stamp's control from its rectangle in page pixels.
  QPoint StampScreenPos(int stampLeft, int stampTop, int stampWidth, int stampHeight) const;

  bool ShowNotDefined() const { return FShowNotDefined; }
  void SetShowNotDefined(bool value);
  bool StampsShifted() const { return FStampsShifted; }
  void SetStampsShifted(bool value);
  bool ScaleWithoutStamps() const { return FScaleWithoutStamps; }
  void SetScaleWithoutStamps(bool value) { FScaleWithoutStamps = value; }
  bool SaveOrientation() const { return FDocument.FSaveOrientation; }
  void SetSaveOrientation(bool value) { FDocument.FSaveOrientation = value; }
  TPrintParam PrintParam() const { return FDocument.FPrintParam; }
  void SetPrintParam(TPrintParam value) { FDocument.FPrintParam = value; }
  TPrintStampParam PrintStampParam() const { return FDocument.FPrintStampParam; }
  void SetPrintStampParam(TPrintStampParam value) { FDocument.FPrintStampParam = value; }
  bool PrintOnlyStamp() const { return FDocument.FPrintOnlyStamp; }
  void SetPrintOnlyStamp(bool value) { FDocument.FPrintOnlyStamp = value; }

  QString FaxTitle() const { return FDocument.FFaxTitle; }
  void SetFaxTitle(const QString& v) { FDocument.FFaxTitle = v; }
  QString FaxAuthor() const { return FDocument.FFaxAuthor; }
  void SetFaxAuthor(const QString& v) { FDocument.FFaxAuthor = v; }
  QString FaxSubject() const { return FDocument.FFaxSubject; }
  void SetFaxSubject(const QString& v) { FDocument.FFaxSubject = v; }
  QString FaxCreator() const { return FDocument.FFaxCreator; }
  void SetFaxCreator(const QString& v) { FDocument.FFaxCreator = v; }
  QString FaxProducer() const { return FDocument.FFaxProducer; }
  void SetFaxProducer(const QString& v) { FDocument.FFaxProducer = v; }

  // Writes the signed document with the stamps burnt in; true when the
  // target was written.
  bool SaveToFile(const QString& FileName, TFaxImageFormat Format);
  // Prints the document through the print dialog (the printer set-up is kept
  // for the next time); PrintTo prints pages first..last on a printer
  // without asking and answers the pages printed.
  void Print(QWidget* owner);
  int PrintTo(QPrinter& printer, int first, int last);
  // The records of the stamps, in list order.
  QList<TStampRecord*> StampRecords() const;

  // The page bitmap as the library delivered it, and the display bitmap.
  HBITMAP PageBitmap() const { return FFaxOrgImageHandle; }
  HBITMAP ImageHandle() const { return FFaxImageHandle; }

  // Background colour of the view (brush of the areas the page does not cover).
  QColor Color() const { return FColor; }
  void SetColor(const QColor& c);

  // The stamps of the document, all pages; the view owns the list and the list its stamps.
  TStamptList* Stamps = nullptr;

 signals:
  void OnLoaded();  // after every page load
  void OnPaint();   // at the end of every paint
  // A stamp was moved, turned, resized or re-pictured (true), or the mark was
  // cleared (false).
  void StampsShiftedChanged(bool shifted);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void LoadCurrentPage();
  bool RebuildDisplay();  // display bitmap from the page bitmap, zoom and orientation
  void ApplyVisibility();
  bool StampShown(const TStamp* stamp) const;

  TFaxDocument FDocument;
  std::unique_ptr<QPrinter> FPrinter;  // printer set-up of the last print dialog
  HBITMAP FFaxOrgImageHandle = nullptr;
  HBITMAP FFaxImageHandle = nullptr;
  int FFaxHeight = 0, FFaxWidth = 0;
  int FFaxLeft = 0, FFaxTop = 0;
  int FLockUpdate = 0;
  TOrientation FOldOrientation = ar0, FOrientation = ar0;
  int FOldPageIndex = 1, FPageIndex = 1;
  float FOldScale = 1.0f, FScale = 1.0f;
  bool FShowNotDefined = false;
  bool FStampsShifted = false;
  bool FScaleWithoutStamps = false;
  QColor FColor = QColor(200, 216, 237);
};
