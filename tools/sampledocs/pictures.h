// Pictures of the demo stamp library: handwritten signatures, round seals and
// a company logo, in ink on white (white is the transparent colour of every
// stamp picture).
#pragma once

#include <QImage>

#include "tools/sampledocs/documents.h"

namespace sampledocs {

constexpr int kPictureDpi = 300;  // resolution of every picture, recorded in companies.cfg

// A signature about 45 x 20 mm beginning with the capital of the surname
// (К, С, П, В). The seed makes one person's hand; the same seed with another
// variant gives a second, slightly different signature.
QImage signature(QChar capital, unsigned seed, int variant);
// A round seal 40 mm across, blue ink, the company name around the rim.
QImage seal(const Company& company);
// The company's logo with its name.
QImage logo(const Company& company, int style);

}  // namespace sampledocs
