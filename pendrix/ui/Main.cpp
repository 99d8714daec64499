// Main window of the signing application: start, settings, placement, the
// close sequence and opening documents. The other parts of the window:
// MainLayout.cpp (menus and the right panel), MainView.cpp (zoom, pages and
// turns), MainKeys.cpp (mouse and keys), MainTemplates.cpp and
// MainEditPanel.cpp (templates), MainStamps.cpp (stamps), MainSend.cpp
// (sending and export).
#include "ui/Main.h"

#include <QScrollArea>
#include <QStyle>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>

#include "document/ForeignDocument.h"
#include "platform/system.h"
#include "store/WebAddresses.h"
#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"
#include "ui/CloseAll.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDlg.h"
#include "ui/MainLayout.h"
#include "ui/Pictures.h"
#include "ui/SettingsDlg.h"
#include "ui/StampUndo.h"
#include "ui/StartUp.h"
#include "ui/TipsUnit.h"
#include "ui/UpdateCheck.h"
#include "ui/UpdateDlg.h"
#include "document/RotateImage.h"
#include "document/ViewControls.h"
#include "workspace/HookUnit.h"
#include "workspace/Stamp.h"

namespace {

QString Caption() { return QString::fromUtf16(kProgramCaption); }

}  // namespace

bool TMainForm::SentAndClosing = false;
bool TMainForm::SendOnClose = false;

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  SentAndClosing = false;
  SendOnClose = false;
  // Caption and font.
  setWindowTitle(Caption());
  QFont f = font();
  f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"), f.family()});
  setFont(f);
  // Without the library the program cannot work.
  if (!FaxkitLoaded()) {
    MessageDlg(nullptr, QStringLiteral("Ошибка при загрузке %1").arg(FaxkitError()), QMessageBox::Information);
    return;
  }
  resize(641, 725);
  CreateActions();
  CreateMenus();
  FCentral = new QWidget(this);
  setCentralWidget(FCentral);
  FCentre = new QWidget(FCentral);
  // Holding the focus here means "no control has the focus": the window gets
  // the keys, and activation does not hand the focus to the company box.
  FCentre->setFocusPolicy(Qt::ClickFocus);
  // The page view.
  FaxImage = new TFaxImage(FCentre);
  FaxImage->setObjectName(QStringLiteral("FaxImage"));
  FaxImage->setGeometry(0, 0, 411, 700);
  FaxImage->setCursor(PageCursor(1));
  FaxImage->setMouseTracking(true);
  FaxImage->MoveTo(QPoint(0, 0));
  FaxImage->SetPrintParam(ppScale);
  FaxImage->SetPrintStampParam(pspNotScale);
  FaxImage->SetPrintOnlyStamp(false);
  FaxImage->SetShowNotDefined(false);
  FaxImage->SetStampsShifted(false);
  FaxImage->SetScaleWithoutStamps(false);
  FaxImage->SetSaveOrientation(false);
  FaxImage->setContextMenuPolicy(Qt::CustomContextMenu);
  FaxImage->installEventFilter(this);
  CreateRightPanel();
  CreateStampMenu();
  Undo = new TStampUndo(FaxImage, [this](TStamp* s) { StampCreated(s); }, this);
  connect(Undo->Stack(), &QUndoStack::canUndoChanged, ActionUndo, &QAction::setEnabled);
  connect(Undo->Stack(), &QUndoStack::canRedoChanged, ActionRedo, &QAction::setEnabled);
  connect(ActionUndo, &QAction::triggered, this, [this] {
    Undo->Stack()->undo();
    UpdateTemplateState();
  });
  connect(ActionRedo, &QAction::triggered, this, [this] {
    Undo->Stack()->redo();
    UpdateTemplateState();
  });
  ConnectSendGroup();
  connect(FaxImage, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PmMain->popup(FaxImage->mapToGlobal(p)); });
  // Another instance's close-all broadcast closes this window too.
  FCloseAll = new TCloseAllListener(this);
  connect(FCloseAll, &TCloseAllListener::Received, this, &QWidget::close, Qt::QueuedConnection);
  // State and settings.
  bShowEditPanel = bTemplateChange = bMouseDown = bNeedDeletePrintedFile = bOnceSetScale = false;
  iScaleWholePageIndex = 0;
  ReadSettings();
  CurTemplate.clear();  // no template applied yet
  // The document to open, and the folder for printed and converted documents.
  ChooseDocument(arguments);
  QDir().mkpath(ZelmarPaths().DataPath + QStringLiteral("temp"));
  // Zoom list, companies and templates.
  FillScales();
  ConnectTemplatePanel();
  FillCompanies();
  ListTemplates();
  // Where and under which names the print job converter puts its documents.
  WriteSetting(settings::PrintFileNameFormat, 17);
  WriteSetting(settings::SendPath, ZelmarPaths().DataPath + QStringLiteral("temp/"));
  // The last session's company, and the settings of opening and of the default template.
  CurrentCompanyIndex = static_cast<unsigned>(ReadSetting(settings::CompanyIndex));
  SelectCurrentCompany();
  OpenLastPage = ReadSetting(settings::OpenLastPage);
  DefaultTemplate = ReadSetting(settings::DefaultTemplate);
  if (!DefaultTemplate.contains(QLatin1Char('/')))
    DefaultTemplate = ZelmarPaths().DataPath + QStringLiteral("Templates/") + DefaultTemplate;
  // No control has the focus: the window gets the keys.
  FCentre->setFocus();
  // The last session's zoom.
  RestoreZoom();
  // Minimum size: the right panel (with its scroll bar) and the send box stay whole.
  setMinimumSize(kRightPanelWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                 menuBar()->sizeHint().height() + kSendBox.y() + kSendBox.height() + 4);
  // Page view settings, and the producer and creator written into PDFs.
  FaxImage->SetScaleWithoutStamps(ReadSetting(settings::ScaleWithoutStamps));
  FaxImage->SetSaveOrientation(ReadSetting(settings::SaveOrientation));
  FaxImage->SetFaxProducer(web::Site().isEmpty() ? QStringLiteral("Pendrix") : web::Site());
  FaxImage->SetFaxCreator(QStringLiteral("Telvora"));
  // The timer that starts the update check and the cleaning pass once the
  // window is up (Qt seeds its random generator itself).
  Timer1 = new QTimer(this);
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
  Timer1->start();
  qApp->installEventFilter(this);
  SetTipHostWindow(this);
  FCreated = true;
}

