// The main window's ways out: the output file, the "Передать" pictures,
// e-mail, fax, drag-out, preview, Save as, document properties and the
// configuration archive.
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/codepage.h"
#include "platform/system.h"
#include "store/ConfigArchive.h"
#include "store/FaxServer.h"
#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"
#include "ui/Dialogs.h"
#include "ui/FaxNumberDlg.h"
#include "ui/Main.h"
#include "ui/OutFile.h"
#include "ui/Pictures.h"
#include "ui/PropertiesDlg.h"

namespace {

// Left edge, in picture pixels, of the "по email" and "по факсу" captions painted onto the send
// pictures. DrawSendPicture centres each caption's top vertically.
constexpr int kSendTextLeft = 59;

// Every save and write failure message shares this prefix, followed by the reason.
QString SaveError(const QString& reason) { return QStringLiteral("Ошибка при сохранении файла: ") + reason; }

// Why the document could not be written to `file`: the page that could not
// be read, or the system's reason (no space left, no permission).
QString WriteFailure(TFaxImage* view, const QString& file) {
  // The document's own reason wins. When it has none, the file name is shown instead: an empty
  // reason for "/out/a.pdf" gives the prefix followed by "a.pdf".
  const QString reason = view->Document().SaveError();
  return SaveError(reason.isEmpty() ? QFileInfo(file).fileName() : reason);
}

// Removes a file that is in the way; false (errno set) when it stays. A
// folder of that name stays and counts as locked.
bool RemoveIfThere(const QString& file) {
  const QFileInfo info(file);
  // QFileInfo::exists is false for a symlink whose target is gone, so the link is checked
  // separately and removed as well instead of staying in the way.
  if (!info.exists() && !info.isSymLink()) return true;
  // On failure, unlink leaves the reason in errno, and callers read it right after this call.
  return ::unlink(QFile::encodeName(file).constData()) == 0;
}

// A send picture in one state with its text drawn on it at `at`.
QPixmap Labelled(const QString& name, const QString& text, const QFont& font, const QPoint& at) {
  QPixmap picture = SendPicture(name);
  // A null picture is returned as it is, and nothing is painted on it.
  if (picture.isNull()) return picture;
  QPainter p(&picture);
  p.setFont(font);
  p.setPen(QColor(0x24, 0x4a, 0x7a));
  // drawText places text by its baseline, so the ascent is added to make `at` the top-left of the
  // text.
  p.drawText(at + QPoint(0, QFontMetrics(font).ascent()), text);
  return picture;
}

}  // namespace

// The wait between a press on the drag picture and the start of the drag:
// the drag starts once the pointer leaves the system's drag distance at
// least 200 ms after the press, or when 500 ms pass without any input; any
// mouse button, Esc or the loss of the window's focus ends the wait.
class TDragWatch : public QObject {
 public:
  // The idle timer is single-shot at 500 ms; when it fires, the wait ends with a drag.
  TDragWatch(QObject* parent, std::function<void()> startDrag) : QObject(parent), FStartDrag(std::move(startDrag)) {
    FIdle.setSingleShot(true);
    FIdle.setInterval(500);
    connect(&FIdle, &QTimer::timeout, this, [this] { End(true); });
  }
  void Begin(const QPoint& global) {
    FPress = global;
    FSince.start();
    FWaiting = true;
    // The filter is installed on the application, so mouse and key events of every widget are seen
    // while waiting. End removes it.
    qApp->installEventFilter(this);
    FIdle.start();
  }
  bool Waiting() const { return FWaiting; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Outside a wait, and for receivers that are not widgets, events pass through untouched.
    if (!FWaiting || !watched->isWidgetType()) return false;
    switch (event->type()) {
      case QEvent::MouseMove: {
        const QPoint d = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - FPress;
        const int distance = QApplication::startDragDistance();
        // Both conditions are needed. With a drag distance of 10, a 12-pixel move 150 ms after the
        // press does not start the drag but restarts the idle timer. The same move at 250 ms
        // starts it.
        if ((std::abs(d.x()) > distance || std::abs(d.y()) > distance) && FSince.elapsed() >= 200) {
          End(true);
          // The move that starts the drag is consumed, so no widget handles it as well.
          return true;
        }
        // Each move that does not start the drag restarts the 500 ms count, so the idle case needs
        // 500 ms without any movement.
        FIdle.start();
        return false;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::WindowDeactivate:
        // The event is not consumed: the click or the deactivation still reaches its receiver
        // after the wait is cancelled.
        End(false);
        return false;
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
          End(false);
          // Esc is consumed, so it only cancels the wait. Other keys restart the idle timer.
          return true;
        }
        FIdle.start();
        return false;
      default:
        return false;
    }
  }

