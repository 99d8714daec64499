// The update window: checks for a newer version (step 1) or announces the one
// the background check found (step 2); step 10 says the program is up to
// date, step 11 that the check or download failed.
#pragma once

#include <QDialog>

#include "ui/HTTPDownloader.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TUpdateForm : public QDialog, public TProgressMonitor {
  Q_OBJECT
 public:
  explicit TUpdateForm(int step = 1, QWidget* parent = nullptr);
  ~TUpdateForm() override;

  void Progress(const QString& status, qint64 bytes, qint64 maxBytes) override;
  // Runs a step (the window runs its first step once shown).
  void RunStep(int step);

  THttpDownloader HttpDownloader;
  int FStep = 1;
  bool bUpdateExists = false;
  QString stReleaseNotes;

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QPlainTextEdit* memReleaseNotes = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* BtnCancel = nullptr;
  QPushButton* btnLoad = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void Check();
  void Cleanup();
  bool FStarted = false;
  bool FCleaned = false;
  QString FFile;
};

// Opens the update window at step (1 checks now, 2 shows the found update).
void ShowUpdateWindow(QWidget* owner, int step);
// The update installer could not be deleted when the window closed: the main
// window retries until it goes.
bool UpdateInstallerPending();
void RetryUpdateInstallerDeletion();
