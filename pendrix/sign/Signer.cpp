#include "sign/Signer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "document/DocumentRecognition.h"
#include "store/PDCommon.h"
#include "store/WebAddresses.h"
#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"
#include "store/keywords.h"
#include "ui/OutFile.h"
#include "ui/TemplateWorkflow.h"
#include "workspace/FaxImage.h"

QString ForcedTemplatePath(const QString& name) {
  QString file = QFileInfo(name).fileName();
  if (!file.endsWith(QLatin1String(".tpl"), Qt::CaseInsensitive)) file += QLatin1String(".tpl");
  for (const TTemplateEntry& e : ListTemplateFiles())
    if (e.FileName.compare(file, Qt::CaseInsensitive) == 0) return TemplatesFolder() + e.FileName;
  return QString();
}

TSigner::TSigner(int company, const QString& forcedTemplate, TFaxImageFormat format, bool pdf,
                 const QString& outDir, std::optional<quint32> seed)
    : FForcedTemplate(forcedTemplate), FFormat(format), FPdf(pdf), FOutDir(outDir),
      FRandom(seed ? QRandomGenerator(*seed) : QRandomGenerator::securelySeeded()) {
  // The settings are read once: a run signs every document alike.
  if (ReadSetting(settings::AddAuthor2Pdf))
    for (const TCompany& c : Companies())
      if (c.Number == company) FAuthor = c.Name;
  FNameAsTemplate = ReadSetting(settings::FileNameAsTemplateName);
  if (FOutDir.isEmpty()) FOutDir = OutPath();
  if (!FOutDir.endsWith(QLatin1Char('/'))) FOutDir += QLatin1Char('/');
  QDir().mkpath(ZelmarPaths().DataPath + QStringLiteral("temp"));
  FDefaultTemplate = QFileInfo(ReadSetting(settings::DefaultTemplate)).fileName();
  // The page view of the window, never shown: stamps live on its parent.
  FParent = std::make_unique<QWidget>();
  FParent->resize(1000, 800);
  FView = new TFaxImage(FParent.get());
  FView->resize(1000, 800);
  FView->SetSaveOrientation(ReadSetting(settings::SaveOrientation));
  FView->SetFaxProducer(web::Site());
  FView->SetFaxCreator(QStringLiteral("Telvora"));
  FHost.View = FView;
  FHost.StampParent = FParent.get();
  FHost.Company = company;
  FHost.AddFluctuation = ReadSetting(settings::AddFluctuation);
  FHost.OpenLastPage = ReadSetting(settings::OpenLastPage);
  FHost.Random = &FRandom;
}

TSigner::~TSigner() = default;

// As the window chooses: the best key-word match of the file name and text
// layer, else the default template.
QString TSigner::ChooseTemplate(const QString& document, QString& error) {
  if (!FForcedTemplate.isEmpty()) return FForcedTemplate;
  QString text;
  try {
    text = SearchText(document, DocumentText(document, FView->PageCount()));
  } catch (const std::exception& e) {
    error = QStringLiteral("не удалось прочитать текст документа: ") + QString::fromLocal8Bit(e.what());
    return QString();
  }
  const TTemplateChoice choice = ::ChooseTemplate(ListTemplateFiles(), text, FDefaultTemplate);
  if (choice.Current < 0) return QString();
  return TemplatesFolder() + choice.Entries[choice.Current].FileName;
}

// The window's name (the "PD_" name or the template's) with ".pdf", or
// ".tif" for TIFF output. A name this run already gave gets a number, also
// while that document is still being written.
QString TSigner::OutputName(const QString& file, const QString& templatePath) {
  const QString candidate =
      UniqueFileName(OutFileCandidate(FOutDir, file, templatePath, FNameAsTemplate));
  QString out = OutFileFromBox(candidate, OutFileBoxText(candidate));
  if (!FPdf) out = out.left(out.size() - 4) + QLatin1String(".tif");
  if (FWritten.contains(out)) {
    const QString stem = out.left(out.size() - 4), ext = out.right(4);
    for (int k = 2; k <= 9999; ++k) {
      out = stem + QStringLiteral(" (%1)").arg(k) + ext;
      if (!FWritten.contains(out) && !QFileInfo::exists(out)) break;
    }
  }
  FWritten.insert(out);
  return out;
}

TSignResult TSigner::Sign(const QString& file, const TImportProgress& progress) {
  TSignResult r = Prepare(file, progress);
  if (r.Error.isEmpty()) r.Error = Write(r.Output, FaxCopies ? &r.FaxFile : nullptr);
  if (!r.Error.isEmpty()) r.Output.clear();
  Finish();
  return r;
}

