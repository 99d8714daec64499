// Documents that no fax program made: PDFs of other programs and pictures
// (scans, photos of a page). They are rendered into a fax TIFF with a text
// layer, which the rest of the program opens, signs and saves like a printed
// document; the original file is only read.
#pragma once

#include <QString>

// The message for pages too large to open, the same for every document.
inline constexpr char kTooMuchData[] = "Слишком большой объем данных. Уменьшите размер или разрешение документа";

// True for a file the library cannot open as a fax document but that can be
// rendered: a PDF of another program, or a PNG, JPEG, BMP or TIFF picture.
bool IsForeignDocument(const QString& path);

// Renders every page at 200 dots per inch into the TIFF `target`: one bit
// deep when the page is black and white, grey when it has no colour, colour
// otherwise. The words of a PDF, with their boxes, become the pages' text
// layer, so templates find their key words and the signed output stays
// searchable. Answers an empty text on success, otherwise what went wrong
// (in Russian, for the user); nothing is left at `target` then.
QString ImportForeignDocument(const QString& source, const QString& target);
