// The program's own pictures, drawn by code so that one palette and line
// weight hold for all of them: the send pictures ("D0", "D1" 86 x 130; "E0"-"E2"
// and "F0"-"F2" 116 x 62: normal, hot, pressed), the page view's cursors
// ("CURSOR1" over the page, "CURSOR2" while dragging), the 48 x 48 action
// pictures and the pictures of the right panel's buttons.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// A send picture by name; a null pixmap for an unknown name.
QPixmap SendPicture(const QString& name);
// Cursor 1 or 2 of the page view.
QCursor PageCursor(int number);
// A 48 x 48 action picture: "open", "folder", "email", "fax", "preview",
// "save", "print", "printsetup", "properties", "exit", "newtemplate",
// "edittemplate", "savetemplate", "saveconfig", "restoreconfig", "companies",
// "settings", "help", "update", "about".
QIcon ActionPicture(const QString& name);
// A button picture (20 x 20): "ccw", "cw", "prev", "next", "edit", "new",
// "save", "company".
QIcon ButtonPicture(const QString& name);
