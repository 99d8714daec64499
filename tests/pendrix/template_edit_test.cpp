// The edit panel in the real window: key words and landscape boxes,
// deleting templates, and the company box while stamps are placed by hand.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "store/keywords.h"
#include "ui/Main.h"
#include "ui/StampButtons.h"
#include "ui/TemplateList.h"
#include "screenshot.h"
#include "ui_fixtures.h"
#include "workspace/Stamp.h"

using ui_fixtures::WaitFor;

namespace {

// Records each file sent to the trash and deletes it with QFile::remove, or refuses every move
// while Refuse is set. Every modal dialog is accepted without being shown.
class TTrashForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  QStringList Trashed;
  bool Refuse = false;
  bool MoveToTrash(const QString& file) override {
    if (Refuse) return false;
    Trashed << file;
    return QFile::remove(file);
  }
  int ExecModal(QDialog*) override { return QDialog::Accepted; }
};

class TemplateEdit : public ui_fixtures::WindowTest {
 protected:
  // The two companies have one stamp each, 100 and 50 pixels wide, so a company switch changes the
  // picture.
  void SetUp() override {
    WindowTest::SetUp();
    WriteSetting(settings::NextFromList, false);
    Write("companies.cfg", "[company1]\nname=Первая\nstamp1=s1.png\n[company2]\nname=Вторая\nstamp1=s2.png\n");
    Picture("Stamps/s1.png", 100);
    Picture("Stamps/s2.png", 50);
  }
  void Write(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(data + name).path());
    QFile f(data + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void Picture(const QString& name, int width) {
    QDir().mkpath(QFileInfo(data + name).path());
    QImage img(width, 60, QImage::Format_RGB32);
    img.fill(Qt::black);
    ASSERT_TRUE(img.save(data + name));
  }
  // Opens a one-page fax under the name given and waits until its page is loaded.
  std::unique_ptr<TTrashForm> Open(const QString& name) {
    auto form = std::make_unique<TTrashForm>(QStringList{"2", Fax(name, 1728, 1100, 1)});
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(WaitFor([&] { return form->FaxImage->PageCount() == 1; }));
    return form;
  }
  static QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  }
};

TEST_F(TemplateEdit, KeyWordsAndLandscapeBoxesAreSavedWithTheTemplate) {
  Write("Templates/Акт.tpl", "[property]\nkeyword=акт\n[figure0]\ntype=stamp1\nx=600\ny=600\npage=1\n");
  auto form = Open("Акт 1.tif");
  form->ActionEditTemplate->trigger();
  // The invert box stays disabled until landscape is switched on.
  EXPECT_FALSE(form->LandscapeInvertCbx->isEnabled());
  EXPECT_FALSE(form->bTemplateChange);
  // Landscape turns the page to ar270, and invert then flips it to ar90.
  form->LandscapeCbx->click();
  EXPECT_EQ(form->FaxImage->Orientation(), ar270);
  EXPECT_TRUE(form->LandscapeInvertCbx->isEnabled());
  EXPECT_TRUE(form->bTemplateChange);
  form->LandscapeInvertCbx->click();
  EXPECT_EQ(form->FaxImage->Orientation(), ar90);
  form->KeyWordEd->setText("акт, акт сверки");
  form->SaveTemplateBtn->click();
  // After saving, the change flag is clear and the cancel button reads "Закрыть".
  EXPECT_FALSE(form->bTemplateChange);
  EXPECT_EQ(form->CancelBtn->text(), "Закрыть");
  const auto t = ReadTemplate(data + "Templates/Акт.tpl");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->KeyWords, "акт, акт сверки");
  EXPECT_TRUE(t->Landscape);
  EXPECT_TRUE(t->LandscapeInvert);
  // The list row keeps the saved key words under TemplateKeyWordsRole.
  EXPECT_EQ(form->lbTemplate->item(0)->data(TemplateKeyWordsRole).toString(), "акт, акт сверки");

  // A new template starts from the page's turn.
  form->ActionNewTemplate->trigger();
  // A new template starts with both landscape boxes checked, because the page is still turned.
  EXPECT_TRUE(form->LandscapeCbx->isChecked());
  EXPECT_TRUE(form->LandscapeInvertCbx->isChecked());
  EXPECT_TRUE(form->KeyWordEd->text().isEmpty());
  EXPECT_FALSE(form->DeleteTemplateBtn->isEnabled());  // nothing on disk yet
}

