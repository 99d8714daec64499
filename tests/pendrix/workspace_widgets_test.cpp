// The stamp list, the wheel and key hooks, and the transparent label editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <memory>

#include "workspace/Stamp.h"
#include "workspace/HookUnit.h"
#include "workspace/TrMemo.h"

namespace {

TEST(StampList, OwnsItsStampsAndForgetsOnesFreedElsewhere) {
  QWidget form;
  auto list = std::make_unique<TStamptList>();
  QPointer<TStamp> a = new TStamp(&form), b = new TStamp(&form), c = new TStamp(&form), d = new TStamp(&form);
  EXPECT_EQ(list->Add(a), 0);
  EXPECT_EQ(list->Add(b), 1);
  EXPECT_EQ(list->Add(c), 2);
  EXPECT_EQ(list->Add(b), 1);  // held once, so never freed twice
  EXPECT_EQ(list->Add(nullptr), -1);
  EXPECT_EQ(list->Count(), 3);

  delete b.data();  // freed by someone else
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->IndexOf(c), 1);
  EXPECT_EQ(list->First(), a);
  EXPECT_EQ(list->Last(), c);

  a->SetSelected(true);
  c->SetSelected(true);
  EXPECT_EQ(list->SelCount(), 2);

  EXPECT_EQ(list->Extract(a), a.data());  // out of the list, still alive
  EXPECT_TRUE(a);
  EXPECT_EQ(list->SelCount(), 1);
  delete a.data();
  EXPECT_EQ(list->Count(), 1);

  list->Insert(0, d);
  EXPECT_EQ(list->Items(0), d.data());
  EXPECT_EQ(list->Items(5), nullptr);
  EXPECT_EQ(list->Items(-1), nullptr);
  list->Insert(99, d);  // moved to the end, not doubled
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Last(), d.data());

  QPointer<TStamp> e = new TStamp(&form);
  list->SetItems(1, e);  // the replaced stamp is freed
  EXPECT_FALSE(d);
  EXPECT_EQ(list->Items(1), e.data());

  EXPECT_EQ(list->Remove(c), 0);
  EXPECT_FALSE(c);
  EXPECT_EQ(list->Remove(c), -1);

  QPointer<TStamp> f = new TStamp(&form);
  list->Add(f);
  list.reset();  // destroying the list frees what it holds
  EXPECT_FALSE(e);
  EXPECT_FALSE(f);
}

TEST(StampList, ParentDestroyedFirst) {
  TStamptList list;
  {
    QWidget form;
    list.Add(new TStamp(&form));
    list.Add(new TStamp(&form));
  }
  EXPECT_EQ(list.Count(), 0);
  list.Clear();
}

