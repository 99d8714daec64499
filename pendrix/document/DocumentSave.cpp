// Saving the signed document: every page loaded again, its stamps burnt in,
// turned and converted as asked, assembled page by page into a temporary fax
// TIFF in the target's folder, which then becomes the PDF, the TIFF with the
// text layer, or the target itself.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "document/FaxDocument.h"
#include "document/StampRecord.h"
#include "faxkit/include/faxkit32.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "store/faxkit32_common.h"

namespace {

constexpr int kRotateClockwise = 0x11, kRotateHalf = 0x01, kRotateCounterClockwise = 0x10;
constexpr int kConvertGrey = 4, kConvertDither = 2;
constexpr uint32_t kGlueBitmaps = 0x4;
constexpr uint32_t kPdfTextFromTiff = 0x800;

std::u16string U16(const QString& s) { return s.toStdU16String(); }
const WCHAR* W(const std::u16string& s) { return s.c_str(); }

// The page's text layer, as the library hands it out, kept until the end.
struct PageText {
  TOCRData* block = nullptr;
  int32_t count = 0;
  TOCRPackWordW* words() const { return block ? reinterpret_cast<TOCRPackWordW*>(block + 1) : nullptr; }
};

// A unique file name in the target's folder that starts with the target's
// name and ends with its extension; no file of that name exists.
QString TemporaryPath(const QString& target) {
  const QFileInfo t(target);
  QTemporaryFile probe(t.absolutePath() + QLatin1Char('/') + t.fileName() + QStringLiteral(".XXXXXX"));
  if (!probe.open()) return QString();
  QString name = probe.fileName();
  probe.close();
  probe.remove();
  return t.suffix().isEmpty() ? name : name + QLatin1Char('.') + t.suffix();
}

// Word boxes of a page turned to the display orientation; W x H is the page
// before turning.
void TurnWords(TOCRPackWordW* words, int count, TOrientation o, int W, int H) {
  for (int i = 0; i < count; ++i) {
    TOCRPackWordW& w = words[i];
    const int L = w.Left, T = w.Top, R = w.Right, B = w.Bottom;
    switch (o) {
      case ar90: w.Left = int16_t(H - B), w.Top = int16_t(L), w.Right = int16_t(H - T), w.Bottom = int16_t(R), w.Angle = 270; break;
      case ar180:
        w.Left = int16_t(W - R), w.Top = int16_t(H - B), w.Right = int16_t(W - L), w.Bottom = int16_t(H - T), w.Angle = 180;
        break;
      case ar270: w.Left = int16_t(T), w.Top = int16_t(W - R), w.Right = int16_t(B), w.Bottom = int16_t(W - L), w.Angle = 270; break;
      default: break;
    }
  }
}

int RotationMode(TOrientation o) {
  return o == ar90 ? kRotateClockwise : o == ar180 ? kRotateHalf : kRotateCounterClockwise;
}

// Replaces the bitmap by a new one (the old one is deleted) unless the new
// one is null.
void Replace(HBITMAP& page, HBITMAP by) {
  if (!by) return;
  DeleteObject(page);
  page = by;
}

// The library loads such a page with every row doubled (a standard fax page).
bool RowsDoubledAtLoad(const FaxPageInfo& info) {
  if (info.coding == 5 || info.coding == 6 || info.xres <= 0 || info.yres <= 0) return false;  // JPEG: never
  return std::abs(int((double(info.xres) / info.yres - 1) * 10)) > 1;
}

// The system's text for an error number.
QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why the library could not read a page, from its status.
QString PageReadReason(uint32_t status) {
  switch (status) {
    case 0xFFFFFFFFu: return QStringLiteral("файл не открывается");
    case 0xFFFEFFFFu: return QStringLiteral("ошибка чтения данных страницы");
    case 0xFFF7FFFFu: return QStringLiteral("страница повреждена или ее формат не поддерживается");
    case 0xFFF6FFFFu: return QStringLiteral("страницы нет в файле");
    case 0xFFF5FFFFu: return QStringLiteral("недостаточно памяти");
    case 0xFFC6FFFFu: return QStringLiteral("не удалось создать картинку страницы");
    case 0xFFC5FFFFu: return QStringLiteral("данные страницы повреждены");
    default: return QStringLiteral("данные страницы повреждены (код %1)").arg(status, 8, 16, QLatin1Char('0'));
  }
}

QString PageUnreadable(int page, uint32_t status) {
  return QStringLiteral("не удалось прочитать страницу %1: %2").arg(page).arg(PageReadReason(status));
}

// Why the assembler failed on `page`: the system's reason for a file it
// could not write, the page it could not code, or the source page's status.
QString AppendFailure(uint32_t result, int error, int page, bool& reading) {
  reading = false;
  if (error != 0) return SystemReason(error);
  const uint32_t high = result >> 16;
  if ((result & 0xFFFF) == high && high != 0xFFFF)  // the assembler's own failures repeat their code
    return QStringLiteral("не удалось записать страницу %1").arg(page);
  reading = true;
  return PageUnreadable(page, result);
}

}  // namespace

