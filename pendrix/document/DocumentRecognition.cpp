// Recognising the pages of a wordless document and writing them again with
// their words: the pages are first assembled into a temporary fax TIFF
// beside the target (coded data copied where it can be), to which the words
// are then added.
#include "document/DocumentRecognition.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/BitmapImage.h"
#include "document/FaxDocument.h"
#include "faxkit/include/faxkit32.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "store/faxkit32_common.h"

namespace {

// Counts the words of one page's text layer. A missing block (no layer, or the call failed) gives
// 0, and a negative count is treated as 0. The block comes from the library and is released with
// LocalFree once its count is read.
int WordsOnPage(const std::u16string& path, int page) {
  TOCRData* block = nullptr;
  Faxkit().GetOcrDataW(path.c_str(), page, &block);
  if (!block) return 0;
  const int n = std::max(block->nPageWords, 0);
  LocalFree(block);
  return n;
}

// A unique name beside `target`, ending in ".tif"; no file of that name exists.
QString TemporaryBeside(const QString& target) {
  // QTemporaryFile creates a real file named target.XXXXXX and deletes it when the probe goes out
  // of scope. Only its unique name is kept, with ".tif" added. An empty string means the folder
  // could not be written to, or the name is already taken.
  QTemporaryFile probe(target + QStringLiteral(".XXXXXX"));
  if (!probe.open()) return QString();
  const QString name = probe.fileName() + QStringLiteral(".tif");
  return QFileInfo::exists(name) ? QString() : name;
}

}  // namespace

// The record is zeroed first, so fields not set here stay zero. Box edges are clamped into
// 0..32767 to fit int16_t (a right edge of 40000.5 becomes 32767), and the font size is clamped
// into 1..200.
void ToTextRecord(const TRecognisedWord& w, TOCRPackWordW& rec) {
  rec = TOCRPackWordW{};
  rec.LangId = 1251;
  rec.Left = int16_t(std::clamp(w.box.left(), 0.0, 32767.0));
  rec.Top = int16_t(std::clamp(w.box.top(), 0.0, 32767.0));
  rec.Right = int16_t(std::clamp(w.box.right(), 0.0, 32767.0));
  rec.Bottom = int16_t(std::clamp(w.box.bottom(), 0.0, 32767.0));
  rec.FontSize = uint16_t(std::clamp(w.fontSize, 1.0, 200.0));
  rec.Angle = w.angle;
  // Keeps at most 255 UTF-16 units and copies them without a terminator, relying on the zeroed
  // record.
  const std::u16string t = w.text.left(255).toStdU16String();
  std::memcpy(rec.Text, t.data(), t.size() * sizeof(char16_t));
}

// Returns false when the reader is missing or the document shows no pages, so an unknown state
// counts as having words. The loop stops at the first page that has a word.
bool HasNoWords(const QString& document) {
  TFaxkit& fk = Faxkit();
  if (!fk.GetOcrDataW) return false;
  TFaxDocument doc;
  doc.Open(document);
  if (doc.PageCount() < 1) return false;
  const std::u16string path = document.toStdU16String();
  for (int p = 1; p <= doc.PageCount(); ++p)
    if (WordsOnPage(path, p) > 0) return false;
  return true;
}

TDocumentRecognition RecogniseDocument(const QString& document, const QString& target,
                                       const TRecognitionProgress& progress, const std::atomic<bool>* cancel) {
  TDocumentRecognition out;
  TFaxkit& fk = Faxkit();
  // Both steps need their functions: gluing the pages, then adding the words.
  if (!fk.GlueFaxPagesW || !fk.AddOcrData2TifW) {
    out.Error = QStringLiteral("Библиотека faxkit32 не загружена");
    return out;
  }
  TFaxDocument doc;
  doc.Open(document);
  const int count = doc.PageCount();
  if (count < 1) {
    out.Error = QStringLiteral("Невозможно открыть файл");
    return out;
  }
  std::vector<TPageWords> words;
  out.Result = RecognisePages(
      count,
      [&](int i) {
        TPagePicture page;
        HBITMAP bm = doc.LoadPage(i + 1);
        if (!bm) return page;
        SIZE tag{};
        GetBitmapDimensionEx(bm, &tag);
        page.image = ImageFromBitmap(bm);
        DeleteObject(bm);
        page.dpi = tag.cx > 0 ? int(tag.cx / 10) : 200;
        page.rowStep = (tag.cy & kRowsDoubled) ? 2 : 1;
        return page;
      },
      words, progress, cancel);
  // A cancelled or failed recognition returns before any file is made.
  if (out.Result != TRecognitionResult::Done) return out;

  // arrays holds pointers into records, so records must not change size after this loop. A page
  // without words passes a null pointer with a count of 0.
  std::vector<std::vector<TOCRPackWordW>> records(words.size());
  std::vector<int32_t> counts;
  std::vector<const TOCRPackWordW*> arrays;
  for (size_t p = 0; p < words.size(); ++p) {
    records[p].resize(words[p].size());
    for (size_t i = 0; i < words[p].size(); ++i) ToTextRecord(words[p][i], records[p][i]);
    counts.push_back(int32_t(records[p].size()));
    arrays.push_back(records[p].empty() ? nullptr : records[p].data());
  }
  const QString pages = TemporaryBeside(target), written = TemporaryBeside(target);
  if (pages.isEmpty() || written.isEmpty()) {
    out.Error = QStringLiteral("Нет доступа к папке %1").arg(QFileInfo(target).absolutePath());
    return out;
  }
  const std::u16string source = document.toStdU16String(), p16 = pages.toStdU16String(),
                       w16 = written.toStdU16String(), title = doc.FFaxTitle.toStdU16String();
  // The pages as they are (the description kept), then with their words.
  const uint32_t glued = fk.GlueFaxPagesW(p16.c_str(), source.c_str(), 1, 0, title.c_str(), 0);
  // Bit 0x8000 of the glue result marks a failure, and the words step reports success as 0. The
  // words are only added when the glue succeeded.
  bool ok = !(glued & 0x8000) &&
            fk.AddOcrData2TifW(w16.c_str(), p16.c_str(), counts.data(), arrays.data(), title.c_str(), 0) == 0;
  // The glued pages are only an intermediate file and are removed on every path.
  QFile::remove(pages);
  if (ok) {
    // QFile::rename does not overwrite an existing file, so the old target is removed first.
    QFile::remove(target);
    ok = QFile::rename(written, target);
  }
  if (!ok) {
    // The words file is removed so no partial result is left beside the target.
    QFile::remove(written);
    out.Error = QStringLiteral("Не удалось записать файл %1").arg(target);
  }
  return out;
}