 private:
  void End(bool drag) {
    // End can be reached from the timer and from several events; only the first call while waiting
    // does anything.
    if (!FWaiting) return;
    FWaiting = false;
    FIdle.stop();
    // The filter is removed before FStartDrag runs. The drag's own input is therefore not seen by
    // this watch, and Begin can start a new wait afterwards.
    qApp->removeEventFilter(this);
    if (drag) FStartDrag();
  }

  std::function<void()> FStartDrag;
  QTimer FIdle;
  QElapsedTimer FSince;
  QPoint FPress;
  bool FWaiting = false;
};

// --- the "Передать" group ---------------------------------------------------------

void TMainForm::ConnectSendGroup() {
  // Enables the send, preview, save, properties and settings-archive actions and removes them from
  // FLaterActions, as CreateActions does for Action2.
  for (QAction* a : {ActionMenuSendEmail, ActionMenuSendFax, ActionSendEmail, ActionSendFax, ActionPreView,
                     ActionSaveAs, ActionProperties, ActionSaveSettings, ActionRestoreSettings}) {
    a->setEnabled(true);
    FLaterActions.removeOne(a);
  }
  ActionPrint->setEnabled(true);
  FLaterActions.removeOne(ActionPrint);
  // Printing is handed to FaxImage, with the window as parent.
  connect(ActionPrint, &QAction::triggered, this, [this] { FaxImage->Print(this); });
  connect(ActionPreView, &QAction::triggered, this, &TMainForm::ActionPreViewExecute);
  connect(ActionSaveAs, &QAction::triggered, this, &TMainForm::ActionSaveAsExecute);
  connect(ActionProperties, &QAction::triggered, this, &TMainForm::ActionPropertiesExecute);
  connect(ActionSaveSettings, &QAction::triggered, this, &TMainForm::ActionSaveSettingsExecute);
  connect(ActionRestoreSettings, &QAction::triggered, this, &TMainForm::ActionRestoreSettingsExecute);

  // The validator is owned by the edit box.
  FileNameEdit->setValidator(new TFileNameValidator(FileNameEdit));
  connect(FileNameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Each change of the box rebuilds OutFaxFileName from the typed text, using OutPath as the
    // base while no name exists yet. The setText in MakeOutFileName also passes through here.
    OutFaxFileName = OutFileFromBox(OutFaxFileName.isEmpty() ? OutPath : OutFaxFileName, text);
  });

  // Events of the three pictures go through this window's event filter.
  for (QLabel* picture : {EmailImage, SendFaxImage, DragImage}) picture->installEventFilter(this);
  DragDropLabel->setObjectName(QStringLiteral("DragDropLabel"));
  // The watch is owned by the window and calls DragOut when its wait ends with a drag.
  FDragWatch = new TDragWatch(this, [this] { DragOut(); });
  // Draws all three pictures in state 0 with their captions.
  DrawSendPictures();
}

