// An opened fax document without any window: its file, pages and their
// resolutions, the document information written into its output, and the
// output options. The page view (TFaxImage) shows one page of it; saving and
// printing work on it with the stamps placed on it.
#pragma once

#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>

#include "document/DocumentTypes.h"
#include "platform/wintypes.h"

struct FaxPageInfo;
class TStampRecord;

class TFaxDocument {
 public:
  // Opens a document: title (its description), page count and an unknown
  // dimension per page. The file is only read.
  void Open(const QString& fileName);
  QString FileName() const { return FFileName; }
  int PageCount() const { return FPageCount; }

  // Loads a page (from 1) as the library delivers it, with its dimension tag;
  // null when it cannot be loaded. *result receives the load result (rows,
  // resolution class, JPEG quality estimate). The caller owns the bitmap.
  HBITMAP LoadPage(int page, int64_t* result = nullptr) const;

  // Page dimension (average dots per inch) of a page: from its loaded bitmap
  // once known, otherwise from its page facts; 200 for a page beyond the
  // count or one whose facts cannot be read.
  int GetPageDimension(int page);
  // Notes the dimension a loaded page bitmap carries (0: unknown again).
  void SetPageDimension(int page, int dimension);
  // The page dimension a bitmap's tag gives: (height without the row-doubling
  // flag + width) / 20.
  static int TagDimension(HBITMAP bitmap);

  // Writes the signed document (TIFF, PDF, grey or black-and-white pages):
  // every page loaded again, its stamps burnt in, turned to the orientation
  // when SaveOrientation is set, converted, and assembled in a temporary file
  // in the target's folder from which the target is written at the end. The
  // opened document is never changed. True when the target was written;
  // when the last step fails the assembled pages stay in the temporary file
  // and no target exists.
  bool SaveToFile(const QString& fileName, TFaxImageFormat format, const QList<TStampRecord*>& stamps,
                  TOrientation orientation);
  // Why the last SaveToFile failed, in Russian for the user: the page that
  // could not be read and why, or the system's reason for a file that could
  // not be written (no space left, no permission).
  QString SaveError() const { return FSaveError; }
  // True when that reason is a page of the document that could not be read.
  bool SaveFailedReading() const { return FSaveFailedReading; }

  QString FFaxTitle, FFaxAuthor, FFaxSubject, FFaxCreator, FFaxProducer;
  bool FPrintOnlyStamp = false;
  TPrintParam FPrintParam = ppScale;
  TPrintStampParam FPrintStampParam = pspNotScale;
  bool FSaveOrientation = false;

 private:
  bool KeepsCodedData(int page, const FaxPageInfo& info, TFaxImageFormat format, const QList<TStampRecord*>& stamps,
                      TOrientation orientation) const;
  bool CopiesCodedData(const FaxPageInfo& info, TFaxImageFormat format, TOrientation orientation) const;

  QString FFileName;
  QString FSaveError;
  bool FSaveFailedReading = false;
  int FPageCount = 0;
  QVector<int> FPageDimension;  // per page, 0 = not yet known
};
