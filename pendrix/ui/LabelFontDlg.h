// The font dialog of a text label: besides the font, the label's text colour
// (the sixteen colours of the classic font dialog) and its character set.
#pragma once

class QFontDialog;

// Adds the "Цвет" and "Набор символов" boxes to a font dialog that shows
// its own widgets, preset with a colour (0x00BBGGRR, or a system colour)
// and a character set code.
void AddLabelFontChoices(QFontDialog* dialog, unsigned color, int charset);
// What the boxes hold (the preset values when the boxes are missing).
unsigned ChosenLabelColor(const QFontDialog* dialog, unsigned preset);
int ChosenLabelCharset(const QFontDialog* dialog, int preset);