// Makes a shown top-level window the application's active window.
bool Activate(QWidget& window) {
  window.resize(120, 80);
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

TEST(Hooks, EnterAimsBothHooksAndLeaveRemovesThem) {
  THookWindow first, second;
  first.MouseEntered();
  EXPECT_EQ(WheelHookTarget(), &first);
  EXPECT_EQ(KeyHookTarget(), &first);
  second.MouseEntered();  // one hook of each kind: aimed at the newest target
  EXPECT_EQ(WheelHookTarget(), &second);
  first.MouseLeft();  // a late leave of the first does not unhook the second
  EXPECT_EQ(WheelHookTarget(), &second);
  second.MouseLeft();
  EXPECT_EQ(WheelHookTarget(), nullptr);
  EXPECT_EQ(KeyHookTarget(), nullptr);
  {
    THookWindow gone;
    gone.MouseEntered();
  }
  EXPECT_EQ(WheelHookTarget(), nullptr);
  EXPECT_EQ(KeyHookTarget(), nullptr);
  InstallWheelHook(&first);
  RemoveWheelHook();  // as the page view does when it is destroyed
  EXPECT_EQ(WheelHookTarget(), nullptr);
}

TEST(Hooks, MessagesBecomeSingleNotchesAndModifierFlags) {
  QWidget window;
  ASSERT_TRUE(Activate(window));
  THookWindow target;
  QSignalSpy wheel(&target, &THookWindow::MouseWheel);
  auto send = [&](UINT msg, WPARAM w, LPARAM l) {
    THookMessage message(msg, w, l);
    QCoreApplication::sendEvent(&target, &message);
  };
  const LPARAM at = (LPARAM(300) << 16) | 0xFFFB;  // x 300, y -5
  struct Case {
    WPARAM delta;
    int notches;  // 0: no notification
  } cases[] = {{120, 1}, {0xFF88, -1}, {240, 0}, {60, 0}, {0xFF10, 0}};
  for (const Case& c : cases) {
    wheel.clear();
    send(WM_HOOK_MOUSEWHEEL, c.delta, at);
    ASSERT_EQ(wheel.size(), c.notches ? 1 : 0) << c.delta;
    if (c.notches) {
      EXPECT_EQ(wheel[0][0].toInt(), c.notches);
      EXPECT_EQ(wheel[0][2].toPoint(), QPoint(300, -5));
    }
  }
  struct Key {
    WPARAM message;
    LPARAM key;
    bool ctrl, shift;
  } keys[] = {{256, 162, true, false}, {256, 161, true, true}, {257, 163, false, true},
              {257, 160, false, false}, {256, 17, true, false}, {256, 65, true, false}};
  for (const Key& k : keys) {
    send(WM_HOOK_KEY, k.message, k.key);
    EXPECT_EQ(target.CtrlDown(), k.ctrl) << k.key;
    EXPECT_EQ(target.ShiftDown(), k.shift) << k.key;
  }
  wheel.clear();
  send(WM_HOOK_MOUSEWHEEL, 120, 0);
  ASSERT_EQ(wheel.size(), 1);
  EXPECT_EQ(wheel[0][1].value<Qt::KeyboardModifiers>(), Qt::ControlModifier);
  target.MouseLeft();  // leaving clears the flags
  EXPECT_FALSE(target.CtrlDown());

  // Without an active window the messages are ignored.
  window.hide();
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }));
  wheel.clear();
  send(WM_HOOK_MOUSEWHEEL, 120, 0);
  send(WM_HOOK_KEY, 256, 162);
  EXPECT_EQ(wheel.size(), 0);
  EXPECT_FALSE(target.CtrlDown());
}

struct WheelCounter : QWidget {
  using QWidget::QWidget;
  int wheels = 0;
  void wheelEvent(QWheelEvent* event) override {
    ++wheels;
    event->accept();
  }
};

