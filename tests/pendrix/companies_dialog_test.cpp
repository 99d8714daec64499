// The companies dialog: the grid built from companies.cfg, keys and companies
// added, renamed and deleted, and Cancel undoing everything.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <memory>

#include "dialog_fixtures.h"
#include "platform/ini.h"
#include "ui/CompaniesSettingsDlg.h"
#include "ui/InputTextDlg.h"
#include "ui/StampEditDlg.h"
#include "ui/Main.h"
#include "ui/TextEditDlg.h"
#include "screenshot.h"
#include "ui_fixtures.h"

using dialog_fixtures::OnNextDialog;
using ui_fixtures::WindowTest;

namespace {

// Fixture for the companies dialog. Its helpers write and read companies.cfg and the picture and
// text files under the fixture's data folder, and check the grid's layout. The tests also use the
// fixture's answer, which is the reply given to message boxes, and messages, which collects the
// texts those boxes show.
class CompaniesDialog : public WindowTest {
 protected:
  // Replaces the whole file with exact bytes, so the Cancel test can compare it byte for byte
  // later. The QFile closes when the helper returns, so the bytes are on disk before a form reads
  // them. An ASSERT inside a void helper only leaves the helper, not the test.
  void WriteCfg(const QByteArray& text) {
    QFile f(data + "companies.cfg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // Raw bytes of the file, or an empty array when it cannot be opened; used where the exact text,
  // line ends included, matters.
  QByteArray Cfg() {
    QFile f(data + "companies.cfg");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString Read(const QString& section, const QString& key) {
    return QString::fromStdU16String(platform::ini::read_string((data + "companies.cfg").toStdString(),
                                                                section.toStdU16String(), key.toStdU16String()));
  }
  // Tells a missing key from a key with an empty value through the optional's has_value. New image
  // keys get an empty value, so a plain read could not tell the two apart.
  bool Has(const QString& section, const QString& key) {
    return platform::ini::read((data + "companies.cfg").toStdString(), section.toStdU16String(),
                               key.toStdU16String())
        .has_value();
  }
  // A solid 40 × 20 picture. Its folder is made first because QImage::save does not create
  // folders.
  void Picture(const QString& name, QColor colour) {
    QDir().mkpath(QFileInfo(data + name).path());
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(data + name));
  }
  void Text(const QString& name, const QByteArray& text) {
    QDir().mkpath(QFileInfo(data + name).path());
    QFile f(data + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // Object names in FrameList order, which the tests take as the rows' top-to-bottom order.
  static QStringList RowNames(const TCompaniesSettingsForm& form) {
    QStringList names;
    for (TRowItemFrame* row : form.FrameList) names << row->objectName();
    return names;
  }
  // Each item row's cells sit in the header column of their company.
  static void ExpectCellsInColumns(TCompaniesSettingsForm& form) {
    // Company numbers in header column order. Section 0 is the titles column, so company i sits in
    // section i + 1. Button rows fail the qobject_cast and are skipped.
    const QList<int> companies = form.HeaderCompanies();
    for (TRowItemFrame* row : form.FrameList) {
      auto* item = qobject_cast<TItemRowFrame*>(row);
      if (!item) continue;
      ASSERT_EQ(item->Cells.size(), companies.size()) << item->objectName().toStdString();
      for (int i = 0; i < companies.size(); ++i) {
        EXPECT_EQ(item->CellCompanies[i], companies[i]);
        EXPECT_EQ(item->Cells[i]->objectName(), "company" + QString::number(companies[i]));
        // Positions are in viewport terms, so the check still holds when the header is scrolled.
        const int left = form.HeaderControl->sectionViewportPosition(i + 1);
        const int width = form.HeaderControl->sectionSize(i + 1);
        const QRect cell = item->Cells[i]->geometry();
        EXPECT_GE(cell.left(), left) << item->objectName().toStdString() << " cell " << i;
        EXPECT_LE(cell.right(), left + width) << item->objectName().toStdString() << " cell " << i;
      }
    }
  }
};

TEST_F(CompaniesDialog, GridWithSettingsLastShowsEachCompanyInItsColumn) {
  Picture("Signatures/a.png", Qt::red);
  Picture("Signatures/b.png", Qt::blue);
  Text("Labels/one.txt", "Директор");
  WriteCfg(
      "[company1]\nname=Альфа\nsign1=a.png\ncolwidth=120\nlabel1=one.txt\n"
      "[company2]\nname=Бета\nsign1=b.png\nlabel1=two.txt\n"
      "[settings]\nsign1=Первая подпись\nstamp1=Печать\nlabel1=Должность\nsign2=Вторая подпись\n");
  TCompaniesSettingsForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Настройка компаний"));
  EXPECT_EQ(form.HeaderCompanies(), (QList<int>{1, 2}));
  EXPECT_EQ(form.HeaderText(1), QStringLiteral("Альфа"));
  EXPECT_EQ(form.HeaderText(2), QStringLiteral("Бета"));
  // The titles column is 144. Company 1 takes colwidth=120 from the file. Company 2 has no
  // colwidth and gets 82, the same value the main-window test finds written back on Ok.
  EXPECT_EQ(form.HeaderControl->sectionSize(0), 144);
  EXPECT_EQ(form.HeaderControl->sectionSize(1), 120);
  EXPECT_EQ(form.HeaderControl->sectionSize(2), 82);
  // Kinds in order, each closed by its button row (no pictures: a lone one).
  EXPECT_EQ(RowNames(form), (QStringList{"ImageRow_sign1", "ImageRow_sign2", "RowButton1", "ImageRow_stamp1",
                                         "RowButton2", "RowButton3", "ImageRow_label1", "RowButton4"}));
  // Item rows 65 px apart from 1 px below the header; a button row 1 px below
  // its last item, the next row 10 px below a button row.
  const int first = form.HeaderControl->sizeHint().height() + 1;
  // Trace: sign2 is 65 below sign1 and button row 1 another 65 down. stamp1 is 38 below that (the
  // button row plus the 10 px gap). Button 2 follows 65 after stamp1 (+233). The lone button 3 is
  // 38 later (+271), label1 another 38 (+309), and button 4 65 after label1 (+374).
  const QList<int> tops = {first,       first + 65,  first + 130, first + 130 + 38,
                           first + 233, first + 271, first + 309, first + 374};
  for (int i = 0; i < tops.size(); ++i) EXPECT_EQ(form.FrameList[i]->y(), tops[i]) << i;
  ExpectCellsInColumns(form);
  TItemRowFrame* sign = form.ItemRow("sign1");
  EXPECT_EQ(sign->Title(), QStringLiteral("Первая подпись"));
  // Image cells show the company's file name as their tooltip.
  EXPECT_EQ(sign->Cells[0]->toolTip(), QStringLiteral("a.png"));
  EXPECT_EQ(sign->Cells[1]->toolTip(), QStringLiteral("b.png"));
  // The picture in each cell is that company's own.
  const QImage left = sign->Cells[0]->pixmap().toImage(), right = sign->Cells[1]->pixmap().toImage();
  // Reading (30, 30) also shows that the cell's pixmap is taller than the 20 px source.
  EXPECT_EQ(QColor(left.pixel(30, 30)), QColor(Qt::red));
  EXPECT_EQ(QColor(right.pixel(30, 30)), QColor(Qt::blue));
  TItemRowFrame* label = form.ItemRow("label1");
  EXPECT_EQ(label->Cells[0]->text(), QStringLiteral("Директор"));
  // Company 2's two.txt does not exist yet, so its cell shows the not-set text.
  EXPECT_EQ(label->Cells[1]->text(), QStringLiteral("Не задано"));

  // Double click on the second company's label cell: the text goes into that
  // company's file and section.
  OnNextDialog<TTextEditForm>([](TTextEditForm* d) {
    d->Memo1->setPlainText("  Бухгалтер  ");
    d->btnOk->click();
  });
  QTest::mouseDClick(label->Cells[1], Qt::LeftButton);
  // The entered text is stored trimmed, both in the cell and in the file.
  EXPECT_EQ(label->Cells[1]->text(), QStringLiteral("Бухгалтер"));
  // The existing file name is kept and the text goes into that file. Company 1's file stays
  // untouched.
  EXPECT_EQ(Read("company2", "label1"), QStringLiteral("two.txt"));
  EXPECT_EQ(LoadTextFile(data + "Labels/two.txt"), QStringLiteral("Бухгалтер"));
  EXPECT_EQ(LoadTextFile(data + "Labels/one.txt"), QStringLiteral("Директор"));
  EXPECT_TRUE(label->FSelected);
}

TEST_F(CompaniesDialog, DeletingTheMiddleCompanyAndAddingItAgain) {
  WriteCfg(
      "[settings]\nsign1=Первая подпись\nlabel1=Текст\n"
      "[company1]\nname=Один\n[company2]\nname=Два\nsign1=x.png\n[company3]\nname=Три\n");
  TCompaniesSettingsForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.btnDelete->isEnabled());
  // The delete dialog uses the combo box only and starts on the first company. Index 1 here is
  // company 2.
  OnNextDialog<TInputForm>([](TInputForm* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Удаление компании"));
    EXPECT_EQ(d->LbPromt->text(), QStringLiteral("Выберите компанию"));
    EXPECT_FALSE(d->EdValue->isVisible());
    ASSERT_EQ(d->CBxValue->count(), 3);
    EXPECT_EQ(d->CBxValue->currentIndex(), 0);
    d->CBxValue->setCurrentIndex(1);
    d->BtnOk->click();
  });
  form.btnDelete->click();
  EXPECT_EQ(form.HeaderCompanies(), (QList<int>{1, 3}));
  // HeaderText counts header columns, not company numbers: after company 2 goes, column 2 is
  // company 3.
  EXPECT_EQ(form.HeaderText(2), QStringLiteral("Три"));
  // The whole section goes, not just the name.
  EXPECT_FALSE(Has("company2", "name"));
  EXPECT_FALSE(Has("company2", "sign1"));
  ExpectCellsInColumns(form);
  // A new company takes the free number 2 again, at the right end.
  OnNextDialog<TInputForm>([](TInputForm* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Добавление компании"));
    // The proposed name uses the lowest free number and is fully selected, so typing replaces it.
    EXPECT_EQ(d->EdValue->text(), QStringLiteral("Компания 2"));
    EXPECT_EQ(d->EdValue->selectedText(), QStringLiteral("Компания 2"));
    d->EdValue->setText("Новая");
    d->BtnOk->click();
  });
  form.btnAdd->click();
  // The reused number 2 is appended after 3, so header order and numbering can differ.
  EXPECT_EQ(form.HeaderCompanies(), (QList<int>{1, 3, 2}));
  EXPECT_EQ(Read("company2", "name"), QStringLiteral("Новая"));
  EXPECT_TRUE(Has("company2", "sign1"));    // image rows get an empty value
  EXPECT_FALSE(Has("company2", "label1"));  // text rows none
  ExpectCellsInColumns(form);
  // An empty name adds nothing; down to one company, deleting is refused.
  OnNextDialog<TInputForm>([](TInputForm* d) {
    // A name of only spaces counts as empty.
    d->EdValue->setText("   ");
    d->BtnOk->click();
  });
  form.btnAdd->click();
  EXPECT_EQ(form.HeaderCompanies().size(), 3);
  // Each delete keeps the default first entry. [1, 3, 2] loses 1, then [3, 2] loses 3, leaving 2.
  for (int i = 0; i < 2; ++i) {
    OnNextDialog<TInputForm>([](TInputForm* d) { d->BtnOk->click(); });
    form.btnDelete->click();
  }
  EXPECT_EQ(form.HeaderCompanies(), (QList<int>{2}));
  // With one company left the delete button is disabled.
  EXPECT_FALSE(form.btnDelete->isEnabled());
}

TEST_F(CompaniesDialog, KeysAddedDeletedAndRenamed) {
  WriteCfg(
      "[settings]\nsign1=Первая подпись\nsign2=Вторая подпись\nstamp1=Печать\npicture1=Логотип\n"
      "[company1]\nname=Один\npicture1=logo.png\npicture1_res=300\npicture1_num=0\nsign1=s.png\n"
      "[company2]\nname=Два\npicture1=logo2.png\n");
  TCompaniesSettingsForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TButtonRowFrame* signs = form.ButtonRow(sttSign);
  // Adding a sign key numbers it after the last one, titles it "Подпись 3" and writes that title
  // to [settings] at once.
  signs->btnAdd->click();
  EXPECT_EQ(RowNames(form).mid(0, 4),
            (QStringList{"ImageRow_sign1", "ImageRow_sign2", "ImageRow_sign3", "RowButton1"}));
  EXPECT_EQ(form.ItemRow("sign3")->Title(), QStringLiteral("Подпись 3"));
  EXPECT_EQ(Read("settings", "sign3"), QStringLiteral("Подпись 3"));
  // The kind's button row moves down one row height (65) under the new row.
  EXPECT_EQ(signs->y(), form.ItemRow("sign3")->y() + 65);
  ExpectCellsInColumns(form);

  // A base element cannot be deleted: selecting it leaves the button off, and
  // the button only deselects.
  QTest::mouseClick(form.ItemRow("sign1")->TypeNameLb, Qt::LeftButton);
  EXPECT_TRUE(form.ItemRow("sign1")->FSelected);
  EXPECT_FALSE(signs->btnDelete->isEnabled());
  // Called directly because the button is disabled. For a base key it only clears the selection
  // and leaves the key in the file.
  form.DeleteKey(signs);
  EXPECT_FALSE(form.ItemRow("sign1")->FSelected);
  EXPECT_TRUE(Has("settings", "sign1"));

  // A picture key goes from every section after Yes; its companions stay.
  TButtonRowFrame* pictures = form.ButtonRow(sttPicture);
  const int buttonTop = pictures->y();
  // Clicking a cell selects its row and enables only that kind's delete button.
  QTest::mouseClick(form.ItemRow("picture1")->Cells[1], Qt::LeftButton);
  EXPECT_TRUE(pictures->btnDelete->isEnabled());
  EXPECT_FALSE(signs->btnDelete->isEnabled());
  // With No the row stays. The question text is still recorded in messages.
  answer = QMessageBox::No;
  pictures->btnDelete->click();
  EXPECT_EQ(messages.value(0), QStringLiteral("Удалить рисунок?"));
  EXPECT_NE(form.ItemRow("picture1"), nullptr);
  answer = QMessageBox::Yes;
  pictures->btnDelete->click();
  EXPECT_EQ(form.ItemRow("picture1"), nullptr);
  // The button row moves up by one row height.
  EXPECT_EQ(pictures->y(), buttonTop - 65);
  EXPECT_FALSE(Has("settings", "picture1"));
  EXPECT_FALSE(Has("company1", "picture1"));
  EXPECT_FALSE(Has("company2", "picture1"));
  // Only the exact key name is removed from each section; picture1_res and picture1_num stay.
  EXPECT_EQ(Read("company1", "picture1_res"), QStringLiteral("300"));
  EXPECT_EQ(Read("company1", "picture1_num"), QStringLiteral("0"));

  // Renaming a key by a double click on its title.
  OnNextDialog<TInputForm>([](TInputForm* d) {
    // Title and prompt name the kind of the key, here a stamp, and the field holds the current
    // title.
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Изменить название печати"));
    EXPECT_EQ(d->LbPromt->text(), QStringLiteral("Введите название печати"));
    EXPECT_EQ(d->EdValue->text(), QStringLiteral("Печать"));
    d->EdValue->setText("Круглая печать");
    d->BtnOk->click();
  });
  QTest::mouseDClick(form.ItemRow("stamp1")->TypeNameLb, Qt::LeftButton);
  EXPECT_EQ(form.ItemRow("stamp1")->Title(), QStringLiteral("Круглая печать"));
  EXPECT_EQ(Read("settings", "stamp1"), QStringLiteral("Круглая печать"));

  // A new label key gets an empty text file name in every company.
  form.ButtonRow(sttLabel)->btnAdd->click();
  ASSERT_NE(form.ItemRow("label1"), nullptr);
  EXPECT_EQ(form.ItemRow("label1")->FRowType, rtText);
  for (const char* company : {"company1", "company2"}) {
    const QString name = Read(company, "label1");
    // The generated name is a bare file name, not a path.
    EXPECT_TRUE(name.startsWith("lab") && name.endsWith(".txt")) << name.toStdString();
    EXPECT_FALSE(name.contains('/'));
  }
}

TEST_F(CompaniesDialog, CancelRestoresTheFileAndLabelTextsExactly) {
  Text("Labels/one.txt", "Старый текст");
  // Odd spacing and CRLF line ends must come back as they were.
  const QByteArray original =
      "; comment\r\n[company1]\r\nname = Один\r\nlabel1=one.txt\r\n\r\n[settings]\r\nlabel1=Надпись\r\n";
  WriteCfg(original);
  // RunCompaniesSettings shows the dialog modally, so the whole session runs in this handler, with
  // inner dialogs queued before each call that opens them.
  OnNextDialog<TCompaniesSettingsForm>([this](TCompaniesSettingsForm* form) {
    OnNextDialog<TInputForm>([](TInputForm* d) { d->BtnOk->click(); });
    form->AddCompany();
    OnNextDialog<TTextEditForm>([](TTextEditForm* d) {
      d->Memo1->setPlainText("Новый текст");
      d->btnOk->click();
    });
    // Column 0 is company 1. Its label file on disk changes while the dialog is still open.
    form->EditCell(form->ItemRow("label1"), 0);
    form->ButtonRow(sttSign)->btnAdd->click();
    // temp/companies.cfg exists while the dialog is open and must be gone after Cancel.
    EXPECT_TRUE(QFile::exists(data + "temp/companies.cfg"));
    EXPECT_EQ(LoadTextFile(data + "Labels/one.txt"), QStringLiteral("Новый текст"));
    form->BtnCancel->click();
  });
  // Cancel makes RunCompaniesSettings return false.
  EXPECT_FALSE(RunCompaniesSettings(nullptr));
  // The comment, the spaces around '=' and the CRLF line ends come back unchanged.
  EXPECT_EQ(Cfg(), original);
  EXPECT_EQ(LoadTextFile(data + "Labels/one.txt"), QStringLiteral("Старый текст"));
  EXPECT_FALSE(QFile::exists(data + "temp/companies.cfg"));
}

TEST_F(CompaniesDialog, OkInTheMainWindowRefreshesTheCompanyBox) {
  WriteCfg("[settings]\nsign1=Первая подпись\n[company1]\nname=Один\n");
  TMainForm form;
  ASSERT_TRUE(form.Created());
  // The main window's box starts with the single company in the file.
  ASSERT_EQ(form.CompanyCBx->count(), 1);
  EXPECT_TRUE(form.ActionConpanySetting->isEnabled());
  OnNextDialog<TCompaniesSettingsForm>([](TCompaniesSettingsForm* dlg) {
    OnNextDialog<TInputForm>([](TInputForm* d) {
      d->EdValue->setText("Вторая фирма");
      d->BtnOk->click();
    });
    dlg->AddCompany();
    // Renaming the first company by a click on its header.
    OnNextDialog<TInputForm>([](TInputForm* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Изменение названия компании"));
      EXPECT_EQ(d->EdValue->text(), QStringLiteral("Один"));
      d->EdValue->setText("Первая фирма");
      d->BtnOk->click();
    });
    // Argument 1 is company 1. Its dialog starts with the current name.
    dlg->RenameCompany(1);
    dlg->BtnOk->click();
  });
  // Triggering the action runs the dialog. After Ok the box is refilled from the file in company
  // order.
  form.ActionConpanySetting->trigger();
  ASSERT_EQ(form.CompanyCBx->count(), 2);
  EXPECT_EQ(form.CompanyCBx->itemText(0), QStringLiteral("Первая фирма"));
  EXPECT_EQ(form.CompanyCBx->itemText(1), QStringLiteral("Вторая фирма"));
  // Ok writes the default width 82 for a company that had no colwidth.
  EXPECT_EQ(Read("company1", "colwidth"), QStringLiteral("82"));
  EXPECT_FALSE(QFile::exists(data + "temp/companies.cfg"));
}

// A PNG that tells a size of width × height and holds (almost) no pixel data.
QByteArray PngHeaderOnly(quint32 width, quint32 height) {
  // Bitwise CRC-32 as PNG chunks need it, starting from all ones and inverted at the end. 0u - (c
  // & 1u) yields an all-ones mask when the low bit is set, so the polynomial is applied without a
  // branch.
  const auto crc = [](const QByteArray& bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (char b : bytes) {
      c ^= quint8(b);
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  // Big-endian 4-byte value, as PNG stores lengths and sizes.
  const auto be = [](quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char(v >> (24 - 8 * i));
    return b;
  };
  // Chunk layout: length of the body, type, body, then the CRC over type and body.
  const auto chunk = [&](const QByteArray& type, const QByteArray& body) {
    return be(quint32(body.size())) + type + body + be(crc(type + body));
  };
  // The size is read from IHDR alone, so a 20000 × 20000 picture costs only a few dozen bytes of
  // file.
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be(width) + be(height) + QByteArray("\x08\x02\0\0\0", 5)) +
         chunk("IDAT", QByteArray("\x78\x9c\x03\0\0\0\0\x01", 8)) + chunk("IEND", QByteArray());
}

TEST_F(CompaniesDialog, ImageSetRefusesFilesTheStampsCannotShow) {
  WriteCfg("[settings]\nsign1=Подпись\n[company1]\nname=Один\n");
  testing_support::ScratchDir outside;
  const QString text = QString::fromStdString(outside.file("подпись.png"));
  const QString huge = QString::fromStdString(outside.file("огромная.png"));
  const QString good = QString::fromStdString(outside.file("годная.png"));
  const auto write = [](const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  // Text behind a .png name must be refused by content, not by extension.
  write(text, "просто текст");
  write(huge, PngHeaderOnly(20000, 20000));
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::black);
  ASSERT_TRUE(picture.save(good));
  // The copy question is the only message box answered. The two refusals are only messages.
  answer = QMessageBox::Yes;  // copy into the data folder
  QStringList counters;
  OnNextDialog<TStampEditForm>([&](TStampEditForm* d) {
    for (const QString& file : {text, huge, good}) {
      // A fresh handler for each file, registered before the click that opens its file dialog.
      OnNextDialog<QFileDialog>([file](QFileDialog* f) {
        // selectFile() leaves the name box alone once it has the focus,
        // which a shown dialog gets at a moment of its own: type the path.
        auto* name = f->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(file);
        static_cast<QDialog*>(f)->accept();
        // If the dialog stayed open it did not take the name. Rejecting it keeps the test from
        // hanging.
        if (f->isVisible()) {
          ADD_FAILURE() << "the file dialog did not take " << file.toStdString();
          f->reject();
        }
      });
      d->btnAdd->click();
      // Trace: both refusals leave 0/0, the good picture gives 1/1.
      counters << d->Label2->text();
      screenshot::Save(d, "image_set_editor");
    }
    d->btnOk->click();
  });
  EXPECT_TRUE(EditElementImages(nullptr, 1, "sign1"));
  EXPECT_EQ(counters, (QStringList{"0/0", "0/0", "1/1"}));
  EXPECT_EQ(messages, (QStringList{"Файл \"подпись.png\" не является рисунком JPEG, PNG, GIF или BMP.",
                                   "Рисунок \"огромная.png\" слишком велик (20000 × 20000 точек): его нельзя "
                                   "показать на странице.",
                                   "Скопировать файлы в папку данных программы?"}));
  // The key stores the bare name, and only the accepted file is copied into Signatures.
  EXPECT_EQ(Read("company1", "sign1"), "годная.png");
  EXPECT_EQ(QDir(data + "Signatures").entryList(QDir::Files), QStringList{"годная.png"});
}

// Very long company names keep the choice box, its dialog and the main
// window's company box within the screen.
TEST_F(CompaniesDialog, LongCompanyNamesStayWithinTheScreen) {
  // The name is 4 + 496 = 500 characters.
  const QString longName = "ООО " + QString(496, QChar(0x0416));
  WriteCfg(("[company1]\nname=" + longName + "\n[company2]\nname=Вторая\n").toUtf8());
  TCompaniesSettingsForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QRect screen = form.screen()->availableGeometry();
  bool asked = false;
  OnNextDialog<TInputForm>([&](TInputForm* d) {
    asked = true;
    EXPECT_LE(d->width(), 500);
    // The Cancel button must lie fully inside the narrowed dialog.
    EXPECT_TRUE(d->rect().contains(d->BtnCancel->geometry())) << d->width();
    // The item carries the full name as its tooltip.
    EXPECT_EQ(d->CBxValue->itemData(0, Qt::ToolTipRole).toString(), longName);
    screenshot::Save(d, "company_choice_long_name");
    d->CBxValue->showPopup();
    // The open list is capped at 420 px and stays inside the screen's available area.
    EXPECT_LE(d->CBxValue->view()->window()->width(), 420);
    EXPECT_TRUE(screen.contains(d->CBxValue->view()->window()->geometry()));
    d->CBxValue->hidePopup();
    d->BtnCancel->click();
  });
  form.DeleteCompany();
  EXPECT_TRUE(asked);

  TMainForm window;
  ASSERT_TRUE(window.Created());
  window.show();
  ASSERT_EQ(window.CompanyCBx->count(), 2);
  // The main window's company box keeps a fixed 180 px width whatever the names.
  EXPECT_EQ(window.CompanyCBx->width(), 180);
  EXPECT_EQ(window.CompanyCBx->itemData(0, Qt::ToolTipRole).toString(), longName);
  window.CompanyCBx->showPopup();
  EXPECT_LE(window.CompanyCBx->view()->window()->width(), 420);
  window.CompanyCBx->hidePopup();
  TMainForm::SentAndClosing = true;
}

}  // namespace
