// Undo and redo of stamp edits in the real window: a drag, a pop-up turn,
// the properties dialog, a deletion; each one step, restored exactly.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QUndoStack>
#include <memory>

#include "ui/Main.h"
#include "ui/StampPropertyDlg.h"
#include "ui/StampUndo.h"
#include "ui_fixtures.h"
#include "workspace/Stamp.h"

using ui_fixtures::WaitFor;

namespace {

// Accepts every modal dialog without showing it. A stamp properties dialog first gets its scale
// set to 50%, so ShowStampProperties halves the stamp with no user.
class THalfForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  // The properties dialog halves the stamp.
  int ExecModal(QDialog* dialog) override {
    if (auto* d = qobject_cast<TStampPropertyForm*>(dialog)) d->cbScale->setEditText("50%");
    return QDialog::Accepted;
  }
};

// Sets up one company with a sign and a stamp on page 1; the template stores figure1 already
// turned 15 degrees.
class StampUndo : public ui_fixtures::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteSetting(settings::NextFromList, false);
    WriteSetting(settings::AddFluctuation, true);  // the random offsets come back too
    Write("companies.cfg", "[company1]\nname=Первая\nsign1=a1.png\nstamp1=s1.png\n");
    for (const char* f : {"Signatures/a1.png", "Stamps/s1.png"}) {
      QDir().mkpath(QFileInfo(data + f).path());
      QImage img(100, 60, QImage::Format_RGB32);
      img.fill(Qt::black);
      ASSERT_TRUE(img.save(data + f));
    }
    Write("Templates/Счет.tpl",
          "[property]\nkeyword=счет\n"
          "[figure0]\ntype=sign1\nx=900\ny=700\npage=1\n"
          "[figure1]\ntype=stamp1\nx=1800\ny=1500\npage=1\nangle=15\n");
  }
  void Write(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(data + name).path());
    QFile f(data + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static TStamp* Named(const TMainForm& form, const QString& name) {
    return ui_fixtures::NamedStamp(form.FaxImage, name);
  }
};

TEST_F(StampUndo, EachEditIsOneStepAndUndoRestoresItExactly) {
  THalfForm form(QStringList{"2", Fax("Счет 3.tif", 1728, 2200, 1)});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(WaitFor([&] { return form.FaxImage->Stamps->Count() == 2; }));
  EXPECT_FALSE(form.ActionUndo->isEnabled());
  EXPECT_EQ(form.ActionUndo->shortcut(), QKeySequence("Ctrl+Z"));
  EXPECT_EQ(form.ActionRedo->shortcut(), QKeySequence("Ctrl+Y"));
  TStamp* sign = Named(form, "figure0");
  // A snapshot of every stamp taken before any edit; it is compared after undoing everything.
  const TStampSnapshot start = form.Undo->Snapshot();
  const QPoint centre = sign->StampCenter600();
  const int angle = sign->Angle();
  const float scale = sign->Scale();

  // A drag: press, two moves, release.
  const QPoint at(sign->width() / 2, sign->height() / 2);
  QTest::mousePress(sign, Qt::LeftButton, {}, at);
  QTest::mouseMove(sign, at + QPoint(15, 10));
  QTest::mouseMove(sign, at + QPoint(30, 20));
  QTest::mouseRelease(sign, Qt::LeftButton, {}, at + QPoint(30, 20));
  QTest::qWait(20);
  ASSERT_NE(sign->StampCenter600(), centre);
  const QPoint moved = sign->StampCenter600();
  // A whole drag, with both of its moves, counts as one undo step.
  EXPECT_EQ(form.Undo->Stack()->count(), 1);

  form.N901->trigger();  // the dragged stamp is the selection
  EXPECT_EQ(sign->Angle(), angle - 90);
  form.ShowStampProperties(sign);
  EXPECT_FLOAT_EQ(sign->Scale(), 0.5f);
  // Answers Yes to the deletion question so the Delete key removes the selected sign. That makes
  // four steps in all: drag, turn, properties and delete.
  answer = QMessageBox::Yes;
  QTest::keyClick(&form, Qt::Key_Delete);
  EXPECT_EQ(form.FaxImage->Stamps->Count(), 1);
  EXPECT_EQ(form.Undo->Stack()->count(), 4);

  // Four undos bring back the starting snapshot. The sign is looked up by name again because it
  // was deleted and then restored.
  for (int i = 0; i < 4; ++i) form.ActionUndo->trigger();
  EXPECT_EQ(form.Undo->Snapshot(), start);
  sign = Named(form, "figure0");
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->StampCenter600(), centre);
  EXPECT_EQ(sign->Angle(), angle);
  EXPECT_FLOAT_EQ(sign->Scale(), scale);
  EXPECT_EQ(form.FaxImage->Stamps->Count(), 2);
  EXPECT_FALSE(form.ActionUndo->isEnabled());

  // Two redos replay the drag and the turn but not the halving, so the scale is still the starting
  // one and redo stays enabled.
  form.ActionRedo->trigger();
  form.ActionRedo->trigger();
  EXPECT_EQ(sign->StampCenter600(), moved);
  EXPECT_EQ(sign->Angle(), angle - 90);
  EXPECT_FLOAT_EQ(sign->Scale(), scale);
  EXPECT_TRUE(form.ActionRedo->isEnabled());

  // A new edit after undoing drops the steps that were undone.
  sign->SetSelected(true);
  form.N9->trigger();
  EXPECT_FALSE(form.ActionRedo->isEnabled());
  // Another layout starts afresh.
  form.ApplyTemplate(form.CurTemplate, false, true, true);
  EXPECT_FALSE(form.ActionUndo->isEnabled());
}

}  // namespace
