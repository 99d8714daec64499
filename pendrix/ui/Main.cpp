// Main window of the signing application.
#include "ui/Main.h"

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

constexpr int kRightPanelWidth = 230;
constexpr int kBoxLeft = 5, kBoxWidth = 220;
constexpr int kViewBoxHeight = 78, kViewBoxBottomGap = 3;
const QRect kSendBox(kBoxLeft, 3, kBoxWidth, 198);
const QRect kCompanyBox(kBoxLeft, 201, kBoxWidth, 47);
const QRect kTemplateBox(kBoxLeft, 248, kBoxWidth, 114);
constexpr int kEditBoxMinHeight = 320;

QString Caption() { return QString::fromUtf16(kProgramCaption); }

// Hourglass for a long step, restored also when the step fails; pending
// messages are processed first so the cursor shows.
class TBusyCursor {
 public:
  explicit TBusyCursor(bool active = true) : FActive(active) {
    if (!FActive) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  ~TBusyCursor() {
    if (FActive) QApplication::restoreOverrideCursor();
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  bool FActive;
};

QToolButton* PictureButton(QWidget* parent, const QString& picture, const QString& hint, QRect geometry) {
  auto* b = new QToolButton(parent);
  b->setIcon(ButtonPicture(picture));
  b->setIconSize(QSize(20, 20));
  b->setToolTip(hint);
  b->setAutoRaise(true);
  b->setGeometry(geometry);
  return b;
}

// Ctrl as the only modifier (the keypad flag does not count).
Qt::KeyboardModifiers Mods(const QKeyEvent* e) { return e->modifiers() & ~Qt::KeypadModifier; }

}  // namespace

bool TMainForm::SentAndClosing = false;
bool TMainForm::SendOnClose = false;

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  SentAndClosing = false;
  SendOnClose = false;
  // 1. Caption and font.
  setWindowTitle(Caption());
  QFont f = font();
  f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"), f.family()});
  setFont(f);
  // 2. Without the library the program cannot work.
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
  // 3. The page view.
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
  // 4. The close-all broadcast.
  FCloseAll = new TCloseAllListener(this);
  connect(FCloseAll, &TCloseAllListener::Received, this, &QWidget::close, Qt::QueuedConnection);
  // 5.-6. State and settings.
  bShowEditPanel = bTemplateChange = bMouseDown = bNeedDeletePrintedFile = bOnceSetScale = false;
  iScaleWholePageIndex = 0;
  ReadSettings();
  // 7.
  CurTemplate.clear();
  // 8.-9. The document, the temp folder.
  ChooseDocument(arguments);
  QDir().mkpath(ZelmarPaths().DataPath + QStringLiteral("temp"));
  // 10.
  FillScales();
  ConnectTemplatePanel();
  FillCompanies();
  ListTemplates();
  // 11. For the print job converter.
  WriteSetting(settings::PrintFileNameFormat, 17);
  WriteSetting(settings::SendPath, ZelmarPaths().DataPath + QStringLiteral("temp/"));
  // 12.-13.
  CurrentCompanyIndex = static_cast<unsigned>(ReadSetting(settings::CompanyIndex));
  SelectCurrentCompany();
  OpenLastPage = ReadSetting(settings::OpenLastPage);
  DefaultTemplate = ReadSetting(settings::DefaultTemplate);
  if (!DefaultTemplate.contains(QLatin1Char('/')))
    DefaultTemplate = ZelmarPaths().DataPath + QStringLiteral("Templates/") + DefaultTemplate;
  // 14.
  FCentre->setFocus();
  // 15.
  RestoreZoom();
  // 16. Minimum size: the right panel and the send box stay whole.
  setMinimumSize(kRightPanelWidth, menuBar()->sizeHint().height() + kSendBox.y() + kSendBox.height() + 4);
  // 17.
  FaxImage->SetScaleWithoutStamps(ReadSetting(settings::ScaleWithoutStamps));
  FaxImage->SetSaveOrientation(ReadSetting(settings::SaveOrientation));
  FaxImage->SetFaxProducer(web::Site());
  FaxImage->SetFaxCreator(QStringLiteral("Telvora"));
  // 19. Timer; Qt seeds its random generator itself.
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

// --- creation --------------------------------------------------------------------

void TMainForm::CreateActions() {
  auto make = [this](QAction*& a, const char* name, const QString& caption, const QKeySequence& key,
                     const QString& picture, bool later) {
    a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) a->setShortcut(key);
    if (!picture.isEmpty()) a->setIcon(ActionPicture(picture));
    if (later) {
      a->setEnabled(false);
      FLaterActions << a;
    }
    addAction(a);
  };
  const QKeySequence none;
  make(ActionOpenFile, "ActionOpenFile", QStringLiteral("Открыть файл..."), QKeySequence(Qt::CTRL | Qt::Key_O),
       QStringLiteral("open"), false);
  make(ActionOpenDataFolder, "ActionOpenDataFolder", QStringLiteral("Открыть папку данных..."),
       QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O), QStringLiteral("folder"), false);
  make(ActionMenuSendEmail, "ActionMenuSendEmail", QStringLiteral("Передать по &email"),
       QKeySequence(Qt::CTRL | Qt::Key_E), QStringLiteral("email"), true);
  make(ActionMenuSendFax, "ActionMenuSendFax", QStringLiteral("Передать по факсу"),
       QKeySequence(Qt::CTRL | Qt::Key_F), QStringLiteral("fax"), true);
  make(ActionPreView, "ActionPreView", QStringLiteral("Предварительный просмотр"),
       QKeySequence(Qt::CTRL | Qt::Key_F2), QStringLiteral("preview"), true);
  make(ActionSaveAs, "ActionSaveAs", QStringLiteral("Сохранить как..."), QKeySequence(Qt::CTRL | Qt::Key_S),
       QStringLiteral("save"), true);
  make(ActionPrint, "ActionPrint", QStringLiteral("Печать..."), QKeySequence(Qt::CTRL | Qt::Key_P),
       QStringLiteral("print"), true);
  make(Action2, "Action2", QStringLiteral("Настройка печати..."), none, QStringLiteral("printsetup"), true);
  make(ActionProperties, "ActionProperties", QStringLiteral("Свойста документа"),
       QKeySequence(Qt::ALT | Qt::Key_Return), QStringLiteral("properties"), true);
  make(ActionExit, "ActionExit", QStringLiteral("Выход"), none, QStringLiteral("exit"), false);
  make(ActionNewTemplate, "ActionNewTemplate", QStringLiteral("Создать новый шаблон"),
       QKeySequence(Qt::ALT | Qt::Key_N), QStringLiteral("newtemplate"), true);
  make(ActionEditTemplate, "ActionEditTemplate", QStringLiteral("Редактировать шаблон"),
       QKeySequence(Qt::ALT | Qt::Key_E), QStringLiteral("edittemplate"), true);
  make(ActionSaveTemplate, "ActionSaveTemplate", QStringLiteral("Сохранить шаблон"),
       QKeySequence(Qt::ALT | Qt::Key_S), QStringLiteral("savetemplate"), true);
  make(ActionSaveSettings, "ActionSaveSettings", QStringLiteral("Сохранить конфигурацию..."), none,
       QStringLiteral("saveconfig"), true);
  make(ActionRestoreSettings, "ActionRestoreSettings", QStringLiteral("Восстановить конфигурацию..."), none,
       QStringLiteral("restoreconfig"), true);
  make(ActionConpanySetting, "ActionConpanySetting", QStringLiteral("Настройка компаний..."),
       QKeySequence(Qt::Key_F9), QStringLiteral("companies"), false);
  make(ActionSettings, "ActionSettings", QStringLiteral("Настройки..."), QKeySequence(Qt::Key_F11),
       QStringLiteral("settings"), false);
  make(ActionHelp, "ActionHelp", QStringLiteral("Справка"), QKeySequence(Qt::Key_F1), QStringLiteral("help"), false);
  make(ActionCheckUpdate, "ActionCheckUpdate", QStringLiteral("Проверить обновления..."), none,
       QStringLiteral("update"), false);
  make(ActionAbout, "ActionAbout", QStringLiteral("О программе"), QKeySequence(Qt::CTRL | Qt::Key_A),
       QStringLiteral("about"), false);
  make(ActionSendEmail, "ActionSendEmail", QStringLiteral("по email"), none, QStringLiteral("email"), true);
  make(ActionSendFax, "ActionSendFax", QStringLiteral("по факсу"), none, QStringLiteral("fax"), true);
  make(ActionUndo, "ActionUndo", QStringLiteral("Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Z), QString(), false);
  make(ActionRedo, "ActionRedo", QStringLiteral("Повторить"), QKeySequence(Qt::CTRL | Qt::Key_Y), QString(), false);
  ActionUndo->setEnabled(false);
  ActionRedo->setEnabled(false);

  connect(ActionOpenFile, &QAction::triggered, this, &TMainForm::ActionOpenFileExecute);
  connect(ActionOpenDataFolder, &QAction::triggered, this, &TMainForm::ActionOpenDataFolderExecute);
  connect(ActionHelp, &QAction::triggered, this, &TMainForm::ActionHelpExecute);
  connect(ActionExit, &QAction::triggered, this, &QWidget::close);
  connect(ActionConpanySetting, &QAction::triggered, this, &TMainForm::ActionConpanySettingExecute);
  connect(ActionSettings, &QAction::triggered, this, [this] { ShowSettings(-1); });
  // "Настройка печати..." is the settings dialog opened on its print page.
  Action2->setEnabled(true);
  FLaterActions.removeOne(Action2);
  connect(Action2, &QAction::triggered, this, [this] { ShowSettings(spPrint); });
  connect(ActionCheckUpdate, &QAction::triggered, this, &TMainForm::ActionCheckUpdateExecute);
  connect(ActionAbout, &QAction::triggered, this, &TMainForm::ActionAboutExecute);
  connect(ActionMenuSendEmail, &QAction::triggered, this, &TMainForm::ActionSendEmailExecute);
  connect(ActionSendEmail, &QAction::triggered, this, &TMainForm::ActionSendEmailExecute);
  connect(ActionMenuSendFax, &QAction::triggered, this, &TMainForm::ActionSendFaxExecute);
  connect(ActionSendFax, &QAction::triggered, this, &TMainForm::ActionSendFaxExecute);
}

void TMainForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("ActionMainMenuBar1"));
  QMenu* file = bar->addMenu(QStringLiteral("Файл"));
  file->addActions({ActionOpenFile, ActionOpenDataFolder});
  file->addSeparator();
  file->addActions({ActionMenuSendEmail, ActionMenuSendFax, ActionPreView, ActionSaveAs});
  file->addSeparator();
  file->addActions({ActionPrint, Action2});
  file->addSeparator();
  file->addAction(ActionProperties);
  file->addSeparator();
  file->addAction(ActionExit);
  QMenu* edit = bar->addMenu(QStringLiteral("Правка"));
  edit->addActions({ActionUndo, ActionRedo});
  QMenu* setup = bar->addMenu(QStringLiteral("Настройка"));
  setup->addActions({ActionNewTemplate, ActionEditTemplate, ActionSaveTemplate});
  setup->addSeparator();
  setup->addActions({ActionSaveSettings, ActionRestoreSettings});
  setup->addSeparator();
  setup->addActions({ActionConpanySetting, ActionSettings});
  QMenu* help = bar->addMenu(QStringLiteral("?"));
  help->addActions({ActionHelp, ActionCheckUpdate, ActionAbout});

  PmMain = new QMenu(this);
  PmMain->setObjectName(QStringLiteral("PmMain"));
  PmMain->addActions({ActionMenuSendFax, ActionMenuSendEmail});
  PmMain->addSeparator();
  PmMain->addActions({ActionOpenFile, ActionSaveAs, ActionPreView, ActionPrint});
  PmMain->addSeparator();
  PmMain->addAction(ActionProperties);
}

