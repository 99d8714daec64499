// The close-all broadcast: listeners of the same user receive it once; the
// program's "--close-all" switch closes every running window, each through
// its normal close sequence (two real processes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "ui/CloseAll.h"
#include "ui_fixtures.h"

using ui_fixtures::WaitFor;

namespace {

QString Program() { return QStringLiteral(PENDRIX_BIN_DIR "pendrix"); }

// A runtime folder of the test's own, so that no window of a real session
// hears these broadcasts.
class CloseAll : public ::testing::Test {
 protected:
  testing_support::ScratchDir runtime;
  testing_support::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().substr(0, runtime.path().size() - 1)};
};

TEST_F(CloseAll, ListenersReceiveTheBroadcastAndDeadSocketsGo) {
  TCloseAllListener a;
  ASSERT_TRUE(a.Listening());
  EXPECT_TRUE(a.SocketPath().startsWith(CloseAllFolder() + CloseAllPrefix()));
  QSignalSpy received(&a, &TCloseAllListener::Received);
  // A name left by an instance that ended without closing its socket.
  const QString dead = CloseAllFolder() + CloseAllPrefix() + "999999999";
  QFile f(dead);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();

  EXPECT_EQ(BroadcastCloseAll(), 1);
  EXPECT_TRUE(WaitFor([&] { return received.count() == 1; }));
  EXPECT_FALSE(QFile::exists(dead));
  // The sender can leave itself out.
  EXPECT_EQ(BroadcastCloseAll(a.SocketPath()), 0);
  QTest::qWait(50);
  EXPECT_EQ(received.count(), 1);
}

// Closing all belongs to the graphical session: another display, or none,
// reaches no window of this one.
TEST_F(CloseAll, TheBroadcastStaysOnItsDisplay) {
  std::unique_ptr<TCloseAllListener> listener;
  {
    testing_support::ScopedEnv display("DISPLAY", ":5");
    listener = std::make_unique<TCloseAllListener>();
  }
  ASSERT_TRUE(listener->Listening());
  QSignalSpy received(listener.get(), &TCloseAllListener::Received);
  const struct {
    const char* display;  // null: none
    int reached;
  } cases[] = {{":7", 0}, {":50", 0}, {nullptr, 0}, {":5.0", 1}, {":5", 1}};
  for (const auto& c : cases) {
    const QByteArray old = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    if (c.display)
      qputenv("DISPLAY", c.display);
    else
      qunsetenv("DISPLAY");
    EXPECT_EQ(BroadcastCloseAll(), c.reached) << (c.display ? c.display : "no display");
    old.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", old);
    if (!wayland.isNull()) qputenv("WAYLAND_DISPLAY", wayland);
  }
  EXPECT_TRUE(WaitFor([&] { return received.count() == 2; }));
}

TEST_F(CloseAll, SwitchClosesEveryRunningWindow) {
  // The program refuses to start while the library lacks an entry point:
  // the built library must have every one.
  BindFaxkit(QStringLiteral(PENDRIX_FAXKIT_LIB));
  const bool complete = FaxkitLoaded();
  const QString missing = FaxkitError();
  UnbindFaxkit();
  ASSERT_TRUE(complete) << "library incomplete: " << missing.toStdString();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("PENDRIX_SKIP_PRINTER_CHECK", "1");
  // A user of their own, whose first start both windows make at once (each
  // copies the data folder), apart from other tests' windows.
  testing_support::ScratchDir home;
  env.insert("XDG_DATA_HOME", QString::fromStdString(home.file("data")));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.file("config")));
  QProcess first, second;
  for (QProcess* p : {&first, &second}) {
    p->setProcessEnvironment(env);
    p->start(Program(), {});
  }
  ASSERT_TRUE(first.waitForStarted() && second.waitForStarted());
  auto listening = [&](QProcess& p) {
    return QFile::exists(CloseAllFolder() + CloseAllPrefix() + QString::number(p.processId()));
  };
  // Generous waits: two windows start side by side on a loaded machine
  // (sanitizer builds, tests running in parallel).
  ASSERT_TRUE(WaitFor([&] { return listening(first) && listening(second); }, 60000))
      << first.readAllStandardError().toStdString();

  QProcess sender;
  sender.setProcessEnvironment(env);
  sender.start(Program(), {QString::fromLatin1(kCloseAllSwitch)});
  ASSERT_TRUE(sender.waitForFinished(30000));
  EXPECT_EQ(sender.exitCode(), 0);
  for (QProcess* p : {&first, &second}) {
    EXPECT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
  }
  EXPECT_FALSE(listening(first));
}

}  // namespace