TMainForm::~TMainForm() {
  qApp->removeEventFilter(this);
  FormDestroy();
}

void TMainForm::ReadSettings() {
  bCheckUpdate = ReadSetting(settings::CheckUpdates);
  bCheckClean = ReadSetting(settings::Cleaning);
  FilterIndex = ReadSetting(settings::FilterIndex);
  WriteSetting(settings::Index, ReadSetting(settings::Index) + 1);
  ReadDialogSettings();
}

void TMainForm::ReadDialogSettings() {
  bNextFromList = ReadSetting(settings::NextFromList);
  bCyclicallyFromList = ReadSetting(settings::CyclicallyNextFromList);
  bAddAuthor2Pdf = ReadSetting(settings::AddAuthor2Pdf);
  bAddFluctuation = ReadSetting(settings::AddFluctuation);
  FaxImage->SetPrintOnlyStamp(ReadSetting(settings::OnlyStamp));
  OutPath = ::OutPath();
  BkColor = ReadSetting(settings::BkColor);
  bFileNameAsTemplateName = ReadSetting(settings::FileNameAsTemplateName);
  bCloseWhenSend = ReadSetting(settings::CloseWhenSend);
  ActionWhenClose = ReadSetting(settings::ActionWhenClose);
  FaxImage->SetPrintParam(ReadSetting(settings::PrintParam) == 1 ? ppCrop : ppScale);
  FaxImage->SetPrintStampParam(ReadSetting(settings::NotScaleStamp) == 0 ? pspScale : pspNotScale);
  FaxImage->SetScaleWithoutStamps(ReadSetting(settings::ScaleWithoutStamps));
  FaxImage->SetSaveOrientation(ReadSetting(settings::SaveOrientation));

  const QColor window(BkColor & 0xff, (BkColor >> 8) & 0xff, (BkColor >> 16) & 0xff);  // 0x00BBGGRR
  QPalette pal = palette();
  pal.setColor(QPalette::Window, window);
  setPalette(pal);
  setAutoFillBackground(true);
  RightPanel->setAutoFillBackground(true);
  RightPanel->setPalette(pal);
  RightScroll->viewport()->setAutoFillBackground(true);
  RightScroll->viewport()->setPalette(pal);
  FaxImage->SetColor(PageViewColor(window));
  FaxImage->update();
}

