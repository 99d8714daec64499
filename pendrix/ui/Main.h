// Main window of the signing application: the page view on the left, the
// right panel with its five group boxes (send, company, template, template
// editing, view), the menus, the 50 ms timer, the document's arrival and the
// close sequence.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <memory>

class QFileInfo;

#include "ui/RecognitionTask.h"
#include "workspace/FaxImage.h"

class QAction;
class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollArea;
class TButtonFrame;
class TStamp;
class TStampUndo;
class QDialog;
class QDrag;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QTimer;
class QToolButton;
class TCloseAllListener;
class TDragWatch;
class TBackgroundUpdateCheck;
class QProgressDialog;

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  // arguments: the command line without the program name (mode word, path).
  explicit TMainForm(const QStringList& arguments = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // False when creation stopped (the library could not be bound): the window
  // is never shown and the program ends.
  bool Created() const { return FCreated; }

  // --- document -------------------------------------------------------------
  void OpenFaxFile();
  bool ImportForeignFile();
  // A new name in the data folder's temp/ for a document made from `source`.
  static QString TempDocumentName(const QFileInfo& source);
  // A document without words is recognised in the background (MainRecognition.cpp):
  // false when it has words. Once the words are there the recognised copy
  // takes the document's place and the template is chosen.
  bool StartRecognition();
  void FinishRecognition();
  void StopRecognition();
  void ShowOpenError();
  // ActionOpenFile once the user chose a file.
  void OpenChosenFile(const QString& file);
  void UpdateCaption();

  // --- view controls ----------------------------------------------------------
  void FillScales();
  void ApplyScale();
  void SelectScale(int index);       // choosing a zoom list entry
  void EnterTypedZoom();             // Enter in the zoom box
  void StepZoom(int direction);      // Ctrl+plus / Ctrl+minus
  void PrevPage();
  void NextPage();
  void PageEdChanged();
  void RotateClockwise();
  void RotateCounterClockwise();

  // --- template panel and companies (filled in by the template workflow) ------
  void FillCompanies();
  void ListTemplates();
  void SearchTemplate();
  // Template workflow (MainTemplates.cpp).
  void RefreshCompanies();
  void ApplyTemplate(const QString& path, bool pageSelection, bool reload, bool fresh);
  bool SaveTemplate(const QString& path);
  void CompanyCBxChange();
  void lbTemplateClick();
  // "Шаблон <file> изменен. Сохранить?": Yes saves (false when that
  // fails), No discards, Cancel answers false; false keeps the current state.
  bool AskSaveTemplate();

  // --- edit panel (MainEditPanel.cpp) ------------------------------------------
  // Editing a template (caption "Редактирование шаблона") or only adding
  // stamps without one ("Редактирование").
  void ShowEditPanel(bool editing);
  void HideEditPanel();
  void FillStampButtons();
  // Validates the name, creates or renames the template, then saves it.
  bool SaveTemplateChanges();
  void ActionNewTemplateExecute();
  void ActionEditTemplateExecute();
  void CancelBtnClick();
  void DeleteTemplateBtnClick();
  void LandscapeClick();
  // Save button, Cancel caption, the template-change flag: recomputed when
  // anything they depend on changes.
  void UpdateTemplateState();
  // Moves a file to the desktop's trash (tests stand in for it).
  virtual bool MoveToTrash(const QString& file);

  // --- stamps on the document (MainStamps.cpp) ---------------------------------
  // Places a new stamp of the element on the current page and opens its
  // properties; Cancel there removes it again. Null when cancelled.
  TStamp* AddStamp(const QString& key, TStampType type);
  QString NewFigureName() const;
  // Properties dialog beside the stamp; true on OK.
  bool ShowStampProperties(TStamp* stamp);
  void NextStampImage(TStamp* stamp, int step);
  // The Delete key: selected stamps except labels, after one question.
  void DeleteSelectedStamps();
  // Pop-up menu: remove every selected stamp, labels included.
  void RemoveSelectedStamps();
  // Pop-up turns: tag -90, 90, 180; 0 resets.
  void RotateSelectedStamps(int tag);
  // Ctrl+V, Shift+Insert: a picture on the clipboard becomes a stamp.
  void PasteStamp();
  // Arrow keys: the selected stamps move by (dx, dy) screen pixels.
  void NudgeSelectedStamps(int dx, int dy);
  // Ctrl+C: the first selected stamp's picture goes to the clipboard; false
  // when no stamp is selected.
  bool CopySelectedStamp();
  // Pop-up menu and handlers of a stamp made by the window.
  void StampCreated(TStamp* stamp);
  // A finished edit of the stamps becomes one undo step.
  void RecordStampEdit(const QString& text = QString());
  // Undo and redo of stamp edits on the current document.
  TStampUndo* Undo = nullptr;

  // --- sending and export (MainSend.cpp) ---------------------------------------
  // Each returns whether the action applied (the document file exists and,
  // for the fax, the fax program is installed): the send actions then close
  // the window when CloseWhenSend is on.
  virtual bool SendFax();
  virtual bool SendEmail();
  // Writes the signed document to OutFaxFileName; false (after telling the user) when it is not there.
  virtual bool PrepareOutFile();
  void ActionSendFaxExecute();
  void ActionSendEmailExecute();
  void MakeOutFileName();
  bool FaxProgramInstalled() const;
  // Without the maker's fax program: the fax server or the program of the
  // settings sends the document (true when it was handed on).
  bool SendFaxOtherwise();
  void ActionPreViewExecute();
  void ActionSaveAsExecute();
  void ActionPropertiesExecute();
  void ActionSaveSettingsExecute();
  void ActionRestoreSettingsExecute();
  // Save as after the dialog: the type's extension, the save format.
  bool SaveDocumentAs(const QString& chosen, int typeIndex);
  bool SaveSettingsTo(const QString& archive);
  bool RestoreSettingsFrom(const QString& archive);
  // The page view writes the document (tests watch it).
  virtual bool WriteDocument(const QString& file, TFaxImageFormat format);
  // Shows a dialog modally (tests answer it).
  virtual int ExecModal(QDialog* dialog);
  // Runs the file drag until the drop or cancel (tests look at what it offers).
  virtual Qt::DropAction RunDrag(QDrag* drag);
  // Chosen in the Save as dialog; the standard format at all other times.
  TFaxImageFormat SaveFormat = fifStandart;

  void RightPanelResize();
  // Places the right panel and the page view in the client area; true when
  // the page view changed its size.
  bool PlaceRightPanel();

  // --- dialogs (MainDialogs.cpp) ------------------------------------------------
  // F9: the companies dialog; the company box follows what was changed.
  void ActionConpanySettingExecute();
  // F11 (page -1: the page shown last) and the print set-up (page 4): the
  // settings dialog; after OK the window takes over the changed settings.
  void ShowSettings(int page = -1);
  // The settings the settings dialog changes, read again.
  void ReadDialogSettings();
  // "Проверить обновления...": the update window checks at once.
  void ActionCheckUpdateExecute();
  void ActionAboutExecute();
  // The scheduled background check (started from the timer).
  void CheckUpdateSchedule();

  // The program-wide close flags: a send action closed the window; the
  // close-time action is running.
  static bool SentAndClosing;
  static bool SendOnClose;

  // --- state (names as the rest of the program knows them) ---------------------
  TFaxImage* FaxImage = nullptr;
  QString InFaxFileName;
  bool bNeedDeletePrintedFile = false;
  std::unique_ptr<TRecognitionTask> FRecognition;  // the running recognition, if any
  QProgressDialog* FRecognitionProgress = nullptr;
  QString OutFaxFileName;
  QString OutPath;
  unsigned CurrentCompanyIndex = 1;
  QString CurTemplate;
  int CurTemplateIndex = -1;
  QString DefaultTemplate;
  bool bShowEditPanel = false, bEditTemplate = false, bNewTemplate = false, bTemplateChange = false,
       bTemplateNameChange = false;
  int iScaleWholePageIndex = 0;
  unsigned iLastScaleIndex = 0;
  bool bOnceSetScale = false;
  bool OpenLastPage = false;
  bool bMouseDown = false;
  QPoint StartPoint;
  bool bMouseOnStampDown = false, bSkipDblClickHide = false;
  bool bCheckUpdate = false, bUpdateExists = false, bCheckClean = false;
  bool bAddAuthor2Pdf = false, bAddFluctuation = false, bNextFromList = true, bCyclicallyFromList = true;
  bool bCloseWhenSend = false;
  bool bFileNameAsTemplateName = true;
  int ActionWhenClose = 0;
  int FilterIndex = -1;
  int BkColor = 14463633;

  // --- controls -----------------------------------------------------------------
  QWidget* RightPanel = nullptr;
  // Holds the right panel: a window too low for every box scrolls the panel
  // instead of hiding the boxes that do not fit.
  QScrollArea* RightScroll = nullptr;
  QGroupBox *SendGBx = nullptr, *CompanyGBx = nullptr, *TemplateGBx = nullptr, *EditTemplateGBx = nullptr,
            *ViewGbx = nullptr;
  QLabel *EmailImage = nullptr, *SendFaxImage = nullptr, *DragImage = nullptr, *DragDropLabel = nullptr,
         *Label1 = nullptr;
  QLineEdit* FileNameEdit = nullptr;
  QComboBox* CompanyCBx = nullptr;
  QToolButton* EditCompanyBtn = nullptr;
  QListWidget* lbTemplate = nullptr;
  QToolButton *EditTemplateBtn = nullptr, *NewTamplateBtn = nullptr, *SaveTemplateSBtn = nullptr;
  QToolButton *bbCounterClockwise = nullptr, *bbClockwise = nullptr, *PrevBtn = nullptr, *NextBtn = nullptr;
  QLineEdit* PageEd = nullptr;
  QLabel* PageLb = nullptr;
  QComboBox* ScalesCBx = nullptr;
  QMenu* PmMain = nullptr;
  // Edit panel.
  QLabel *LbTemplateName = nullptr, *KeyWordLb = nullptr, *AddToTemplLb = nullptr;
  QLineEdit *edTemplateName = nullptr, *KeyWordEd = nullptr;
  QCheckBox *LandscapeCbx = nullptr, *LandscapeInvertCbx = nullptr;
  QScrollArea* ButtonsSBx = nullptr;
  QToolButton* DeleteTemplateBtn = nullptr;
  QPushButton *SaveTemplateBtn = nullptr, *CancelBtn = nullptr;
  QList<TButtonFrame*> StampBtnList;
  QString OldTemplate;
  int OldTemplateIndex = -1;
  // Stamp pop-up menu and its items.
  QMenu* pmStamp = nullptr;
  QAction *miNextImage = nullptr, *miPrevImage = nullptr, *N901 = nullptr, *N902 = nullptr, *N1801 = nullptr,
          *N9 = nullptr, *miDeleteStamp = nullptr, *miSelectFonst = nullptr, *miStampProperty = nullptr;
  // The stamp the pop-up menu was opened on.
  QPointer<TStamp> PopupStamp;
  // Opens the pop-up menu for a stamp with its items enabled as they apply.
  void PopupStampMenu(TStamp* stamp, const QPoint& globalPos);
  QTimer* Timer1 = nullptr;

  QAction *ActionOpenFile = nullptr, *ActionOpenDataFolder = nullptr, *ActionMenuSendEmail = nullptr,
          *ActionMenuSendFax = nullptr, *ActionPreView = nullptr, *ActionSaveAs = nullptr, *ActionPrint = nullptr,
          *Action2 = nullptr, *ActionProperties = nullptr, *ActionExit = nullptr, *ActionNewTemplate = nullptr,
          *ActionEditTemplate = nullptr, *ActionSaveTemplate = nullptr, *ActionSaveSettings = nullptr,
          *ActionRestoreSettings = nullptr, *ActionConpanySetting = nullptr, *ActionSettings = nullptr,
          *ActionHelp = nullptr, *ActionCheckUpdate = nullptr, *ActionAbout = nullptr, *ActionSendEmail = nullptr,
          *ActionSendFax = nullptr, *ActionUndo = nullptr, *ActionRedo = nullptr;

 signals:
  // The document named by InFaxFileName was handed to the page view.
  void DocumentOpened();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Template workflow (MainTemplates.cpp): the list's drawing and the
  // handlers of the list and the company box; the company of the settings.
  void ConnectTemplatePanel();
  void CreateEditPanel();
  void LayoutEditPanel();
  void CreateStampMenu();
  void SelectStampFont(TStamp* stamp);
  bool TemplateListKey(QKeyEvent* event);
  void SelectCurrentCompany();
  void CreateActions();
  void CreateMenus();
  void CreateRightPanel();
  void ReadSettings();
  void ChooseDocument(const QStringList& arguments);
  void RestoreZoom();
  void RestoreDeskTop();
  void SaveDeskTop();
  void FormShowDeferred();
  void FormDestroy();
  void Timer1Timer();
  void UpdatePageButtons();
  void ChangePage(int index);
  void Rotate(int step);
  void ActionOpenFileExecute();
  void ActionOpenDataFolderExecute();
  void ActionHelpExecute();
  void PageViewMouse(QEvent* event);
  bool WheelSwallowed(QObject* watched, QEvent* event);
  bool PageEdKey(QKeyEvent* event);
  void WindowKeyReleased(QKeyEvent* event);
  // The "Передать" pictures (MainSend.cpp).
  void ConnectSendGroup();
  void DrawSendPictures();
  void DrawSendPicture(QLabel* picture, int state);
  bool SendPictureEvent(QLabel* picture, QEvent* event);
  void DragOut();

  bool FCreated = false;
  bool FShownOnce = false;
  bool FDestroyed = false;
  QWidget* FCentral = nullptr;
  QWidget* FCentre = nullptr;  // holds the page view
  TCloseAllListener* FCloseAll = nullptr;
  TDragWatch* FDragWatch = nullptr;
  TBackgroundUpdateCheck* FUpdateCheck = nullptr;
  QList<QAction*> FLaterActions;
  const QKeyEvent* FLastKey = nullptr;
  quint64 FLastKeyTime = 0;
  int FPressedKey = 0;
  Qt::KeyboardModifiers FPressedMods;
  bool FSettingPanel = false;  // the edit panel's boxes are filled, not changed by the user  // actions whose handlers come with later work
};
