// A template made in the real window from a demo document, as a user makes
// their first one: a new template with a signature, a seal and a label, each
// moved with the mouse and turned from its pop-up menu, a series of edits
// undone and redone, the template saved under a name and a key word; then the
// document is opened again and the template is chosen by its key word and
// laid out as it was saved. With PENDRIX_SCREENSHOTS set the window is kept
// there as PNG at each step.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QUndoStack>
#include <memory>

#include "store/ZelmarPaths.h"
#include "ui/Main.h"
#include "ui/StampButtons.h"
#include "ui/StampPropertyDlg.h"
#include "ui/StampUndo.h"
#include "ui_fixtures.h"
#include "workspace/Stamp.h"

using ui_fixtures::CopyTree;
using ui_fixtures::WaitFor;

namespace {

// The properties dialog that a stamp button opens is accepted as it comes.
class TUserForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  int ExecModal(QDialog* dialog) override {
    return qobject_cast<TStampPropertyForm*>(dialog) ? QDialog::Accepted : QDialog::Rejected;
  }
};

struct Placed {
  QString Key;
  QPoint Centre;  // 1/600 inch, without the random part
  int Angle;
  bool operator==(const Placed&) const = default;
};

std::vector<Placed> Layout(const TMainForm& form) {
  std::vector<Placed> out;
  for (int i = 0; i < form.FaxImage->Stamps->Count(); ++i) {
    const TStamp* s = form.FaxImage->Stamps->Items(i);
    out.push_back({s->StampName(), s->StampCenter600() - s->StampCenterFluct(), s->Angle() - s->AngleFluct()});
  }
  return out;
}

void PrintTo(const Placed& p, std::ostream* os) {
  *os << p.Key.toStdString() << "@(" << p.Centre.x() << "," << p.Centre.y() << ")/" << p.Angle;
}

class TemplateRealUse : public ui_fixtures::WindowTest {
 protected:
  void Shot(TMainForm& form, const QString& name) {
    if (!qEnvironmentVariableIsSet("PENDRIX_SCREENSHOTS")) return;
    QApplication::processEvents();
    form.grab().save(qEnvironmentVariable("PENDRIX_SCREENSHOTS") + "/template-" + name + ".png");
  }
  // Drags a stamp's shown widget (the control, or a label's editor) by
  // (dx, dy) screen pixels with the left button.
  static void Drag(TStamp* s, QPoint by) {
    QWidget* w = s->Memo() && s->Memo()->isVisible() ? s->Memo()->viewport() : static_cast<QWidget*>(s);
    const QPoint from(w->width() / 2, w->height() / 2);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + by), w->mapToGlobal(QPointF(from + by)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, from + by);
    QApplication::processEvents();
  }
};

TEST_F(TemplateRealUse, ANewTemplateIsMadeSavedAndChosenAgain) {
  CopyTree(QStringLiteral(PENDRIX_SOURCE_DATA), data);
  // The user's first template: only the default one is there.
  for (const QString& f : QDir(data + "Templates").entryList({"*.tpl"}, QDir::Files)) {
    if (f != QStringLiteral("По умолчанию.tpl")) {
      ASSERT_TRUE(QFile::remove(data + "Templates/" + f));
    }
  }
  const QString doc = data + "Demo/счет.tif";

  auto form = std::make_unique<TUserForm>(QStringList{doc});
  form->resize(1000, 900);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ASSERT_TRUE(WaitFor([&] { return form->FaxImage->FileName() == doc; }));
  form->SelectScale(form->iScaleWholePageIndex);

  form->ActionNewTemplateExecute();
  ASSERT_TRUE(form->bShowEditPanel);
  EXPECT_EQ(form->FaxImage->Stamps->Count(), 0);
  form->edTemplateName->setText("Мой счет");
  form->KeyWordEd->setText("Вектор");  // the supplier's name in the printed words
  for (const char* key : {"sign1", "stamp1", "label1"}) {
    TButtonFrame* button = form->ButtonsSBx->widget()->findChild<TButtonFrame*>(key);
    ASSERT_NE(button, nullptr) << key;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  ASSERT_EQ(form->FaxImage->Stamps->Count(), 3);
  Shot(*form, "1-added");

  // Each stamp is moved with the mouse; the seal and the signature are turned.
  const QPoint moves[] = {{-60, 120}, {40, 90}, {-30, 160}};
  for (int i = 0; i < 3; ++i) {
    TStamp* s = form->FaxImage->Stamps->Items(i);
    const QPoint before = s->StampCenter600();
    Drag(s, moves[i]);
    EXPECT_NE(s->StampCenter600(), before) << i;
  }
  for (int i : {0, 1}) {
    TStamp* s = form->FaxImage->Stamps->Items(i);
    form->PopupStampMenu(s, s->mapToGlobal(QPoint(1, 1)));
    form->N902->trigger();  // a quarter turn counter-clockwise
    form->pmStamp->hide();
  }
  EXPECT_EQ(form->FaxImage->Stamps->Items(0)->Angle(), 90);
  EXPECT_EQ(form->FaxImage->Stamps->Items(1)->Angle(), 90);
  const std::vector<Placed> edited = Layout(*form);
  Shot(*form, "2-edited");

  // Undo walks the series back to the stamps as they were added, redo forward again.
  QUndoStack* undo = form->Undo->Stack();
  ASSERT_GE(undo->count(), 5);
  while (undo->canUndo() && form->FaxImage->Stamps->Count() == 3 &&
         form->FaxImage->Stamps->Items(0)->Angle() != 0)
    undo->undo();
  EXPECT_EQ(form->FaxImage->Stamps->Items(0)->Angle(), 0);
  EXPECT_NE(Layout(*form), edited);
  while (undo->canRedo()) undo->redo();
  EXPECT_EQ(Layout(*form), edited);

  form->SaveTemplateBtn->click();
  ASSERT_TRUE(QFile::exists(data + "Templates/Мой счет.tpl")) << messages.join("\n").toStdString();
  EXPECT_EQ(form->CurTemplate, data + "Templates/Мой счет.tpl");
  form.reset();

  // Opened again, the document chooses the new template by its key word and
  // lays it out as saved.
  form = std::make_unique<TUserForm>(QStringList{doc});
  form->resize(1000, 900);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ASSERT_TRUE(WaitFor([&] { return form->FaxImage->Stamps->Count() == 3; }));
  EXPECT_EQ(form->CurTemplate, data + "Templates/Мой счет.tpl");
  EXPECT_EQ(Layout(*form), edited);
  form->SelectScale(form->iScaleWholePageIndex);
  Shot(*form, "3-reopened");
}

}  // namespace
