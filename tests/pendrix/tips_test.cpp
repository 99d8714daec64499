// Guided tips: which tip shows when, where the tip window goes, and the tip
// window's own clicks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "store/WebAddresses.h"
#include "ui/TipsUnit.h"
#include "screenshot.h"
#include "ui_fixtures.h"

using ui_fixtures::WindowTest;

namespace {

TEST(TipPlacement, ControlAtTheScreensRightEdgeGetsItsTipOnTheLeft) {
  const QRect desktop(0, 0, 1920, 1080);
  const QSize tip(260, 110);
  // A narrow control touching the right edge of a maximised window.
  const QRect client(0, 30, 1920, 1050);
  const TTipPlacement right = PlaceTip(QRect(1890, 500, 30, 24), client, tip, desktop);
  EXPECT_EQ(right.Position, pLeft);
  EXPECT_EQ(right.Bounds, QRect(1890 - 280, QRect(1890, 500, 30, 24).center().y() - 55, 280, 110));
  EXPECT_TRUE(desktop.contains(right.Bounds));
  // Closest edge first: a control near the window's top gets its tip above
  // when there is room on the desktop, below when there is not.
  const QRect window(400, 300, 800, 600);
  EXPECT_EQ(PlaceTip(QRect(700, 320, 40, 20), window, tip, desktop).Position, pTop);
  // Near the desktop's top the top candidate and the vertically centred side
  // candidates leave it: below.
  EXPECT_EQ(PlaceTip(QRect(700, 40, 40, 20), QRect(400, 20, 800, 600), tip, desktop).Position, pBottom);
  // Nothing fits: the last candidate is taken.
  const TTipPlacement none = PlaceTip(QRect(0, 0, 100, 100), QRect(0, 0, 100, 100), tip, QRect(0, 0, 100, 100));
  EXPECT_FALSE(QRect(0, 0, 100, 100).contains(none.Bounds));
}

class Tips : public WindowTest {
 protected:
  QWidget window;
  QPushButton* company = nullptr;
  QPushButton* hidden = nullptr;
  void SetUp() override {
    WindowTest::SetUp();
    ResetTips();
    window.resize(600, 400);
    company = new QPushButton("c", &window);
    company->setObjectName("EditCompanyBtn");
    company->setGeometry(500, 100, 30, 24);
    auto* inner = new QWidget(&window);
    inner->setGeometry(10, 10, 300, 300);
    auto* nested = new QPushButton("t", inner);
    nested->setObjectName("EditTemplateBtn");
    nested->setGeometry(20, 20, 30, 24);
    hidden = new QPushButton("f", &window);
    hidden->setObjectName("figure0");
    hidden->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SetTipHostWindow(&window);
  }
  void TearDown() override {
    ResetTips();
    SetTipHostWindow(nullptr);
    WindowTest::TearDown();
  }
};

TEST_F(Tips, ShownOnlyWhenSwitchedOnAndTheControlIsVisible) {
  WriteSetting(settings::ShowTips, false);
  ReadTipSettings();
  ShowTip(0);
  EXPECT_EQ(CurrentTip(), -1);
  EXPECT_FALSE(TipsForm()->isVisible());
  WriteSetting(settings::ShowTips, true);
  ReadTipSettings();
  ShowTip(4);  // its control is hidden
  EXPECT_EQ(CurrentTip(), -1);
  EXPECT_EQ(TipState(4), 0);
  ShowTip(0);
  EXPECT_EQ(CurrentTip(), 0);
  EXPECT_EQ(TipState(0), 1);
  EXPECT_TRUE(TipsForm()->isVisible());
  EXPECT_TRUE(TipOnScreen());
  EXPECT_TRUE(TipsForm()->lbHint->text().startsWith(QStringLiteral("Чтобы заменить демонстрационные")));
  EXPECT_EQ(TipsForm()->FLink, web::HelpPage("companies"));
  // The page of the manual that ships with the program.
  EXPECT_TRUE(TipsForm()->FLink.startsWith("file:///") && TipsForm()->FLink.endsWith("/companies.html"))
      << TipsForm()->FLink.toStdString();
  // Beside the button, on the screen.
  const QRect button(company->mapToGlobal(QPoint(0, 0)), company->size());
  EXPECT_FALSE(TipsForm()->geometry().intersects(button));
  EXPECT_TRUE(company->screen()->virtualGeometry().contains(TipsForm()->geometry()));
  // Done tips never come back in this run.
  FinishTip(0);
  EXPECT_EQ(TipState(0), 2);
  EXPECT_FALSE(TipsForm()->isVisible());
  ShowTip(0);
  EXPECT_EQ(TipState(0), 2);
  EXPECT_FALSE(TipsForm()->isVisible());
  // The next of group 1 is tip 4, the first never shown: while its control is
  // hidden nothing shows, once it is visible it does.
  ShowNextTip(1);
  EXPECT_EQ(CurrentTip(), 0);
  EXPECT_FALSE(TipsForm()->isVisible());
  hidden->show();
  ShowNextTip(1);
  EXPECT_EQ(CurrentTip(), 4);
  EXPECT_TRUE(TipsForm()->isVisible());
  EXPECT_EQ(TipsForm()->lbLink->text(), QStringLiteral("Подробнее..."));
  // Shown but not done: "next of group" comes back to it, and so does a
  // nested control's tip once asked for by number.
  ShowTip(10);
  EXPECT_EQ(CurrentTip(), 10);
  ShowNextTip(1);
  EXPECT_EQ(CurrentTip(), 4);
}

TEST_F(Tips, ClickingTheTextFinishesItAndTheCheckBoxSwitchesTipsOff) {
  ReadTipSettings();
  ASSERT_TRUE(TipsEnabled());
  hidden->show();
  ShowTip(0);
  ASSERT_EQ(CurrentTip(), 0);
  QTest::mouseClick(TipsForm()->lbHint, Qt::LeftButton);
  EXPECT_EQ(TipState(0), 2);
  EXPECT_EQ(CurrentTip(), 4);  // first unseen of group 1
  EXPECT_TRUE(TipsForm()->isVisible());
  TipsForm()->CbxNotShow->click();
  EXPECT_FALSE(TipsEnabled());
  EXPECT_FALSE(TipsForm()->isVisible());
  EXPECT_FALSE(ReadSetting(settings::ShowTips));
  ShowTip(10);
  EXPECT_EQ(CurrentTip(), 4);
}

// The balloon is cut out by a mask (a transparent window is black where no
// compositor runs), and a click on it also reaches the box beneath.
TEST_F(Tips, TheBalloonIsShapedAndAClickOnItReachesTheBoxBeneath) {
  ReadTipSettings();
  ShowTip(0);
  ASSERT_TRUE(TipsForm()->isVisible());
  EXPECT_FALSE(TipsForm()->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_FALSE(TipsForm()->mask().isEmpty());
  EXPECT_FALSE(TipsForm()->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(TipsForm()->mask().contains(TipsForm()->lbHint->geometry().center()));
  screenshot::Save(TipsForm(), "tip_balloon");
  const QPoint hit = TipsForm()->lbHint->mapToGlobal(TipsForm()->lbHint->rect().center());
  ASSERT_TRUE(window.rect().contains(window.mapFromGlobal(hit)));
  auto* box = new QLineEdit(&window);
  box->setGeometry(QRect(window.mapFromGlobal(hit) - QPoint(40, 10), QSize(80, 20)));
  box->show();
  TipsForm()->raise();
  QTest::mouseClick(TipsForm()->lbHint, Qt::LeftButton, {}, TipsForm()->lbHint->rect().center());
  EXPECT_EQ(TipState(0), 2);
  EXPECT_FALSE(TipsForm()->isVisible());
  EXPECT_EQ(window.focusWidget(), box);
}

// A tip shown over a modal dialog belongs to it and takes its clicks.
TEST_F(Tips, ATipOverAModalDialogTakesClicks) {
  ReadTipSettings();
  QDialog dialog(&window);
  dialog.resize(500, 300);
  auto* button = new QPushButton("c", &dialog);
  button->setObjectName("EditCompanyBtn");
  button->setGeometry(400, 100, 30, 24);
  bool shown = false;
  QTimer::singleShot(0, &dialog, [&] {
    const bool exposed = QTest::qWaitForWindowExposed(&dialog);
    SetTipHostWindow(&dialog);
    ShowTip(0);
    shown = exposed && TipsForm()->isVisible();
    // Through the window system, where a modal dialog blocks other windows.
    const QPoint at = TipsForm()->lbHint->mapTo(TipsForm(), TipsForm()->lbHint->rect().center());
    QTest::mouseClick(TipsForm()->windowHandle(), Qt::LeftButton, {}, at);
    dialog.reject();
  });
  dialog.exec();
  SetTipHostWindow(&window);
  EXPECT_TRUE(shown);
  EXPECT_EQ(TipState(0), 2);
}

}  // namespace
