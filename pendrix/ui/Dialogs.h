// Message boxes of the program, captioned "RIVIVOZO! Pro" and owned by the
// window that shows them. Tests install an answerer in place of the boxes.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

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
