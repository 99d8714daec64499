// The error window's texts and the program's drawn pictures.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "ui/ErrorDlg.h"
#include "ui/Pictures.h"

namespace {

// The form is built without being shown; its title, heading, the start and end of its text, the
// link's prefix and the button caption are read straight from the widgets, and clicking Ok must
// end it with the Accepted result.
TEST(UiParts, ErrorWindowExplainsWhichFilesOpen) {
  TFormError form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("RIVIVOZO! Pro"));
  EXPECT_EQ(form.TitleLabel->text(), QStringLiteral("Невозможно открыть файл"));
  EXPECT_TRUE(form.TextLabel->text().startsWith(
      QStringLiteral("Программа умеет открывать только такие файлы PDF, которые созданы в ней самой")));
  EXPECT_TRUE(form.TextLabel->text().endsWith(QStringLiteral("напечатайте его на \"виртуальный принтер\" Pendrix.")));
  EXPECT_TRUE(form.LinkLabel->text().startsWith(QStringLiteral("Подробности на")));
  EXPECT_EQ(form.OkBtn->text(), QStringLiteral("Ok"));
  form.OkBtn->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

// Known names give their sizes (86 x 130 for the D pair, 116 x 62 for the E and F buttons); every
// other name in the table, including the bare "E", is expected to give an empty pixmap of 0 x 0.
TEST(UiParts, PicturesHaveTheirSizes) {
  const struct {
    const char* name;
    QSize size;
  } cases[] = {{"D0", {86, 130}}, {"D1", {86, 130}}, {"E0", {116, 62}}, {"E2", {116, 62}},
               {"F1", {116, 62}}, {"F2", {116, 62}}, {"D2", {0, 0}},    {"E3", {0, 0}},
               {"X0", {0, 0}},    {"E", {0, 0}}};
  for (const auto& c : cases) EXPECT_EQ(SendPicture(QString::fromLatin1(c.name)).size(), c.size) << c.name;
  // Normal, hot and pressed differ.
  EXPECT_NE(SendPicture("E0").toImage(), SendPicture("E1").toImage());
  EXPECT_NE(SendPicture("E1").toImage(), SendPicture("E2").toImage());
  EXPECT_NE(PageCursor(1).pixmap().toImage(), PageCursor(2).pixmap().toImage());
  // Only cursor 1 is checked for its hot spot; cursor 2 is compared by picture alone.
  EXPECT_EQ(PageCursor(1).hotSpot(), QPoint(16, 16));
  // Every action picture is drawn (not left blank).
  for (const char* name : {"open", "folder", "email", "fax", "preview", "save", "print", "printsetup", "properties",
                           "exit", "newtemplate", "edittemplate", "savetemplate", "saveconfig", "restoreconfig",
                           "companies", "settings", "help", "update", "about"}) {
    // Each picture is asked for at 48 x 48; it counts as drawn once any pixel has a non-zero
    // alpha, and both loops stop at that first pixel.
    const QImage img = ActionPicture(QString::fromLatin1(name)).pixmap(48, 48).toImage();
    bool drawn = false;
    for (int y = 0; y < img.height() && !drawn; ++y)
      for (int x = 0; x < img.width() && !drawn; ++x) drawn = qAlpha(img.pixel(x, y)) != 0;
    EXPECT_TRUE(drawn) << name;
  }
}

}  // namespace
