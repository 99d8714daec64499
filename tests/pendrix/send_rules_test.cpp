// Output file naming, the name box's rules and Qt's Russian texts.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "support/testing.h"
#include "ui/LabelFontDlg.h"
#include "ui/OutFile.h"
#include "ui/Translations.h"

namespace {

// Creates an empty file so that UniqueFileName finds the name taken. A failed open ends only this
// helper through ASSERT_TRUE, and the calling test goes on.
void Touch(const QString& file) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Each row goes through OutFileCandidate. When asTemplate is true and a template is given, the
// template's name up to its last dot replaces the document's name, and the document's extension
// stays: "Акт.сверки.tpl" with "doc.pdf" gives "Акт.сверки.pdf". Otherwise the document's own name
// is kept, with "PD_" put in front unless it already starts with "PD_" in any case. The last row
// shows that an empty template falls back to this rule even when asTemplate is true.
TEST(OutFileName, CandidateFollowsTemplateOrDocument) {
  const QString out = "/data/Out/";
  const struct {
    const char *in, *tpl;
    bool asTemplate;
    const char* expected;
  } cases[] = {
      {"/data/temp/job123.tif", "/data/Templates/Счет.tpl", true, "/data/Out/Счет.tif"},
      {"/x/doc.pdf", "/data/Templates/Акт.сверки.tpl", true, "/data/Out/Акт.сверки.pdf"},
      {"/x/PD_report.tif", "/data/Templates/Счет.tpl", false, "/data/Out/PD_report.tif"},
      {"/x/pd_report.tif", "", false, "/data/Out/pd_report.tif"},
      {"/x/report.tif", "/data/Templates/Счет.tpl", false, "/data/Out/PD_report.tif"},
      {"/x/report.tlx", "", true, "/data/Out/PD_report.tlx"},  // no template chosen
  };
  // Streaming c.in names the row that failed.
  for (const auto& c : cases)
    EXPECT_EQ(OutFileCandidate(out, QString::fromUtf8(c.in), QString::fromUtf8(c.tpl), c.asTemplate),
              QString::fromUtf8(c.expected))
        << c.in;
}

// Numbering starts at 2 and skips every taken number, so with Счет, Счет (2) and Счет (3) present
// the next name is Счет (4). OutFileBoxText takes away the folder and the extension to give the
// name box's text.
TEST(OutFileName, ExistingFilesGetANumber) {
  testing_support::ScratchDir dir;
  const QString out = QString::fromStdString(dir.path());
  const QString candidate = out + "Счет.tif";
  EXPECT_EQ(UniqueFileName(candidate), candidate);
  Touch(candidate);
  EXPECT_EQ(UniqueFileName(candidate), out + "Счет (2).tif");
  EXPECT_EQ(OutFileBoxText(UniqueFileName(candidate)), "Счет (2)");
  Touch(out + "Счет (2).tif");
  Touch(out + "Счет (3).tif");
  EXPECT_EQ(UniqueFileName(candidate), out + "Счет (4).tif");
  // A .pdf of the same name is rewritten by the next hand-off, not numbered.
  Touch(out + "Акт.pdf");
  // The candidate's own extension decides which file is looked for.
  EXPECT_EQ(UniqueFileName(out + "Акт.tif"), out + "Акт.tif");
}

TEST(OutFileName, NameBoxRules) {
  // The box text replaces the base name of the current output, and the " (2)" numbering goes with
  // it. The extension becomes .pdf whatever it was before. An empty box leaves only ".pdf" in the
  // same folder.
  EXPECT_EQ(OutFileFromBox("/data/Out/Счет (2).tif", "Счет для ООО"), "/data/Out/Счет для ООО.pdf");
  EXPECT_EQ(OutFileFromBox("/data/Out/Счет.pdf", ""), "/data/Out/.pdf");
  // Each of these nine characters is refused alone. A failure prints its code point.
  for (QChar c : QStringLiteral("\"*/:<>?\\|")) EXPECT_TRUE(FileNameCharRefused(c)) << int(c.unicode());
  // Latin and Cyrillic letters, space, dot, dash, underscore, brackets and the numero sign stay
  // allowed, so names such as "Счет (2)" can be typed back.
  for (QChar c : QStringLiteral("aЯ .-_()№")) EXPECT_FALSE(FileNameCharRefused(c)) << int(c.unicode());

  // Typing or pasting a refused character leaves the box as it was.
  QLineEdit box;
  // The line edit is the validator's parent and so owns it.
  box.setValidator(new TFileNameValidator(&box));
  box.setText("Счет");
  box.setCursorPosition(4);
  // Only the colon is dropped and the keys around it still go in, giving "Счет12".
  QTest::keyClicks(&box, "1:2");
  EXPECT_EQ(box.text(), "Счет12");
  // A pasted string with one refused character is turned away whole, so "a" and "b" are not kept
  // either.
  box.insert("a/b");
  EXPECT_EQ(box.text(), "Счет12");
}

// A chosen name keeps its extension only when it already matches the type exactly in lower case.
// Type 1 adds ".pdf" and type 2 adds ".tif", so "contract.PDF" becomes "contract.PDF.pdf" and
// "contract.pdf" under type 2 becomes "contract.pdf.tif".
TEST(OutFileName, SaveAsExtensionFollowsTheType) {
  const struct {
    const char* chosen;
    int type;
    const char* expected;
  } cases[] = {
      {"/d/contract.PDF", 1, "/d/contract.PDF.pdf"}, {"/d/contract.pdf", 1, "/d/contract.pdf"},
      {"/d/contract", 1, "/d/contract.pdf"},         {"/d/contract.pdf", 2, "/d/contract.pdf.tif"},
      {"/d/scan.tif", 2, "/d/scan.tif"},             {"/d/scan.TIF", 2, "/d/scan.TIF.tif"},
  };
  for (const auto& c : cases) EXPECT_EQ(SaveAsFileName(c.chosen, c.type), QString(c.expected)) << c.chosen;
}

TEST(OutFileName, CompressionNamesAndFaxArguments) {
  const char* names[] = {"unknown",      "PACKBITS",     "LZW", "CCITTFAX3", "CCITTFAX3 2D",
                         "JPEG (CIElab)", "JPEG (YCbCr)", "ZIP", "CCITTFAX4", "unknown"};
  // Codes 0 and 9 both give "unknown", so the named codes run from 1 to 8.
  for (int code = 0; code <= 9; ++code) EXPECT_EQ(CompressionName(code), QString(names[code])) << code;
  // The fax program gets "2" first and the output path as the only other argument.
  EXPECT_EQ(FaxProgramArguments("/data/Out/Счет.pdf"), QStringList({"2", "/data/Out/Счет.pdf"}));
}

TEST(QtTexts, StandardButtonsAreRussian) {
  ASSERT_TRUE(LoadQtTranslations(*QCoreApplication::instance()));
  QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // remove('&') drops any mnemonic marker the translation puts into the button text.
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Да");
  EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Нет");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), "Отмена");
}

// The label's font dialog is Qt's with our choices added: all of it Russian.
TEST(QtTexts, LabelFontDialogIsRussian) {
  ASSERT_TRUE(LoadQtTranslations(*QCoreApplication::instance()));
  QFontDialog dialog;
  // Without the native dialog, the labels, buttons and group boxes exist as child widgets that
  // findChildren can reach.
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  AddLabelFontChoices(&dialog, 0, 204);
  QStringList texts;
  for (const QLabel* l : dialog.findChildren<QLabel*>()) texts << l->text();
  for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) texts << b->text();
  for (const QGroupBox* g : dialog.findChildren<QGroupBox*>()) texts << g->title();
  // Static, so the pattern is built once. Any ASCII letter left after the '&' is removed counts as
  // a failure.
  static const QRegularExpression latin("[A-Za-z]");
  for (QString t : texts) {
    t.remove('&');
    // Empty texts and "OK" are let through along with the sample text.
    if (t.isEmpty() || t == "OK" || t == "AaBbYyZz") continue;  // the sample shows Latin letters
    EXPECT_FALSE(t.contains(latin)) << t.toStdString();
  }
  // "Отмена" must be among the texts, so a dialog whose buttons were never found cannot pass by
  // having nothing to check.
  EXPECT_TRUE(texts.contains("Отмена")) << texts.join(", ").toStdString();
}

}  // namespace
