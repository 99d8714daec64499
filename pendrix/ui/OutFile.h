// Naming of the output file that every hand-off writes, and the small rules
// around it: the name box's refused characters, the Save as file types, the
// fax program's command line and the properties dialog's compression names.
#pragma once

#include <QString>
#include <QStringList>
#include <QValidator>

// The output name before uniqueness: outPath + the template's file name with
// the document's extension when nameAsTemplate is on and a template is
// chosen; otherwise outPath + the document's file name, with "PD_" put in
// front unless it starts with "PD_" in any case.
QString OutFileCandidate(const QString& outPath, const QString& inFile, const QString& templateFile,
                         bool nameAsTemplate);
// The candidate when no file of that name exists; else the first of
// "name (2).ext" ... "name (9999).ext" that does not exist (the last when all do).
QString UniqueFileName(const QString& candidate);
// What the name box shows for an output file: its name without folder and extension.
QString OutFileBoxText(const QString& outFile);
// The output file for the name box's text: the folder of outFile + the file
// name part of the text + ".pdf".
QString OutFileFromBox(const QString& outFile, const QString& boxText);

// Characters a file name cannot hold: " * / : < > ? \ |
bool FileNameCharRefused(QChar c);
// Refuses typed or pasted text holding one of them; the box stays as it was.
class TFileNameValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

// Save as: type 1 is PDF, type 2 TIFF. The chosen name gets ".pdf" or ".tif"
// unless its extension is exactly that (case counts: "a.PDF" becomes "a.PDF.pdf").
QString SaveAsFileName(const QString& chosen, int typeIndex);
// The type index whose extension the file carries; 0 when neither.
int SaveAsTypeOf(const QString& fileName);

// Arguments after the fax program's file: "2" and the output file.
QStringList FaxProgramArguments(const QString& outFile);

// Name of a compression code of the page facts ("PACKBITS" ... "unknown").
QString CompressionName(int code);