// Redraws one send picture in a state (0, 1 or 2, as SendPictureEvent uses them) with its caption
// painted on. The picture name is E, F or D followed by the state, so the email picture in state 2
// uses "E2".
void TMainForm::DrawSendPicture(QLabel* picture, int state) {
  const QFont f = font();
  const QFontMetrics m(f);
  if (picture == DragImage) {
    const QString text = DragDropLabel->text();
    // Centres the caption horizontally on the D0 picture's width.
    const int left = (SendPicture(QStringLiteral("D0")).width() - m.horizontalAdvance(text)) / 2;
    // The two m.height() terms cancel, leaving (fax picture height − text height)/2 + fax y − drag
    // y. With 64, 16, 86 and 17 that is 24 + 69 = 93, which puts the drag caption on the same row
    // as the fax caption.
    const int top = (SendFaxImage->height() - m.height()) / 2 + m.height() + SendFaxImage->y() - DragImage->y() - m.height();
    DragImage->setPixmap(Labelled(QStringLiteral("D%1").arg(state), text, f, QPoint(left, top)));
    // The hidden label is moved to the caption's place.
    DragDropLabel->move(DragImage->x() + left, DragImage->y() + top);
    DragDropLabel->hide();  // its text is on the picture
    return;
  }
  const bool email = picture == EmailImage;
  const QString name = QStringLiteral("%1%2").arg(email ? QLatin1Char('E') : QLatin1Char('F')).arg(state);
  const QString text = email ? QStringLiteral("по email") : QStringLiteral("по факсу");
  // The caption is centred vertically in the picture: a 64-high picture and 16-high text give a
  // top of 24.
  const int top = (SendPicture(name).height() - m.height()) / 2;
  picture->setPixmap(Labelled(name, text, f, QPoint(kSendTextLeft, top)));
}

void TMainForm::DrawSendPictures() {
  for (QLabel* picture : {EmailImage, SendFaxImage, DragImage}) DrawSendPicture(picture, 0);
}

// Handles the events of the three send pictures. Hover sets state 1 and leaving sets state 0. On
// the email and fax pictures, a left press shows state 2, and a release inside triggers the
// action. A left press on the drag picture starts the drag wait. Returns true when the event is
// consumed.
bool TMainForm::SendPictureEvent(QLabel* picture, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
      DrawSendPicture(picture, 1);
      break;
    case QEvent::Leave:
      DrawSendPicture(picture, 0);
      break;
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      // Presses of other buttons are left to the default handling.
      if (m->button() != Qt::LeftButton) break;
      if (picture == DragImage) {
        // A press on the drag picture starts the wait only when the document file exists and no
        // wait is running. The press is consumed in every case.
        if (QFileInfo::exists(FaxImage->FileName()) && !FDragWatch->Waiting())
          FDragWatch->Begin(m->globalPosition().toPoint());
        return true;
      }
      DrawSendPicture(picture, 2);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(event);
      // The drag picture's release is not handled here, because TDragWatch starts its drag.
      if (m->button() != Qt::LeftButton || picture == DragImage) break;
      // Releasing outside the picture cancels the click: pressing, moving off and releasing
      // redraws state 0 and triggers nothing.
      const bool inside = picture->rect().contains(m->position().toPoint());
      DrawSendPicture(picture, inside ? 1 : 0);
      // ActionSendEmail and ActionSendFax run the same handlers as the menu items.
      if (inside) (picture == EmailImage ? ActionSendEmail : ActionSendFax)->trigger();
      return true;
    }
    default:
      break;
  }
  return false;
}

// --- the output file ------------------------------------------------------------

void TMainForm::MakeOutFileName() {
  // The name is kept free among the files that are written, which are PDFs
  // whatever the document's own extension.
  const QString candidate = OutFileCandidate(OutPath, InFaxFileName, CurTemplate, bFileNameAsTemplateName);
  // The candidate goes through the box text and back, so it has the same form as a name typed in
  // the box, and is then made unique.
  OutFaxFileName = UniqueFileName(OutFileFromBox(candidate, OutFileBoxText(candidate)));
  // Setting the text fires textChanged, so the handler from ConnectSendGroup rebuilds
  // OutFaxFileName from this text once more.
  FileNameEdit->setText(OutFileBoxText(OutFaxFileName));
}

bool TMainForm::WriteDocument(const QString& file, TFaxImageFormat format) {
  // Writes the loaded document through FaxImage in the given format.
  return FaxImage->SaveToFile(file, format);
}