void TMainForm::CreateRightPanel() {
  RightPanel = new QWidget(FCentral);
  RightPanel->setObjectName(QStringLiteral("RightPanel"));
  RightPanel->setFixedWidth(kRightPanelWidth);
  RightPanel->installEventFilter(this);

  SendGBx = new QGroupBox(QStringLiteral("Передать"), RightPanel);
  SendGBx->setObjectName(QStringLiteral("SendGBx"));
  SendGBx->setGeometry(kSendBox);
  EmailImage = new QLabel(SendGBx);
  EmailImage->setObjectName(QStringLiteral("EmailImage"));
  EmailImage->setGeometry(6, 17, 118, 64);
  EmailImage->setPixmap(SendPicture(QStringLiteral("E0")));
  SendFaxImage = new QLabel(SendGBx);
  SendFaxImage->setObjectName(QStringLiteral("SendFaxImage"));
  SendFaxImage->setGeometry(6, 86, 118, 64);
  SendFaxImage->setPixmap(SendPicture(QStringLiteral("F0")));
  DragImage = new QLabel(SendGBx);
  DragImage->setObjectName(QStringLiteral("DragImage"));
  DragImage->setGeometry(127, 17, 86, 133);
  DragImage->setPixmap(SendPicture(QStringLiteral("D0")));
  DragImage->setCursor(Qt::DragCopyCursor);
  DragDropLabel = new QLabel(QStringLiteral("Перетащить"), SendGBx);
  DragDropLabel->setGeometry(127, 132, 86, 16);
  DragDropLabel->setAlignment(Qt::AlignCenter);
  Label1 = new QLabel(QStringLiteral("Имя файла"), SendGBx);
  Label1->setGeometry(8, 152, 200, 16);
  FileNameEdit = new QLineEdit(SendGBx);
  FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
  FileNameEdit->setGeometry(6, 168, 208, 24);
  FileNameEdit->setEnabled(false);
  EmailImage->setEnabled(false);
  SendFaxImage->setEnabled(false);

  CompanyGBx = new QGroupBox(QStringLiteral("Компания"), RightPanel);
  CompanyGBx->setObjectName(QStringLiteral("CompanyGBx"));
  CompanyGBx->setGeometry(kCompanyBox);
  CompanyCBx = new QComboBox(CompanyGBx);
  CompanyCBx->setObjectName(QStringLiteral("CompanyCBx"));
  CompanyCBx->setGeometry(6, 17, 180, 24);
  EditCompanyBtn = PictureButton(CompanyGBx, QStringLiteral("company"), QStringLiteral("Настройка компаний"),
                                 QRect(190, 17, 24, 24));
  EditCompanyBtn->setObjectName(QStringLiteral("EditCompanyBtn"));
  EditCompanyBtn->setDefaultAction(ActionConpanySetting);
  EditCompanyBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
  EditCompanyBtn->setIcon(ButtonPicture(QStringLiteral("company")));
  EditCompanyBtn->setToolTip(QStringLiteral("Настройка компаний"));

  TemplateGBx = new QGroupBox(QStringLiteral("Шаблон"), RightPanel);
  TemplateGBx->setObjectName(QStringLiteral("TemplateGBx"));
  TemplateGBx->setGeometry(kTemplateBox);
  lbTemplate = new QListWidget(TemplateGBx);
  lbTemplate->setObjectName(QStringLiteral("lbTemplate"));
  lbTemplate->setGeometry(6, 17, 180, 90);
  lbTemplate->setEnabled(false);
  EditTemplateBtn = PictureButton(TemplateGBx, QStringLiteral("edit"), QStringLiteral("Редактирование шаблона"),
                                  QRect(190, 17, 24, 24));
  EditTemplateBtn->setObjectName(QStringLiteral("EditTemplateBtn"));
  NewTamplateBtn = PictureButton(TemplateGBx, QStringLiteral("new"), QStringLiteral("Создание нового шаблона"),
                                 QRect(190, 45, 24, 24));
  NewTamplateBtn->setObjectName(QStringLiteral("NewTamplateBtn"));
  SaveTemplateSBtn = PictureButton(TemplateGBx, QStringLiteral("save"), QStringLiteral("Сохранить шаблон"),
                                   QRect(190, 73, 24, 24));
  SaveTemplateSBtn->setObjectName(QStringLiteral("SaveTemplateSBtn"));
  for (QToolButton* b : {EditTemplateBtn, NewTamplateBtn, SaveTemplateSBtn}) b->setEnabled(false);

  EditTemplateGBx = new QGroupBox(QStringLiteral("Редактирование шаблона"), RightPanel);
  EditTemplateGBx->setObjectName(QStringLiteral("EditTemplateGBx"));
  EditTemplateGBx->setGeometry(kBoxLeft, kTemplateBox.y(), kBoxWidth, kEditBoxMinHeight);
  EditTemplateGBx->setMinimumHeight(kEditBoxMinHeight);
  EditTemplateGBx->hide();
  CreateEditPanel();

  ViewGbx = new QGroupBox(QStringLiteral("Просмотр"), RightPanel);
  ViewGbx->setObjectName(QStringLiteral("ViewGbx"));
  ViewGbx->resize(kBoxWidth, kViewBoxHeight);
  bbCounterClockwise = PictureButton(ViewGbx, QStringLiteral("ccw"), QStringLiteral("Поворот против часовой стрелки на 90°"),
                                     QRect(6, 17, 26, 24));
  bbCounterClockwise->setObjectName(QStringLiteral("bbCounterClockwise"));
  bbClockwise = PictureButton(ViewGbx, QStringLiteral("cw"), QStringLiteral("Поворот по часовой стрелке на 90°"),
                              QRect(34, 17, 26, 24));
  bbClockwise->setObjectName(QStringLiteral("bbClockwise"));
  PrevBtn = PictureButton(ViewGbx, QStringLiteral("prev"), QStringLiteral("Предыдущая страница"), QRect(90, 17, 24, 24));
  PrevBtn->setObjectName(QStringLiteral("PrevBtn"));
  PageEd = new QLineEdit(QStringLiteral("1"), ViewGbx);
  PageEd->setObjectName(QStringLiteral("PageEd"));
  PageEd->setGeometry(116, 17, 34, 24);
  PageEd->setAlignment(Qt::AlignRight);
  PageEd->setEnabled(false);
  PageEd->installEventFilter(this);
  PageLb = new QLabel(QStringLiteral("/ 0"), ViewGbx);
  PageLb->setObjectName(QStringLiteral("PageLb"));
  PageLb->setGeometry(153, 17, 34, 24);
  NextBtn = PictureButton(ViewGbx, QStringLiteral("next"), QStringLiteral("Следующая страница"), QRect(188, 17, 24, 24));
  NextBtn->setObjectName(QStringLiteral("NextBtn"));
  ScalesCBx = new QComboBox(ViewGbx);
  ScalesCBx->setObjectName(QStringLiteral("ScalesCBx"));
  ScalesCBx->setEditable(true);
  ScalesCBx->setInsertPolicy(QComboBox::NoInsert);
  ScalesCBx->setGeometry(5, 46, 210, 24);
  ScalesCBx->lineEdit()->installEventFilter(this);
  for (QToolButton* b : {bbCounterClockwise, bbClockwise, PrevBtn, NextBtn}) b->setEnabled(false);

  connect(bbClockwise, &QToolButton::clicked, this, &TMainForm::RotateClockwise);
  connect(bbCounterClockwise, &QToolButton::clicked, this, &TMainForm::RotateCounterClockwise);
  connect(PrevBtn, &QToolButton::clicked, this, &TMainForm::PrevPage);
  connect(NextBtn, &QToolButton::clicked, this, &TMainForm::NextPage);
  connect(PageEd, &QLineEdit::textEdited, this, &TMainForm::PageEdChanged);
  connect(ScalesCBx, &QComboBox::activated, this, &TMainForm::SelectScale);
  connect(ScalesCBx->lineEdit(), &QLineEdit::returnPressed, this, &TMainForm::EnterTypedZoom);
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

void TMainForm::RestoreZoom() {
  // ScalesIndex may be missing (whole page), an entry, or -1 (a typed zoom).
  static constexpr TStringSetting kScalesIndexText{u"History", u"ScalesIndex", u""};
  int index = iScaleWholePageIndex;
  if (SettingExists(kScalesIndexText)) index = ReadSetting(settings::ScalesIndex);
  if (index == -1) {
    const double value = std::clamp(ReadSetting(settings::ScaleValue), kMinScale, kMaxScale);
    FaxImage->SetScale(static_cast<float>(value));
    ScalesCBx->setCurrentIndex(-1);
    ScalesCBx->setEditText(QString::number(RoundEven(value * 100)) + QLatin1Char('%'));
    iLastScaleIndex = static_cast<unsigned>(iScaleWholePageIndex);
    return;
  }
  index = std::clamp(index, 0, ScalesCBx->count() - 1);
  iLastScaleIndex = static_cast<unsigned>(index);
  ScalesCBx->setCurrentIndex(index);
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
  // 1. Unsaved template changes. Yes saves through the edit panel, so a new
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
  // 2. The close-time hand-off, unless a send action is what closes the window.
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
  if (bNeedDeletePrintedFile && !InFaxFileName.isEmpty()) QFile::remove(InFaxFileName);
  WriteSetting(settings::ScalesIndex, ScalesCBx->currentIndex());
  WriteSetting(settings::ScaleValue, static_cast<double>(FaxImage->Scale()));
  WriteSetting(settings::CompanyIndex, static_cast<int>(CurrentCompanyIndex));
  if (FilterIndex >= 0) WriteSetting(settings::FilterIndex, FilterIndex);
  SaveDeskTop();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!FCreated) return;
  const QSize client = FCentral->size();
  RightPanel->setGeometry(client.width() - kRightPanelWidth, 0, kRightPanelWidth, client.height());
  FCentre->setGeometry(0, 0, std::max(0, client.width() - kRightPanelWidth), client.height());
  FaxImage->setGeometry(FCentre->rect());
  ApplyScale();
}