void TMainForm::ChooseDocument(const QStringList& arguments) {
  InFaxFileName = OwnDocumentArgument(arguments);
  if (!InFaxFileName.isEmpty()) return;  // the user's own file stays
  InFaxFileName = CommandLineDocument(arguments);
  if (!InFaxFileName.isEmpty()) {
    bNeedDeletePrintedFile = true;
    return;
  }
  if (SettingExists(settings::NeedOpenFile)) {
    InFaxFileName = ReadSetting(settings::NeedOpenFile);
    DeleteSetting(settings::NeedOpenFile);
    bNeedDeletePrintedFile = true;
    return;
  }
  const TSampleChoice sample = ChooseSampleDocument(ZelmarPaths().DataPath, ReadSetting(settings::NextDemoIndex));
  WriteSetting(settings::NextDemoIndex, sample.NextIndex);
  InFaxFileName = sample.File;
}

// --- placement, show, close ------------------------------------------------------

void TMainForm::RestoreDeskTop() {
  TStoredPlacement s;
  s.Left = ReadSetting(settings::MainWindowLeft);
  s.Top = ReadSetting(settings::MainWindowTop);
  s.Width = ReadSetting(settings::MainWindowWidth);
  s.Height = ReadSetting(settings::MainWindowHeight);
  s.State = ReadSetting(settings::MainWindowState);
  QScreen* screen = QApplication::primaryScreen();
  if (!screen) return;
  const TPlacement p =
      RestorePlacement(s, screen->availableGeometry(), screen->virtualGeometry(), screen->geometry().width());
  setGeometry(p.Bounds);
  if (p.State == 2) setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::SaveDeskTop() {
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  const bool ok = WriteSetting(settings::MainWindowLeft, r.x()) && WriteSetting(settings::MainWindowTop, r.y()) &&
                  WriteSetting(settings::MainWindowWidth, r.width()) &&
                  WriteSetting(settings::MainWindowHeight, r.height()) &&
                  WriteSetting(settings::MainWindowState, state);
  if (!ok)
    MessageDlg(this, QStringLiteral("Error in SaveDeskTop: ") + QStringLiteral("cannot write ") + SettingsFileName(),
               QMessageBox::Critical);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShownOnce || !FCreated) return;
  FShownOnce = true;
  RestoreDeskTop();
  // Opening waits until the window is on the screen.
  QMetaObject::invokeMethod(this, &TMainForm::FormShowDeferred, Qt::QueuedConnection);
}

void TMainForm::FormShowDeferred() {
  FCentre->setFocus();
  QApplication::processEvents();
  if (!InFaxFileName.isEmpty()) OpenFaxFile();
  ShowTip(0);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FCreated) {
    event->accept();
    return;
  }
  // Unsaved template changes. Yes saves through the edit panel, so a new
  // template gets its file from the name typed; a failed save keeps the
  // window open.
  if (bShowEditPanel && bTemplateChange) {
    const int answer = MessageDlg(this, QStringLiteral("Шаблон изменен. Сохранить?"), QMessageBox::Warning,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !SaveTemplateChanges())) {
      event->ignore();
      return;
    }
  }
  // The close-time hand-off, unless a send action is what closes the window.
  if (ActionWhenClose != 0 && !SentAndClosing) {
    SendOnClose = true;
    switch (ActionWhenClose) {
      case 1:
        ActionSendFaxExecute();
        break;
      case 2: {
        ActionSendEmailExecute();
        // The mail client's dialog starts on a thread of the library.
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        break;
      }
      case 3:
        if (PrepareOutFile()) QApplication::clipboard()->setText(OutFaxFileName);
        break;
      default:
        break;
    }
    SendOnClose = false;
  }
  event->accept();
}

void TMainForm::FormDestroy() {
  if (!FCreated || FDestroyed) return;
  FDestroyed = true;
  Timer1->stop();
  delete FUpdateCheck;  // stops a running check and waits for it
  FUpdateCheck = nullptr;
  StopRecognition();
  if (bNeedDeletePrintedFile && !InFaxFileName.isEmpty()) QFile::remove(InFaxFileName);
  WriteSetting(settings::ScalesIndex, ScalesCBx->currentIndex());
  WriteSetting(settings::ScaleValue, static_cast<double>(FaxImage->Scale()));
  WriteSetting(settings::CompanyIndex, static_cast<int>(CurrentCompanyIndex));
  if (FilterIndex >= 0) WriteSetting(settings::FilterIndex, FilterIndex);
  SaveDeskTop();
}

// --- timer ----------------------------------------------------------------------

void TMainForm::Timer1Timer() {
  if (bCheckUpdate) {
    bCheckUpdate = false;
    CheckUpdateSchedule();
  }
  if (FUpdateCheck && FUpdateCheck->Found.exchange(false)) bUpdateExists = true;
  if (bUpdateExists) {
    bUpdateExists = false;
    ShowUpdateWindow(this, 2);
  }
  if (bCheckClean) {
    bCheckClean = false;
    StartCleaning(OutPath, SettingsFileName());
  }
  RetryUpdateInstallerDeletion();
}