// Writes the document to the output file before a hand-off. It makes a name if none exists, lets
// the box's text override it, creates the folder and removes any file in the way. On any failure
// it shows a message and returns false.
bool TMainForm::PrepareOutFile() {
  if (!QFileInfo::exists(FaxImage->FileName())) return false;  // no document loaded
  if (OutFaxFileName.isEmpty()) MakeOutFileName();
  // The box's text has the last word over the stored name.
  OutFaxFileName = OutFileFromBox(OutFaxFileName, FileNameEdit->text());
  QDir().mkpath(QFileInfo(OutFaxFileName).path());
  const bool removed = RemoveIfThere(OutFaxFileName);
  // errno is read right after RemoveIfThere, before the calls below can change it. The text is
  // used only if the removal failed.
  const QString reason = QString::fromLocal8Bit(std::strerror(errno));
  // The author is the selected company only when bAddAuthor2Pdf is set. The subject is the
  // template's file name without folder and extension.
  FaxImage->SetFaxAuthor(bAddAuthor2Pdf ? CompanyCBx->currentText() : QString());
  FaxImage->SetFaxSubject(QFileInfo(CurTemplate).completeBaseName());
  if (!removed) {
    MessageDlg(this, SaveError(reason), QMessageBox::Critical);
    return false;
  }
  bool written = false;
  {
    TWaitCursor wait;
    // A write counts only if it reports success and the file exists afterwards.
    written = WriteDocument(OutFaxFileName, SaveFormat) && QFileInfo::exists(OutFaxFileName);
  }
  // A document that could not be written is said so: the hand-off does not happen.
  if (!written) MessageDlg(this, WriteFailure(FaxImage, OutFaxFileName), QMessageBox::Critical);
  return written;
}

// --- hand-offs -------------------------------------------------------------------

bool TMainForm::SendEmail() {
  // Returns false without doing anything when the library has no mail function or no document is
  // loaded. Otherwise it prepares the output file, hands a written file to the mail dialog, and
  // returns true.
  if (!Faxkit().SendMailOutlookDialog || !QFileInfo::exists(FaxImage->FileName())) return false;
  if (PrepareOutFile()) {
    // The path as the file system spells it: the ANSI code page would lose
    // the characters it lacks, and with them the attachment.
    const QByteArray path = QFile::encodeName(OutFaxFileName);
    // Only the window handle and the attachment path are passed; the other four parameters are
    // null.
    Faxkit().SendMailOutlookDialog(reinterpret_cast<HWND>(winId()), nullptr, nullptr, nullptr, nullptr,
                                   path.constData());
  }
  return true;
}

void TMainForm::ActionSendEmailExecute() {
  // The window closes only after SendEmail returned true, with bCloseWhenSend set and SendOnClose
  // not set.
  if (!SendEmail() || !bCloseWhenSend || SendOnClose) return;
  SentAndClosing = true;
  // The mail program's window is started by a thread of the library.
  QEventLoop wait;
  // A one-second local loop that ignores user input gives the library's thread time to start the
  // mail window before this window closes.
  QTimer::singleShot(1000, &wait, &QEventLoop::quit);
  wait.exec(QEventLoop::ExcludeUserInputEvents);
  close();
}

bool TMainForm::FaxProgramInstalled() const {
  const QString program = ZelmarPaths().Telvora.ExeName;
  // The fax program counts as installed when its configured path is not empty and names an
  // existing file.
  return !program.isEmpty() && QFileInfo(program).isFile();
}

bool TMainForm::SendFax() {
  const bool telvora = FaxProgramInstalled();
  const fax::TFaxSettings settings = fax::ReadFaxSettings();
  // With neither the fax program nor a route in the fax settings, the user is told and nothing is
  // sent.
  if (!telvora && fax::ChooseRoute(settings) == fax::TFaxRoute::None) {
    MessageDlg(this, QString::fromUtf8(fax::kNoFaxProgram), QMessageBox::Warning);
    return false;
  }
  // The fax program gets the pages as they lie; the setting comes back afterwards.
  struct TKeepOrientation {
    TFaxImage* View;
    bool Saved;
    ~TKeepOrientation() { View->SetSaveOrientation(Saved); }
  } keep{FaxImage, FaxImage->SaveOrientation()};
  // Turned off before any writing, so the pages keep their stored orientation.
  FaxImage->SetSaveOrientation(false);
  if (!QFileInfo::exists(FaxImage->FileName())) return false;
  // Without the fax program, the routes from the fax settings are tried.
  if (!telvora) return SendFaxOtherwise();
  if (PrepareOutFile()) {
    const QString program = ZelmarPaths().Telvora.ExeName;
    // The program is started detached from this process, in its own folder, with arguments built
    // from the output file.
    if (!QProcess::startDetached(program, FaxProgramArguments(OutFaxFileName), QFileInfo(program).path()))
      MessageDlg(this, QStringLiteral("Не удалось запустить ") + program, QMessageBox::Critical);
  }
  return true;
}

