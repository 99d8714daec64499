// Message boxes of the program, captioned "RIVIVOZO! Pro" and owned by the
// window that shows them. Tests install an answerer in place of the boxes.
#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <functional>

class QComboBox;
class QWidget;

// Hourglass for a long step while the object lives, restored also when the
// step fails; pending messages other than the user's are processed first so
// that the cursor shows. Inactive objects do nothing (short steps).
class TWaitCursor {
 public:
  explicit TWaitCursor(bool active = true);
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  bool FActive;
};

struct TMessageRequest {
  QWidget* Owner;
  QString Text;
  QMessageBox::Icon Icon;
  QMessageBox::StandardButtons Buttons;
};
using TMessageAnswerer = std::function<QMessageBox::StandardButton(const TMessageRequest&)>;

// Shows a modal message box (or asks the installed answerer) and returns the
// button chosen. The caption is the program's unless one is given.
QMessageBox::StandardButton MessageDlg(QWidget* owner, const QString& text, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       const QString& caption = QString());

// Whether an answerer stands in for the boxes (modal windows other than
// message boxes ask it too, with their title text).
bool MessageAnswererInstalled();

// Replaces the boxes until the returned object goes away.
class TScopedMessageAnswerer {
 public:
  explicit TScopedMessageAnswerer(TMessageAnswerer answerer);
  ~TScopedMessageAnswerer();
  TScopedMessageAnswerer(const TScopedMessageAnswerer&) = delete;
  TScopedMessageAnswerer& operator=(const TScopedMessageAnswerer&) = delete;

 private:
  TMessageAnswerer FPrevious;
};

// A choice box whose entries may be very long (company names): the box keeps
// its own width whatever the entries, its list opens at most popupWidth
// pixels wide (wider entries are cut), and every entry shows its whole
// text as a hint. Entries added later get their hints from FillComboHints.
void KeepComboNarrow(QComboBox* box, int popupWidth);
void FillComboHints(QComboBox* box);
// Places a dialog at `wanted` (its top-left corner, frame included) moved
// as little as needed to lie wholly on the work area of the screen there;
// the frame is taken as large as the owner's.
void PlaceOnWorkArea(QWidget* dialog, QPoint wanted, const QWidget* owner);
