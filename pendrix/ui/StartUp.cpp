// Start and end rules of the main window.
#include "ui/StartUp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QTimeZone>
#include <thread>

#include "platform/ini.h"
#include "store/ZelmarPaths.h"
#include "ui/Dialogs.h"

// A relative path is resolved against the current directory; a directory, a missing path or fewer
// than two arguments give an empty string.
QString CommandLineDocument(const QStringList& arguments) {
  if (arguments.size() < 2) return QString();
  const QFileInfo file(arguments.at(1));
  return file.isFile() ? file.absoluteFilePath() : QString();
}

// Only exactly one argument counts; none, or two or more, give an empty string.
QString OwnDocumentArgument(const QStringList& arguments) {
  if (arguments.size() != 1) return QString();
  const QFileInfo file(arguments.at(0));
  return file.isFile() ? file.absoluteFilePath() : QString();
}

// Each try takes the name at i and then advances i cyclically, so NextIndex is the index after the
// name last tried. For example, from index 0 with the first file missing and the second present,
// the result is the second file and NextIndex 2. An index outside 0 to 2 uses up tries without a
// name.
TSampleChoice ChooseSampleDocument(const QString& dataPath, int index) {
  static const char* const names[] = {"Demo/счет.tif", "Demo/счет-фактура.tif", "Demo/накладная.tif"};
  QString name;
  bool found = false;
  int i = index;
  for (int tries = 0; tries < 3 && !found; ++tries) {
    // Any other index leaves the name as it was.
    if (i >= 0 && i <= 2) name = QString::fromUtf8(names[i]);
    i = (i + 1) % 3;
    found = !name.isEmpty() && QFileInfo(dataPath + name).isFile();
  }
  return TSampleChoice{found ? dataPath + name : QString(), i};
}

QColor PageViewColor(QColor window) {
  // Each channel maps 0–255 onto 127–255: 0 gives 127, 240 gives 127 + 120 = 247, and 255 gives
  // 255.
  auto channel = [](int c) { return 127 + (c + 1) / 2; };
  return QColor(channel(window.red()), channel(window.green()), channel(window.blue()));
}

// Unstored sizes default to three quarters of the work area's width and its full height, and an
// unstored left centres the window. For example, a 1920-wide work area and screen give width 1440
// and left 240.
TPlacement RestorePlacement(const TStoredPlacement& stored, QRect workArea, QRect desktop, int screenWidth) {
  const int width = stored.Width >= 0 ? stored.Width : workArea.width() / 4 * 3;
  const int height = stored.Height >= 0 ? stored.Height : workArea.height();
  int top = stored.Top != -1 ? stored.Top : 0;
  if (top < desktop.top()) top = desktop.top();
  if (top > desktop.top() + desktop.height() - 100) top = desktop.top() + desktop.height() - 100;
  int left = stored.Left != -1 ? stored.Left : (screenWidth - width) / 2;
  if (left < desktop.left()) left = desktop.left();
  if (left > desktop.left() + desktop.width() - 50) left = desktop.left() + desktop.width() - 100;
  const int state = stored.State == 2 ? 2 : 0;
  return TPlacement{QRect(left, top, width, height), state};
}

namespace {
int BottomOf(const QRect& r) { return r.y() + r.height(); }
}  // namespace