bool TMainForm::SendFaxOtherwise() {
  const fax::TFaxSettings settings = fax::ReadFaxSettings();
  // The command route writes the usual output file and runs the configured command on it. It
  // returns true whether or not that worked, after any message has been shown.
  if (fax::ChooseRoute(settings) == fax::TFaxRoute::Command) {
    if (!PrepareOutFile()) return true;
    const QString error = fax::StartFaxCommand(settings.Command, OutFaxFileName);
    if (!error.isEmpty()) MessageDlg(this, error, QMessageBox::Critical);
    return true;
  }
  // HylaFAX: the number first, then the signed pages as a fax TIFF at their
  // own resolution, submitted from the temporary folder and removed after.
  TFaxNumberForm ask(fax::RecentRecipients(), settings.Host, this);
  // A cancelled number dialog returns false, so the window stays open.
  if (ExecModal(&ask) != QDialog::Accepted) return false;
  const fax::TRecipient to = ask.Recipient();
  fax::RememberRecipient(to);
  const QString folder = ZelmarPaths().DataPath + QStringLiteral("temp/");
  QDir().mkpath(folder);
  // The TIFF takes the name shown in the box with ".tif" appended, made unique inside the temp
  // folder under DataPath.
  const QString tiff =
      MakeUniqueTempName(folder + OutFileBoxText(OutFileFromBox(OutFaxFileName.isEmpty() ? OutPath : OutFaxFileName,
                                                                FileNameEdit->text())) + QStringLiteral(".tif"));
  fax::TFaxResult result;
  {
    TWaitCursor wait;
    FaxImage->SetFaxAuthor(bAddAuthor2Pdf ? CompanyCBx->currentText() : QString());
    FaxImage->SetFaxSubject(QFileInfo(CurTemplate).completeBaseName());
    // The fax is written in fifStandart whatever SaveFormat holds. A failed or partial file is
    // removed.
    if (!WriteDocument(tiff, fifStandart) || !QFileInfo(tiff).isFile()) {
      QFile::remove(tiff);
      MessageDlg(this, SaveError(QFileInfo(tiff).fileName()), QMessageBox::Critical);
      return true;
    }
    // The resolution flag is read from the written TIFF itself before submission.
    result = fax::SubmitFax(tiff, to, settings, fax::FineResolution(tiff));
    // The TIFF is removed once submission returns, whether it succeeded or not.
    QFile::remove(tiff);
  }
  // Shows the number alone, or the number with the name: number 123 and name "Office" give "123
  // (Office)".
  const QString whom = to.Name.isEmpty() ? to.Number : to.Number + QStringLiteral(" (") + to.Name + QLatin1Char(')');
  // A refused fax leaves the window open whatever CloseWhenSend says.
  if (result.JobId.isEmpty()) {
    MessageDlg(this, QStringLiteral("Факс на номер %1 не отправлен.\n\n%2").arg(whom, result.Error),
               QMessageBox::Critical);
    return false;
  }
  MessageDlg(this,
             QStringLiteral("Факс на номер %1 поставлен в очередь факс-сервера %2, задание № %3.")
                 .arg(whom, settings.Host, result.JobId),
             QMessageBox::Information);
  return true;
}

void TMainForm::ActionSendFaxExecute() {
  // Follows the same closing rule as e-mail, but without the wait.
  if (!SendFax() || !bCloseWhenSend || SendOnClose) return;
  SentAndClosing = true;
  close();
}