// --- document ------------------------------------------------------------------

void TMainForm::UpdateCaption() {
  setWindowTitle(QFileInfo(InFaxFileName).fileName() + QStringLiteral(" - ") + Caption());
}

void TMainForm::OpenFaxFile() {
  TWaitCursor busy;
  StopRecognition();
  if (IsForeignDocument(InFaxFileName) && !ImportForeignFile()) return;
  FaxPageInfo info;
  if (PageSummaryFailed(ReadPageInfo(InFaxFileName, info, 1))) {
    ShowOpenError();
    return;
  }
  if (std::max(info.width, info.length) >= kLargestPage) {
    MessageDlg(this, QString::fromUtf8(kTooMuchData), QMessageBox::Critical);
    return;
  }
  UpdateCaption();
  lbTemplate->setEnabled(true);
  EmailImage->setEnabled(true);
  SendFaxImage->setEnabled(true);
  FileNameEdit->setEnabled(true);
  bbCounterClockwise->setEnabled(true);
  bbClockwise->setEnabled(true);
  FaxImage->LoadFromFile(InFaxFileName);
  ApplyScale();
  UpdateCaption();
  PageLb->setText(QStringLiteral("/ ") + QString::number(FaxImage->PageCount()));
  PageEd->setText(QString::number(FaxImage->PageIndex()));
  PageEd->setEnabled(FaxImage->PageCount() > 1);
  UpdatePageButtons();
  // A received fax or a scan shows its page at once; its template is chosen
  // when its words are recognised.
  if (StartRecognition()) return;
  SearchTemplate();
  emit DocumentOpened();
}

void TMainForm::ShowOpenError() {
  TFormError error(this);
  if (MessageAnswererInstalled())
    MessageDlg(this, error.TitleLabel->text(), QMessageBox::Critical);
  else
    error.exec();
}

// A PDF of another program or a picture is rendered into a fax TIFF in the
// temporary folder, which is opened in its place and deleted at exit; the
// file itself is only read.
QString TMainForm::TempDocumentName(const QFileInfo& source) {
  const QString folder = ZelmarPaths().DataPath + QStringLiteral("temp/");
  QDir().mkpath(folder);
  QString target = folder + source.completeBaseName() + QStringLiteral(".tif");
  for (int n = 2; QFileInfo::exists(target); ++n)
    target = folder + source.completeBaseName() + QStringLiteral(" (%1).tif").arg(n);
  return target;
}

bool TMainForm::ImportForeignFile() {
  const QFileInfo source(InFaxFileName);
  const QString target = TempDocumentName(source);
  // Rendering and reading the pages of a long scan takes a while.
  QProgressDialog progress(QStringLiteral("Открытие документа %1…").arg(source.fileName()), QString(), 0, 0, this);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(700);
  const QString error = ImportForeignDocument(InFaxFileName, target, [&](int done, int count) {
    progress.setMaximum(count);
    progress.setValue(done);
  });
  if (error == QString::fromUtf8(kTooMuchData)) {
    MessageDlg(this, error, QMessageBox::Critical);
    return false;
  }
  if (!error.isEmpty()) {
    ShowOpenError();  // a file that cannot be read, as for any document
    return false;
  }
  InFaxFileName = target;
  bNeedDeletePrintedFile = true;
  return true;
}

void TMainForm::ActionOpenFileExecute() {
  if (bShowEditPanel && bTemplateChange && !AskSaveTemplate()) return;
  const QString file =
      QFileDialog::getOpenFileName(this, QString(), OutPath,
                                   QStringLiteral("Факсимильные сообщения (*.tif *.pdf);;Картинки (*.png *.jpg *.jpeg *.bmp)"));
  if (file.isEmpty()) return;
  OpenChosenFile(file);
}

void TMainForm::OpenChosenFile(const QString& file) {
  TWaitCursor busy;
  InFaxFileName = file;
  bNeedDeletePrintedFile = false;
  OpenFaxFile();
  if (!bOnceSetScale) ApplyScale();
}

void TMainForm::ActionOpenDataFolderExecute() {
  QDesktopServices::openUrl(QUrl::fromLocalFile(ZelmarPaths().DataPath));
}

// The manual's contents, or its page on templates while one is being edited.
void TMainForm::ActionHelpExecute() {
  QDesktopServices::openUrl(QUrl(web::HelpPage(bShowEditPanel ? QStringLiteral("templates") : QString())));
}