TSignResult TSigner::Prepare(const QString& file, const TImportProgress& progress) {
  TSignResult r;
  Finish();
  const QFileInfo source(file);
  if (!source.isFile()) {
    r.Error = QStringLiteral("файл не найден");
    return r;
  }
  // A PDF of another program or a scan: its pages into a fax TIFF first, under
  // the file's own name, so key words in the name still count.
  FWork = std::make_unique<QTemporaryDir>(ZelmarPaths().DataPath + QStringLiteral("temp/sign-XXXXXX"));
  if (!FWork->isValid()) {
    r.Error = QStringLiteral("нет доступа к папке %1temp").arg(ZelmarPaths().DataPath);
    return r;
  }
  QString document = source.absoluteFilePath();
  if (IsForeignDocument(document)) {
    const QString imported = FWork->filePath(source.completeBaseName() + QStringLiteral(".tif"));
    r.Error = ImportForeignDocument(document, imported, progress);
    if (!r.Error.isEmpty()) return r;
    document = imported;
  }
  FaxPageInfo info;
  if (PageSummaryFailed(ReadPageInfo(document, info, 1))) {
    r.Error = QStringLiteral("Невозможно открыть файл");
    return r;
  }
  if (std::max(info.width, info.length) >= kLargestPage) {
    r.Error = QString::fromUtf8(kTooMuchData);
    return r;
  }
  // A received fax or a scan has no words: they come from recognition, under
  // the file's own name again, and travel on with the signed document.
  if (HasNoWords(document)) {
    QDir(FWork->path()).mkdir(QStringLiteral("text"));
    const QString recognised = FWork->filePath(QStringLiteral("text/") + source.completeBaseName() + QStringLiteral(".tif"));
    const TDocumentRecognition text = RecogniseDocument(document, recognised, progress);
    if (!text.Error.isEmpty()) {
      r.Error = text.Error;
      return r;
    }
    if (text.Result == TRecognitionResult::Done) document = recognised;
    else r.Warning = RecognitionUnavailable();  // chosen by its name alone, as without recognition
  }

  FView->DeleteAllStamps();
  FView->LoadFromFile(document);
  const QString templatePath = ChooseTemplate(document, r.Error);
  if (!r.Error.isEmpty()) return r;
  if (!templatePath.isEmpty()) {
    if (!ApplyTemplate(FHost, templatePath, true, true, true)) {
      r.Error = QStringLiteral("не удалось прочитать шаблон %1").arg(QFileInfo(templatePath).fileName());
      return r;
    }
    r.Template = QFileInfo(templatePath).fileName();
  }

  FView->SetFaxAuthor(FAuthor);
  FView->SetFaxSubject(QFileInfo(templatePath).completeBaseName());
  r.Output = OutputName(source.fileName(), templatePath);
  return r;
}

QString TSigner::Write(const QString& out, QString* faxFile) {
  const QString failed = QStringLiteral("не удалось записать файл %1").arg(out);
  if (!QDir().mkpath(QFileInfo(out).path())) return QStringLiteral("не удалось создать папку %1").arg(QFileInfo(out).path());
  // Written in a folder of its own beside the output and moved into place
  // whole: a failed document leaves nothing behind.
  QTemporaryDir staging(QFileInfo(out).path() + QStringLiteral("/.pendrix-sign-XXXXXX"));
  const QString staged = staging.filePath(QFileInfo(out).fileName());
  if (!staging.isValid())
    return QStringLiteral("не удалось записать файл %1: %2").arg(out, QString::fromLocal8Bit(std::strerror(errno)));
  if (!FView->SaveToFile(staged, FFormat) || !QFileInfo(staged).isFile()) {
    // A damaged page is named as such; a file that could not be written
    // gets the system's reason.
    const TFaxDocument& written = FView->Document();
    return written.SaveFailedReading()      ? written.SaveError()
           : written.SaveError().isEmpty() ? failed
                                            : QStringLiteral("%1: %2").arg(failed, written.SaveError());
  }
  // One step: an earlier output of the same name is replaced (as the window
  // replaces it) or stays as it was.
  if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(out).constData()) != 0)
    return QStringLiteral("%1: %2").arg(failed, QString::fromLocal8Bit(std::strerror(errno)));
  if (FaxCopies && faxFile) {
    // A name of its own, taken by creating the file: writers side by side
    // never share one.
    QTemporaryFile copy(ZelmarPaths().DataPath + QStringLiteral("temp/fax-XXXXXX.tif"));
    copy.setAutoRemove(false);
    if (!copy.open()) return QStringLiteral("не удалось записать страницы для факса");
    const QString name = copy.fileName();
    copy.close();
    if (!FView->SaveToFile(name, fifStandart) || QFileInfo(name).size() == 0) {
      QFile::remove(name);
      return QStringLiteral("не удалось записать страницы для факса");
    }
    *faxFile = name;
  }
  return QString();
}

void TSigner::Finish() {
  FView->DeleteAllStamps();
  FWork.reset();
}