TEST(Hooks, RealInputIsPostedOnceAndPassedOn) {
  QWidget window;
  ASSERT_TRUE(Activate(window));
  auto* child = new WheelCounter(&window);
  child->setGeometry(0, 0, 120, 80);
  child->show();
  THookWindow target;
  QSignalSpy wheel(&target, &THookWindow::MouseWheel);
  target.MouseEntered();

  // A wheel event reaches the window once, however far it propagates.
  QWheelEvent event(QPointF(10, 10), QPointF(window.mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(window.windowHandle(), &event);
  QCoreApplication::processEvents();
  ASSERT_EQ(wheel.size(), 1);
  EXPECT_EQ(wheel[0][0].toInt(), 1);
  EXPECT_EQ(child->wheels, 1);  // the widget under the cursor still gets it

  QTest::keyPress(window.windowHandle(), Qt::Key_Control);
  QCoreApplication::processEvents();
  EXPECT_TRUE(target.CtrlDown());
  QTest::keyRelease(window.windowHandle(), Qt::Key_Control);
  QTest::keyPress(window.windowHandle(), Qt::Key_Shift);
  QCoreApplication::processEvents();
  EXPECT_FALSE(target.CtrlDown());
  EXPECT_TRUE(target.ShiftDown());
  QTest::keyRelease(window.windowHandle(), Qt::Key_Shift);

  target.MouseLeft();
  wheel.clear();
  QCoreApplication::sendEvent(window.windowHandle(), &event);
  QCoreApplication::processEvents();
  EXPECT_EQ(wheel.size(), 0);
}

TEST(TransparentMemo, DashedEdges) {
  using Parts = QList<QPair<int, int>>;
  EXPECT_EQ(DashedEdgeParts(16), (Parts{{0, 5}, {10, 16}}));  // three parts, the middle one missing
  EXPECT_EQ(DashedEdgeParts(12), (Parts{{0, 4}, {8, 12}}));
  EXPECT_EQ(DashedEdgeParts(8), (Parts{{0, 8}}));
  EXPECT_EQ(DashedEdgeParts(40), (Parts{{0, 8}, {16, 24}, {32, 40}}));
  EXPECT_EQ(DashedEdgeParts(0), Parts{});
}

// A red page with a label editor over it.
struct Page {
  QWidget page;
  TTransparentMemo* memo;
  Page() {
    page.resize(100, 60);
    page.setAutoFillBackground(true);
    QPalette p = page.palette();
    p.setColor(QPalette::Window, Qt::red);
    page.setPalette(p);
    memo = new TTransparentMemo(&page);
    memo->setFrameStyle(QFrame::NoFrame);
    memo->setGeometry(10, 10, 40, 32);
    memo->setPlainText("MM");
    QFont font = memo->font();
    font.setPixelSize(14);
    memo->setFont(font);
    page.show();
  }
  QImage Grab() { return page.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

const QRgb kFrame = qRgb(0x9D, 0x5A, 0x11);

TEST(TransparentMemo, PageShowsThroughAndFrameIsPainted) {
  Page p;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.page));
  QImage shot = p.Grab();
  // Below the text the page shows through.
  EXPECT_EQ(shot.pixel(30, 35), qRgb(255, 0, 0));
  // Dashed frame: 40 wide -> drawn [0, 8), [16, 24), [32, 40) on rows 0 and 31.
  for (int x : {0, 7, 16, 23, 32, 39}) EXPECT_EQ(shot.pixel(10 + x, 10), kFrame) << x;
  for (int x : {8, 15, 24, 31}) EXPECT_EQ(shot.pixel(10 + x, 10), qRgb(255, 0, 0)) << x;
  EXPECT_EQ(shot.pixel(10 + 16, 10 + 31), kFrame);
  // 32 high -> n = 2: parts of 6.4, drawn [0, 6), [12, 19), [25, 32) on columns 0 and 39.
  EXPECT_EQ(shot.pixel(10, 10 + 13), kFrame);
  EXPECT_EQ(shot.pixel(10 + 39, 10 + 8), qRgb(255, 0, 0));
  // The grip's first diagonal runs at 45 degrees to (clientW, gh / 4 + clientH - gh + 1),
  // so it crosses the last column one row lower.
  const QSize grip = p.memo->GripSize();
  ASSERT_EQ(grip.width(), grip.height());
  EXPECT_EQ(shot.pixel(10 + 39, 10 + grip.height() / 4 + 32 - grip.height() + 2), kFrame);
  EXPECT_EQ(shot.pixel(10 + 39 - 3, 10 + grip.height() / 4 + 32 - grip.height() + 5), kFrame);

  p.memo->SetSelected(true);  // solid frame
  QTest::qWait(10);
  shot = p.Grab();
  for (int x : {8, 15, 24, 31}) EXPECT_EQ(shot.pixel(10 + x, 10), kFrame) << x;
  EXPECT_EQ(shot.pixel(10 + 39, 10 + 8), kFrame);

  p.memo->SetTransparent(false);  // now it covers the page
  p.memo->SetDrawFrame(false);
  QTest::qWait(10);
  shot = p.Grab();
  EXPECT_EQ(shot.pixel(30, 35), p.memo->palette().color(QPalette::Base).rgb());
  EXPECT_NE(shot.pixel(30, 35), qRgb(255, 0, 0));
  EXPECT_NE(shot.pixel(10, 10), kFrame);
}

TEST(TransparentMemo, GripHitArea) {
  TTransparentMemo memo;
  memo.setFrameStyle(QFrame::NoFrame);
  memo.resize(100, 50);
  memo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
  const QSize g = memo.GripSize();
  ASSERT_GT(g.width(), 4);
  struct Case {
    QPoint at;
    bool inside;
  } cases[] = {
      {{99, 49}, true},
      {{100 - g.width() + 1, 50 - g.height() + 1}, true},
      {{100 - g.width(), 49}, false},  // strictly right of and below the grip's edge
      {{99, 50 - g.height()}, false},
      {{0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(memo.InGrip(c.at), c.inside) << c.at.x() << "," << c.at.y();
}

TEST(TransparentMemo, DrawToPaintsOnlyTheText) {
  Page p;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.page));
  p.memo->SetFontColor(Qt::blue);
  QImage picture(60, 50, QImage::Format_RGB32);
  picture.fill(Qt::green);
  {
    QPainter painter(&picture);
    p.memo->DrawTo(painter, 5, 5);
  }
  int text = 0, outside = 0, frame = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y);
      if (c == kFrame) ++frame;
      if (c == qRgb(0, 255, 0)) continue;
      if (x >= 5 && x < 45 && y >= 5 && y < 37)
        text += qBlue(c) > qRed(c);
      else
        ++outside;
    }
  EXPECT_GT(text, 10);    // the letters, in the font colour
  EXPECT_EQ(outside, 0);  // clipped to the editor's size
  EXPECT_EQ(frame, 0);    // no frame, and the background stays the picture's
  EXPECT_TRUE(p.memo->DrawFrame());

  // An editor that was never shown renders as well (labels render through
  // a hidden editor).
  TTransparentMemo hidden;
  hidden.setFrameStyle(QFrame::NoFrame);
  hidden.resize(40, 30);
  hidden.setPlainText("MM");
  QImage label(40, 30, QImage::Format_RGB32);
  label.fill(Qt::white);
  {
    QPainter painter(&label);
    hidden.DrawTo(painter, 0, 0);
  }
  int dark = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) dark += qGray(label.pixel(x, y)) < 128;
  EXPECT_GT(dark, 5);
}

