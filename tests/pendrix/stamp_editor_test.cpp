// Changing placed stamps in the real window: the stamp pop-up menu, the
// properties dialog (pages, per-page copies, turns, size) and how the
// dialog reads what was typed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFontDialog>
#include <QScreen>
#include <QUndoStack>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <functional>
#include <memory>

#include "document/BitmapImage.h"
#include "store/keywords.h"
#include "ui/Main.h"
#include "ui/StampPropertyDlg.h"
#include "ui/StampUndo.h"
#include "screenshot.h"
#include "ui_fixtures.h"
#include "workspace/Stamp.h"

using ui_fixtures::WaitFor;

namespace {

// Main window whose modal dialogs are answered by the test instead of a user. A font dialog goes
// to ChooseFont and a stamp properties dialog goes to Fill, and a true answer becomes Accepted.
class TPropertiesForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  // Fills the properties dialog; the dialog is accepted unless it answers false.
  std::function<bool(TStampPropertyForm*)> Fill;
  // Chooses in the font dialog; accepted unless it answers false.
  std::function<bool(QFontDialog*)> ChooseFont;
  // Font dialogs are checked first. Any other dialog type is rejected without being shown, and so
  // is any dialog that arrives while its callback is unset.
  int ExecModal(QDialog* dialog) override {
    if (auto* fonts = qobject_cast<QFontDialog*>(dialog))
      return ChooseFont && ChooseFont(fonts) ? QDialog::Accepted : QDialog::Rejected;
    // qobject_cast gives null for any other dialog type, so the next check covers both an unknown
    // dialog and an unset Fill.
    auto* form = qobject_cast<TStampPropertyForm*>(dialog);
    if (!form || !Fill) return QDialog::Rejected;
    return Fill(form) ? QDialog::Accepted : QDialog::Rejected;
  }
};

// Each test starts from one company with a sign that has two pictures, one stamp picture and one
// label text. The template "Счет" places sign1, stamp1 and label1 on page 1, and the tests look
// those stamps up by the section names figure0, figure1 and figure2.
class StampEditor : public ui_fixtures::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteSetting(settings::NextFromList, false);
    // The sign lists two pictures, a1.png and a1b.png; that is why the next/previous image items
    // work on figure0 in the tests below.
    Write("companies.cfg",
          "[company1]\nname=Первая\nsign1=a1.png?a1b.png\nstamp1=s1.png\nlabel1=l1.txt\n");
    for (const char* f : {"Signatures/a1.png", "Signatures/a1b.png", "Stamps/s1.png"}) Picture(f);
    Write("Labels/l1.txt", "Директор");
    Write("Templates/Счет.tpl",
          "[property]\nkeyword=счет\n"
          "[figure0]\ntype=sign1\nx=900\ny=700\npage=1\n"
          "[figure1]\ntype=stamp1\nx=1800\ny=1500\npage=1\n"
          "[figure2]\ntype=label1\nx=2000\ny=3000\npage=1\n");
  }
  // Creates any missing folders under data before writing. A failed open stops only this helper
  // through ASSERT_TRUE, but it still marks the test as failed.
  void Write(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(data + name).path());
    QFile f(data + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Writes a solid black 100×60 image; QImage::save picks the format from the file extension.
  void Picture(const QString& name) {
    QDir().mkpath(QFileInfo(data + name).path());
    QImage img(100, 60, QImage::Format_RGB32);
    img.fill(Qt::black);
    ASSERT_TRUE(img.save(data + name));
  }
  // Starts the window with the arguments "2" and a generated fax of the given page count, then
  // waits for the window to be exposed and for every page to be loaded. It uses EXPECT_* because
  // gtest allows ASSERT_* only in functions returning void.
  std::unique_ptr<TPropertiesForm> Open(int pages) {
    auto form = std::make_unique<TPropertiesForm>(QStringList{"2", Fax("Счет 1.tif", 1728, 1100, pages)});
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(WaitFor([&] { return form->FaxImage->PageCount() == pages; }));
    return form;
  }
  static TStamp* Named(const TMainForm& form, const QString& name) {
    return ui_fixtures::NamedStamp(form.FaxImage, name);
  }
  // Gives one entry per stamp in list order, written as "name@page", with "h" added when the stamp
  // is hidden. For example, figure1 on page 1 while page 2 is on view gives "figure1@1h".
  static QStringList Names(const TMainForm& form) {
    QStringList names;
    for (int i = 0; i < form.FaxImage->Stamps->Count(); ++i) {
      const TStamp* s = form.FaxImage->Stamps->Items(i);
      names << QString("%1@%2%3").arg(s->objectName()).arg(s->Page()).arg(s->isVisible() ? "" : "h");
    }
    return names;
  }
};

