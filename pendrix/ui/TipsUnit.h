// Guided tips: a balloon that points at one control at a time and leads a new
// user through the first steps. The tip table is fixed; the state (current
// tip, current group, a state per tip) lives for one run of the program.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

inline constexpr int kTipCount = 11;

struct TTipEntry {
  int Group;            // 1 main window, 2 companies dialog, 3 template editing
  const char* Control;  // object name of the control pointed at
  const char16_t* Text;
  const char* HelpPage;  // "companies", "work" or "templates"
};
const TTipEntry& TipEntry(int n);

// --- tip state and operations ---------------------------------------------------
// Reads Settings/ShowTips (at start and after the settings dialog).
void ReadTipSettings();
bool TipsEnabled();
// Shows tip n on the active window when tips are on and tip n is not done.
void ShowTip(int n);
// g = -1 shows the current tip again; otherwise a shown tip of group g, else
// the first one not yet shown.
void ShowNextTip(int group);
// Only while the current tip number is at most 9: the first never shown tip of
// the group.
void ShowFirstUnseenTip(int group);
// Hides the window and marks tip n done when it is the current tip.
void FinishTip(int n);
void HideTip();
// Places the tip again when one is on the screen (windows moved or resized).
void RepositionTip();
int CurrentTip();
int CurrentTipGroup();
int TipState(int n);  // 0 not yet shown, 1 shown, 2 done
bool TipOnScreen();
// Starts the run afresh (all tips unseen, group 1, no current tip).
void ResetTips();
// The window searched when no window is active (the main window).
void SetTipHostWindow(QWidget* window);

// --- the tip window ----------------------------------------------------------------
enum TTipsPosition { pLeft, pRight, pTop, pBottom };

struct TTipPlacement {
  QRect Bounds;  // global coordinates of the tip window
  TTipsPosition Position;
};
// Where a tip of the designed size goes for a control at `control` (global
// coordinates) inside a window whose client area is `client` (global): four
// candidates beside the control, tried in order of the room between the
// control and that edge of the client area, the first wholly on the desktop,
// else the last one.
TTipPlacement PlaceTip(QRect control, QRect client, QSize designed, QRect desktop);

class QCheckBox;
class QLabel;
class QPainterPath;

class TTipsForm : public QWidget {
  Q_OBJECT
 public:
  TTipsForm();

  QLabel* lbHint = nullptr;
  QLabel* lbLink = nullptr;
  QCheckBox* CbxNotShow = nullptr;
  TTipsPosition FTipsPosition = pRight;
  QString FLink;
  int FOriginalWidth = 300, FOriginalHeight = 130;

  // Shows text next to control; false when the control has no parent. The
  // tip belongs to the control's window, so a modal dialog's tip takes clicks.
  bool ShowFor(QWidget* control, const QString& text, const QString& link);
  // The balloon with its pointer, in the window's coordinates.
  QPainterPath Shape() const;

 signals:
  void TextClicked();
  void CheckBoxClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The one tip window of the program (created on first use).
TTipsForm* TipsForm();
