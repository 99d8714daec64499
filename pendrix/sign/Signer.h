// Signing one document after another without showing a window: the same
// page view, template choice, layout and writer the window uses, on a page
// view that is never shown, so the chosen template, the stamps and the
// output are what the window would give for the same file.
#pragma once

#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "document/ForeignDocument.h"
#include "sign/SignOptions.h"
#include "ui/TemplateWorkflow.h"

class QTemporaryDir;
class QWidget;
class TFaxImage;

struct TSignResult {
  QString Output;    // the written document; empty on failure
  QString Template;  // the template's file name; empty when none was applied
  QString Error;     // what went wrong, in Russian; empty on success
  QString FaxFile;   // with FaxCopies: the signed pages as a fax TIFF in temp/, for the caller to remove
  bool FaxFailed = false;  // the fax server refused the document's fax
  QString Warning;   // what the user should know of a signed document (no recognition data)
};

class TSigner {
 public:
  // company: a number of companies.cfg; forcedTemplate: a template file
  // name or empty (chosen by key words).
  // seed: the layouts' random variation; a secure seed when none.
  TSigner(int company, const QString& forcedTemplate, TFaxImageFormat format, bool pdf, const QString& outDir,
          std::optional<quint32> seed = std::nullopt);
  ~TSigner();

  // Signs the file. Nothing is written when it fails; the file itself is
  // only read.
  TSignResult Sign(const QString& file, const TImportProgress& progress = {});

  // Signing in two steps, so that documents can be written side by side:
  // Prepare lays the stamps out and names the output (in input order, so
  // layouts and names are those of signing one at a time); Write writes the
  // laid-out document, in this process or in a copy of it. Prepare's result
  // carries the output name, or the error when the document failed.
  TSignResult Prepare(const QString& file, const TImportProgress& progress = {});
  // With FaxCopies and faxFile, the signed pages are also written as a fax
  // TIFF in the data folder's temp/, whose name goes to faxFile.
  QString Write(const QString& output, QString* faxFile = nullptr);
  // Lets go of the laid-out document.
  void Finish();
  // Hands over the folder of the prepared document's imported pages, which
  // must outlive a writer in another process.
  std::unique_ptr<QTemporaryDir> TakeWork() { return std::move(FWork); }

  bool FaxCopies = false;  // also write each signed document as a fax TIFF for sending

 private:
  QString ChooseTemplate(const QString& document, QString& error);
  QString OutputName(const QString& file, const QString& templatePath);

  QString FAuthor;  // the company's name when the settings put it into PDFs
  bool FNameAsTemplate = true;
  QString FForcedTemplate;
  TFaxImageFormat FFormat;
  bool FPdf;
  QString FOutDir;
  QString FDefaultTemplate;  // file name of the default template
  QSet<QString> FWritten;  // outputs of this run, named or written: never written over by a later document
  std::unique_ptr<QTemporaryDir> FWork;  // the prepared document's imported pages
  std::unique_ptr<QWidget> FParent;
  TFaxImage* FView = nullptr;
  TTemplateHost FHost;  // the view, the company and the layout settings
  // Random variation and random picture choice of the layouts, apart from
  // what writing documents draws from the global generator.
  QRandomGenerator FRandom;
};

// The template file a --template value names ("Счет" or "Счет.tpl"), with
// its folder; empty when there is no such template.
QString ForcedTemplatePath(const QString& name);