// Checks the stamp menu's items in order and which of them each kind of stamp enables.
TEST_F(StampEditor, PopupMenuItemsAndWhenTheyApply) {
  auto form = Open(1);
  QStringList items;
  // Separators are written as "-" so the expected list shows where the menu is split.
  for (QAction* a : form->pmStamp->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items, (QStringList{"Следущее изображение", "Предыдущее изобращение", "-",
                                "Повернуть по часовой стрелке на 90 градусов",
                                "Повернуть против часовой стрелки на 90 градусов", "Перевернуть на 180 градусов",
                                "Сбросить в исходное состояние", "Удалить", "-", "Шрифт...", "-", "Свойства"}));
  // For each stamp, the case says whether the image items apply (only the two-picture sign) and
  // whether the font item applies (only the label).
  const struct {
    const char* stamp;
    bool images, font;
  } cases[] = {{"figure0", true, false}, {"figure1", false, false}, {"figure2", false, true}};
  for (const auto& c : cases) {
    TStamp* s = Named(*form, c.stamp);
    // Opening the menu on a stamp also selects that stamp, which the next check confirms.
    form->PopupStampMenu(s, s->mapToGlobal(QPoint(2, 2)));
    EXPECT_TRUE(s->Selected()) << c.stamp;
    EXPECT_EQ(form->miNextImage->isEnabled(), c.images) << c.stamp;
    EXPECT_EQ(form->miPrevImage->isEnabled(), c.images) << c.stamp;
    EXPECT_EQ(form->miSelectFonst->isEnabled(), c.font) << c.stamp;
    // Closes the menu so every case opens it afresh.
    form->pmStamp->hide();
  }
  // The menu opened on a stamp outside the selection acts on that stamp alone.
  TStamp* sign = Named(*form, "figure0");
  form->PopupStampMenu(sign, sign->mapToGlobal(QPoint(2, 2)));
  form->pmStamp->hide();
  // The last loop case selected figure2, and opening the menu on figure0 took figure2 out of the
  // selection.
  EXPECT_FALSE(Named(*form, "figure2")->Selected());
  // Next image moves figure0 from a1.png to a1b.png and previous brings it back. The unselected
  // stamp figure1 keeps s1.png.
  form->miNextImage->trigger();
  EXPECT_TRUE(sign->FileName().endsWith("a1b.png")) << sign->FileName().toStdString();
  form->miPrevImage->trigger();
  EXPECT_TRUE(sign->FileName().endsWith("a1.png"));
  EXPECT_TRUE(Named(*form, "figure1")->FileName().endsWith("s1.png"));
}

// N901 turns by -90, N902 by +90 and N1801 by 180, and the angle is the running sum with a full
// turn coming back to 0. For example, 0 + 90 + 180 + 90 = 360, which reads as 0. N9 resets the
// stamp to 0.
TEST_F(StampEditor, PopupTurnsKeepTheSignOfTheSumAndDeleteTakesLabels) {
  auto form = Open(1);
  TStamp* sign = Named(*form, "figure0");
  TStamp* label = Named(*form, "figure2");
  // Entering edit mode first leaves bTemplateChange false, so the first turn is what sets it.
  form->ActionEditTemplate->trigger();
  ASSERT_FALSE(form->bTemplateChange);
  sign->SetSelected(true);
  form->N901->trigger();
  EXPECT_TRUE(form->bTemplateChange);
  EXPECT_EQ(sign->Angle(), -90);
  form->N901->trigger();
  EXPECT_EQ(sign->Angle(), -180);
  form->N1801->trigger();
  EXPECT_EQ(sign->Angle(), 0);
  form->N902->trigger();
  form->N1801->trigger();
  form->N902->trigger();
  EXPECT_EQ(sign->Angle(), 0);  // 90 + 180 + 90 = 360
  form->N902->trigger();
  form->N9->trigger();
  EXPECT_EQ(sign->Angle(), 0);
  EXPECT_EQ(label->Angle(), 0);  // not selected, not turned

  // Saving clears the change flag, so the deletion below is what sets it again.
  form->ActionSaveTemplate->trigger();
  ASSERT_FALSE(form->bTemplateChange);
  label->SetSelected(true);
  // figure0 is still selected from the turns, so deleting removes the sign and the label together
  // and leaves only figure1.
  form->miDeleteStamp->trigger();
  EXPECT_EQ(Names(*form), QStringList{"figure1@1"});
  EXPECT_TRUE(form->bTemplateChange);
}

