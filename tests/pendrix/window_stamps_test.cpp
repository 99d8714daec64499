// Stamps in the real main window: where they are shown at every zoom and
// turn, the template list driven by keys, adding stamps without a template,
// the unsaved-template question, and the window's stamp keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QListWidget>
#include <QTest>
#include <QTextCursor>
#include <QUndoStack>
#include <QToolButton>
#include <functional>
#include <memory>

#include "document/BitmapImage.h"
#include "store/PDCommon.h"
#include "store/keywords.h"
#include "ui/Main.h"
#include "ui/StampButtons.h"
#include "ui/StampUndo.h"
#include "ui/TipsUnit.h"
#include "screenshot.h"
#include "ui_fixtures.h"
#include "workspace/Stamp.h"

using ui_fixtures::WaitFor;

namespace {

// Dialogs opened by the window are answered by the test.
class TAnsweredForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  std::function<int(QDialog*)> Dialog;
  QStringList Dialogs;
  int ExecModal(QDialog* dialog) override {
    Dialogs << dialog->windowTitle();
    return Dialog ? Dialog(dialog) : QDialog::Rejected;
  }
};

class WindowStamps : public ui_fixtures::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteSetting(settings::NextFromList, false);  // every stamp starts at its first picture
    Write("companies.cfg",
          "[settings]\nsign1=Подпись директора\n"
          "[company1]\nname=Первая\nsign1=a1.png?a1b.png\nsign1_res=200?200\nstamp1=s1.png\nstamp1_res=200\n"
          "label1=l1.txt\n"
          "[company2]\nname=Вторая\nsign1=a2.png\nstamp1=s2.png\n");
    for (const char* f : {"Signatures/a1.png", "Signatures/a1b.png", "Signatures/a2.png", "Stamps/s1.png",
                          "Stamps/s2.png"})
      Picture(f, 120, 80);
    Picture("Signatures/a1b.png", 90, 50);
    Write("Labels/l1.txt", "Директор");
    // A signature on the first page, a seal on every page far right (outside
    // the view at 100 %), a label low on the page.
    Write("Templates/Счет.tpl",
          "[property]\nkeyword=счет\n"
          "[figure0]\ntype=sign1\nx=900\ny=700\npage=1\nangle=0\nscale=1\n"
          "[figure1]\ntype=stamp1\nx=4800\ny=3000\npage=0\nangle=30\nscale=1\n"
          "[figure2]\ntype=label1\nx=2000\ny=5000\npage=1\n");
    Write("Templates/Акт.tpl", "[property]\nkeyword=акт\n[figure0]\ntype=stamp1\nx=1200\ny=1200\npage=1\n");
    Write("Templates/Договор.tpl", "[property]\nkeyword=договор\n[figure0]\ntype=sign1\nx=2400\ny=2400\npage=1\n");
  }

  void Write(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(data + name).path());
    QFile f(data + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void Picture(const QString& name, int w, int h) {
    QDir().mkpath(QFileInfo(data + name).path());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    ASSERT_TRUE(img.save(data + name));
  }
  // The window shown on a document, the document's template laid out.
  std::unique_ptr<TAnsweredForm> Open(const QString& doc, int pages) {
    auto form = std::make_unique<TAnsweredForm>(QStringList{"2", doc});
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(WaitFor([&] { return form->FaxImage->PageCount() == pages; }));
    return form;
  }
  static TStamp* Named(const TMainForm& form, const QString& name) {
    return ui_fixtures::NamedStamp(form.FaxImage, name);
  }
  static TButtonFrame* Button(const TMainForm& form, const QString& key) {
    return form.ButtonsSBx->widget()->findChild<TButtonFrame*>(key);
  }
  QByteArray Bytes(const QString& name) {
    QFile f(data + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static QStringList Names(const TMainForm& form) {
    QStringList names;
    for (int i = 0; i < form.FaxImage->Stamps->Count(); ++i) names << form.FaxImage->Stamps->Items(i)->objectName();
    return names;
  }
};

// Types text (any script) into a box as keystrokes.
void Type(QWidget* box, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Where a page point (page pixels of the unturned page) is shown, in the
// window's coordinates.
QPointF ShownAt(const TMainForm& form, QPointF p) {
  const TFaxImage* v = form.FaxImage;
  const double w = v->FaxWidth(), h = v->FaxHeight();
  QPointF turned = p;
  switch (v->Orientation()) {
    case ar90: turned = {h - p.y(), p.x()}; break;
    case ar180: turned = {w - p.x(), h - p.y()}; break;
    case ar270: turned = {p.y(), w - p.x()}; break;
    default: break;
  }
  const QPoint origin = v->mapTo(&form, QPoint(v->FaxLeft(), v->FaxTop()));
  return QPointF(origin) + turned * v->Scale();
}

TEST_F(WindowStamps, StampsSitOnTheirPagePlaceAtEveryZoomAndTurnAndNeverOverTheRightPanel) {
  auto form = Open(Fax("Счет 12.tif", 1728, 2200, 1), 1);
  ASSERT_EQ(form->FaxImage->Stamps->Count(), 3);
  const QRect panel(form->RightPanel->mapTo(form.get(), QPoint()), form->RightPanel->size());
  const double dpi = form->FaxImage->GetPageDimension(0);
  int underPanel = 0;
  for (int turn = 0; turn < 4; ++turn) {
    for (int zoom : {0, 3, form->iScaleWholePageIndex}) {  // 100 %, a list entry, whole page
      form->SelectScale(zoom);
      QApplication::processEvents();
      SCOPED_TRACE(QString("turn %1 zoom %2").arg(turn).arg(form->ScalesCBx->currentText()).toStdString());
      for (int i = 0; i < form->FaxImage->Stamps->Count(); ++i) {
        TStamp* s = form->FaxImage->Stamps->Items(i);
        // A label upright on screen is shown by its editor, one on its side
        // by its control.
        const bool upright = s->StampType() == sttLabel && (s->Angle() + 360 - 90 * turn) % 360 == 0;
        QWidget* shown = upright ? static_cast<QWidget*>(s->Memo()) : s;
        ASSERT_NE(shown, nullptr) << i;
        ASSERT_TRUE(shown->isVisible()) << i;
        if (upright) {
          EXPECT_FALSE(s->isVisible());
        }
        const QPointF page(s->StampCenter600().x() * dpi / 600, s->StampCenter600().y() * dpi / 600);
        const QPointF want = ShownAt(*form, page);
        const QPointF got =
            QPointF(shown->mapTo(form.get(), QPoint())) + QPointF(shown->width(), shown->height()) / 2;
        EXPECT_NEAR(got.x(), want.x(), 2) << s->objectName().toStdString();
        EXPECT_NEAR(got.y(), want.y(), 2) << s->objectName().toStdString();
        if (panel.contains(want.toPoint())) {
          ++underPanel;
        } else if (form->FaxImage->geometry().contains(form->FaxImage->parentWidget()->mapFrom(form.get(), want.toPoint()))) {
          // Over the page view the stamp takes the mouse where it is shown.
          QWidget* under = form->childAt(want.toPoint());
          EXPECT_TRUE(under == shown || shown->isAncestorOf(under)) << s->objectName().toStdString();
        }
      }
      // The right panel keeps every click and shows no stamp.
      for (int y = panel.top(); y < panel.bottom(); y += 7)
        for (int x = panel.left(); x < panel.right(); x += 7)
          for (QWidget* w = form->childAt(x, y); w; w = w->parentWidget())
            ASSERT_TRUE(!qobject_cast<TStamp*>(w) && !qobject_cast<TTransparentMemo*>(w)) << x << "," << y;
    }
    form->bbClockwise->click();
  }
  EXPECT_GT(underPanel, 0) << "no stamp lay where the right panel is: the fixture shows nothing";
}

TEST_F(WindowStamps, ArrowKeysInTheTemplateListApplyTheTemplate) {
  auto form = Open(Fax("Счет 12.tif"), 1);
  ASSERT_EQ(form->CurTemplate, data + "Templates/Счет.tpl");
  form->lbTemplate->setFocus();
  QTest::keyClick(form->lbTemplate, Qt::Key_Down);
  EXPECT_EQ(form->CurTemplate, data + "Templates/Акт.tpl");
  EXPECT_EQ(form->CurTemplateIndex, 1);
  EXPECT_EQ(Names(*form), QStringList{"figure0"});
  EXPECT_EQ(form->FaxImage->Stamps->Items(0)->StampName(), "stamp1");
  QTest::keyClick(form->lbTemplate, Qt::Key_Up);
  EXPECT_EQ(form->CurTemplate, data + "Templates/Счет.tpl");
  EXPECT_EQ(form->FaxImage->Stamps->Count(), 3);
  QTest::keyClick(form->lbTemplate, Qt::Key_End);  // "Вручную"
  EXPECT_TRUE(form->bShowEditPanel);
  EXPECT_EQ(form->FaxImage->Stamps->Count(), 0);
  QTest::keyClick(form->lbTemplate, Qt::Key_Up);  // back to a template: the panel goes
  EXPECT_FALSE(form->bShowEditPanel);
  EXPECT_EQ(form->CurTemplate, data + "Templates/Договор.tpl");
}

TEST_F(WindowStamps, ManualModeKeepsAStampPanelThatPlacesStamps) {
  auto form = Open(Fax("Счет 12.tif", 1728, 2200, 2), 2);
  form->lbTemplate->setCurrentRow(form->lbTemplate->count() - 1);
  form->lbTemplateClick();
  ASSERT_TRUE(form->bShowEditPanel);
  EXPECT_FALSE(form->bEditTemplate);
  EXPECT_EQ(form->EditTemplateGBx->title(), "Редактирование");
  EXPECT_EQ(form->EditTemplateGBx->minimumHeight(), 160);
  EXPECT_TRUE(form->TemplateGBx->isVisible());
  EXPECT_FALSE(form->edTemplateName->isVisible());
  EXPECT_FALSE(form->CancelBtn->isVisible());
  // Below the template box, above the view box; the stamp box fills it.
  EXPECT_EQ(form->EditTemplateGBx->y(), form->TemplateGBx->geometry().bottom() + 1);
  EXPECT_EQ(form->AddToTemplLb->y(), form->LbTemplateName->y());
  EXPECT_EQ(form->ButtonsSBx->y(), form->AddToTemplLb->geometry().bottom() + 1 + 4);
  EXPECT_EQ(form->ButtonsSBx->geometry().bottom() + 1, form->EditTemplateGBx->height() - 4);
  QStringList keys;
  for (TButtonFrame* b : form->StampBtnList) keys << b->objectName() + "=" + b->CaptionLabel->text();
  EXPECT_EQ(keys, (QStringList{"sign1=Подпись директора", "stamp1=Печать 1", "label1=Надпись 1"}));

  // Cancel in the properties dialog leaves nothing behind.
  form->FaxImage->SetPageIndex(2);
  QTest::mouseClick(Button(*form, "sign1"), Qt::LeftButton);
  EXPECT_EQ(form->Dialogs, QStringList{"Свойства"});
  EXPECT_EQ(form->FaxImage->Stamps->Count(), 0);
  EXPECT_FALSE(form->FaxImage->StampsShifted());
  EXPECT_FALSE(form->bTemplateChange);

  form->Dialog = [](QDialog*) { return QDialog::Accepted; };
  QTest::mouseClick(Button(*form, "sign1")->CaptionLabel, Qt::LeftButton);
  ASSERT_EQ(Names(*form), QStringList{"figure0"});
  TStamp* s = form->FaxImage->Stamps->Items(0);
  EXPECT_EQ(s->StampType(), sttSign);
  EXPECT_EQ(s->Page(), 2);
  EXPECT_TRUE(TagFromEnd(s->Tag));  // placed on the last page
  const int d = form->FaxImage->GetPageDimension(0);
  EXPECT_EQ(s->StampCenter600(), QPoint(qRound(1728 * 600.0 / d / 2), qRound(2200 * 600.0 / d / 2)));
  EXPECT_TRUE(s->isVisible());
  EXPECT_FALSE(form->bTemplateChange);  // no template is edited
  QTest::mouseClick(Button(*form, "stamp1")->GlyphImage, Qt::LeftButton);
  EXPECT_EQ(Names(*form), (QStringList{"figure0", "figure1"}));
}

TEST_F(WindowStamps, YesToTheTemplateQuestionSaves) {
  auto form = Open(Fax("Счет 12.tif"), 1);
  form->ActionEditTemplate->trigger();
  ASSERT_TRUE(form->bEditTemplate);
  EXPECT_EQ(form->EditTemplateGBx->title(), "Редактирование шаблона");
  EXPECT_FALSE(form->TemplateGBx->isVisible());
  EXPECT_EQ(form->edTemplateName->text(), "Счет");
  EXPECT_EQ(form->KeyWordEd->text(), "счет");
  EXPECT_EQ(form->CancelBtn->text(), "Закрыть");
  EXPECT_FALSE(form->SaveTemplateBtn->isEnabled());
  Named(*form, "figure0")->SetStampCenter600({1000, 800});
  EXPECT_TRUE(form->bTemplateChange);
  EXPECT_EQ(form->CancelBtn->text(), "Отмена");
  EXPECT_TRUE(form->SaveTemplateBtn->isEnabled());

  // Choosing another template asks; Yes writes the move.
  answer = QMessageBox::Yes;
  form->lbTemplate->setCurrentRow(1);
  form->lbTemplateClick();
  EXPECT_EQ(messages, QStringList{"Шаблон Счет.tpl изменен. Сохранить?"});
  EXPECT_EQ(ReadTemplate(data + "Templates/Счет.tpl")->Elements.value(0).X, 1000);
  EXPECT_EQ(form->CurTemplate, data + "Templates/Акт.tpl");
  EXPECT_FALSE(form->bShowEditPanel);

  // Closing asks too, and Yes saves a new template under the name typed.
  messages.clear();
  form->Dialog = [](QDialog*) { return QDialog::Accepted; };
  form->ActionNewTemplate->trigger();
  EXPECT_EQ(form->FaxImage->Stamps->Count(), 0);
  Type(form->edTemplateName, "Письмо");
  QTest::mouseClick(Button(*form, "stamp1"), Qt::LeftButton);
  ASSERT_TRUE(form->bTemplateChange);
  EXPECT_TRUE(form->close());
  EXPECT_EQ(messages, QStringList{"Шаблон изменен. Сохранить?"});
  const auto saved = ReadTemplate(data + "Templates/Письмо.tpl");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->Elements.size(), 1);
  EXPECT_EQ(saved->Elements[0].Type, "stamp1");
  EXPECT_EQ(saved->Elements[0].Page, -1);  // placed on the last page
}

// On an 800 x 600 screen every control of the right panel can be reached
// while a template is edited: a panel too high for the window scrolls, and
// the window fits the screen.
TEST_F(WindowStamps, EveryPanelControlIsReachableAt800By600WhileEditing) {
  auto form = Open(Fax("Счет 12.tif"), 1);
  EXPECT_LE(form->minimumWidth(), 800);
  EXPECT_LE(form->minimumHeight(), 600 - 30);  // a window title above it
  form->resize(800, 570);
  form->ActionEditTemplate->trigger();
  ASSERT_TRUE(form->bEditTemplate);
  QCoreApplication::processEvents();
  const QWidget* viewport = form->RightScroll->viewport();
  for (QWidget* w : std::initializer_list<QWidget*>{
           form->FileNameEdit, form->DragImage, form->CompanyCBx, form->edTemplateName, form->KeyWordEd,
           form->ButtonsSBx, form->SaveTemplateBtn, form->CancelBtn, form->DeleteTemplateBtn, form->ScalesCBx,
           form->bbClockwise, form->bbCounterClockwise, form->PrevBtn, form->NextBtn, form->PageEd}) {
    SCOPED_TRACE(w->objectName().toStdString());
    ASSERT_TRUE(w->isVisibleTo(form.get()));
    // Scrolled to as a user would, until the whole control shows.
    const QPoint centre = w->mapTo(form->RightPanel, w->rect().center());
    form->RightScroll->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
    QCoreApplication::processEvents();
    const QRect shown(w->mapTo(viewport, QPoint()), w->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << shown.y() << " " << shown.height() << " in " << viewport->height();
  }
  // The panel keeps its width beside the scroll bar; the page view is left of both.
  EXPECT_EQ(form->RightPanel->width(), 230);
  EXPECT_LE(form->FaxImage->mapTo(form.get(), QPoint(form->FaxImage->width(), 0)).x(),
            form->RightScroll->mapTo(form.get(), QPoint()).x());
  screenshot::Save(form.get(), "edit_800x600");
  form->CancelBtn->click();
  EXPECT_FALSE(form->bShowEditPanel);
}

TEST_F(WindowStamps, RenameOntoAnotherTemplateChangesNothing) {
  auto form = Open(Fax("Счет 12.tif"), 1);
  const QByteArray invoice = Bytes("Templates/Счет.tpl"), act = Bytes("Templates/Акт.tpl");
  form->ActionEditTemplate->trigger();
  form->edTemplateName->selectAll();
  Type(form->edTemplateName, "акт");
  EXPECT_TRUE(form->bTemplateNameChange);
  EXPECT_TRUE(form->ActionSaveTemplate->isEnabled());
  form->ActionSaveTemplate->trigger();
  EXPECT_EQ(messages, QStringList{"Шаблон с именем \"акт\" уже существует."});
  EXPECT_EQ(Bytes("Templates/Счет.tpl"), invoice);
  EXPECT_EQ(Bytes("Templates/Акт.tpl"), act);
  EXPECT_TRUE(form->bShowEditPanel);
  EXPECT_EQ(form->CurTemplate, data + "Templates/Счет.tpl");

  // A free name renames the file and the list item, in its sorted place.
  form->edTemplateName->selectAll();
  Type(form->edTemplateName, "Бланк");
  form->ActionSaveTemplate->trigger();
  EXPECT_FALSE(QFile::exists(data + "Templates/Счет.tpl"));
  EXPECT_TRUE(QFile::exists(data + "Templates/Бланк.tpl"));
  EXPECT_EQ(form->CurTemplate, data + "Templates/Бланк.tpl");
  EXPECT_EQ(form->lbTemplate->currentItem()->text(), "Бланк");
}

TEST_F(WindowStamps, NewTemplateCancelledWithNoBringsTheOldOneBack) {
  auto form = Open(Fax("Счет 12.tif"), 1);
  form->Dialog = [](QDialog*) { return QDialog::Accepted; };
  form->ActionNewTemplate->trigger();
  EXPECT_TRUE(form->bNewTemplate);
  EXPECT_TRUE(form->edTemplateName->text().isEmpty());
  QTest::mouseClick(Button(*form, "sign1"), Qt::LeftButton);
  ASSERT_EQ(Names(*form), QStringList{"figure0"});
  answer = QMessageBox::No;
  QTest::mouseClick(form->CancelBtn, Qt::LeftButton);
  EXPECT_EQ(messages, QStringList{"Шаблон  изменен. Сохранить?"});
  EXPECT_FALSE(form->bShowEditPanel);
  EXPECT_EQ(form->CurTemplate, data + "Templates/Счет.tpl");
  EXPECT_EQ(form->lbTemplate->currentRow(), 0);
  EXPECT_EQ(Names(*form), (QStringList{"figure0", "figure1", "figure2"}));
  EXPECT_EQ(Named(*form, "figure1")->StampName(), "stamp1");
  EXPECT_FALSE(QFile::exists(data + "Templates/.tpl"));
}

TEST_F(WindowStamps, PasteDeleteAndCtrlWheelOnStamps) {
  auto form = Open(Fax("Счет 12.tif"), 1);
  form->Dialog = [](QDialog*) { return QDialog::Accepted; };
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  QApplication::clipboard()->setImage(picture);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  } pastes[] = {{Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier}};
  for (const auto& p : pastes) {
    const int before = form->FaxImage->Stamps->Count();
    QTest::keyClick(form.get(), p.key, p.mods);
    ASSERT_EQ(form->FaxImage->Stamps->Count(), before + 1) << p.key;
    const TStamp* s = form->FaxImage->Stamps->Last();
    EXPECT_EQ(s->StampType(), sttFromClipboard);
    EXPECT_EQ(s->StampName(), "clipboard_picture");
    EXPECT_EQ(s->GroupIndex(), 1);
  }
  EXPECT_EQ(Names(*form), (QStringList{"figure0", "figure1", "figure2", "figure3", "figure4"}));
  QApplication::clipboard()->clear();
  QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);  // text or nothing: no stamp
  EXPECT_EQ(form->FaxImage->Stamps->Count(), 5);

  // Ctrl + wheel over a signature takes the element's next picture, round the list.
  TStamp* sign = Named(*form, "figure0");
  ASSERT_TRUE(sign->FileName().endsWith("a1.png"));
  sign->WheelNotch(1, true, false);
  EXPECT_TRUE(sign->FileName().endsWith("a1b.png")) << sign->FileName().toStdString();
  EXPECT_EQ(sign->ImageNumber(), 1);
  sign->WheelNotch(1, true, false);
  EXPECT_TRUE(sign->FileName().endsWith("a1.png"));
  sign->WheelNotch(-1, true, false);
  EXPECT_EQ(sign->ImageNumber(), 1);

  // Delete: one question for the selection, naming a single stamp; labels stay.
  sign->SetSelected(true);
  answer = QMessageBox::No;
  QTest::keyClick(form.get(), Qt::Key_Delete);
  EXPECT_EQ(messages, QStringList{"Удалить элемент \"Подпись директора\"?"});
  EXPECT_EQ(form->FaxImage->Stamps->Count(), 5);
  for (const char* name : {"figure1", "figure2"}) Named(*form, name)->SetSelected(true);
  messages.clear();
  form->FileNameEdit->setFocus();
  QTest::keyClick(form->FileNameEdit, Qt::Key_Delete);  // the text box keeps its key
  EXPECT_TRUE(messages.isEmpty());
  form->FileNameEdit->clearFocus();
  answer = QMessageBox::Yes;
  QTest::keyClick(form.get(), Qt::Key_Delete);
  EXPECT_EQ(messages, QStringList{"Удалить графические элементы?"});
  EXPECT_EQ(Names(*form), (QStringList{"figure2", "figure3", "figure4"}));
}

// The properties dialog lies wholly on the work area beside a stamp at the
// screen's edge, without minimize and maximize buttons.
TEST_F(WindowStamps, PropertiesDialogStaysOnTheWorkArea) {
  auto form = Open(Fax("Счет 12.tif"), 1);
  const QRect work = form->screen()->availableGeometry();
  QList<QRect> placed;
  form->Dialog = [&](QDialog* d) {
    placed << d->frameGeometry();
    screenshot::Save(d, "stamp_properties_" + QString::number(placed.size()));
    EXPECT_FALSE(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    return QDialog::Rejected;
  };
  TStamp* label = Named(*form, "figure2");
  ASSERT_NE(label, nullptr);
  QWidget* shown = label->Memo()->isVisible() ? static_cast<QWidget*>(label->Memo()) : label;
  // The label at the left edge of the screen, at the top, then at the bottom.
  for (const QPoint to : {QPoint(work.left() + 5, work.center().y()), QPoint(work.center().x(), work.top() + 2),
                          QPoint(work.center().x(), work.bottom() - 5)}) {
    form->move(form->pos() + to - shown->mapToGlobal(QPoint(0, 0)));
    QApplication::processEvents();
    EXPECT_FALSE(form->ShowStampProperties(label));
  }
  ASSERT_EQ(placed.size(), 3);
  for (const QRect& r : placed) EXPECT_TRUE(work.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

// A pressed stamp is nudged by the arrow keys (one step each) and copied with Ctrl+C.
TEST_F(WindowStamps, ArrowKeysNudgeAndCtrlCCopiesTheSelectedStamp) {
  auto form = Open(Fax("Счет 12.tif"), 1);
  TStamp* sign = Named(*form, "figure0");
  ASSERT_NE(sign, nullptr);
  form->SelectScale(0);  // 100 %: a screen pixel is a page pixel
  QApplication::processEvents();
  QTest::mouseClick(sign, Qt::LeftButton, Qt::NoModifier, QPoint(sign->width() / 2, sign->height() / 2));
  ASSERT_TRUE(sign->Selected());
  const QPoint left(sign->StampLeft(), sign->StampTop());
  const int steps = form->Undo->Stack()->count();
  QTest::keyClick(form.get(), Qt::Key_Right);
  QTest::keyClick(form.get(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(QPoint(sign->StampLeft(), sign->StampTop()), left + QPoint(1, 10));
  EXPECT_EQ(form->Undo->Stack()->count(), steps + 2);
  EXPECT_TRUE(form->FaxImage->StampsShifted());
  QApplication::clipboard()->clear();
  QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), QSize(120, 80));
  // In a text box the keys stay the box's.
  form->FileNameEdit->setFocus();
  QTest::keyClick(form->FileNameEdit, Qt::Key_Left);
  EXPECT_EQ(QPoint(sign->StampLeft(), sign->StampTop()), left + QPoint(1, 10));
}

TEST_F(WindowStamps, ALabelIsTypedMovedAndResizedOnThePage) {
  auto form = Open(Fax("Счет 12.tif"), 1);
  form->SelectScale(0);  // 100 %
  QApplication::processEvents();
  TStamp* label = Named(*form, "figure2");
  ASSERT_NE(label, nullptr);
  TTransparentMemo* memo = label->Memo();
  ASSERT_NE(memo, nullptr);
  ASSERT_TRUE(memo->isVisible());
  EXPECT_FALSE(label->isVisible());
  EXPECT_EQ(memo->toPlainText(), "Директор");
  const QImage before = ImageFromBitmap(label->OrgPicture());

  // Typed text goes into the label and its picture, the window's Delete and
  // paste keys stay with the editor.
  QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(3, 3));  // caret only
  EXPECT_TRUE(label->Selected());
  ASSERT_TRUE(memo->hasFocus());
  memo->moveCursor(QTextCursor::End);
  for (const QChar c : QString(" Иванов")) {  // typed as a keyboard layout gives them
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(memo, &press);
  }
  EXPECT_EQ(label->Text(), "Директор Иванов");
  EXPECT_NE(ImageFromBitmap(label->OrgPicture()), before);
  messages.clear();
  memo->moveCursor(QTextCursor::Start);
  QTest::keyClick(memo, Qt::Key_Delete);
  EXPECT_EQ(label->Text(), "иректор Иванов");
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(form->FaxImage->Stamps->Count(), 3);
  QApplication::clipboard()->setText("К.");
  QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(label->Text(), "К.иректор Иванов");
  EXPECT_EQ(form->FaxImage->Stamps->Count(), 3);

  // The grip resizes the label by what the mouse moved (at 100 % one screen
  // pixel is one page pixel), keeping its top-left corner; the page place follows.
  const int width = label->StampWidth(), height = label->StampHeight();
  const int left = label->StampLeft(), top = label->StampTop();
  form->FaxImage->SetStampsShifted(false);
  const QPoint grip(memo->viewport()->width() - 2, memo->viewport()->height() - 2);
  ASSERT_TRUE(memo->InGrip(grip));
  QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, grip);
  QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(40, 20)), memo->viewport()->mapToGlobal(QPointF(grip + QPoint(40, 20))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo->viewport(), &move);
  QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, grip + QPoint(40, 20));
  EXPECT_NEAR(label->StampWidth(), width + 40, 1);
  EXPECT_NEAR(label->StampHeight(), height + 20, 1);
  EXPECT_EQ(label->StampLeft(), left);
  EXPECT_EQ(label->StampTop(), top);
  EXPECT_NEAR(memo->width(), label->StampWidth(), 2);
  EXPECT_TRUE(form->FaxImage->StampsShifted());  // a template change

  // Dragging elsewhere in the editor moves the label, as one undo step.
  const QPoint centre600 = label->StampCenter600();
  QApplication::processEvents();
  form->RecordStampEdit();
  const int steps = form->Undo->Stack()->count();
  QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // Ten moves of (3, 2): the editor follows, so the pointer stays at the
  // same place in it.
  const QPointF at(13, 12);
  for (int i = 1; i <= 10; ++i) {
    QMouseEvent drag(QEvent::MouseMove, at, memo->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &drag);
    QApplication::processEvents();
  }
  QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
  QApplication::processEvents();
  EXPECT_EQ(form->Undo->Stack()->count(), steps + 1);
  EXPECT_FALSE(memo->textCursor().hasSelection());  // the drag marked no text
  const double perPixel = 600.0 / form->FaxImage->GetPageDimension(0);
  EXPECT_NEAR(label->StampCenter600().x() - centre600.x(), 30 * perPixel, 2 * perPixel);
  EXPECT_NEAR(label->StampCenter600().y() - centre600.y(), 20 * perPixel, 2 * perPixel);

  // On its side the label is shown by its control again.
  form->bbClockwise->click();
  QApplication::processEvents();
  EXPECT_FALSE(memo->isVisible());
  EXPECT_TRUE(label->isVisible());
  form->bbCounterClockwise->click();
  QApplication::processEvents();
  EXPECT_TRUE(memo->isVisible());
  EXPECT_EQ(memo->toPlainText(), "К.иректор Иванов");
  if (qEnvironmentVariableIsSet("PENDRIX_SCREENSHOTS")) {
    form->SelectScale(form->iScaleWholePageIndex);
    QApplication::processEvents();
    form->grab().save(qEnvironmentVariable("PENDRIX_SCREENSHOTS") + QStringLiteral("/label_typed.png"));
  }
}

