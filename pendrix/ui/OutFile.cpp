// Output file naming and its small rules.
#include "ui/OutFile.h"

#include <QFileInfo>

namespace {

// The part after the last folder separator.
QString FileNamePart(const QString& path) {
  // Either separator counts, so a mixed path such as "C:\docs/a.pdf" splits at the later one. With
  // no separator both searches give -1, and mid(0) returns the whole path.
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(slash + 1);
}

// The trailing separator stays with the folder: "out/a.pdf" gives "out/", and a bare "a.pdf" gives
// "".
QString FolderPart(const QString& path) { return path.left(path.size() - FileNamePart(path).size()); }

// The extension with its dot, "" when the name has none.
QString Extension(const QString& path) {
  const QString name = FileNamePart(path);
  // Only the file name part is searched, so a dot in a folder name such as "v1.2/report" gives no
  // extension.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot);
}

QString WithoutExtension(const QString& path) { return path.left(path.size() - Extension(path).size()); }

}  // namespace

QString OutFileCandidate(const QString& outPath, const QString& inFile, const QString& templateFile,
                         bool nameAsTemplate) {
  // Without a chosen template the document's own name serves: an empty name
  // would make a hidden ".pdf".
  if (nameAsTemplate && !WithoutExtension(FileNamePart(templateFile)).isEmpty())
    return outPath + WithoutExtension(FileNamePart(templateFile)) + Extension(inFile);
  QString name = FileNamePart(inFile);
  // The prefix test ignores case, so "pd_scan.tif" keeps its name while "scan.tif" becomes
  // "PD_scan.tif".
  if (!name.startsWith(QLatin1String("PD_"), Qt::CaseInsensitive)) name.prepend(QLatin1String("PD_"));
  return outPath + name;
}

QString UniqueFileName(const QString& candidate) {
  if (!QFileInfo::exists(candidate)) return candidate;
  // The counter goes between stem and extension: "out/a.pdf" tries "out/a (2).pdf", then "out/a
  // (3).pdf", and so on.
  const QString stem = WithoutExtension(candidate), ext = Extension(candidate);
  QString name;
  for (int k = 2; k <= 9999; ++k) {
    name = stem + QStringLiteral(" (%1)").arg(k) + ext;
    if (!QFileInfo::exists(name)) break;
  }
  return name;
}

QString OutFileBoxText(const QString& outFile) { return WithoutExtension(FileNamePart(outFile)); }

QString OutFileFromBox(const QString& outFile, const QString& boxText) {
  // Only the file name part of the typed text is taken, so the output stays in outFile's folder:
  // "x/y" gives that folder + "y.pdf".
  return FolderPart(outFile) + FileNamePart(boxText) + QStringLiteral(".pdf");
}

bool FileNameCharRefused(QChar c) { return QStringLiteral("\"*/:<>?\\|").contains(c); }

QValidator::State TFileNameValidator::validate(QString& input, int&) const {
  for (QChar c : input)
    if (FileNameCharRefused(c)) return Invalid;
  return Acceptable;
}

QString SaveAsFileName(const QString& chosen, int typeIndex) {
  const QString want = typeIndex == 2 ? QStringLiteral(".tif") : QStringLiteral(".pdf");
  return Extension(chosen) == want ? chosen : chosen + want;
}

int SaveAsTypeOf(const QString& fileName) {
  const QString ext = Extension(fileName).toLower();
  // The extension is lower-cased first, so "A.PDF" gives 1 here even though SaveAsFileName
  // compares it exactly.
  return ext == QLatin1String(".pdf") ? 1 : ext == QLatin1String(".tif") ? 2 : 0;
}

QStringList FaxProgramArguments(const QString& outFile) { return {QStringLiteral("2"), outFile}; }

QString CompressionName(int code) {
  static const char* const names[] = {"PACKBITS", "LZW",  "CCITTFAX3", "CCITTFAX3 2D",
                                      "JPEG (CIElab)", "JPEG (YCbCr)", "ZIP", "CCITTFAX4"};
  // Codes index the eight names from 1: 3 gives "CCITTFAX3" and 8 gives "CCITTFAX4", while 0, 9 or
  // a negative code gives "unknown".
  return code >= 1 && code <= 8 ? QLatin1String(names[code - 1]) : QStringLiteral("unknown");
}
