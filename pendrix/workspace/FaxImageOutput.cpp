// The page view's output: saving and printing the document it shows, with
// the stamps placed on it.
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

#include "document/PrintLayout.h"
#include "workspace/FaxImage.h"
#include "workspace/Stamp.h"

// The pointers refer to records inside the stamps and stay valid only while those stamps live;
// null items are skipped.
QList<TStampRecord*> TFaxImage::StampRecords() const {
  QList<TStampRecord*> records;
  for (int i = 0; i < Stamps->Count(); ++i)
    if (TStamp* s = Stamps->Items(i)) records << &s->Record();
  return records;
}

bool TFaxImage::SaveToFile(const QString& FileName, TFaxImageFormat Format) {
  return FDocument.SaveToFile(FileName, Format, StampRecords(), FOrientation);
}

int TFaxImage::PrintTo(QPrinter& printer, int first, int last) {
  printer.setDocName(FaxTitle());
  // The printable area in millimetres, not the paper size, goes to PrintDocument, whose page count
  // is returned.
  const QSizeF printable = printer.pageLayout().paintRect(QPageLayout::Millimeter).size();
  return PrintDocument(FDocument, printer, printable, first, last, StampRecords());
}

void TFaxImage::Print(QWidget* owner) {
  if (PageCount() < 1) return;
  // The printer set-up of the last print dialog is kept for the next one.
  if (!FPrinter) FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
  // Each time the dialog opens, the copy count and range are reset to one copy of the whole
  // document; the rest of the kept set-up carries over.
  FPrinter->setCopyCount(1);
  FPrinter->setFromTo(1, PageCount());
  QPrintDialog dialog(FPrinter.get(), owner);
  dialog.setMinMax(1, PageCount());
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
  if (dialog.exec() != QDialog::Accepted) return;
  int first = 1, last = PageCount();
  if (FPrinter->printRange() == QPrinter::PageRange) {
    // Example with 5 pages: a typed range 3–9 prints pages 3 to 5, and 4–2 prints page 4 only.
    first = std::clamp(FPrinter->fromPage(), 1, PageCount());
    last = std::clamp(FPrinter->toPage(), first, PageCount());
  }
  PrintTo(*FPrinter, first, last);
}
