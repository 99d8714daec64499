// The update window.
#include "ui/UpdateDlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <limits>

#include "store/WebAddresses.h"
#include "store/ZelmarPaths.h"
#include "ui/Dialogs.h"
#include "ui/UpdateCheck.h"

namespace {
// Set when Cleanup could not delete a leftover installer; RetryUpdateInstallerDeletion clears it
// after a later successful deletion.
std::atomic<bool> gInstallerPending{false};
}  // namespace

bool UpdateInstallerPending() { return gInstallerPending; }
void RetryUpdateInstallerDeletion() {
  // Does nothing while no deletion is pending; the flag stays set as long as deletion keeps
  // failing.
  if (gInstallerPending && DeleteUpdateInstaller()) gInstallerPending = false;
}

// step picks the first screen, which runs once the window is shown: 1 checks, 2 shows an available
// update, 10 reports the latest version, and any other value shows the error screen.
TUpdateForm::TUpdateForm(int step, QWidget* parent) : QDialog(parent), FStep(step) {
  setObjectName(QStringLiteral("UpdateForm"));
  setWindowTitle(QStringLiteral("Rivivozo! - Обновления"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(466, 162);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont heading = Label1->font();
  heading.setBold(true);
  heading.setPixelSize(16);
  Label1->setFont(heading);
  Label1->setWordWrap(true);
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(true);
  Label2->hide();
  Label3 = new QLabel(QStringLiteral("Примечание к новой версии:"), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->hide();
  memReleaseNotes = new QPlainTextEdit(this);
  memReleaseNotes->setObjectName(QStringLiteral("memReleaseNotes"));
  memReleaseNotes->setReadOnly(true);
  memReleaseNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memReleaseNotes->hide();
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setTextVisible(false);
  ProgressBar->hide();
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  btnLoad = new QPushButton(QStringLiteral("Условия обновления"), this);
  btnLoad->setObjectName(QStringLiteral("btnLoad"));
  btnLoad->hide();
  // Aborting first ends a download still in progress inside Check, which then sees Aborted and
  // returns.
  connect(BtnCancel, &QPushButton::clicked, this, [this] {
    HttpDownloader.Abort();
    reject();
  });
  connect(btnLoad, &QPushButton::clicked, this, [this] {
    // An empty stored address falls back to the configured page. An address that UpdatePageAllowed
    // refuses is not opened, yet the window still closes as accepted.
    QString address = ReadSetting(settings::URLUpdate).trimmed();
    if (address.isEmpty()) address = web::UpdatePage();
    if (UpdatePageAllowed(address)) QDesktopServices::openUrl(QUrl(address));
    accept();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnLoad);
  buttons->addWidget(BtnCancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(Label1);
  all->addWidget(Label2);
  all->addWidget(ProgressBar);
  all->addWidget(Label3);
  all->addWidget(memReleaseNotes, 1);
  all->addStretch(0);
  all->addLayout(buttons);
}

// Cleanup runs at most once, whether it is reached through done or through the destructor.
TUpdateForm::~TUpdateForm() { Cleanup(); }

void TUpdateForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (FStarted) return;
  FStarted = true;
  // Queued so the window is painted before Check blocks in its download. FStarted keeps a second
  // show from checking again.
  QMetaObject::invokeMethod(this, [this] { RunStep(FStep); }, Qt::QueuedConnection);
}

void TUpdateForm::done(int result) {
  // Aborting before Cleanup lets a Check that is still inside DownloadHTTP return.
  HttpDownloader.Abort();
  Cleanup();
  QDialog::done(result);
}

void TUpdateForm::Cleanup() {
  if (FCleaned) return;
  FCleaned = true;
  HttpDownloader.Abort();
  // Check removes the file itself after reading it; this covers a download interrupted by closing
  // the window.
  if (!FFile.isEmpty()) QFile::remove(FFile);
  // A failed deletion is left to RetryUpdateInstallerDeletion.
  if (!DeleteUpdateInstaller()) gInstallerPending = true;
}

void TUpdateForm::RunStep(int step) {
  FStep = step;
  switch (step) {
    case 1:
      Check();
      return;
    case 2:
      BtnCancel->setEnabled(true);
      BtnCancel->setText(QStringLiteral("Решу позже"));
      ProgressBar->hide();
      btnLoad->show();
      btnLoad->setEnabled(true);
      btnLoad->setFocus();
      Label1->setText(QStringLiteral("Есть обновления"));
      Label2->setText(QStringLiteral("Доступна новая версия программы \"Rivivozo!\". Обновите программу чтобы "
                                     "пользоваться новыми разработками и улучшенными функциями."));
      Label2->show();
      // The notes come from the settings, where TakeUpdateInfo writes them, so this step also
      // works when the window opens straight on it.
      stReleaseNotes = ReadSetting(settings::ReleaseNotes);
      if (!stReleaseNotes.isEmpty()) {
        Label3->show();
        memReleaseNotes->setPlainText(ReleaseNotesText(stReleaseNotes));
        memReleaseNotes->show();
        // The window grows only when there are notes to show; its width stays the same.
        resize(width(), 340);
      }
      return;
    case 10:
      BtnCancel->setEnabled(true);
      BtnCancel->setText(QStringLiteral("OK"));
      btnLoad->hide();
      ProgressBar->hide();
      Label1->setText(QStringLiteral("Вы используете последнюю версию программы"));
      Label2->hide();
      return;
    default:
      BtnCancel->setEnabled(true);
      BtnCancel->setText(QStringLiteral("OK"));
      ProgressBar->hide();
      btnLoad->hide();
      Label1->setText(bUpdateExists ? QStringLiteral("Ошибка при загрузке обновлений")
                                    : QStringLiteral("Ошибка при проверке обновлений"));
      Label2->hide();
      return;
  }
}

void TUpdateForm::Check() {
  const TUpdateSource source = UpdateSource();
  // Without a configured file nothing is downloaded; the window only explains why, with OK to
  // close it.
  if (source != TUpdateSource::Configured) {
    BtnCancel->setEnabled(true);
    BtnCancel->setText(QStringLiteral("OK"));
    ProgressBar->hide();
    btnLoad->hide();
    Label2->setWordWrap(true);
    if (source == TUpdateSource::PackageManager) {
      Label1->setText(QStringLiteral("Обновления приходят через менеджер пакетов"));
      Label2->setText(QStringLiteral("Программа установлена менеджером пакетов системы. Новые версии "
                                     "устанавливаются вместе с остальными обновлениями системы."));
    } else {
      Label1->setText(QStringLiteral("Проверка обновлений не настроена"));
      Label2->setText(QStringLiteral("Адрес описания обновлений не задан: его указывают в файле pendrix.ini, "
                                     "раздел [Web], ключ UpdateFile."));
    }
    Label2->show();
    return;
  }
  Label1->setText(QStringLiteral("Проверка наличия обновлений"));
  ProgressBar->show();
  Label2->show();
  bool ok;
  {
    // TWaitCursor restores the cursor when the block ends, before the result is shown.
    TWaitCursor wait;
    FFile = UpdateFileName();
    // An empty temporary name counts as a failed check, and no download is tried.
    ok = !FFile.isEmpty() && HttpDownloader.DownloadHTTP(web::UpdateFile(), FFile, this);
  }
  // After Abort the window is going away, so no further screen is set.
  if (HttpDownloader.Aborted()) return;  // the window is closing
  if (!ok) {
    RunStep(11);
    return;
  }
  const TUpdateInfo info = ReadUpdateFile(FFile);
  // The file is removed right after reading. FFile still holds the name, so Cleanup's second
  // remove finds nothing.
  QFile::remove(FFile);
  // A file that is no update description is a failed check, not "no update".
  if (!info.Valid) {
    RunStep(11);
    return;
  }
  // The address is not written here (writeAddress is false); btnLoad then reads whatever URLUpdate
  // already holds, or falls back to the configured page.
  bUpdateExists = TakeUpdateInfo(info, RunningVersion(), false);
  RunStep(bUpdateExists ? 2 : 10);
}

void TUpdateForm::Progress(const QString&, qint64 bytes, qint64 maxBytes) {
  // A length that does not fit an int keeps the previous maximum, and the value is capped at the
  // maximum.
  if (maxBytes > 0 && maxBytes <= std::numeric_limits<int>::max()) ProgressBar->setMaximum(int(maxBytes));
  ProgressBar->setValue(int(std::min<qint64>(bytes, ProgressBar->maximum())));
  // -1 divided by 1024 shows as 0 while the length is unknown.
  Label2->setText(QStringLiteral("Загружено %1 из %2 Кбайт").arg(bytes / 1024).arg(maxBytes / 1024));
  // Lets the window repaint and Cancel be clicked while the download reports progress; the 10 ms
  // sleep slows the loop.
  QApplication::processEvents();
  QThread::msleep(10);
}

void ShowUpdateWindow(QWidget* owner, int step) {
  // The form is modal and destroyed on return, and its destructor runs Cleanup.
  TUpdateForm form(step, owner);
  form.exec();
}
