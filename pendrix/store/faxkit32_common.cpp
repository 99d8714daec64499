// Loading libfaxkit32.so by name and the thin wrappers over its exports.
#include "store/faxkit32_common.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/codepage.h"
#include "platform/memory.h"
#include "store/ZelmarPaths.h"

namespace {

// Rows, page count and fine flag of a page-block page as page facts.
int64_t BlockPageInfo(const QString& path, FaxPageInfo& info, int page) {
  const TFaxkit& f = Faxkit();
  alignas(16) unsigned char work[2048] = {};
  int32_t length = 0, coding = 0;
  const std::u16string p = U16(path);
  const int64_t summary = f.ReadFaxBlockInfoW(p.c_str(), work, page, 0, nullptr, &length, &coding);
  if (PageSummaryFailed(summary)) return summary;
  const uint64_t s = uint64_t(summary);
  int pages = int((s >> 48) & 0xFFFF);
  if (pages == 0) pages = int((s >> 16) & 0xFF);
  // The block reader answers 0 for a page beyond the document's end.
  if (summary == 0 || page < 1 || (pages > 0 && page > pages)) return kPageMissing;
  const bool fine = ((s >> 24) & 0xFF) != 0;
  info.width = 1728;
  info.length = int32_t(s & 0xFFFF);
  info.xres = 204;
  info.yres = fine ? 196 : 98;
  info.bits = 1;
  info.resclass = fine ? 1 : 0;
  info.compression = 3;
  info.pages = pages;
  info.coding = 3;
  info.fillorder = 2;  // page-block data holds the first pixel in the lowest bit
  return summary;
}

}  // namespace

TFaxkit& Faxkit() {
  static TFaxkit faxkit;
  return faxkit;
}

void BindFaxkit() { BindFaxkit(ZelmarPaths().AppPath + kFaxkitLibrary); }