// A page that receives no stamp, no turn and no conversion keeps its coded
// data: the assembler copies it unchanged, which gives the same pixels as
// loading, burning nothing and encoding again, without the work or the loss
// of a second JPEG coding.
bool TFaxDocument::KeepsCodedData(int page, const FaxPageInfo& info, TFaxImageFormat format,
                                  const QList<TStampRecord*>& stamps, TOrientation orientation) const {
  if (!CopiesCodedData(info, format, orientation)) return false;
  for (const TStampRecord* s : stamps)
    if (s && !s->Empty() && s->OnPage(page)) return false;
  return true;
}

// The page's coded data stands for the page as loaded, unturned.
bool TFaxDocument::CopiesCodedData(const FaxPageInfo& info, TFaxImageFormat format, TOrientation orientation) const {
  if (!Faxkit().GlueFaxPagesW || FFileName.endsWith(QStringLiteral(".tlx"), Qt::CaseInsensitive)) return false;
  if (FSaveOrientation && orientation != ar0) return false;
  if (!(format == fifStandart || (format == fifBWBMP && info.bits == 1))) return false;
  // A JPEG page of a TIFF whose tables lie apart has no data of its own to
  // point at; the assembler joins tables and strip (or, where it cannot,
  // codes the page without loss).
  const bool jpegWithTables =
      info.compression == 7 && !FFileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) &&
      (info.bits == 24 ? info.photometric == 2 || info.photometric == 6 : info.bits == 8 && info.photometric <= 1);
  if (!jpegWithTables && (info.dataoffset <= 0 || info.datasize <= 0)) return false;
  if (info.coding == 0 || info.coding == 7) return false;
  return !RowsDoubledAtLoad(info);
}

