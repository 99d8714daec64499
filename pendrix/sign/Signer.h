// Signing one document after another without showing a window: the same
// page view, template choice, layout and writer the window uses, on a page
// view that is never shown, so the chosen template, the stamps and the
// output are what the window would give for the same file.
#pragma once

#include <QSet>
#include <QString>
#include <memory>

#include "document/ForeignDocument.h"
#include "sign/SignOptions.h"
#include "ui/TemplateWorkflow.h"

class QWidget;
class TFaxImage;

struct TSignResult {
  QString Output;    // the written document; empty on failure
  QString Template;  // the template's file name; empty when none was applied
  QString Error;     // what went wrong, in Russian; empty on success
  QString Warning;   // what the user should know of a signed document (no recognition data)
};

class TSigner {
 public:
  // company: a number of companies.cfg; forcedTemplate: a template file
  // name or empty (chosen by key words).
  TSigner(int company, const QString& forcedTemplate, TFaxImageFormat format, bool pdf, const QString& outDir);
  ~TSigner();

  // Signs the file. Nothing is written when it fails; the file itself is
  // only read.
  TSignResult Sign(const QString& file, const TImportProgress& progress = {});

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
  QSet<QString> FWritten;  // outputs of this run: never written over by a later document
  std::unique_ptr<QWidget> FParent;
  TFaxImage* FView = nullptr;
  TTemplateHost FHost;  // the view, the company and the layout settings
};

// The template file a --template value names ("Счет" or "Счет.tpl"), with
// its folder; empty when there is no such template.
QString ForcedTemplatePath(const QString& name);
