// Rules of the main window's start and end that need no window: which
// document to open, where the window goes, the page view's colour, the right
// panel's layout and the cleaning pass over the output folder.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>

// The message box caption of the program.
inline constexpr char16_t kProgramCaption[] = u"RIVIVOZO! Pro";

// The document named on the command line (mode word, path): the path when at
// least two arguments are given and the second names an existing file.
QString CommandLineDocument(const QStringList& arguments);
// The user's own document named alone on the command line (as a file manager
// starts the program): its full path when the one argument names an existing
// file. Such a document is kept at exit.
QString OwnDocumentArgument(const QStringList& arguments);

// The sample documents inside the data folder, tried in turn from index.
struct TSampleChoice {
  QString File;   // empty when the last name tried does not exist
  int NextIndex;  // written back to History/NextDemoIndex
};
TSampleChoice ChooseSampleDocument(const QString& dataPath, int index);

// Page view colour from the window colour: 127 + ceil(c / 2) per channel.
QColor PageViewColor(QColor window);

// Window placement as stored in pendrix.ini; -1 says "not stored".
struct TStoredPlacement {
  int Left = -1, Top = -1, Width = -1, Height = -1, State = -1;
};
struct TPlacement {
  QRect Bounds;
  int State;  // 0 normal, 2 maximized (a stored 1, minimized, comes back normal)
};
// workArea: the primary screen's available area; desktop: the whole virtual
// desktop; screenWidth: the primary screen's width.
TPlacement RestorePlacement(const TStoredPlacement& stored, QRect workArea, QRect desktop, int screenWidth);

// Right panel layout. Inputs are the panel height and the designed boxes;
// outputs say which boxes show and where the template and edit boxes go.
struct TRightPanelInput {
  int PanelHeight;
  QRect Send, Company, Template, View;  // designed geometry (View already at the bottom)
  bool EditPanelShown = false;
  int EditMinHeight = 320;         // 320 editing a template, 160 only adding
  bool SendVisibleBefore = true;   // the send box's visibility before this layout
  bool TemplateShown = true;       // the template box is part of the edit layout
};
struct TRightPanelLayout {
  bool SendVisible = false, CompanyVisible = false, TemplateVisible = false, ViewVisible = false;
  int TemplateTop = 0;
  QRect EditPanel;  // only when the edit panel is shown
};
TRightPanelLayout LayoutRightPanel(const TRightPanelInput& in);

// One cleaning pass: deletes every ".tif" and ".pdf" file (any case) in
// folder whose time stamp plus leaveDays days lies before today's start.
// Returns the number of files deleted. A negative leaveDays counts as 30.
int CleanOutputFolder(const QString& folder, int leaveDays, const QDateTime& now);
// Cleaning/LeaveDays of the settings file; a missing, empty, unreadable or
// negative value counts as 30 days.
int ReadLeaveDays(const QString& settingsFile);
// Starts the pass on a detached thread; it reads Cleaning/LeaveDays itself.
void StartCleaning(const QString& outPath, const QString& settingsFile);

// Failed file copies of the data folder (at a user's first start, the samples
// refresh) are shown to the user in a message box "Error".
void ShowCopyErrorsInMessageBoxes();

// The virtual printer "Pendrix": when the system has no printer of that name
// the user is asked whether to install it; Yes starts the printer set-up
// program of the program folder without waiting (its absence is ignored).
inline constexpr char kVirtualPrinter[] = "Pendrix";
inline constexpr char kPrinterSetupProgram[] = "TLElevation";
bool VirtualPrinterInstalled();
void CheckVirtualPrinter(const QString& programFolder);