void BindFaxkit(const QString& libraryFile) {
  UnbindFaxkit();
  TFaxkit& f = Faxkit();
  f.Module = ::dlopen(QFile::encodeName(libraryFile).constData(), RTLD_NOW | RTLD_LOCAL);
  f.Loaded = f.Module != nullptr;
  if (!f.Module) return;
#define FAXKIT_BIND(name, required)                                                \
  f.name = reinterpret_cast<faxkit32::name##_t>(::dlsym(f.Module, #name));                \
  if (!f.name && (required)) {                                                            \
    f.Loaded = false;                                                                     \
    f.Error = QStringLiteral("faxkit32.dll.") + QLatin1String(#name);                     \
  }
  FAXKIT_ENTRY_POINTS(FAXKIT_BIND)
#undef FAXKIT_BIND
}

void UnbindFaxkit() {
  TFaxkit& f = Faxkit();
  if (f.Module) ::dlclose(f.Module);
  // The pointers point into the released library: they go with it.
  f = TFaxkit();
}

bool FaxkitLoaded() { return Faxkit().Loaded; }
QString FaxkitError() { return Faxkit().Error; }

QString ReadDescription(const QString& path) {
  const TFaxkit& f = Faxkit();
  if (!f.Loaded || !f.GetDescriptionW) return QString();
  // One unit more than the library may fill, so the text always ends.
  WCHAR buffer[257] = {};
  const std::u16string p = U16(path);
  try {
    f.GetDescriptionW(p.c_str(), buffer);
  } catch (...) {
    return QString();
  }
  buffer[256] = 0;
  return QString::fromUtf16(buffer);
}

namespace {

// A path that the ANSI code page carries for the exports that take one: the
// path itself when every character has a place in the code page, otherwise a
// link to the file under a plain name in a private temporary folder, removed
// with the object. File names on this platform may hold any letters.
class TAnsiPath {
 public:
  explicit TAnsiPath(const QString& path) {
    const std::u16string u16 = U16(path);
    FPath = platform::u16_to_ansi(u16);
    if (platform::ansi_to_u16(FPath) == u16) return;
    FLinkFolder = std::make_unique<QTemporaryDir>();
    if (FLinkFolder->isValid()) {
      const QString link = FLinkFolder->filePath(QStringLiteral("document.") + QFileInfo(path).suffix());
      if (QFile::link(QFileInfo(path).absoluteFilePath(), link)) FPath = QFile::encodeName(link).toStdString();
    }
  }
  const std::string& Path() const { return FPath; }

 private:
  std::unique_ptr<QTemporaryDir> FLinkFolder;
  std::string FPath;
};

}  // namespace

int64_t ReadPageInfo(const QString& path, FaxPageInfo& info, int page) {
  std::memset(&info, 0, sizeof info);
  const TFaxkit& f = Faxkit();
  const QString ext = QFileInfo(path).suffix();
  if (ext.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
    if (!f.GetPdfPageInfo) return kPageNotOpened;
    const TAnsiPath ansi(path);
    return f.GetPdfPageInfo(ansi.Path().c_str(), &info, page);
  }
  const bool pageBlock = ext.compare(QLatin1String("tlx"), Qt::CaseInsensitive) == 0;
  // The TIFF reader cannot read page-block documents: their facts come from
  // the block reader.
  if (pageBlock && f.ReadFaxBlockInfoW) return BlockPageInfo(path, info, page);
  if (!f.GetTiffPageInfoW) return kPageNotOpened;
  const std::u16string p = U16(path);
  const int64_t summary = f.GetTiffPageInfoW(p.c_str(), &info, page);
  if (pageBlock) {
    info.bits = 1;
    info.coding = 3;
  }
  return summary;
}

std::vector<FaxPageInfo> ReadPageInfos(const QString& path, int pageCount) {
  std::vector<FaxPageInfo> infos(size_t(std::max(pageCount, 0)));
  const TFaxkit& f = Faxkit();
  const QString ext = QFileInfo(path).suffix();
  const bool tiff = ext.compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0 &&
                    ext.compare(QLatin1String("tlx"), Qt::CaseInsensitive) != 0;
  FaxPageInfo* all = nullptr;
  if (tiff && f.GetTiffInfoW && pageCount > 0) {
    const std::u16string p = U16(path);
    const int64_t summary = f.GetTiffInfoW(p.c_str(), &all);
    // The pages read in one pass are used only when they are the pages the
    // document was opened with.
    if (all && !PageSummaryFailed(summary) && int((uint64_t(summary) >> 48) & 0xFFFF) == pageCount) {
      std::memcpy(infos.data(), all, infos.size() * sizeof(FaxPageInfo));
      LocalFree(all);
      return infos;
    }
    if (all) LocalFree(all);
  }
  for (int page = 1; page <= pageCount; ++page) ReadPageInfo(path, infos[size_t(page - 1)], page);
  return infos;
}

namespace {

// Flag of Tiff2PdfExW: the PDF gets no invisible text.
constexpr int kPdfWithoutText = 0x800;

int Tiff2Pdf(const QString& pdf, const QString& tiff, const QString& subject, const QString& title,
             const QString& author, const QString& producer, const QString& creator, const int32_t* counts,
             const TOCRPackWordW* const* words, int flags) {
  const TFaxkit& f = Faxkit();
  if (!f.Loaded || !f.Tiff2PdfExW) return -1;
  const std::u16string p = U16(pdf), t = U16(tiff), s = U16(subject), c = U16(creator),
                       pr = U16(producer), a = U16(author), ti = U16(title);
  TDocInfoW info;
  info.Subject = s.c_str();
  info.Creator = c.c_str();
  info.Producer = pr.c_str();
  info.Author = a.c_str();
  info.Title = ti.c_str();
  return f.Tiff2PdfExW(p.c_str(), t.c_str(), &info, counts, words, flags);
}

}  // namespace

int SavePdf(const QString& pdf, const QString& tiff, const QString& subject, const QString& title,
            const QString& author, const QString& producer, const QString& creator) {
  return Tiff2Pdf(pdf, tiff, subject, title, author, producer, creator, nullptr, nullptr, kPdfWithoutText);
}

int SavePdfWithText(const QString& pdf, const QString& tiff, const int32_t* counts, const QString& title,
                    const QString& author, const QString& producer, const QString& creator,
                    const QString& subject, const TOCRPackWordW* const* words) {
  return Tiff2Pdf(pdf, tiff, subject, title, author, producer, creator, counts, words, 0);
}
