// The main window: where the document comes from, when it opens and when it
// is deleted, the refusals, what is remembered between runs, the view
// controls driven through the window, and the close-time hand-off.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "ui/Main.h"
#include "ui/StartUp.h"
#include "ui_fixtures.h"

using ui_fixtures::WaitFor;
using ui_fixtures::WindowTest;

namespace {

using MainWindow = WindowTest;

// Shows the window and lets the deferred open run.
void ShowAndSettle(TMainForm& form) {
  // Waits until the window is exposed, then 50 ms more so events queued when the window appears
  // can run before the caller checks anything.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::qWait(50);
}

TEST_F(MainWindow, PrintedDocumentOpensOnceShownAndIsDeletedAtExit) {
  const QString doc = Fax("temp/Счет 17.tif");
  // A leading "2" before the path marks the document as printed. bNeedDeletePrintedFile is then
  // true, and the file is removed when the form is destroyed. With the file alone on the command
  // line, as in the test below, the flag stays false.
  auto form = std::make_unique<TMainForm>(QStringList{"2", doc});
  ASSERT_TRUE(form->Created());
  EXPECT_TRUE(form->bNeedDeletePrintedFile);
  // The constructor only records the file; loading it waits until the window is shown.
  EXPECT_TRUE(form->FaxImage->FileName().isEmpty()) << "opened before the window was shown";
  ShowAndSettle(*form);
  ASSERT_TRUE(WaitFor([&] { return form->FaxImage->FileName() == doc; }));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Счет 17.tif - RIVIVOZO! Pro"));
  EXPECT_EQ(form->PageLb->text(), QStringLiteral("/ 1"));
  EXPECT_FALSE(form->PageEd->isEnabled());
  EXPECT_TRUE(form->FileNameEdit->isEnabled());
  // Whole page by default: the page fits the view.
  EXPECT_EQ(form->ScalesCBx->currentIndex(), form->iScaleWholePageIndex);
  // The default page is 2200 pixels long. At the whole-page scale, that length times the scale
  // must fit the view height; the +1 allows for rounding.
  EXPECT_LE(form->FaxImage->Scale() * 2200, form->FaxImage->height() + 1);
  form->close();
  // Closing only hides the window; the printed file lasts until the form object is destroyed.
  EXPECT_TRUE(QFile::exists(doc));
  form.reset();
  EXPECT_FALSE(QFile::exists(doc));
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  // Written at every start for the print job converter, and the start counter.
  EXPECT_EQ(ReadSetting(settings::PrintFileNameFormat), 17);
  EXPECT_EQ(ReadSetting(settings::SendPath), data + "temp/");
  EXPECT_EQ(ReadSetting(settings::Index), 1);
  EXPECT_EQ(ReadSetting(settings::ScalesIndex), 8);
  EXPECT_EQ(ReadSetting(settings::MainWindowState), 0);
}

TEST_F(MainWindow, MissingCommandLineFileFallsBackToTheHandOverKey) {
  const QString left = Fax("temp/left.tif");
  WriteSetting(settings::NeedOpenFile, left);
  // The path after "2" does not exist, so the file named in the NeedOpenFile setting is opened
  // instead. It is still treated as printed and is deleted at destruction.
  auto form = std::make_unique<TMainForm>(QStringList{"2", data + "missing.tif"});
  EXPECT_EQ(form->InFaxFileName, left);
  EXPECT_TRUE(form->bNeedDeletePrintedFile);
  // The setting is removed once it has been read, so a later start cannot open the same file
  // again.
  EXPECT_FALSE(SettingExists(settings::NeedOpenFile));
  form.reset();
  EXPECT_FALSE(QFile::exists(left));
}

TEST_F(MainWindow, WithoutDocumentASampleOpensAndIsKept) {
  const QString waybill = Fax("Demo/накладная.tif");
  Fax("Demo/счет.tif");
  // With two demo files present, index 2 selects the waybill, and the stored index becomes 0 for
  // the next start.
  WriteSetting(settings::NextDemoIndex, 2);
  auto form = std::make_unique<TMainForm>(QStringList{"2"});
  EXPECT_EQ(form->InFaxFileName, waybill);
  EXPECT_FALSE(form->bNeedDeletePrintedFile);
  EXPECT_EQ(ReadSetting(settings::NextDemoIndex), 0);
  ShowAndSettle(*form);
  ASSERT_TRUE(WaitFor([&] { return form->FaxImage->FileName() == waybill; }));
  form.reset();
  EXPECT_TRUE(QFile::exists(waybill));
}

TEST_F(MainWindow, AFileAloneOnTheCommandLineOpensAndIsKept) {
  const QString doc = Fax("Мои документы/договор.tif");
  auto form = std::make_unique<TMainForm>(QStringList{doc});
  EXPECT_FALSE(form->bNeedDeletePrintedFile);
  ShowAndSettle(*form);
  ASSERT_TRUE(WaitFor([&] { return form->FaxImage->FileName() == doc; }));
  form->close();
  form.reset();
  EXPECT_TRUE(QFile::exists(doc));
}

TEST_F(MainWindow, RefusesHugePagesAndUnreadableDocuments) {
  // A page 15000 pixels wide and 2000 long is refused with the "too much data" message, and the
  // view stays empty with the name box disabled.
  const QString huge = Fax("huge.tif", 15000, 2000);
  TMainForm form(QStringList{"1", huge});
  ShowAndSettle(form);
  ASSERT_TRUE(WaitFor([&] { return !messages.isEmpty(); }));
  EXPECT_EQ(messages.value(0), QStringLiteral("Слишком большой объем данных. Уменьшите размер или разрешение документа"));
  EXPECT_TRUE(form.FaxImage->FileName().isEmpty());
  EXPECT_FALSE(form.FileNameEdit->isEnabled());

  // A file that is no fax document: the error window; the view keeps what it had.
  const QString good = Fax("good.tif");
  // A good file is loaded first, so the test can show that a failed open leaves it in the view.
  form.OpenChosenFile(good);
  ASSERT_EQ(form.FaxImage->FileName(), good);
  QFile bad(data + "bad.pdf");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("%PDF-1.4 not ours");
  bad.close();
  messages.clear();
  form.OpenChosenFile(data + "bad.pdf");
  EXPECT_EQ(messages, QStringList{QStringLiteral("Невозможно открыть файл")});
  EXPECT_EQ(form.FaxImage->FileName(), good);
  // InFaxFileName follows the chosen file even when opening it fails, and a chosen file is never
  // marked for deletion.
  EXPECT_EQ(form.InFaxFileName, data + "bad.pdf");
  EXPECT_FALSE(form.bNeedDeletePrintedFile);
}

TEST_F(MainWindow, OurPdfOpensWhateverLettersItsNameHas) {
  // Names code page 1251 can hold and names it cannot (Chinese, Polish).
  const QString tiff = Fax("source.tif", 1728, 2200, 2);
  // One name fits code page 1251 and one does not. Each PDF is written from the two-page TIFF, and
  // SavePdf returns 0 on success.
  for (const QString& name : {QStringLiteral("Счет.pdf"), QStringLiteral("合同 Łódź.pdf")}) {
    SCOPED_TRACE(name.toStdString());
    const QString pdf = data + name;
    ASSERT_EQ(SavePdf(pdf, tiff, "", "", "", "", ""), 0);
    FaxPageInfo info;
    // The page summary of page 2 must read without failure and keep the 1728-pixel width before
    // the window tries the file.
    EXPECT_FALSE(PageSummaryFailed(ReadPageInfo(pdf, info, 2)));
    EXPECT_EQ(info.width, 1728);
    TMainForm form(QStringList{pdf});
    ShowAndSettle(form);
    ASSERT_TRUE(WaitFor([&] { return form.FaxImage->PageCount() == 2; })) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(form.FaxImage->FileName(), pdf);
  }
}

TEST_F(MainWindow, PageNumberBoxAndButtons) {
  const QString doc = Fax("four.tif", 1728, 1100, 4);
  TMainForm form(QStringList{"2", doc});
  ShowAndSettle(form);
  ASSERT_TRUE(WaitFor([&] { return form.FaxImage->PageCount() == 4; }));
  EXPECT_TRUE(form.PageEd->isEnabled());
  EXPECT_EQ(form.PageLb->text(), QStringLiteral("/ 4"));
  EXPECT_FALSE(form.PrevBtn->isEnabled());
  EXPECT_TRUE(form.NextBtn->isEnabled());

  form.PageEd->selectAll();
  // The box rejects the letter, so "99" is typed. A number past the page count lands on the last
  // page, 4, and the box is rewritten to show it.
  QTest::keyClicks(form.PageEd, QStringLiteral("9x9"));  // the letter is dropped
  EXPECT_EQ(form.FaxImage->PageIndex(), 4);
  EXPECT_EQ(form.PageEd->text(), QStringLiteral("4"));
  EXPECT_TRUE(form.PrevBtn->isEnabled());
  EXPECT_FALSE(form.NextBtn->isEnabled());

  // Next on the last page leaves the index unchanged. Prev is enabled there and steps back one
  // page.
  form.NextBtn->click();  // already on the last page
  EXPECT_EQ(form.FaxImage->PageIndex(), 4);
  form.PrevBtn->click();
  EXPECT_EQ(form.FaxImage->PageIndex(), 3);
  EXPECT_EQ(form.PageEd->text(), QStringLiteral("3"));

  // Ctrl+Left pages only while no control has the focus.
  form.PageEd->setFocus();
  // While the page box has focus, Ctrl+Left is left to the box and the page does not change.
  QTest::keyClick(form.PageEd, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(form.FaxImage->PageIndex(), 3);
  form.PageEd->clearFocus();
  QTest::keyClick(&form, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(form.FaxImage->PageIndex(), 2);
  // Ctrl let go before the arrow still counts.
  QTest::keyPress(&form, Qt::Key_Right, Qt::ControlModifier);
  QTest::keyRelease(&form, Qt::Key_Right, Qt::NoModifier);
  EXPECT_EQ(form.FaxImage->PageIndex(), 3);
}

TEST_F(MainWindow, ZoomBoxKeysAndRotation) {
  const QString doc = Fax("page.tif");
  TMainForm form(QStringList{"2", doc});
  ShowAndSettle(form);
  ASSERT_TRUE(WaitFor([&] { return form.FaxImage->PageCount() == 1; }));
  form.SelectScale(0);  // 100%
  EXPECT_FLOAT_EQ(form.FaxImage->Scale(), 1.0f);
  // Each Ctrl+Plus adds 5 points: 100% → 105% → 110% → 115%, and the box text follows.
  for (int i = 0; i < 3; ++i) QTest::keyClick(&form, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_NEAR(form.FaxImage->Scale(), 1.15, 1e-6);
  EXPECT_EQ(form.ScalesCBx->currentText(), QStringLiteral("115%"));
  // Zooming needs Ctrl alone; with Alt added, the scale stays at 1.15.
  QTest::keyClick(&form, Qt::Key_Plus, Qt::ControlModifier | Qt::AltModifier);  // another modifier: nothing
  EXPECT_NEAR(form.FaxImage->Scale(), 1.15, 1e-6);

  QLineEdit* box = form.ScalesCBx->lineEdit();
  box->clear();
  // Letters are filtered out of the zoom box, leaving "150"; Return applies 1.5 and adds the
  // percent sign.
  QTest::keyClicks(box, QStringLiteral("1a5b0"));
  EXPECT_EQ(box->text(), QStringLiteral("150"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_NEAR(form.FaxImage->Scale(), 1.5, 1e-6);
  EXPECT_EQ(form.ScalesCBx->currentText(), QStringLiteral("150%"));

  form.SelectScale(form.iScaleWholePageIndex);
  box->clear();
  // An empty entry confirmed with Return restores the previous choice rather than setting a zero
  // scale.
  QTest::keyClick(box, Qt::Key_Return);  // empty: back to the last entry
  EXPECT_EQ(form.ScalesCBx->currentIndex(), form.iScaleWholePageIndex);

  // Whole page of a portrait page, turned once: the landscape shape is fitted.
  const float portrait = form.FaxImage->Scale();
  form.bbClockwise->click();
  EXPECT_EQ(form.FaxImage->Orientation(), ar90);
  const QSize view = form.FaxImage->size();
  // Turned 90°, the 1728×2200 portrait page is 2200 wide and 1728 tall. The whole-page scale is
  // the smaller of view height/1728 and view width/2200.
  EXPECT_NEAR(form.FaxImage->Scale(), std::min(double(view.height()) / 1728, double(view.width()) / 2200), 1e-6);
  EXPECT_NE(form.FaxImage->Scale(), portrait);
  form.bbCounterClockwise->click();
  // From ar90, two counterclockwise turns go to -90°, which is reported as ar270.
  form.bbCounterClockwise->click();
  EXPECT_EQ(form.FaxImage->Orientation(), ar270);
}

TEST_F(MainWindow, TypedZoomIsRememberedBetweenRuns) {
  // ScalesIndex -1 means a typed zoom, whose value is kept in ScaleValue; here 0.5 shows as "50%".
  WriteSetting(settings::ScalesIndex, -1);
  WriteSetting(settings::ScaleValue, 0.5);
  {
    TMainForm form;
    EXPECT_EQ(form.ScalesCBx->currentIndex(), -1);
    EXPECT_EQ(form.ScalesCBx->currentText(), QStringLiteral("50%"));
    EXPECT_FLOAT_EQ(form.FaxImage->Scale(), 0.5f);
  }
  EXPECT_EQ(ReadSetting(settings::ScalesIndex), -1);
  EXPECT_DOUBLE_EQ(ReadSetting(settings::ScaleValue), 0.5);
  // An index past the end of the scale list falls back to whole page instead of failing.
  WriteSetting(settings::ScalesIndex, 42);  // clamped to the list
  TMainForm form;
  EXPECT_EQ(form.ScalesCBx->currentIndex(), form.iScaleWholePageIndex);
}

TEST_F(MainWindow, StoredMinimizedWindowComesBackNormal) {
  WriteSetting(settings::MainWindowLeft, 100);
  WriteSetting(settings::MainWindowTop, 50);
  WriteSetting(settings::MainWindowWidth, 900);
  WriteSetting(settings::MainWindowHeight, 700);
  // State 1 with stored geometry: the window reopens normal at 900×700, and state 0 with the same
  // width is written back at destruction.
  WriteSetting(settings::MainWindowState, 1);
  auto form = std::make_unique<TMainForm>();
  ShowAndSettle(*form);
  EXPECT_FALSE(form->isMinimized());
  EXPECT_EQ(form->size(), QSize(900, 700));
  form.reset();
  EXPECT_EQ(ReadSetting(settings::MainWindowState), 0);
  EXPECT_EQ(ReadSetting(settings::MainWindowWidth), 900);
}

// The send actions as they will be, counting their hand-offs.
class TCountingForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  // The overrides count calls and report success, so the tests can see how many hand-offs ran
  // without sending anything.
  int faxes = 0, mails = 0;
  bool SendFax() override { return ++faxes, true; }
  bool SendEmail() override { return ++mails, true; }
};

TEST_F(MainWindow, CloseTimeHandOffRunsOnce) {
  // CloseWhenSend makes a successful hand-off close the window. ActionWhenClose picks the hand-off
  // run on closing: 2 for e-mail in the first block, 1 for fax in the second.
  WriteSetting(settings::CloseWhenSend, true);
  WriteSetting(settings::ActionWhenClose, 2);
  {
    // An e-mail hand-off closes the window: no second e-mail at closing.
    TCountingForm form;
    ShowAndSettle(form);
    form.ActionSendEmailExecute();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.mails, 1);
  }
  WriteSetting(settings::ActionWhenClose, 1);
  {
    // Closing runs the fax hand-off once, and that hand-off does not close again.
    TCountingForm form;
    ShowAndSettle(form);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(form.faxes, 1);
    // SendOnClose is static, so it must be cleared once the closing hand-off has run, or the next
    // form would inherit it.
    EXPECT_FALSE(TMainForm::SendOnClose);
  }
}

TEST_F(MainWindow, UnsavedTemplateQuestionCanKeepTheWindowOpen) {
  TMainForm form;
  ShowAndSettle(form);
  // Both flags together stand for an edited template in the open edit panel. The fixture's answer
  // field replies to the save question: Cancel keeps the window, No closes without saving.
  form.bShowEditPanel = true;
  form.bTemplateChange = true;
  answer = QMessageBox::Cancel;
  EXPECT_FALSE(form.close());
  EXPECT_EQ(messages.value(0), QStringLiteral("Шаблон изменен. Сохранить?"));
  answer = QMessageBox::No;
  EXPECT_TRUE(form.close());
}

// What the user reads in a menu: its items in order with their shortcuts as
// shown, "—" for a rule.
QStringList MenuLines(const QMenu* menu) {
  QStringList lines;
  // Separators become "—". Item text is kept raw, ampersands included, and a shortcut is appended
  // after a tab in native form.
  for (const QAction* a : menu->actions()) {
    if (a->isSeparator())
      lines << QStringLiteral("—");
    else if (a->shortcut().isEmpty())
      lines << a->text();
    else
      lines << a->text() + QLatin1Char('\t') + a->shortcut().toString(QKeySequence::NativeText);
  }
  return lines;
}

TEST_F(MainWindow, MenusShowTheirItemsAndShortcutsInOrder) {
  TMainForm form;
  QStringList titles;
  QList<QStringList> menus;
  // Every menu-bar action must own a submenu; a plain action there stops the test.
  for (const QAction* a : form.menuBar()->actions()) {
    ASSERT_NE(a->menu(), nullptr);
    titles << a->text();
    menus << MenuLines(a->menu());
  }
  EXPECT_EQ(titles, (QStringList{"Файл", "Правка", "Настройка", "?"}));
  ASSERT_EQ(menus.size(), 4);
  EXPECT_EQ(menus[0], (QStringList{"Открыть файл...\tCtrl+O", "Открыть папку данных...\tCtrl+Alt+O", "—",
                                   "Передать по &email\tCtrl+E", "Передать по факсу\tCtrl+F",
                                   "Предварительный просмотр\tCtrl+F2", "Сохранить как...\tCtrl+S", "—",
                                   "Печать...\tCtrl+P", "Настройка печати...", "—", "Свойста документа\tAlt+Return",
                                   "—", "Выход"}));
  EXPECT_EQ(menus[1], (QStringList{"Отменить\tCtrl+Z", "Повторить\tCtrl+Y"}));
  EXPECT_EQ(menus[2], (QStringList{"Создать новый шаблон\tAlt+N", "Редактировать шаблон\tAlt+E",
                                   "Сохранить шаблон\tAlt+S", "—", "Сохранить конфигурацию...",
                                   "Восстановить конфигурацию...", "—", "Настройка компаний...\tF9",
                                   "Настройки...\tF11"}));
  EXPECT_EQ(menus[3], (QStringList{"Справка\tF1", "Проверить обновления...", "О программе\tCtrl+A"}));
  // The context menu shares actions with the File menu, but puts sending first and in a different
  // order.
  EXPECT_EQ(MenuLines(form.PmMain),
            (QStringList{"Передать по факсу\tCtrl+F", "Передать по &email\tCtrl+E", "—", "Открыть файл...\tCtrl+O",
                         "Сохранить как...\tCtrl+S", "Предварительный просмотр\tCtrl+F2", "Печать...\tCtrl+P", "—",
                         "Свойста документа\tAlt+Return"}));
}

TEST_F(MainWindow, WithoutTheLibraryNoWindowIsMade) {
  // With the library unbound, the constructor reports a load error and Created() stays false, so
  // no window is built.
  UnbindFaxkit();
  TMainForm form;
  EXPECT_FALSE(form.Created());
  EXPECT_EQ(messages.value(0), QStringLiteral("Ошибка при загрузке "));
}

}  // namespace
