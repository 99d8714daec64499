// The command line of the batch signer: which company and template sign the
// documents, the output format and folder, the documents.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "document/DocumentTypes.h"

struct TSignOptions {
  std::optional<int> Company;        // the window's company when not given
  QString Template;                  // a template file name, forced for every document
  TFaxImageFormat Format = fifStandart;
  bool Pdf = true;                   // PDF, or a fax TIFF
  QString OutDir;                    // the settings' output folder when empty
  int Jobs = 0;                      // documents written at once; 0: one per core
  std::optional<quint32> Seed;       // seeds the random layout: the same seed, the same layout
  QStringList Files;
  bool Fax = false;                  // also send each signed document by fax
  QString FaxNumber;
  QString FaxRecipient;
  bool Help = false;
  bool Version = false;
};

// Reads the arguments (without the program name). An empty error text on
// success; otherwise what is wrong, in Russian.
QString ParseSignOptions(const QStringList& arguments, TSignOptions& options);

// The text of --help, which also serves as the manual.
extern const char kSignHelp[];