TRightPanelLayout LayoutRightPanel(const TRightPanelInput& in) {
  TRightPanelLayout out;
  const int P = in.PanelHeight;
  out.TemplateTop = in.Template.y();
  // Without the edit panel the boxes hide from the top down: each shows only when the one above it
  // shows and the panel reaches its bottom edge.
  if (!in.EditPanelShown) {
    out.SendVisible = P >= BottomOf(in.Send);
    out.CompanyVisible = out.SendVisible && P >= BottomOf(in.Company);
    out.TemplateVisible = out.CompanyVisible && P >= BottomOf(in.Template);
    out.ViewVisible = out.TemplateVisible && in.View.y() >= BottomOf(in.Template);
    return out;
  }
  const int M = in.EditMinHeight;
  const int T = in.TemplateShown ? in.Template.height() : 0;
  // Each box must also leave room for the template and the edit panel's minimum: with P 800, the
  // company box ending at 200, a 100-high template and M 320, 800 − 200 − 100 − 320 = 180 keeps
  // the company box.
  out.CompanyVisible = in.SendVisibleBefore && P - BottomOf(in.Company) - T - M >= 0;
  out.SendVisible = P - BottomOf(in.Send) - T - M >= 0;
  out.TemplateVisible = in.TemplateShown;
  // The template and the edit panel stack below the lowest visible box, or 3 pixels from the top
  // when neither shows.
  const int above = out.CompanyVisible ? BottomOf(in.Company) : out.SendVisible ? BottomOf(in.Send) : 3;
  int a = above;
  if (out.TemplateVisible) {
    out.TemplateTop = above;
    a = above + in.Template.height();
  }
  // The view keeps its place only when both upper boxes show and the edit panel still gets its
  // minimum above it; otherwise the edit panel runs to the panel's bottom.
  out.ViewVisible = out.CompanyVisible && out.SendVisible && in.View.y() - a - M >= 0;
  const int editHeight = out.ViewVisible ? in.View.y() - a : P - a;
  out.EditPanel = QRect(in.Send.x(), a, in.Send.width(), editHeight);
  return out;
}

int CleanOutputFolder(const QString& folder, int leaveDays, const QDateTime& now) {
  if (leaveDays < 0) leaveDays = 30;
  // With leaveDays 30, a file modified 31 days ago at noon reaches its limit yesterday noon,
  // before today's midnight, and is deleted; one modified 30 days ago reaches it today and is
  // kept.
  const QDateTime todayStart(now.date(), QTime(0, 0), now.timeZone());
  int deleted = 0;
  const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& f : files) {
    const QString ext = f.suffix().toLower();
    if (ext != QLatin1String("tif") && ext != QLatin1String("pdf")) continue;
    if (todayStart > f.lastModified().addDays(leaveDays) && QFile::remove(f.absoluteFilePath())) ++deleted;
  }
  return deleted;
}

int ReadLeaveDays(const QString& settingsFile) {
  const QString text =
      QString::fromStdU16String(platform::ini::read_string(LocalPath(settingsFile), u"Cleaning", u"LeaveDays", u"30"))
          .trimmed();
  // The key defaults to 30 when absent and is trimmed first, so " 7 " reads as 7.
  bool ok = false;
  const int days = text.toInt(&ok);
  // Anything but a whole number of days would delete too much when taken as 0.
  return ok && days >= 0 ? days : 30;
}

void ShowCopyErrorsInMessageBoxes() {
  SetCopyErrorReporter([](const QString& text) {
    MessageDlg(nullptr, text, QMessageBox::Critical, QMessageBox::Ok, QStringLiteral("Error"));
  });
}

void StartCleaning(const QString& outPath, const QString& settingsFile) {
  // The thread owns copies of both paths; nobody waits for it.
  std::thread([folder = outPath, ini = settingsFile]() {
    CleanOutputFolder(folder, ReadLeaveDays(ini), QDateTime::currentDateTime());
  }).detach();
}

bool VirtualPrinterInstalled() { return !QPrinterInfo::printerInfo(QLatin1String(kVirtualPrinter)).isNull(); }

void CheckVirtualPrinter(const QString& programFolder) {
  if (VirtualPrinterInstalled()) return;
  if (MessageDlg(nullptr, QStringLiteral("Принтер Pendrix не установлен. Установить?"), QMessageBox::Question,
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  QProcess::startDetached(programFolder + QLatin1String(kPrinterSetupProgram),
                          {QStringLiteral("tlprtstp.dll"), QStringLiteral("PrinterReInstall")}, programFolder);
}