void TMainForm::RightPanelResize() {
  TRightPanelInput in;
  in.PanelHeight = RightPanel->height();
  in.Send = kSendBox;
  in.Company = kCompanyBox;
  in.Template = kTemplateBox;
  in.View = QRect(kBoxLeft, in.PanelHeight - kViewBoxHeight - kViewBoxBottomGap, kBoxWidth, kViewBoxHeight);
  in.EditPanelShown = bShowEditPanel;
  in.EditMinHeight = bEditTemplate ? kEditBoxMinHeight : 160;
  in.SendVisibleBefore = SendGBx->isVisibleTo(RightPanel);
  in.TemplateShown = TemplateGBx->isVisibleTo(RightPanel);
  const TRightPanelLayout out = LayoutRightPanel(in);
  ViewGbx->move(in.View.topLeft());
  SendGBx->setVisible(out.SendVisible);
  CompanyGBx->setVisible(out.CompanyVisible);
  TemplateGBx->setVisible(out.TemplateVisible);
  TemplateGBx->move(kBoxLeft, out.TemplateTop);
  ViewGbx->setVisible(out.ViewVisible);
  if (bShowEditPanel) {
    EditTemplateGBx->setGeometry(out.EditPanel);
    LayoutEditPanel();
  }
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
  TBusyCursor busy;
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
bool TMainForm::ImportForeignFile() {
  const QFileInfo source(InFaxFileName);
  const QString folder = ZelmarPaths().DataPath + QStringLiteral("temp/");
  QDir().mkpath(folder);
  QString target = folder + source.completeBaseName() + QStringLiteral(".tif");
  for (int n = 2; QFileInfo::exists(target); ++n)
    target = folder + source.completeBaseName() + QStringLiteral(" (%1).tif").arg(n);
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
  TBusyCursor busy;
  InFaxFileName = file;
  bNeedDeletePrintedFile = false;
  OpenFaxFile();
  if (!bOnceSetScale) ApplyScale();
}

void TMainForm::ActionOpenDataFolderExecute() {
  QDesktopServices::openUrl(QUrl::fromLocalFile(ZelmarPaths().DataPath));
}

void TMainForm::ActionHelpExecute() { QDesktopServices::openUrl(QUrl(web::HelpPage())); }

// --- template panel and companies: filled in by the template workflow -----------

// FillCompanies, ListTemplates and SearchTemplate: MainTemplates.cpp; the
// edit panel: MainEditPanel.cpp; stamps: MainStamps.cpp.

// Sending and export: MainSend.cpp.

// --- view controls ----------------------------------------------------------------

void TMainForm::FillScales() {
  ScalesCBx->clear();
  for (const TScaleEntry& e : ScaleEntries()) ScalesCBx->addItem(e.Text, e.Value);
  iScaleWholePageIndex = ScalesCBx->count() - 1;
}

void TMainForm::ApplyScale() {
  if (!FaxImage || FaxImage->FaxWidth() <= 0 || FaxImage->FaxHeight() <= 0) return;
  bOnceSetScale = true;
  const int index = ScalesCBx->currentIndex();
  if (index < 0) return;
  const QSize shown = ShownPageSize(FaxImage->FaxWidth(), FaxImage->FaxHeight(), FaxImage->Orientation());
  const TScaleResult r = ComputeScale(ScalesCBx->itemData(index).toInt(), shown, FaxImage->size(),
                                      QPoint(FaxImage->FaxLeft(), FaxImage->FaxTop()));
  if (static_cast<float>(r.Scale) != FaxImage->Scale()) {
    FaxImage->BeginUpdate();
    FaxImage->SetScale(static_cast<float>(r.Scale));
    FaxImage->MoveTo(r.Origin);
    FaxImage->EndUpdate();
  } else {
    FaxImage->MoveTo(r.Origin);
    FaxImage->RelayoutStamps();
  }
  iLastScaleIndex = static_cast<unsigned>(index);
}

void TMainForm::SelectScale(int index) {
  TBusyCursor busy;
  ScalesCBx->setCurrentIndex(index);
  ApplyScale();
}

void TMainForm::EnterTypedZoom() {
  TBusyCursor busy;
  ScalesCBx->hidePopup();
  const std::optional<double> p = ParseTypedZoom(ScalesCBx->currentText());
  if (!p) {
    ScalesCBx->setCurrentIndex(static_cast<int>(iLastScaleIndex));
    return;
  }
  FaxImage->SetScale(static_cast<float>(*p / 100));
  ScalesCBx->setCurrentIndex(-1);
  ScalesCBx->setEditText(TypedZoomText(FaxImage->Scale()));
}

void TMainForm::StepZoom(int direction) {
  const double scale = ::StepZoom(FaxImage->Scale(), direction);
  FaxImage->SetScale(static_cast<float>(scale));
  ScalesCBx->setCurrentIndex(-1);
  ScalesCBx->setEditText(StepZoomText(FaxImage->Scale()));
}

void TMainForm::UpdatePageButtons() {
  const int index = FaxImage->PageIndex(), count = FaxImage->PageCount();
  PrevBtn->setEnabled(index > 1);
  NextBtn->setEnabled(index < count);
}

void TMainForm::ChangePage(int index) {
  {
    TBusyCursor busy(std::max(FaxImage->FaxVisibleHeight, FaxImage->FaxVisibleWidth) > 1000);
    FaxImage->SetPageIndex(index);
  }
  UpdateCaption();
  PageEd->setText(QString::number(FaxImage->PageIndex()));
  PageLb->setText(QStringLiteral("/ ") + QString::number(FaxImage->PageCount()));
  UpdatePageButtons();
}

void TMainForm::PrevPage() {
  if (FaxImage->PageIndex() > 1) ChangePage(FaxImage->PageIndex() - 1);
}

void TMainForm::NextPage() {
  if (FaxImage->PageIndex() < FaxImage->PageCount()) ChangePage(FaxImage->PageIndex() + 1);
}

void TMainForm::PageEdChanged() {
  const int count = FaxImage->PageCount();
  if (count <= 1) return;
  bool ok = false;
  int value = PageEd->text().toInt(&ok);
  if (!ok) value = 1;
  const int index = PageFromText(PageEd->text(), count);
  if (index != FaxImage->PageIndex()) {
    TBusyCursor busy(std::max(FaxImage->FaxVisibleHeight, FaxImage->FaxVisibleWidth) > 1000);
    FaxImage->SetPageIndex(index);
  }
  if (index != value) PageEd->setText(QString::number(index));
  UpdateCaption();
  UpdatePageButtons();
}

void TMainForm::Rotate(int step) {
  if (FaxImage->FaxWidth() <= 0) return;
  TBusyCursor busy(std::max(FaxImage->FaxVisibleHeight, FaxImage->FaxVisibleWidth) > 1000);
  FaxImage->BeginUpdate();
  FaxImage->SetOrientation(static_cast<TOrientation>((FaxImage->Orientation() + step + 4) % 4));
  ApplyScale();
  FaxImage->EndUpdate();
}

void TMainForm::RotateClockwise() { Rotate(1); }
void TMainForm::RotateCounterClockwise() { Rotate(-1); }

// --- events ---------------------------------------------------------------------

void TMainForm::PageViewMouse(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return;
  auto* m = static_cast<QMouseEvent*>(event);
  switch (type) {
    case QEvent::MouseButtonPress:
      FCentre->setFocus();
      bMouseDown = true;
      StartPoint = m->globalPosition().toPoint();
      break;
    case QEvent::MouseMove:
      if (bMouseDown) {
        FaxImage->setCursor(PageCursor(2));
        const QPoint now = m->globalPosition().toPoint();
        const QPoint origin = QPoint(FaxImage->FaxLeft(), FaxImage->FaxTop()) + (now - StartPoint);
        const QSize shown = ShownPageSize(FaxImage->FaxWidth(), FaxImage->FaxHeight(), FaxImage->Orientation());
        FaxImage->MoveTo(ClampOrigin(origin, FaxImage->Scale(), shown, FaxImage->size()));
        StartPoint = now;
      } else {
        FaxImage->setCursor(PageCursor(1));
      }
      break;
    case QEvent::MouseButtonRelease:
      bMouseDown = false;
      FaxImage->setCursor(PageCursor(1));
      break;
    default:
      break;
  }
}

bool TMainForm::PageEdKey(QKeyEvent* e) {
  // Digits without modifiers, Backspace and Delete; other typed characters are dropped.
  if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) return false;
  const QString text = e->text();
  if (text.isEmpty() || !text.at(0).isPrint()) return false;
  return !(text.at(0).isDigit() && Mods(e) == Qt::NoModifier);
}

