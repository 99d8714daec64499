// Recognising the words of an open document without words (a received fax,
// a scan) in the background: the page is shown at once, the progress with a
// cancel button beside it, and the template is chosen when the words are
// there.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include "document/DocumentRecognition.h"
#include "store/ZelmarPaths.h"
#include "ui/Dialogs.h"
#include "ui/Main.h"
#include "ui/StartUp.h"
#include "workspace/FaxImage.h"

bool TMainForm::StartRecognition() {
  if (!HasNoWords(InFaxFileName)) return false;
  const QString target = TempDocumentName(QFileInfo(InFaxFileName));
  FRecognition = std::make_unique<TRecognitionTask>(InFaxFileName, target);
  FRecognitionProgress = new QProgressDialog(QStringLiteral("Распознавание текста…"), QStringLiteral("Отмена"), 0,
                                             FaxImage->PageCount(), this);
  FRecognitionProgress->setWindowTitle(QString::fromUtf16(kProgramCaption));
  FRecognitionProgress->setWindowModality(Qt::NonModal);
  FRecognitionProgress->setMinimumDuration(0);
  FRecognitionProgress->setAutoClose(false);
  FRecognitionProgress->setAutoReset(false);
  FRecognitionProgress->setValue(0);
  connect(FRecognitionProgress, &QProgressDialog::canceled, this, [this] {
    if (FRecognition) FRecognition->Cancel.store(true);
  });
  auto* poll = new QTimer(FRecognitionProgress);
  connect(poll, &QTimer::timeout, this, [this] {
    if (!FRecognition) return;
    const int count = FRecognition->Count.load(), done = FRecognition->Done.load();
    if (count > 0) {
      FRecognitionProgress->setMaximum(count);
      FRecognitionProgress->setValue(done);
      FRecognitionProgress->setLabelText(
          QStringLiteral("Распознавание текста: страница %1 из %2").arg(std::min(done + 1, count)).arg(count));
    }
    if (FRecognition->Finished.load()) FinishRecognition();
  });
  poll->start(100);
  return true;
}

void TMainForm::StopRecognition() {
  if (FRecognitionProgress) FRecognitionProgress->deleteLater();
  FRecognitionProgress = nullptr;
  FRecognition.reset();  // cancels and waits for the thread
}

void TMainForm::FinishRecognition() {
  const TDocumentRecognition result = FRecognition->Result;
  const QString target = FRecognition->Target;
  StopRecognition();
  if (result.Result == TRecognitionResult::Done && result.Error.isEmpty()) {
    // The recognised copy takes the document's place (and goes at exit).
    if (bNeedDeletePrintedFile) QFile::remove(InFaxFileName);
    InFaxFileName = target;
    bNeedDeletePrintedFile = true;
    const int page = FaxImage->PageIndex();
    FaxImage->LoadFromFile(InFaxFileName);
    if (page >= 1 && page <= FaxImage->PageCount()) FaxImage->SetPageIndex(page);
    UpdateCaption();
  } else if (result.Result == TRecognitionResult::Unavailable) {
    MessageDlg(this, RecognitionUnavailable(), QMessageBox::Warning);
  } else if (!result.Error.isEmpty()) {
    MessageDlg(this, result.Error, QMessageBox::Warning);
  }
  SearchTemplate();
  emit DocumentOpened();
}
