// The main window's actions, menus and right panel, and the panel's layout
// when the window is resized.
#include "ui/Main.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "ui/Dialogs.h"
#include "ui/MainLayout.h"
#include "ui/Pictures.h"
#include "ui/SettingsDlg.h"
#include "ui/StartUp.h"

namespace {

// Builds a flat, auto-raised tool button that shows one of the button pictures at 20×20 inside the
// given rectangle of its parent. The caller still sets the object name, the enabled state and any
// connections.
QToolButton* PictureButton(QWidget* parent, const QString& picture, const QString& hint, QRect geometry) {
  auto* b = new QToolButton(parent);
  b->setIcon(ButtonPicture(picture));
  b->setIconSize(QSize(20, 20));
  b->setToolTip(hint);
  b->setAutoRaise(true);
  b->setGeometry(geometry);
  return b;
}

}  // namespace

// Creates each QAction of the window with its caption, shortcut and picture, then connects the
// ones whose handlers are window-wide. Actions created as `later` start disabled: Action2 is
// enabled here, and ConnectSendGroup enables the send, save, print and settings-archive ones.
void TMainForm::CreateActions() {
  // make fills the member pointer passed by reference, so every action field is set before the
  // connects below use it.
  auto make = [this](QAction*& a, const char* name, const QString& caption, const QKeySequence& key,
                     const QString& picture, bool later) {
    a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    // An empty sequence (the `none` below) leaves the action without a shortcut, and an empty
    // picture name leaves it without an icon.
    if (!key.isEmpty()) a->setShortcut(key);
    if (!picture.isEmpty()) a->setIcon(ActionPicture(picture));
    // Actions marked `later` start disabled and are kept in FLaterActions. Action2 below and
    // ConnectSendGroup remove the ones they enable from that list.
    if (later) {
      a->setEnabled(false);
      FLaterActions << a;
    }
    // Adding the action to the window itself keeps its shortcut working while the window is
    // active, whether or not a menu showing it is open.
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
  // SendPictureEvent triggers these two when a send picture is clicked. They have no shortcut and
  // run the same handlers as the menu items, as the connects at the end show.
  make(ActionSendEmail, "ActionSendEmail", QStringLiteral("по email"), none, QStringLiteral("email"), true);
  make(ActionSendFax, "ActionSendFax", QStringLiteral("по факсу"), none, QStringLiteral("fax"), true);
  make(ActionUndo, "ActionUndo", QStringLiteral("Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Z), QString(), false);
  make(ActionRedo, "ActionRedo", QStringLiteral("Повторить"), QKeySequence(Qt::CTRL | Qt::Key_Y), QString(), false);
  // Undo and Redo are not `later` actions, so they stay out of FLaterActions even though they
  // start disabled here.
  ActionUndo->setEnabled(false);
  ActionRedo->setEnabled(false);

  connect(ActionOpenFile, &QAction::triggered, this, &TMainForm::ActionOpenFileExecute);
  connect(ActionOpenDataFolder, &QAction::triggered, this, &TMainForm::ActionOpenDataFolderExecute);
  connect(ActionHelp, &QAction::triggered, this, &TMainForm::ActionHelpExecute);
  connect(ActionExit, &QAction::triggered, this, &QWidget::close);
  connect(ActionConpanySetting, &QAction::triggered, this, &TMainForm::ActionConpanySettingExecute);
  // ShowSettings gets -1 from this action and spPrint from Action2 below.
  connect(ActionSettings, &QAction::triggered, this, [this] { ShowSettings(-1); });
  // "Настройка печати..." is the settings dialog opened on its print page.
  Action2->setEnabled(true);
  // Action2 was created as `later` and therefore disabled. Enabling it here and taking it out of
  // FLaterActions keeps that list to actions that are still waiting.
  FLaterActions.removeOne(Action2);
  connect(Action2, &QAction::triggered, this, [this] { ShowSettings(spPrint); });
  connect(ActionCheckUpdate, &QAction::triggered, this, &TMainForm::ActionCheckUpdateExecute);
  connect(ActionAbout, &QAction::triggered, this, &TMainForm::ActionAboutExecute);
  // The menu and picture variants of e-mail and fax share one handler each, so both paths go
  // through the same checks.
  connect(ActionMenuSendEmail, &QAction::triggered, this, &TMainForm::ActionSendEmailExecute);
  connect(ActionSendEmail, &QAction::triggered, this, &TMainForm::ActionSendEmailExecute);
  connect(ActionMenuSendFax, &QAction::triggered, this, &TMainForm::ActionSendFaxExecute);
  connect(ActionSendFax, &QAction::triggered, this, &TMainForm::ActionSendFaxExecute);
}

// Fills the menu bar with the actions from CreateActions, so it must run after that method. The
// same QAction objects also go into the PmMain popup, so enabling or disabling an action changes
// both places at once.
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

  // PmMain is a popup owned by the window that holds the send actions, the file actions and
  // Properties in an order of its own.
  PmMain = new QMenu(this);
  PmMain->setObjectName(QStringLiteral("PmMain"));
  PmMain->addActions({ActionMenuSendFax, ActionMenuSendEmail});
  PmMain->addSeparator();
  PmMain->addActions({ActionOpenFile, ActionSaveAs, ActionPreView, ActionPrint});
  PmMain->addSeparator();
  PmMain->addAction(ActionProperties);
}

// Builds the right panel inside a scroll area on FCentral, 230 pixels wide, with four group boxes
// (send, company, template, view) and the hidden template editor, each placed at literal
// coordinates. RightPanelResize later redoes the position of the template and view boxes and the
// visibility of all boxes. Many of the controls start disabled.
void TMainForm::CreateRightPanel() {
  RightScroll = new QScrollArea(FCentral);
  RightScroll->setObjectName(QStringLiteral("RightScroll"));
  RightScroll->setFrameShape(QFrame::NoFrame);
  // Horizontal scrolling is off because the panel's width is fixed. The vertical bar appears when
  // the panel is taller than the viewport, which PlaceRightPanel arranges when the window is too
  // short.
  RightScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RightScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // With widgetResizable off, the panel keeps the size PlaceRightPanel gives it instead of being
  // stretched to the viewport. Without this, the height beyond the viewport, and with it the
  // scrolling, would be lost.
  RightScroll->setWidgetResizable(false);
  RightPanel = new QWidget;
  RightPanel->setObjectName(QStringLiteral("RightPanel"));
  RightPanel->setFixedWidth(kRightPanelWidth);
  RightScroll->setWidget(RightPanel);
  // Events of the panel go through TMainForm's event filter.
  RightPanel->installEventFilter(this);

  SendGBx = new QGroupBox(QStringLiteral("Передать"), RightPanel);
  SendGBx->setObjectName(QStringLiteral("SendGBx"));
  SendGBx->setGeometry(kSendBox);
  EmailImage = new QLabel(SendGBx);
  EmailImage->setObjectName(QStringLiteral("EmailImage"));
  // The email and fax pictures are stacked at y 17 and 86, each 118×64. The drag picture sits
  // beside them at x 127 and spans both rows, from 17 to 150. DrawSendPicture uses these positions
  // to line up the drag caption with the fax caption.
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
  // DrawSendPicture paints this label's text onto the drag picture and then hides the label.
  DragDropLabel = new QLabel(QStringLiteral("Перетащить"), SendGBx);
  DragDropLabel->setGeometry(127, 132, 86, 16);
  DragDropLabel->setAlignment(Qt::AlignCenter);
  Label1 = new QLabel(QStringLiteral("Имя файла"), SendGBx);
  Label1->setGeometry(8, 152, 200, 16);
  FileNameEdit = new QLineEdit(SendGBx);
  FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
  FileNameEdit->setGeometry(6, 168, 208, 24);
  // The file name box and the two send pictures start disabled; the drag picture does not.
  FileNameEdit->setEnabled(false);
  EmailImage->setEnabled(false);
  SendFaxImage->setEnabled(false);

  CompanyGBx = new QGroupBox(QStringLiteral("Компания"), RightPanel);
  CompanyGBx->setObjectName(QStringLiteral("CompanyGBx"));
  CompanyGBx->setGeometry(kCompanyBox);
  CompanyCBx = new QComboBox(CompanyGBx);
  CompanyCBx->setObjectName(QStringLiteral("CompanyCBx"));
  CompanyCBx->setGeometry(6, 17, 180, 24);
  KeepComboNarrow(CompanyCBx, 420);
  EditCompanyBtn = PictureButton(CompanyGBx, QStringLiteral("company"), QStringLiteral("Настройка компаний"),
                                 QRect(190, 17, 24, 24));
  EditCompanyBtn->setObjectName(QStringLiteral("EditCompanyBtn"));
  // setDefaultAction makes the button trigger ActionConpanySetting and copies the action's
  // caption, icon and tooltip onto the button. The next three lines restore icon-only display, the
  // button picture and the button's own tooltip.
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
  // The template list and its three buttons all start disabled.
  for (QToolButton* b : {EditTemplateBtn, NewTamplateBtn, SaveTemplateSBtn}) b->setEnabled(false);

  EditTemplateGBx = new QGroupBox(QStringLiteral("Редактирование шаблона"), RightPanel);
  EditTemplateGBx->setObjectName(QStringLiteral("EditTemplateGBx"));
  // The editor group takes the template box's left and top at its minimum height and starts
  // hidden. RightPanelResize gives it its real geometry while bShowEditPanel is set.
  EditTemplateGBx->setGeometry(kBoxLeft, kTemplateBox.y(), kBoxWidth, kEditBoxMinHeight);
  EditTemplateGBx->setMinimumHeight(kEditBoxMinHeight);
  EditTemplateGBx->hide();
  CreateEditPanel();

  ViewGbx = new QGroupBox(QStringLiteral("Просмотр"), RightPanel);
  ViewGbx->setObjectName(QStringLiteral("ViewGbx"));
  // The view box is only sized here. RightPanelResize moves it so its bottom sits
  // kViewBoxBottomGap above the panel's bottom.
  ViewGbx->resize(kBoxWidth, kViewBoxHeight);
  bbCounterClockwise = PictureButton(ViewGbx, QStringLiteral("ccw"), QStringLiteral("Поворот против часовой стрелки на 90°"),
                                     QRect(6, 17, 26, 24));
  bbCounterClockwise->setObjectName(QStringLiteral("bbCounterClockwise"));
  bbClockwise = PictureButton(ViewGbx, QStringLiteral("cw"), QStringLiteral("Поворот по часовой стрелке на 90°"),
                              QRect(34, 17, 26, 24));
  bbClockwise->setObjectName(QStringLiteral("bbClockwise"));
  PrevBtn = PictureButton(ViewGbx, QStringLiteral("prev"), QStringLiteral("Предыдущая страница"), QRect(90, 17, 24, 24));
  PrevBtn->setObjectName(QStringLiteral("PrevBtn"));
  // The page box starts at "1" of "/ 0" pages. Typed text reaches PageEdChanged through
  // textEdited, which fires only on user edits and not on setText.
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
  // Typed zoom values are not added to the list. Return in the edit line goes to EnterTypedZoom.
  // Picking a listed item goes to SelectScale through activated, which fires only when the user
  // chooses an item.
  ScalesCBx->setInsertPolicy(QComboBox::NoInsert);
  ScalesCBx->setGeometry(5, 46, 210, 24);
  ScalesCBx->lineEdit()->installEventFilter(this);
  // The rotation and paging buttons start disabled.
  for (QToolButton* b : {bbCounterClockwise, bbClockwise, PrevBtn, NextBtn}) b->setEnabled(false);

  connect(bbClockwise, &QToolButton::clicked, this, &TMainForm::RotateClockwise);
  connect(bbCounterClockwise, &QToolButton::clicked, this, &TMainForm::RotateCounterClockwise);
  connect(PrevBtn, &QToolButton::clicked, this, &TMainForm::PrevPage);
  connect(NextBtn, &QToolButton::clicked, this, &TMainForm::NextPage);
  connect(PageEd, &QLineEdit::textEdited, this, &TMainForm::PageEdChanged);
  connect(ScalesCBx, &QComboBox::activated, this, &TMainForm::SelectScale);
  connect(ScalesCBx->lineEdit(), &QLineEdit::returnPressed, this, &TMainForm::EnterTypedZoom);
}

// Lets QMainWindow handle the resize first, then sizes the panel and the centre view and reapplies
// the scale for the new view size.
void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // PlaceRightPanel uses FCentral, RightScroll, FCentre and FaxImage, so the layout waits until
  // FCreated is set.
  if (!FCreated) return;
  PlaceRightPanel();
  ApplyScale();
}

// Puts the scroll area at the right edge of FCentral and sizes the panel to at least the height
// its boxes need. FCentre and FaxImage get the remaining part on the left. The result tells
// whether FCentre's size changed.
bool TMainForm::PlaceRightPanel() {
  // Height at which every box of the panel is shown whole: the send and
  // company boxes, the template list (or the edit panel at its minimum
  // height) and the view box.
  const auto bottom = [](const QRect& r) { return r.y() + r.height(); };
  // Without the edit panel this is 248 + 114 + 78 + 3 = 443 pixels.
  int needed = bottom(kTemplateBox) + kViewBoxHeight + kViewBoxBottomGap;
  // With the edit panel, the template box counts only while it is visible, and the editor adds 320
  // when bEditTemplate is set and 160 otherwise. For example, a hidden template box with
  // bEditTemplate set gives 248 + 0 + 320 + 78 + 3 = 649.
  if (bShowEditPanel)
    needed = bottom(kCompanyBox) + (TemplateGBx->isVisibleTo(RightPanel) ? kTemplateBox.height() : 0) +
             (bEditTemplate ? kEditBoxMinHeight : 160) + kViewBoxHeight + kViewBoxBottomGap;
  const QSize client = FCentral->size();
  // The scroll bar's width is reserved only when the client area is shorter than needed, so the
  // bar never covers the panel. A client height of 400 against 443 needed widens the scroll area
  // to 230 plus the bar; a height of 600 leaves it at 230.
  const int bar = client.height() < needed ? RightScroll->verticalScrollBar()->sizeHint().width() : 0;
  const int width = kRightPanelWidth + bar;
  RightScroll->setGeometry(client.width() - width, 0, width, client.height());
  // The panel height is the larger of the client height and the needed height. A 400-high client
  // with 443 needed gives a 443 panel that scrolls by 43. A 600-high client gives 600 and no
  // scrolling.
  RightPanel->resize(kRightPanelWidth, std::max(client.height(), needed));
  // The centre view gets what is left on the left, clamped at zero. A width of 800 with no bar
  // leaves 570. A window narrower than the scroll area gives 0 rather than a negative width.
  const QSize view(std::max(0, client.width() - width), client.height());
  // The sizes are compared before setGeometry, so the result reports a real change in the view's
  // size.
  const bool changed = FCentre->size() != view;
  FCentre->setGeometry(QRect(QPoint(0, 0), view));
  // FaxImage fills FCentre exactly.
  FaxImage->setGeometry(FCentre->rect());
  return changed;
}

// Passes the panel's current height, the fixed box rectangles and the current visibility flags to
// LayoutRightPanel. It then applies the returned visibility and template top. The view box
// position is computed here, not taken from the result.
void TMainForm::RightPanelResize() {
  TRightPanelInput in;
  in.PanelHeight = RightPanel->height();
  in.Send = kSendBox;
  in.Company = kCompanyBox;
  in.Template = kTemplateBox;
  // The view box is anchored to the panel bottom: with a 600-pixel panel its top is 600 − 78 − 3 =
  // 519.
  in.View = QRect(kBoxLeft, in.PanelHeight - kViewBoxHeight - kViewBoxBottomGap, kBoxWidth, kViewBoxHeight);
  in.EditPanelShown = bShowEditPanel;
  // This is the same 320/160 choice as in PlaceRightPanel, so both agree on the editor's least
  // height.
  in.EditMinHeight = bEditTemplate ? kEditBoxMinHeight : 160;
  // Visibility is asked relative to RightPanel, so the answer does not depend on whether the
  // window itself is shown yet.
  in.SendVisibleBefore = SendGBx->isVisibleTo(RightPanel);
  in.TemplateShown = TemplateGBx->isVisibleTo(RightPanel);
  const TRightPanelLayout out = LayoutRightPanel(in);
  ViewGbx->move(in.View.topLeft());
  SendGBx->setVisible(out.SendVisible);
  CompanyGBx->setVisible(out.CompanyVisible);
  TemplateGBx->setVisible(out.TemplateVisible);
  TemplateGBx->move(kBoxLeft, out.TemplateTop);
  ViewGbx->setVisible(out.ViewVisible);
  // The editor geometry and LayoutEditPanel are applied only while bShowEditPanel is set.
  // Otherwise EditTemplateGBx keeps its last geometry.
  if (bShowEditPanel) {
    EditTemplateGBx->setGeometry(out.EditPanel);
    LayoutEditPanel();
  }
}