bool TMainForm::WheelSwallowed(QObject*, QEvent* event) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || (focus != lbTemplate && focus != CompanyCBx && focus->parent() != lbTemplate)) return false;
  QWidget* target = focus == CompanyCBx ? static_cast<QWidget*>(CompanyCBx) : lbTemplate;
  const QPoint global = static_cast<QWheelEvent*>(event)->globalPosition().toPoint();
  QRect area(target->mapToGlobal(QPoint(0, 0)), target->size());
  if (target == CompanyCBx && CompanyCBx->view()->isVisible())
    area.setHeight(CompanyCBx->height() + CompanyCBx->view()->sizeHintForRow(0) * CompanyCBx->maxVisibleItems());
  return !area.adjusted(1, 1, -1, -1).contains(global);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (!FCreated) return QMainWindow::eventFilter(watched, event);
  // The tip window follows the window and the application's activation.
  if (watched == qApp && event->type() == QEvent::ApplicationDeactivate) HideTip();
  if (watched == qApp && event->type() == QEvent::ApplicationActivate) RepositionTip();
  if (watched == this && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) RepositionTip();
  if (watched == EmailImage || watched == SendFaxImage || watched == DragImage) {
    if (SendPictureEvent(static_cast<QLabel*>(watched), event)) return true;
  } else if (watched == FaxImage) {
    PageViewMouse(event);
  } else if (watched == RightPanel && event->type() == QEvent::Resize) {
    RightPanelResize();
  } else if (watched == lbTemplate && event->type() == QEvent::KeyPress) {
    if (TemplateListKey(static_cast<QKeyEvent*>(event))) return true;
  } else if (watched == PageEd && event->type() == QEvent::KeyPress) {
    if (PageEdKey(static_cast<QKeyEvent*>(event))) return true;
  } else if (watched == ScalesCBx->lineEdit() && event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !ZoomBoxAccepts(text.at(0))) return true;
  }
  if (event->type() == QEvent::MouseButtonPress && qobject_cast<TStamp*>(watched)) {
    // A press on a stamp leaves no control with the focus: the window's keys
    // (Delete) act on the stamps.
    if (CurrentTip() == 4) FinishTip(4);
    FCentre->setFocus();
    bMouseOnStampDown = true;
    bSkipDblClickHide = false;
  } else if (event->type() == QEvent::MouseButtonRelease && qobject_cast<TStamp*>(watched)) {
    bMouseOnStampDown = false;
    // A finished drag is one step; the stamp's own handling comes first.
    QTimer::singleShot(0, this, [this] { RecordStampEdit(); });
  } else if (event->type() == THookMessage::EventType()) {
    // A wheel notch over a stamp turns, sizes or re-pictures it.
    QTimer::singleShot(0, this, [this] { RecordStampEdit(); });
  }
  if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
    if (event->type() == QEvent::KeyPress) {
      FLastKey = nullptr;
      // The modifiers count as they were when the key went down: the keys
      // may come up in any order.
      auto* press = static_cast<QKeyEvent*>(event);
      if (press->key() != Qt::Key_Control && press->key() != Qt::Key_Shift && press->key() != Qt::Key_Alt &&
          press->key() != Qt::Key_Meta) {
        FPressedKey = press->key();
        FPressedMods = Mods(press);
      }
    }
    if (event->type() == QEvent::KeyRelease) {
      // A key release travels up the parents; it is handled once per stroke.
      auto* key = static_cast<QKeyEvent*>(event);
      if (key != FLastKey || key->timestamp() != FLastKeyTime) {
        FLastKey = key;
        FLastKeyTime = key->timestamp();
        WindowKeyReleased(key);
      }
    }
    if (event->type() == QEvent::Wheel && WheelSwallowed(watched, event)) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::WindowKeyReleased(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->key() == FPressedKey ? FPressedMods : Mods(e);
  QWidget* focus = QApplication::focusWidget();
  const bool noFocus = !focus || focus == this || focus == FaxImage || focus == FCentral || focus == FCentre;
  if (mods == Qt::ControlModifier) {
    switch (e->key()) {
      case Qt::Key_Plus:
      case Qt::Key_Equal:
        StepZoom(1);
        return;
      case Qt::Key_Minus:
        StepZoom(-1);
        return;
      case Qt::Key_Left:
        if (noFocus && FaxImage->PageCount() > 1) PrevPage();
        return;
      case Qt::Key_Right:
        if (noFocus && FaxImage->PageCount() > 1) NextPage();
        return;
      default:
        break;
    }
  } else if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && noFocus) {
    if (e->key() == Qt::Key_Left) RotateCounterClockwise();
    if (e->key() == Qt::Key_Right) RotateClockwise();
  }
  const bool paste = (mods == Qt::ControlModifier && e->key() == Qt::Key_V) ||
                     (mods == Qt::ShiftModifier && e->key() == Qt::Key_Insert);
  if (paste) {
    PasteStamp();
  } else if (e->key() == Qt::Key_Delete && mods == Qt::NoModifier && !qobject_cast<QLineEdit*>(focus) &&
             focus != lbTemplate) {
    // A text box keeps its Delete key (the file name, the key words, the
    // template name, the page and zoom boxes).
    DeleteSelectedStamps();
    FCentre->setFocus();
  }
}