void TMainForm::DragOut() {
  // The output file is written first; the drag then carries its URL.
  if (!QFileInfo::exists(FaxImage->FileName()) || !PrepareOutFile()) return;
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(OutFaxFileName)});
  // The drag belongs to the drag picture. Its pixmap is the hover picture scaled to fit 43×65,
  // keeping its proportions.
  auto* drag = new QDrag(DragImage);
  drag->setMimeData(mime);
  drag->setPixmap(SendPicture(QStringLiteral("D1")).scaled(43, 65, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  // The drag object is Qt's once it runs: a drop target in another program
  // asks for the data after the drop, and Qt disposes of the object once the
  // target has finished (or the drag was cancelled).
  RunDrag(drag);
  // The picture is redrawn by where the pointer is now: state 1 when it is over the picture, 0
  // otherwise.
  DrawSendPicture(DragImage, DragImage->underMouse() ? 1 : 0);
}

void TMainForm::ActionPreViewExecute() {
  if (!QFileInfo::exists(FaxImage->FileName()) || !PrepareOutFile()) return;
  // Opens the written file with the desktop's default program for it.
  QDesktopServices::openUrl(QUrl::fromLocalFile(OutFaxFileName));
}

// --- Save as --------------------------------------------------------------------

bool TMainForm::SaveDocumentAs(const QString& chosen, int typeIndex) {
  const QString target = SaveAsFileName(chosen, typeIndex);
  // A file in the way that cannot be removed stops the save, and the message gives the system's
  // reason.
  if (!RemoveIfThere(target)) {
    MessageDlg(this, SaveError(QString::fromLocal8Bit(std::strerror(errno))), QMessageBox::Critical);
    return false;
  }
  bool written = false;
  {
    TWaitCursor wait;
    written = WriteDocument(target, SaveFormat) && QFileInfo::exists(target);
  }
  // SaveFormat is reset after every attempt, so the depth chosen in the dialog applies to this
  // save only.
  SaveFormat = fifStandart;
  if (!written) MessageDlg(this, WriteFailure(FaxImage, target), QMessageBox::Critical);
  return written;
}

void TMainForm::ActionSaveAsExecute() {
  if (!QFileInfo::exists(FaxImage->FileName())) return;
  const QStringList filters = {QStringLiteral("PDF (*.pdf)"), QStringLiteral("TIFF (*.tif)")};
  QFileDialog dialog(this, QStringLiteral("Сохранить как"));
  dialog.setObjectName(QStringLiteral("FileSaveDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);  // the colour depth box lives in it
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  // FilterIndex is 1-based. 2 selects TIFF; anything else, including 0 from a filter not in the
  // list, selects PDF.
  const int type = FilterIndex == 2 ? 2 : 1;
  dialog.selectNameFilter(filters.at(type - 1));
  // The folder of the current output name, or of OutPath, is created and offered, with the base
  // name proposed without its extension.
  const QFileInfo proposed(OutFaxFileName.isEmpty() ? OutPath : OutFaxFileName);
  QDir().mkpath(proposed.path());
  dialog.setDirectory(proposed.path());
  dialog.selectFile(proposed.completeBaseName());

  // "Глубина цвета": the save format follows the choice.
  auto* depth = new QGroupBox(QStringLiteral("Глубина цвета"), &dialog);
  depth->setObjectName(QStringLiteral("ColorDepthGroup"));
  auto* depthBox = new QComboBox(depth);
  depthBox->setObjectName(QStringLiteral("ColorDepthCBx"));
  depthBox->addItems({QStringLiteral("полноцветный (24 бита)"), QStringLiteral("256 градаций серого (8 бит)"),
                      QStringLiteral("черно-белый (1 бит)")});
  (new QHBoxLayout(depth))->addWidget(depthBox);
  // The box is added as a new full-width row at the bottom of the dialog's grid, which exists
  // because of DontUseNativeDialog. Without a grid layout the box is not added.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(depth, grid->rowCount(), 0, 1, -1);
  // Starts at fifStandart, matching the combo's first item at index 0.
  SaveFormat = fifStandart;
  connect(depthBox, &QComboBox::currentIndexChanged, this,
          [this](int index) { SaveFormat = static_cast<TFaxImageFormat>(std::clamp(index, 0, 2)); });
  // Changing the type changes the extension of the typed name.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &filters](const QString& filter) {
    // "fileNameEdit" is the name box of Qt's own file dialog. When it is missing or empty, nothing
    // changes.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name || name->text().isEmpty()) return;
    const QFileInfo typed(dialog.directory(), name->text());
    if (typed.isDir()) return;
    const QString ext = filters.indexOf(filter) == 1 ? QStringLiteral(".tif") : QStringLiteral(".pdf");
    QString text = name->text();
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the first character counts as an extension. "report.pdf" becomes
    // "report.tif", while ".pdf" keeps its text and becomes ".pdf.tif".
    if (dot > 0) text.truncate(dot);
    name->setText(text + ext);
  });

  const bool accepted = ExecModal(&dialog);
  // The chosen type is remembered even when the dialog is cancelled, and it decides the filter
  // offered next time.
  FilterIndex = filters.indexOf(dialog.selectedNameFilter()) + 1;
  if (!accepted || dialog.selectedFiles().isEmpty()) {
    SaveFormat = fifStandart;
    return;
  }
  // The first selected file is saved as the chosen type.
  SaveDocumentAs(dialog.selectedFiles().first(), FilterIndex);
}

// Every modal dialog in this file runs through this one method.
int TMainForm::ExecModal(QDialog* dialog) { return dialog->exec(); }

// Only copying is offered, and copy is the default action.
Qt::DropAction TMainForm::RunDrag(QDrag* drag) { return drag->exec(Qt::CopyAction, Qt::CopyAction); }

// --- properties and the configuration archive --------------------------------------

void TMainForm::ActionPropertiesExecute() {
  if (!QFileInfo::exists(FaxImage->FileName())) return;
  // The properties dialog gets the document's file and its current page.
  TPropertiesForm form(FaxImage->FileName(), FaxImage->PageIndex(), this);
  ExecModal(&form);
}

void TMainForm::ActionSaveSettingsExecute() {
  // Both archive dialogs start on the desktop folder with "pd_settings.zip" proposed.
  QFileDialog dialog(this, QString(), QString::fromStdString(platform::desktop_folder()),
                     QStringLiteral("Архив настроек (*.zip)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The zip suffix is added when the typed name has none.
  dialog.setDefaultSuffix(QStringLiteral("zip"));
  dialog.selectFile(QStringLiteral("pd_settings.zip"));
  if (!ExecModal(&dialog) || dialog.selectedFiles().isEmpty()) return;
  SaveSettingsTo(dialog.selectedFiles().first());
}

bool TMainForm::SaveSettingsTo(const QString& archive) {
  QString error;
  bool ok = false;
  {
    TWaitCursor wait;
    // The whole DataPath goes into the archive; on failure, error holds the text shown.
    ok = SaveConfigArchive(ZelmarPaths().DataPath, archive, &error);
  }
  if (!ok) MessageDlg(this, error, QMessageBox::Critical);
  return ok;
}

void TMainForm::ActionRestoreSettingsExecute() {
  QFileDialog dialog(this, QString(), QString::fromStdString(platform::desktop_folder()),
                     QStringLiteral("Архив настроек (*.zip)"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("zip"));
  dialog.selectFile(QStringLiteral("pd_settings.zip"));
  if (!ExecModal(&dialog) || dialog.selectedFiles().isEmpty()) return;
  RestoreSettingsFrom(dialog.selectedFiles().first());
}

bool TMainForm::RestoreSettingsFrom(const QString& archive) {
  QString error;
  int restored = -1;
  {
    TWaitCursor wait;
    // A negative count means the archive could not be restored; the count is not used otherwise.
    restored = RestoreConfigArchive(archive, ZelmarPaths().DataPath, &error);
  }
  if (restored < 0) {
    MessageDlg(this, error, QMessageBox::Critical);
    return false;
  }
  // After a restore, the templates are listed again, a template is searched for the document, and
  // the companies are reloaded.
  ListTemplates();
  SearchTemplate();
  RefreshCompanies();
  return true;
}