bool TFaxDocument::SaveToFile(const QString& fileName, TFaxImageFormat format, const QList<TStampRecord*>& stamps,
                              TOrientation orientation) {
  TFaxkit& fk = Faxkit();
  FSaveError.clear();
  FSaveFailedReading = false;
  errno = 0;
  const QString temporary = TemporaryPath(fileName);
  if (temporary.isEmpty()) {
    FSaveError = SystemReason(errno ? errno : ENOENT);
    return false;
  }
  const std::u16string source = U16(FFileName), temp = U16(temporary), subject = U16(FFaxSubject);

  std::vector<PageText> text(size_t(std::max(FPageCount, 0)));
  const std::vector<FaxPageInfo> infos = ReadPageInfos(FFileName, FPageCount);
  bool anyText = false, appended = true;
  // A PDF keeps the fax data of a page that colour stamps were burnt into,
  // with pictures of the burnt pixels over it: the file stays about as small
  // as the fax, and every reader shows the burnt page.
  const bool pdf = fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
  const QString pictures = pdf && format == fifStandart && fk.AddPagePicturesW && fk.Tiff2PdfPicturesW
                               ? TemporaryPath(fileName + QStringLiteral(".tif"))
                               : QString();
  const std::u16string picturesPath = U16(pictures);
  int outPages = 0;  // pages of the output so far
  // Pages copied unchanged are appended in runs: copyFrom .. the page before
  // the next one that is drawn.
  int copyFrom = 0;
  auto appendCopies = [&](int last) {
    if (copyFrom == 0 || last < copyFrom) return true;
    errno = 0;
    const uint32_t result = fk.GlueFaxPagesW(W(temp), W(source), copyFrom, last, subject.c_str(), 0);
    if (result & 0x8000) {
      const int error = errno;
      // The page of the run that is at fault: the first one that does not load.
      int page = copyFrom;
      for (int p = copyFrom; p <= last && error == 0; ++p) {
        int64_t status = 0;
        if (HBITMAP bm = LoadPage(p, &status)) {
          DeleteObject(bm);
        } else {
          page = p;
          break;
        }
      }
      FSaveError = AppendFailure(result, error, page, FSaveFailedReading);
    }
    copyFrom = 0;
    return (result & 0x8000) == 0;
  };
  for (int r = 1; r <= FPageCount && appended; ++r) {
    PageText& t = text[size_t(r - 1)];
    if (fk.GetOcrDataW) {
      fk.GetOcrDataW(W(source), r, &t.block);
      if (t.block) {
        t.count = std::max(t.block->nPageWords, 0);
        anyText = anyText || t.count > 0;
      }
    }
    const FaxPageInfo& info = infos[size_t(r - 1)];
    if (KeepsCodedData(r, info, format, stamps, orientation)) {
      if (copyFrom == 0) copyFrom = r;
      ++outPages;
      continue;
    }
    appended = appendCopies(r - 1);
    if (!appended) break;
    int64_t loaded = 0;
    HBITMAP page = LoadPage(r, &loaded);
    if (!page) {
      // A document without one of its pages would be taken for the whole.
      FSaveError = PageUnreadable(r, uint32_t(uint64_t(loaded)));
      FSaveFailedReading = true;
      appended = false;
      break;
    }
    BITMAP b{};
    GetObject(page, sizeof b, &b);
    SIZE tag{};
    GetBitmapDimensionEx(page, &tag);
    // Rows doubled at load: the words follow the doubled rows, and the page
    // keeps the square-pixel resolution of its bitmap.
    if (tag.cy & kRowsDoubled) {
      for (int i = 0; i < t.count; ++i) {
        t.words()[i].Top = int16_t(t.words()[i].Top * 2);
        t.words()[i].Bottom = int16_t(t.words()[i].Bottom * 2);
      }
      tag.cy &= ~kRowsDoubled;
    }
    // The page before burning, while it may become the fax under pictures.
    HBITMAP unburnt = nullptr;
    if (!pictures.isEmpty() && b.bmBitsPixel == 1) unburnt = platform::copy_bitmap(page);
    for (TStampRecord* s : stamps)
      if (s && !s->Empty() && s->OnPage(r)) s->DrawTo(&page);
    if (unburnt && GetObject(page, sizeof b, &b) && b.bmBitsPixel == 1) {
      // Black-and-white stamps only: burnt into the one-bit page.
      DeleteObject(unburnt);
      unburnt = nullptr;
    }

    if (FSaveOrientation && orientation != ar0) {
      TurnWords(t.words(), t.count, orientation, b.bmWidth, b.bmHeight);
      // Quarter turns keep every pixel row of the page.
      auto rotate = fk.HBitmapRotate2 ? fk.HBitmapRotate2 : fk.HBitmapRotate;
      HBITMAP turned = nullptr;
      if (rotate) rotate(page, &turned, RotationMode(orientation));
      Replace(page, turned);
      if (unburnt) {
        turned = nullptr;
        if (rotate) rotate(unburnt, &turned, RotationMode(orientation));
        Replace(unburnt, turned);
      }
      if (orientation != ar180) {
        std::swap(tag.cx, tag.cy);
        if (t.block) std::swap(t.block->width, t.block->height);
      }
    }
    if (fk.ConvertBitmap) {
      if (format == fif256GrayScaleBMP) Replace(page, fk.ConvertBitmap(page, kConvertGrey, 0));
      else if (format == fifBWBMP && GetObject(page, sizeof b, &b) && b.bmBitsPixel > 1)
        Replace(page, fk.ConvertBitmap(page, kConvertDither, 0));
    }
    SetBitmapDimensionEx(page, tag.cx, tag.cy, nullptr);
    if (unburnt) SetBitmapDimensionEx(unburnt, tag.cx, tag.cy, nullptr);

    const uint32_t loadClass = uint32_t(uint64_t(loaded) >> 32) & 0xFF;
    const uint32_t quality = uint32_t(uint64_t(loaded) >> 40) & 0xFF;
    uint32_t options = kGlueBitmaps | ((quality / 5) << 20) | (loadClass & 1);
    options |= uint32_t(info.coding & 0xF) << (info.bits < 2 ? 12 : 16);
    options |= uint32_t(info.resclass) & 1;
    if (unburnt) {
      // The fax under the pictures: its coded data when it stands for the
      // page, else the unburnt page coded as the page would be.
      if (CopiesCodedData(info, format, orientation)) {
        copyFrom = r;
      } else if (fk.GlueFaxsExExW) {
        const void* inputs[2] = {unburnt, nullptr};
        appended = (fk.GlueFaxsExExW(W(temp), inputs, subject.c_str(), nullptr, nullptr, nullptr, 0, options,
                                     nullptr) & 0x8000) == 0;
      }
      ++outPages;
      appended = appended && fk.AddPagePicturesW(W(picturesPath), outPages, unburnt, page) == 0;
      DeleteObject(unburnt);
    } else if (fk.GlueFaxsExExW) {
      const void* inputs[2] = {page, nullptr};
      errno = 0;
      const uint32_t result =
          fk.GlueFaxsExExW(W(temp), inputs, subject.c_str(), nullptr, nullptr, nullptr, 0, options, nullptr);
      // A page that cannot be appended would leave a document without it.
      appended = (result & 0x8000) == 0;
      ++outPages;
      if (!appended) FSaveError = AppendFailure(result, errno, r, FSaveFailedReading);
    }
    DeleteObject(page);
  }

  if (appended) appended = appendCopies(FPageCount);
  bool saved = false;
  if (!appended) {
    QFile::remove(temporary);
  } else if (!QFileInfo::exists(temporary)) {
    if (FSaveError.isEmpty()) FSaveError = QStringLiteral("в документе нет страниц");
  } else {
    QFile::remove(fileName);
    std::vector<int32_t> counts;
    std::vector<const TOCRPackWordW*> words;
    for (const PageText& t : text) {
      counts.push_back(t.count);
      words.push_back(t.words());
    }
    const std::u16string target = U16(fileName);
    errno = 0;
    if (pdf) {
      const std::u16string title = U16(FFaxTitle), author = U16(FFaxAuthor), producer = U16(FFaxProducer),
                           creator = U16(FFaxCreator);
      TDocInfoW docInfo;
      docInfo.Subject = W(subject);
      docInfo.Creator = W(creator);
      docInfo.Producer = W(producer);
      docInfo.Author = W(author);
      docInfo.Title = W(title);
      if (!pictures.isEmpty() && QFileInfo::exists(pictures))
        saved = fk.Tiff2PdfPicturesW(W(target), W(temp), W(picturesPath), &docInfo, anyText ? counts.data() : nullptr,
                                     anyText ? words.data() : nullptr, anyText ? 0 : kPdfTextFromTiff) == 0;
      else if (fk.Tiff2PdfExW)
        saved = anyText ? fk.Tiff2PdfExW(W(target), W(temp), &docInfo, counts.data(), words.data(), 0) == 0
                        : fk.Tiff2PdfExW(W(target), W(temp), &docInfo, nullptr, nullptr, kPdfTextFromTiff) == 0;
    } else if (anyText) {
      if (fk.AddOcrData2TifW)
        saved = fk.AddOcrData2TifW(W(target), W(temp), counts.data(), words.data(), W(subject), 0) == 0;
    } else {
      saved = QFile::rename(temporary, fileName);
    }
    if (saved) {
      QFile::remove(temporary);
    } else {
      // The system's reason when writing the target failed (no space left,
      // no permission), otherwise the target was not produced.
      const int error = errno;
      const bool system = error == ENOSPC || error == EDQUOT || error == EIO || error == EROFS ||
                          error == EACCES || error == EPERM || error == EISDIR || error == EFBIG;
      FSaveError = system ? SystemReason(error)
                          : QStringLiteral("не удалось записать файл %1").arg(QFileInfo(fileName).fileName());
      QFile::remove(fileName);  // a failed conversion leaves no target
    }
  }
  if (!pictures.isEmpty()) QFile::remove(pictures);
  for (PageText& t : text)
    if (t.block) LocalFree(t.block);
  return saved && QFileInfo::exists(fileName);
}
