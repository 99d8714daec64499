// The close-all broadcast: listeners of the same user receive it once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "ui/CloseAll.h"
#include "ui_fixtures.h"

using ui_fixtures::WaitFor;

namespace {

TEST(CloseAll, ListenersReceiveTheBroadcastAndDeadSocketsGo) {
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

}  // namespace