TEST_F(StampEditor, PerPageCopiesOnAndOff) {
  auto form = Open(3);
  // Page 2 is on view while the dialog runs. So after copies are switched on, figure0___2 is the
  // one visible entry, and the copies for pages 1 and 3 are listed hidden.
  form->FaxImage->SetPageIndex(2);
  TStamp* sign = Named(*form, "figure0");
  // Checks that the dialog opens on "first page" for a page-1 sign and hides the transparency box
  // for it. It then asks for all pages with a separate location per page.
  form->Fill = [](TStampPropertyForm* d) {
    EXPECT_TRUE(d->rbFirstPage->isChecked());
    EXPECT_FALSE(d->CBxTransparent->isVisible());
    d->rbAllPAge->setChecked(true);
    d->CBxDiffLoc->setChecked(true);
    return true;
  };
  ASSERT_TRUE(form->ShowStampProperties(sign));
  EXPECT_EQ(Names(*form), (QStringList{"figure0___2@2", "figure1@1h", "figure2@1h", "figure0___1@1h", "figure0___3@3h"}));
  // Every per-page copy starts at the same centre as the stamp it came from, and each counts its
  // page from the start, not from the end.
  EXPECT_EQ(sign->StampCenter600(), Named(*form, "figure0___3")->StampCenter600());
  EXPECT_FALSE(TagFromEnd(Named(*form, "figure0___3")->Tag));

  // Off again on page 3: that page's copy stays with the element's name.
  form->FaxImage->SetPageIndex(3);
  TStamp* third = Named(*form, "figure0___3");
  form->Fill = [](TStampPropertyForm* d) {
    EXPECT_TRUE(d->rbAllPAge->isChecked());
    EXPECT_TRUE(d->CBxDiffLoc->isChecked());
    d->CBxDiffLoc->setChecked(false);
    d->rbCurPage->setChecked(true);
    d->edPage->setText("3");
    return true;
  };
  ASSERT_TRUE(form->ShowStampProperties(third));
  EXPECT_EQ(Names(*form), (QStringList{"figure1@1h", "figure2@1h", "figure0@3"}));
}

TEST_F(StampEditor, LastPageIsStoredFromTheEndAndCancelChangesNothing) {
  auto form = Open(5);
  form->ActionEditTemplate->trigger();
  TStamp* seal = Named(*form, "figure1");
  form->Fill = [](TStampPropertyForm* d) {
    // On a 5-page fax, "from the end" puts the stamp on page 5 and marks its tag as counting from
    // the end. The saved template then stores page -1.
    d->rbFromEnd->setChecked(true);
    d->rbRot270->click();
    d->cbScale->setEditText("50%");
    // The slider holds tenths, so 40 reads back as a saturation of 4.0.
    d->tbSaturation->setValue(40);
    return true;
  };
  ASSERT_TRUE(form->ShowStampProperties(seal));
  EXPECT_EQ(seal->Page(), 5);
  EXPECT_TRUE(TagFromEnd(seal->Tag));
  EXPECT_EQ(seal->Angle(), 270);
  EXPECT_FLOAT_EQ(seal->Scale(), 0.5f);
  EXPECT_DOUBLE_EQ(seal->Saturation(), 4.0);
  EXPECT_TRUE(form->bTemplateChange);
  form->ActionSaveTemplate->trigger();
  const auto t = ReadTemplate(data + "Templates/Счет.tpl");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Elements.value(1).Page, -1);
  EXPECT_EQ(t->Elements.value(1).Angle, 270);

  // The dialog shows it as "на последней странице"; Cancel keeps everything.
  form->Fill = [](TStampPropertyForm* d) {
    EXPECT_TRUE(d->rbFromEnd->isChecked());
    EXPECT_TRUE(d->rbRot270->isChecked());
    EXPECT_EQ(d->cbScale->currentText(), "50%");
    d->rbFirstPage->setChecked(true);
    d->rbRot0->click();
    return false;
  };
  EXPECT_FALSE(form->ShowStampProperties(seal));
  EXPECT_EQ(seal->Page(), 5);
  EXPECT_EQ(seal->Angle(), 270);
  EXPECT_FALSE(form->bTemplateChange);
}

