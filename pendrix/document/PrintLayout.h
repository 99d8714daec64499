// Printing a document page by page: how a page bitmap fits the printable
// area, and sending the burnt pages to any paged device (a printer, or a PDF
// writer).
#pragma once

#include <QList>
#include <QSizeF>

#include "document/DocumentTypes.h"
#include "platform/wintypes.h"

class QPagedPaintDevice;
class TFaxDocument;
class TStampRecord;

// One page on the printer.
struct TPrintPage {
  double HorizontalDpi = 204;  // the page's resolution from its dimension tag
  double VerticalDpi = 196;
  int AreaWidth = 0;           // printable area in page pixels
  int AreaHeight = 0;
  double Factor = 1;           // the page is shrunk by this factor
  int Width = 0;               // part of the page printed (page pixels)
  int Height = 0;
  LONG TagWidth = 0;           // dimension tag of the page while its stamps are burnt
  LONG TagHeight = 0;
  double CentreFactor = 1;     // stamps are burnt at their centre times this
  int PrinterWidth = 0;        // size on the printer, printer pixels
  int PrinterHeight = 0;
};

// The layout of a page of width x height pixels with the dimension tag
// (tagWidth, tagHeight) on a printable area of the given millimetres at the
// printer's dots per inch.
TPrintPage PrintLayout(int width, int height, LONG tagWidth, LONG tagHeight, QSizeF printableMm, int printerDpiX,
                       int printerDpiY, TPrintParam param, TPrintStampParam stampParam);

// Prints pages first..last (from 1) of the document with their stamps, one
// page at a time, on a device whose painting starts at the top-left corner of
// its printable area. With the document's PrintOnlyStamp the pages are blank
// and carry only the stamps. Pages that cannot be loaded are skipped. The
// number of pages printed.
int PrintDocument(TFaxDocument& document, QPagedPaintDevice& device, QSizeF printableMm, int first, int last,
                  const QList<TStampRecord*>& stamps);
