// The main window opens and closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ui/Main.h"

TEST(MainWindow, OpensAndCloses) {
  TMainForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
}
