// Documents that no fax program made: PDFs of other programs and pictures
// (scans, photos of a page). They are rendered into a fax TIFF with a text
// layer, which the rest of the program opens, signs and saves like a printed
// document; the original file is only read.
#pragma once

#include <QString>
#include <functional>

// The message for pages too large to open, the same for every document.
inline constexpr char kTooMuchData[] = "Слишком большой объем данных. Уменьшите размер или разрешение документа";
// Pages this wide or high (in dots) are refused with it.
inline constexpr int kLargestPage = 14101;

// True for a file the library cannot open as a fax document but that can be
// rendered: a PDF of another program, or a PNG, JPEG, BMP or TIFF picture.
bool IsForeignDocument(const QString& path);

// Told after every page: pages done, pages in all.
using TImportProgress = std::function<void(int done, int count)>;

// Renders every page at 200 dots per inch into the TIFF `target`: one bit
// deep when the page is black and white, grey when it has no colour, colour
// otherwise. The words of a PDF, with their boxes, become the pages' text
// layer, so templates find their key words and the signed output stays
// searchable. Pages without readable words (scans) are left without words:
// the opened document is then recognised (DocumentRecognition.h), in the
// background in the window. Answers an empty text on success, otherwise what went wrong
// (in Russian, for the user); nothing is left at `target` then.
QString ImportForeignDocument(const QString& source, const QString& target,
                              const TImportProgress& progress = {});
