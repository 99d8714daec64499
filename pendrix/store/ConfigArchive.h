// The configuration archive: a ZIP file with the user's templates, stamp,
// signature, picture and label files and companies.cfg, for moving a set-up
// to another computer or keeping a copy.
//
// Entry names are relative to the data folder, with '/' between folders, in
// the ANSI code page (1251) without the UTF-8 flag, as archives made by the
// program on other systems name them.
#pragma once

#include <QString>

// Writes a new archive (an existing file of that name is replaced) from the
// data folder: Templates/**.tpl; Stamps, Signatures, Pictures: every file;
// Labels/**.txt; companies.cfg. Files whose names the code page cannot
// represent are left out. On failure the error text is set and an existing
// archive of that name is gone; no half-written archive is left.
bool SaveConfigArchive(const QString& dataFolder, const QString& archive, QString* error);

// Restores the entries matching Templates/*.tpl, Stamps/*, Signatures/*,
// Pictures/*, Labels/*.txt and companies.cfg into the data folder, replacing
// files of the same names. Entries that could write outside the data folder
// (absolute names, "..", links, names the code page cannot represent) are
// skipped. Everything is read into a temporary folder first: a damaged or
// truncated archive leaves the data folder exactly as it was. Returns the
// number of files restored, or -1 with the error text set.
int RestoreConfigArchive(const QString& archive, const QString& dataFolder, QString* error);
