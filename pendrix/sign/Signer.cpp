#include "sign/Signer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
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
                 const QString& outDir)
    : FForcedTemplate(forcedTemplate), FFormat(format), FPdf(pdf), FOutDir(outDir) {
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
// ".tif" for TIFF output. A name this run already wrote gets a number.
QString TSigner::OutputName(const QString& file, const QString& templatePath) {
  const QString candidate =
      UniqueFileName(OutFileCandidate(FOutDir, file, templatePath, FNameAsTemplate));
  QString out = OutFileFromBox(candidate, OutFileBoxText(candidate));
  if (!FPdf) out = out.left(out.size() - 4) + QLatin1String(".tif");
  if (FWritten.contains(out)) out = UniqueFileName(out);
  return out;
}

TSignResult TSigner::Sign(const QString& file, const TImportProgress& progress) {
  TSignResult r;
  const QFileInfo source(file);
  if (!source.isFile()) {
    r.Error = QStringLiteral("файл не найден");
    return r;
  }
  // A PDF of another program or a scan: its pages into a fax TIFF first, under
  // the file's own name, so key words in the name still count.
  QTemporaryDir work(ZelmarPaths().DataPath + QStringLiteral("temp/sign-XXXXXX"));
  if (!work.isValid()) {
    r.Error = QStringLiteral("нет доступа к папке %1temp").arg(ZelmarPaths().DataPath);
    return r;
  }
  QString document = source.absoluteFilePath();
  if (IsForeignDocument(document)) {
    const QString imported = work.filePath(source.completeBaseName() + QStringLiteral(".tif"));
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
    QDir(work.path()).mkdir(QStringLiteral("text"));
    const QString recognised = work.filePath(QStringLiteral("text/") + source.completeBaseName() + QStringLiteral(".tif"));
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
  const QString out = OutputName(source.fileName(), templatePath);
  if (!QDir().mkpath(QFileInfo(out).path())) {
    r.Error = QStringLiteral("не удалось создать папку %1").arg(QFileInfo(out).path());
    return r;
  }
  // Written in a folder of its own beside the output and moved into place
  // whole: a failed document leaves nothing behind.
  QTemporaryDir staging(QFileInfo(out).path() + QStringLiteral("/.pendrix-sign-XXXXXX"));
  const QString staged = staging.filePath(QFileInfo(out).fileName());
  if (!staging.isValid()) {
    r.Error = QStringLiteral("не удалось записать файл %1: %2").arg(out, QString::fromLocal8Bit(std::strerror(errno)));
    return r;
  }
  if (!FView->SaveToFile(staged, FFormat) || !QFileInfo(staged).isFile()) {
    // A damaged page is named as such; a file that could not be written
    // gets the system's reason.
    const TFaxDocument& written = FView->Document();
    r.Error = written.SaveFailedReading() ? written.SaveError()
              : written.SaveError().isEmpty()
                  ? QStringLiteral("не удалось записать файл %1").arg(out)
                  : QStringLiteral("не удалось записать файл %1: %2").arg(out, written.SaveError());
    return r;
  }
  // One step: an earlier output of the same name is replaced (as the window
  // replaces it) or stays as it was.
  if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(out).constData()) != 0) {
    r.Error = QStringLiteral("не удалось записать файл %1: %2").arg(out, QString::fromLocal8Bit(std::strerror(errno)));
    return r;
  }
  FWritten.insert(out);
  FView->DeleteAllStamps();
  r.Output = out;
  return r;
}
