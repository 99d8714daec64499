// Opening a document, loading its pages and their resolutions.
#include "document/FaxDocument.h"

#include "platform/bitmap.h"
#include "store/faxkit32_common.h"

namespace {

constexpr int kDefaultDimension = 200;  // dots per inch when a page tells none

bool is_pdf(const QString& path) { return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive); }
bool is_page_block(const QString& path) { return path.endsWith(QStringLiteral(".tlx"), Qt::CaseInsensitive); }

}  // namespace

void TFaxDocument::Open(const QString& fileName) {
  FFileName = fileName;
  FFaxTitle = ReadDescription(fileName);
  FPageCount = 0;
  TFaxkit& fk = Faxkit();
  if (fk.GetFaxInfoW) {
    std::u16string path = fileName.toStdU16String();
    int64_t r = fk.GetFaxInfoW(path.c_str());
    // The page count is the top 16 bits of the summary; a top word of 0x0003 gives 3 pages.
    if (!PageSummaryFailed(r)) FPageCount = int((uint64_t(r) >> 48) & 0xFFFF);
  }
  // This fallback runs only when the TIFF summary gave no pages.
  if (FPageCount == 0 && is_page_block(fileName)) {
    // Page-block documents are not TIFFs: their page count comes from the
    // block reader, so they open like any other document.
    FaxPageInfo info{};
    int64_t r = ReadPageInfo(fileName, info, 1);
    if (!PageSummaryFailed(r)) FPageCount = int((uint64_t(r) >> 48) & 0xFFFF);
  }
  // Resets every page's dimension to 0, meaning not yet known.
  FPageDimension = QVector<int>(FPageCount, 0);
}

HBITMAP TFaxDocument::LoadPage(int page, int64_t* result) const {
  TFaxkit& fk = Faxkit();
  // The result stays -1 when the loader is missing or no file is open.
  if (result) *result = -1;
  if (!fk.HBitmapFaxPageLoadW || FFileName.isEmpty()) return nullptr;
  HBITMAP bm = nullptr;
  std::u16string path = FFileName.toStdU16String();
  int64_t r = fk.HBitmapFaxPageLoadW(path.c_str(), &bm, page, 0);
  if (result) *result = r;
  BITMAP b{};
  // A bitmap that cannot be described or has no area is deleted and treated as unloadable. *result
  // still keeps the library's value.
  if (!bm || GetObject(bm, sizeof b, &b) == 0 || b.bmWidth <= 0 || b.bmHeight <= 0) {
    if (bm) DeleteObject(bm);
    return nullptr;
  }
  return bm;
}

int TFaxDocument::TagDimension(HBITMAP bitmap) {
  SIZE d{};
  GetBitmapDimensionEx(bitmap, &d);
  // The flag is cleared before averaging; a tag of 2000 by 2000 gives (2000 + 2000) / 20 = 200.
  return int(((d.cy & ~kRowsDoubled) + d.cx) / 20);
}

void TFaxDocument::SetPageDimension(int page, int dimension) {
  if (page >= 1 && page <= FPageDimension.size()) FPageDimension[page - 1] = dimension;
}

int TFaxDocument::GetPageDimension(int page) {
  // A page out of range gets the default, and nothing is stored for it.
  if (page > FPageCount || page < 1 || page > FPageDimension.size()) return kDefaultDimension;
  if (FPageDimension[page - 1] != 0) return FPageDimension[page - 1];
  FaxPageInfo info{};
  int dimension = 0;
  TFaxkit& fk = Faxkit();
  // The page facts are read only when the reader for the file type is loaded. The dimension is
  // their average resolution (204 and 196 give 200). A zero result becomes 200 and is cached like
  // any other.
  if (is_pdf(FFileName) ? fk.GetPdfPageInfo != nullptr : fk.GetTiffPageInfoW != nullptr) {
    ReadPageInfo(FFileName, info, page);
    dimension = (info.xres + info.yres) / 2;
  }
  if (dimension <= 0) dimension = kDefaultDimension;
  FPageDimension[page - 1] = dimension;
  return dimension;
}