TEST_F(TemplateEdit, DeletingTemplatesGoesToTheTrash) {
  Write("Templates/Акт.tpl", "[property]\nkeyword=акт\n[figure0]\ntype=stamp1\nx=600\ny=600\npage=1\n");
  Write("Templates/Бланк.tpl", "[property]\nkeyword=бланк\n[figure0]\ntype=stamp1\nx=900\ny=900\npage=1\n");
  auto form = Open("Акт 1.tif");
  form->ActionEditTemplate->trigger();
  // The button shows its picture, not a blank spot.
  const QImage icon = form->DeleteTemplateBtn->icon().pixmap(20, 20).toImage();
  int inked = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) inked += qAlpha(icon.pixel(x, y)) > 128;
  EXPECT_GT(inked, 40);
  screenshot::Save(form.get(), "template_edit_panel");
  // Asked first: No keeps the template.
  form->DeleteTemplateBtn->click();
  EXPECT_EQ(messages, QStringList{"Удалить шаблон \"Акт\"?"});
  EXPECT_TRUE(form->Trashed.isEmpty());
  EXPECT_TRUE(QFile::exists(data + "Templates/Акт.tpl"));
  answer = QMessageBox::Yes;
  messages.clear();
  // While Refuse is set, MoveToTrash fails, and both the file and the list stay unchanged.
  form->Refuse = true;  // refused or cancelled: the template stays
  form->DeleteTemplateBtn->click();
  EXPECT_TRUE(QFile::exists(data + "Templates/Акт.tpl"));
  EXPECT_EQ(Items(form->lbTemplate), (QStringList{"Акт", "Бланк", "Вручную"}));

  form->Refuse = false;
  // After the deletion the next template, Бланк, becomes current. Its one stamp is shown at
  // 900,900 and the edit panel closes.
  form->DeleteTemplateBtn->click();
  EXPECT_EQ(form->Trashed, QStringList{data + "Templates/Акт.tpl"});
  EXPECT_EQ(Items(form->lbTemplate), (QStringList{"Бланк", "Вручную"}));
  EXPECT_EQ(form->CurTemplate, data + "Templates/Бланк.tpl");
  EXPECT_EQ(form->lbTemplate->currentRow(), 0);
  EXPECT_FALSE(form->bShowEditPanel);
  ASSERT_EQ(form->FaxImage->Stamps->Count(), 1);
  EXPECT_EQ(form->FaxImage->Stamps->Items(0)->StampCenter600(), QPoint(900, 900));

  // The last template: "Вручную" stays alone and the panel stays open.
  form->ActionEditTemplate->trigger();
  form->DeleteTemplateBtn->click();
  EXPECT_EQ(Items(form->lbTemplate), QStringList{"Вручную"});
  EXPECT_TRUE(form->bShowEditPanel);
  EXPECT_TRUE(form->CurTemplate.isEmpty());
  EXPECT_EQ(form->FaxImage->Stamps->Count(), 0);
  // Each click asked once, so the messages hold all three questions in order.
  EXPECT_EQ(messages, (QStringList{"Удалить шаблон \"Акт\"?", "Удалить шаблон \"Акт\"?", "Удалить шаблон \"Бланк\"?"}));
}