TEST_F(WindowStamps, TipsFollowTheStampsAndTheTemplateEditor) {
  ResetTips();
  WriteSetting(settings::ShowTips, true);
  ReadTipSettings();
  auto form = Open(Fax("Счет 12.tif"), 1);
  ASSERT_TRUE(WaitFor([] { return CurrentTip() == 0; }));  // after the document opened
  form->SelectScale(form->iScaleWholePageIndex);
  QApplication::processEvents();

  // Pressing a stamp finishes the tip on moving stamps, the release shows
  // the one on selecting them all, a double click finishes that.
  TStamp* sign = Named(*form, "figure0");
  ShowTip(4);
  ASSERT_EQ(CurrentTip(), 4);
  const QPoint inside(sign->width() / 2, sign->height() / 2);
  QTest::mousePress(sign, Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_EQ(TipState(4), 2);
  QTest::mouseRelease(sign, Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_EQ(CurrentTip(), 5);
  EXPECT_TRUE(TipOnScreen());
  QTest::mouseDClick(sign, Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_EQ(TipState(5), 2);

  // In the template editor the tips go from the name to the key words to the
  // landscape box to the stamp buttons as each control gets the focus.
  form->ActionEditTemplateExecute();
  ASSERT_TRUE(form->bShowEditPanel);
  ShowTip(6);
  ASSERT_EQ(CurrentTip(), 6);
  const struct {
    QWidget* control;
    int tip;
  } steps[] = {{form->edTemplateName, 7}, {form->KeyWordEd, 8}, {form->LandscapeCbx, 9}};
  for (const auto& step : steps) {
    step.control->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(CurrentTip(), step.tip) << step.control->objectName().toStdString();
  }
  // Closing the editor shows the main window's next tip: the one shown but
  // not yet done (the companies button) comes back before an unseen one.
  form->CancelBtnClick();
  ASSERT_FALSE(form->bShowEditPanel);
  EXPECT_EQ(CurrentTip(), 0);
  EXPECT_TRUE(TipOnScreen());
  ResetTips();
}

// A stamp dragged past the page's edge shows over the margin only where it
// has ink: the margin keeps its colour around a seal with a white background.
TEST_F(WindowStamps, AStampPastThePageEdgeLeavesTheMarginItsColour) {
  QFile::remove(data + "Signatures/a1.png");
  ASSERT_TRUE(QFile::copy(PENDRIX_SOURCE_DATA "Stamps/meridian-seal.png", data + "Signatures/a1.png"));
  auto form = Open(Fax("Счет 12.tif"), 1);
  form->SelectScale(form->iScaleWholePageIndex);
  QApplication::processEvents();
  TStamp* sign = Named(*form, "figure0");
  TStamp* label = Named(*form, "figure2");
  ASSERT_NE(sign, nullptr);
  ASSERT_NE(label, nullptr);
  const TFaxImage* view = form->FaxImage;
  const QRect page(view->mapTo(form.get(), QPoint(view->FaxLeft(), view->FaxTop())),
                   QSize(view->FaxVisibleWidth, view->FaxVisibleHeight));
  // Each is dragged by the mouse until its middle is over the page's bottom
  // edge, the label right of the seal.
  for (QWidget* w : {static_cast<QWidget*>(sign), static_cast<QWidget*>(label->Memo()->viewport())}) {
    const QPoint from(w->width() / 2, w->height() / 2);
    const int x = w == sign ? w->mapTo(form.get(), from).x() : page.center().x() + page.width() / 6;
    const QPoint to = from + QPoint(x, page.bottom()) - w->mapTo(form.get(), from);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent drag(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &drag);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
    QApplication::processEvents();
  }
  screenshot::Save(form.get(), "stamps_past_the_page_edge");
  const QImage shown = form->grab().toImage();
  const QRgb margin = view->Color().rgb();
  for (const QWidget* w : {static_cast<QWidget*>(sign), static_cast<QWidget*>(label->Memo())}) {
    const QRect over = QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()).intersected(
        QRect(page.left(), page.bottom() + 1, page.width(), form->height() - page.bottom() - 1));
    ASSERT_GT(over.height(), 5) << w->objectName().toStdString();
    int marginPixels = 0, whitePixels = 0;
    for (int y = over.top(); y <= over.bottom(); ++y)
      for (int x = over.left(); x <= over.right(); ++x) {
        const QRgb c = shown.pixel(x, y);
        marginPixels += c == margin;
        whitePixels += qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
      }
    EXPECT_EQ(whitePixels, 0) << w->objectName().toStdString();
    EXPECT_GT(marginPixels, over.width() * over.height() / 3) << w->objectName().toStdString();
  }
}

}  // namespace