// Uses the dialog on its own, with no main window.
TEST(StampPropertyForm, ReadsWhatWasTypedWithItsDefaults) {
  TStampPropertyForm d;
  // 45 is not one of the fixed turns, so the free-angle radio is chosen and its box is enabled.
  // Text that is not a number reads as 0, and a fixed turn such as 180 disables the box again.
  d.SetRotAngle(45);
  EXPECT_TRUE(d.rbRotX->isChecked());
  EXPECT_TRUE(d.edAngle->isEnabled());
  EXPECT_EQ(d.RotAngle(), 45);
  d.edAngle->setText("x");
  EXPECT_EQ(d.RotAngle(), 0);
  d.SetRotAngle(180);
  EXPECT_FALSE(d.edAngle->isEnabled());
  EXPECT_EQ(d.RotAngle(), 180);

  // A page number selects "current page" and disables the per-page box, and an empty page box
  // reads as 1. Page 0 enables the per-page box again and reads back as 0.
  d.SetPage(4);
  EXPECT_TRUE(d.rbCurPage->isChecked());
  EXPECT_FALSE(d.CBxDiffLoc->isEnabled());
  d.edPage->setText("");
  EXPECT_EQ(d.Page(), 1);
  d.SetPage(0);
  EXPECT_TRUE(d.CBxDiffLoc->isEnabled());
  EXPECT_EQ(d.Page(), 0);

  // 0.8739 is 87.39%, which is shown as "87%" and read back as 0.87. An empty scale box reads as
  // 1.0.
  d.SetScale(0.8739f);
  EXPECT_EQ(d.cbScale->currentText(), "87%");
  EXPECT_FLOAT_EQ(d.Scale(), 0.87f);
  d.cbScale->setEditText("");
  EXPECT_FLOAT_EQ(d.Scale(), 1.0f);
  // 2.25 becomes 22.5 tenths, which goes to 22, the even neighbour, and so reads back as 2.2.
  d.SetSaturation(2.25);
  EXPECT_EQ(d.tbSaturation->value(), 22);  // halves to the even neighbour
  EXPECT_DOUBLE_EQ(d.Saturation(), 2.2);

  // Only digits, minus, Backspace and Delete reach the page box.
  d.SetPage(5);
  d.edPage->clear();
  d.show();
  // The letter "a" is dropped while the digits and the minus are kept, leaving "1-2".
  QTest::keyClicks(d.edPage, "1a-2");
  EXPECT_EQ(d.edPage->text(), "1-2");
  // The height is taken before switching to a sign, because hiding the transparency box makes the
  // dialog shorter.
  const int full = d.height();
  d.SetStampType(sttSign);
  EXPECT_FALSE(d.CBxTransparent->isVisible());
  EXPECT_LT(d.height(), full);
}