TEST(TransparentMemo, RoutesInputToItsOwner) {
  Page p;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.page));
  QSignalSpy down(p.memo, &TTransparentMemo::MouseDown);
  QSignalSpy up(p.memo, &TTransparentMemo::MouseUp);
  QSignalSpy wheel(p.memo, &TTransparentMemo::OnMouseWheel);
  QTest::mousePress(p.memo->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(38, 30));
  QTest::mouseRelease(p.memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(38, 30));
  ASSERT_EQ(down.size(), 1);
  EXPECT_EQ(down[0][2].toPoint(), QPoint(38, 30));
  EXPECT_EQ(down[0][1].value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
  EXPECT_TRUE(p.memo->InGrip(down[0][2].toPoint()));
  EXPECT_EQ(up.size(), 1);

  ASSERT_TRUE(QApplication::activeWindow() || Activate(p.page));
  THookMessage notch(WM_HOOK_MOUSEWHEEL, 0xFF88, 0);
  QCoreApplication::sendEvent(p.memo->HookWindow(), &notch);
  ASSERT_EQ(wheel.size(), 1);
  EXPECT_EQ(wheel[0][0].toInt(), -1);

  // Shift shows the text cursor while it is held.
  QTest::keyPress(p.memo, Qt::Key_Shift);
  EXPECT_EQ(p.memo->viewport()->cursor().shape(), Qt::IBeamCursor);
  QTest::keyRelease(p.memo, Qt::Key_Shift);
  EXPECT_EQ(p.memo->viewport()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