// Names a file cannot carry are refused with a word why, and no template
// file is deleted before its new one is written.
TEST_F(TemplateEdit, TemplateNamesThatCannotBeFilesAreRefusedAndNothingIsLost) {
  Write("Templates/Акт.tpl", "[property]\nkeyword=акт\n[figure0]\ntype=stamp1\nx=600\ny=600\npage=1\n");
  auto form = Open("Акт 1.tif");
  ASSERT_EQ(form->FaxImage->Stamps->Count(), 1);
  // Lists every .tpl file under data, hidden ones and subfolders included, sorted and relative to
  // data. Any file written outside Templates would show up here.
  const auto files = [&] {
    QStringList all;
    QDirIterator it(data, {"*.tpl"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) all << QDir(data).relativeFilePath(it.next());
    all.sort();
    return all;
  };
  // Selects the whole name, then sends each character as a key event whose only content is the
  // text. That way each character passes through the box's input filter.
  const auto typeName = [&](const QString& text) {
    form->edTemplateName->setFocus();
    form->edTemplateName->selectAll();
    for (const QChar c : text)  // typed as a keyboard layout gives them
      QTest::sendKeyEvent(QTest::Click, form->edTemplateName, Qt::Key_unknown, QString(c), Qt::NoModifier);
  };
  form->ActionEditTemplate->trigger();
  // Folder separators never get into the box.
  typeName("Счёт 1/2");
  // The "/" is dropped from the typed name, so "../Взлом/a" likewise ends up as "..Взломa".
  EXPECT_EQ(form->edTemplateName->text(), "Счёт 12");
  typeName("../Взлом/a");
  EXPECT_EQ(form->edTemplateName->text(), "..Взломa");
  // A leading dot would hide the file from the list.
  form->SaveTemplateBtn->click();
  EXPECT_EQ(messages, QStringList{"Имя шаблона не может начинаться с точки"});
  EXPECT_EQ(files(), QStringList{"Templates/Акт.tpl"});
  EXPECT_EQ(Items(form->lbTemplate), (QStringList{"Акт", "Вручную"}));
  // Cancel, No: the stored template comes back.
  form->CancelBtn->click();
  EXPECT_FALSE(form->bShowEditPanel);
  EXPECT_EQ(form->FaxImage->Stamps->Count(), 1);

  // A rename whose file cannot be written keeps the old file and the list.
  QDir().mkpath(data + "Templates/Занят.tpl");
  messages.clear();
  form->ActionEditTemplate->trigger();
  typeName("Занят");
  form->SaveTemplateBtn->click();
  EXPECT_EQ(messages, QStringList{"Не удалось сохранить шаблон \"Занят\"."});
  EXPECT_EQ(files(), QStringList{"Templates/Акт.tpl"});
  EXPECT_EQ(Items(form->lbTemplate), (QStringList{"Акт", "Вручную"}));
  EXPECT_EQ(form->CurTemplate, data + "Templates/Акт.tpl");
  // A good name: the new file is written and the old one goes.
  messages.clear();
  // A good name writes the new file and only then removes the old one, leaving exactly one
  // template file.
  typeName("Акт сверки");
  form->SaveTemplateBtn->click();
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_EQ(files(), QStringList{"Templates/Акт сверки.tpl"});
  EXPECT_EQ(Items(form->lbTemplate), (QStringList{"Акт сверки", "Вручную"}));

  // A new template is never written outside the templates folder.
  form->ActionNewTemplate->trigger();
  ASSERT_NE(form->AddStamp("stamp1", sttStamp), nullptr);
  typeName("../Вне");
  form->SaveTemplateBtn->click();
  EXPECT_EQ(messages, QStringList{"Имя шаблона не может начинаться с точки"});
  EXPECT_EQ(files(), QStringList{"Templates/Акт сверки.tpl"});
  EXPECT_TRUE(form->bNewTemplate);
}

TEST_F(TemplateEdit, CompanyChangeWithoutTemplateReloadsPlacedStampsAndButtons) {
  auto form = Open("письмо.tif");
  ASSERT_EQ(Items(form->lbTemplate), QStringList{"Вручную"});
  // Chooses "Вручную" by calling the list's click handler directly. This gives one button for the
  // company's one stamp, whose glyph is kept.
  form->lbTemplate->setCurrentRow(0);
  form->lbTemplateClick();
  ASSERT_EQ(form->StampBtnList.size(), 1);
  const QImage before = form->StampBtnList[0]->GlyphImage->pixmap().toImage();
  ASSERT_NE(form->AddStamp("stamp1", sttStamp), nullptr);
  TStamp* seal = form->FaxImage->Stamps->Items(0);
  const QPoint centre = seal->StampCenter600();
  // The company is switched by calling its change handler directly. The same stamp object now
  // shows s2.png at the same centre, and the button's glyph is redrawn.
  form->CompanyCBx->setCurrentIndex(1);
  form->CompanyCBxChange();
  EXPECT_EQ(form->FaxImage->Stamps->Items(0), seal);
  EXPECT_TRUE(seal->FileName().endsWith("s2.png")) << seal->FileName().toStdString();
  EXPECT_EQ(seal->StampCenter600(), centre);
  ASSERT_EQ(form->StampBtnList.size(), 1);
  EXPECT_NE(form->StampBtnList[0]->GlyphImage->pixmap().toImage(), before);
}

}  // namespace
