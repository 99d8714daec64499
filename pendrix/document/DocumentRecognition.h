// Documents whose pages carry no words (received faxes, scans, prints whose
// words could not be read) get their text layer by recognition, so that
// their key words choose the template and the signed output carries the
// words on.
#pragma once

#include <QString>
#include <atomic>

#include "document/TextRecognition.h"

// True when the document opens and no page of it has a word.
bool HasNoWords(const QString& document);

struct TDocumentRecognition {
  TRecognitionResult Result = TRecognitionResult::Done;
  QString Error;  // in Russian, for the user: the recognised document could not be written
};

// Recognises every page of `document` (pages side by side on every core) and
// writes its pages with their words as the fax TIFF `target`; the document
// itself is only read. Word boxes are in the page's own pixels: a standard
// page, read with its rows doubled, gets its boxes in its own rows. Nothing
// is left at `target` unless the result is Done without an error.
TDocumentRecognition RecogniseDocument(const QString& document, const QString& target,
                                       const TRecognitionProgress& progress = {},
                                       const std::atomic<bool>* cancel = nullptr);

struct TOCRPackWordW;
// The text-layer record of a word (code page 1251, at most 255 characters).
void ToTextRecord(const TRecognisedWord& word, TOCRPackWordW& record);