TEST_F(StampEditor, FontDialogChangesALabelsFontAsOneStepAndCancelKeepsIt) {
  auto form = Open(1);
  TStamp* label = Named(*form, "figure2");
  const QFont before = label->Font();
  const QImage picture = ImageFromBitmap(label->OrgPicture());
  QFont offered;
  // The first answer records the font the dialog was preset with, then rejects the dialog.
  form->ChooseFont = [&](QFontDialog* d) {
    offered = d->currentFont();
    return false;
  };
  // StampsShifted is cleared first so the test can see whether the font item sets it: Cancel
  // leaves it false and OK sets it.
  form->FaxImage->SetStampsShifted(false);
  form->PopupStampMenu(label, label->mapToGlobal(QPoint(2, 2)));
  form->miSelectFonst->trigger();
  EXPECT_EQ(QFontInfo(offered).family(), QFontInfo(before).family());  // preset with the label's font
  EXPECT_EQ(offered.pointSize(), before.pointSize());
  EXPECT_EQ(label->Font(), before);
  EXPECT_FALSE(form->FaxImage->StampsShifted());

  // Picks a bold family 6 points larger, then red and Greek in the dialog's own combo boxes, which
  // it finds by object name. If either box is missing it answers false, and the checks below fail.
  form->ChooseFont = [](QFontDialog* d) {
    QFont f = d->currentFont();
    f.setFamily("DejaVu Sans");  // a family with a bold face (installed with the program's fonts)
    f.setBold(true);
    f.setPointSize(f.pointSize() + 6);
    d->setCurrentFont(f);
    // The label's colour and character set are chosen in the same dialog.
    auto* colors = d->findChild<QComboBox*>("FontColorCBx");
    auto* charsets = d->findChild<QComboBox*>("FontCharsetCBx");
    if (!colors || !charsets) return false;
    EXPECT_EQ(charsets->currentText(), "Кириллица");
    screenshot::Save(d, "label_font_dialog");
    colors->setCurrentIndex(colors->findText("Красный"));
    charsets->setCurrentIndex(charsets->findText("Греческий"));
    d->accept();  // as OK does
    return true;
  };
  // The step count is taken before the change so the whole font change can be checked as a single
  // undo step.
  const int steps = form->Undo->Stack()->count();
  form->miSelectFonst->trigger();
  EXPECT_EQ(label->Font().family(), "DejaVu Sans");
  EXPECT_TRUE(label->Font().bold());
  EXPECT_EQ(label->Font().pointSize(), before.pointSize() + 6);
  // The label's record keeps the colour and character set picked in the dialog as the numbers
  // checked here.
  EXPECT_EQ(label->Record().FontColor(), 0x0000FFu);
  EXPECT_EQ(label->Record().FontCharset(), 161);
  // Counts strongly red pixels (red above 200, green and blue below 90) in the redrawn picture.
  // More than 20 of them shows the text was drawn in the chosen colour.
  const QImage red = ImageFromBitmap(label->OrgPicture()).convertToFormat(QImage::Format_RGB32);
  int reds = 0;
  for (int y = 0; y < red.height(); ++y)
    for (int x = 0; x < red.width(); ++x) {
      const QRgb c = red.pixel(x, y);
      reds += qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90;
    }
  EXPECT_GT(reds, 20);  // the text is drawn in red
  EXPECT_NE(ImageFromBitmap(label->OrgPicture()), picture);  // drawn again with the new font
  EXPECT_TRUE(form->FaxImage->StampsShifted());               // a template change
  EXPECT_EQ(form->Undo->Stack()->count(), steps + 1);
  // One undo brings back the label's font from before, so it is no longer bold.
  form->Undo->Stack()->undo();
  EXPECT_FALSE(Named(*form, "figure2")->Font().bold());
}

TEST_F(StampEditor, PropertiesDialogOpensBesideTheStamp) {
  auto form = Open(1);
  const QRect work = form->screen()->availableGeometry();
  TStamp* sign = Named(*form, "figure0");
  QPoint at;
  QSize size;
  // Records where the dialog was placed and its size, then rejects it.
  form->Fill = [&](TStampPropertyForm* d) {
    at = d->pos();
    size = d->size();
    return false;
  };
  // Room on the right: right of the stamp, 10 pixels apart, inside the work
  // area, never over the stamp.
  ASSERT_FALSE(form->ShowStampProperties(sign));
  const QPoint corner = sign->mapToGlobal(QPoint(0, 0));
  const QRect stamp(corner, sign->size());
  // This is a precondition that the window leaves room for the dialog on the right of the stamp.
  ASSERT_LT(corner.x() + sign->width() + 10 + size.width(), work.width());
  // QRect::right() is left + width - 1, so adding 1 + 10 leaves exactly 10 pixels. For example, a
  // stamp at x = 100 that is 100 wide has right() = 199, and the dialog then starts at 210.
  EXPECT_EQ(at.x(), stamp.right() + 1 + 10);
  EXPECT_TRUE(work.contains(QRect(at, size))) << at.x() << "," << at.y();
  EXPECT_LE(at.y(), std::max(corner.y() - 10, work.top()));  // level with the stamp or above
  // No room on the right: left of it.
  form->move(work.width() - form->width() / 3, form->y());
  QApplication::processEvents();
  const QPoint moved = sign->mapToGlobal(QPoint(0, 0));
  ASSERT_GE(moved.x() + sign->width() + 10 + size.width(), work.width());
  ASSERT_FALSE(form->ShowStampProperties(sign));
  // On the left the gap is also 10 pixels: the dialog's left edge is the stamp's x minus the
  // dialog width minus 10.
  EXPECT_EQ(at.x(), moved.x() - size.width() - 10);
}

}  // namespace
