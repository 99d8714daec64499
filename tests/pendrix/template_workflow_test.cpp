// Templates on real fax documents: laying out, refreshing for another
// company, saving back, and choosing the template when a document opens.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QRandomGenerator>
#include <QSet>
#include <QWidget>
#include <cstring>

#include "document/BitmapImage.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "store/PDCommon.h"
#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"
#include "store/keywords.h"
#include "support/testing.h"
#include "ui/TemplateList.h"
#include "ui/TemplateWorkflow.h"
#include "workspace/FaxImage.h"
#include "workspace/Stamp.h"
#include "ui_fixtures.h"

namespace {

using testing_support::ScratchDir;
using GlueFn = uint32_t (*)(const WCHAR*, const void* const*, const void*, const WCHAR*, const WCHAR*,
                            const WCHAR*, int, uint32_t, const void*);

// A fax TIFF of `pages` white 1728 x 400 pages at 200 dpi.
void MakeDocument(const std::string& path, int pages) {
  // Each pass builds one 1-bit 1728 × 400 page and passes it with the same path to GlueFaxsExExW.
  // Open later asserts the page count, and that check relies on every call adding its page to the
  // one file. A set 0x8000 bit in the result fails the test.
  for (int p = 0; p < pages; ++p) {
    HBITMAP bm = platform::create_bitmap(1728, 400, 1);
    platform::BitmapView v;
    platform::bitmap_view(bm, v);
    // Every byte of the buffer is filled, row padding included, because each row is stride bytes
    // long rather than width/8. For 1728 pixels a row holds 216 bytes of pixels.
    std::memset(v.bits, 0xFF, size_t(v.stride) * size_t(v.height));
    SetBitmapDimensionEx(bm, 2040, 1960, nullptr);
    // The bitmap list ends with a null entry.
    const void* in[] = {bm, nullptr};
    const std::u16string p16 = platform::utf8_to_u16(path);
    ASSERT_FALSE(Faxkit().GlueFaxsExExW(p16.c_str(), in, nullptr, nullptr, nullptr, nullptr, 0, 0x4, nullptr) &
                 0x8000);
    // The bitmap is freed once the glue call has returned, so no handle outlives its pass.
    DeleteObject(bm);
  }
}

// mkpath makes the parent folders first, so targets such as Labels/l1.txt can be written into an
// empty scratch directory. An ASSERT failure here ends only this helper, not the calling test.
void WriteText(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// An unreadable or missing file gives an empty array, so comparing it with saved content fails
// instead of throwing.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The picture is solid black, and QImage::save picks the format from the file suffix.
void WritePicture(const QString& path, int w, int h) {
  QDir().mkpath(QFileInfo(path).path());
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::black);
  ASSERT_TRUE(img.save(path));
}

// Fixture whose companies file names three element types and two companies. Company 1 gives
// resolutions and a label file. Company 2 gives only pictures, so its stamps fall back to the
// default resolution.
class Templates : public ::testing::Test {
 protected:
  void SetUp() override {
    BindFaxkit(QString::fromUtf8(PENDRIX_FAXKIT_LIB));
    // MakeDocument calls this entry point, so a library that fails to bind stops the test here.
    ASSERT_NE(Faxkit().GlueFaxsExExW, nullptr);
    // Paths are reset before DataPath points at the scratch directory, and TearDown resets them
    // again, so no test sees another test's data folder.
    ZelmarPaths() = TZelmarPaths();
    ZelmarPaths().DataPath = data;
    WriteText(CompaniesFileName(),
              "[settings]\nsign1=Подпись\nstamp1=Печать\nlabel1=Надпись\n"
              "[company1]\nname=Первая\nsign1=a1.png\nsign1_res=200\nstamp1=s1.png\nstamp1_res=300\nlabel1=l1.txt\n"
              "[company2]\nname=Вторая\nsign1=a2.png\nstamp1=s2.png\n");
    for (const char* f : {"Signatures/a1.png", "Signatures/a2.png", "Stamps/s1.png", "Stamps/s2.png"})
      WritePicture(data + f, 60, 40);
    WriteText(data + "Labels/l1.txt", "Директор");
    WriteSetting(settings::NextFromList, false);
    window.resize(800, 900);
    // The view is a child of window, and TearDown deletes it explicitly before window is
    // destroyed. Deleting a child unhooks it from its parent, so it is never deleted twice.
    view = new TFaxImage(&window);
    view->setGeometry(0, 0, 600, 800);
    // The host ties template code to this view, to window as the parent of new stamp widgets, and
    // to the seeded generator used for any random offsets.
    host.View = view;
    host.StampParent = &window;
    host.Random = &random;
  }
  void TearDown() override {
    delete view;
    UnbindFaxkit();
    ZelmarPaths() = TZelmarPaths();
  }

  // The file is named after the page count, for example doc3.tif for Open(3).
  void Open(int pages) {
    const std::string doc = dir.file("doc" + std::to_string(pages) + ".tif");
    MakeDocument(doc, pages);
    view->LoadFromFile(QString::fromStdString(doc));
    ASSERT_EQ(view->PageCount(), pages);
  }
  QString Template(const QString& name, const QByteArray& body) {
    const QString path = TemplatesFolder() + name;
    WriteText(path, body);
    return path;
  }
  // Gives "objectName@page" in Stamps order. A per-page copy on page 1 reads "figure2___1@1".
  QStringList StampNames() const {
    QStringList names;
    for (int i = 0; i < view->Stamps->Count(); ++i) {
      const TStamp* s = view->Stamps->Items(i);
      names << QString("%1@%2").arg(s->objectName()).arg(s->Page());
    }
    return names;
  }
  TStamp* Named(const QString& name) const {
    return ui_fixtures::NamedStamp(view, name);
  }

  // dir must be declared before data, because members initialise in declaration order and data's
  // initialiser reads dir.path().
  ScratchDir dir;
  QString data = QString::fromStdString(dir.path());
  QWidget window;
  TFaxImage* view = nullptr;
  // A fixed seed of 11 makes the random offsets repeat from run to run.
  QRandomGenerator random{11};
  TTemplateHost host;
};

// On a 3-page document the tests expect the following. page=-1 lands on the last page (figure0@3),
// and page=0 lands on page 0. diffloc=1 with page=0 gives one copy on each of pages 1 to 3. The
// unknown type is not placed, and page 9 is beyond the document, so it is not placed either.
const QByteArray kLayout =
    "[property]\nkeyword=счет\nlandscape=0\nlandscapeinvert=0\n"
    "[figure0]\ntype=sign1\nx=3150\ny=6200\nangle=0\npage=-1\nscale=1\nsaturation=2.3\ndiffloc=0\n"
    "[figure1]\ntype=stamp1\nx=2300\ny=6300\nangle=15\npage=0\nscale=1.1\nsaturation=2.3\ndiffloc=0\n"
    "[figure2]\ntype=sign1\nx=100\ny=200\nangle=0\npage=0\nscale=1\nsaturation=2.3\ndiffloc=1\n"
    "[figure3]\ntype=label1\nx=500\ny=500\npage=2\n"
    "[figure4]\ntype=unknown\npage=1\n"
    "[figure5]\ntype=stamp1\npage=9\n";

TEST_F(Templates, PagesFromTheEndAndPerPageCopies) {
  Open(3);
  const QString path = Template("Счет.tpl", kLayout);
  ASSERT_TRUE(ApplyTemplate(host, path, true, true, true));
  EXPECT_EQ(StampNames(), (QStringList{"figure0@3", "figure1@0", "figure2___1@1", "figure2___2@2",
                                       "figure2___3@3", "figure3@2"}));
  TStamp* last = Named("figure0");
  // The page -1 element is tagged as counted from the end, so a refresh can find the last page
  // again on another document.
  EXPECT_TRUE(TagFromEnd(last->Tag));
  EXPECT_EQ(TagKind(last->Tag), sttSign);
  EXPECT_EQ(last->StampCenter600(), QPoint(3150, 6200));
  EXPECT_EQ(last->GroupIndex(), 0);
  // 200 comes from company 1's sign1_res, and figure1's 300 from its stamp1_res.
  EXPECT_EQ(last->Dimension(), 200);
  EXPECT_EQ(Named("figure1")->Dimension(), 300);
  EXPECT_EQ(Named("figure1")->Angle(), 15);
  EXPECT_EQ(Named("figure1")->toolTip(), "Печать");
  TStamp* label = Named("figure3");
  EXPECT_EQ(label->Text(), "Директор");
  EXPECT_EQ(label->GroupIndex(), 1);
  EXPECT_EQ(label->StampWidth(), 1000);
  EXPECT_EQ(label->StampHeight(), 100);
  EXPECT_EQ(view->PageIndex(), 1);  // the lowest page that received an element
  EXPECT_FALSE(view->StampsShifted());

  // Saving on page 2 stores only that page's copy, as page 0 with diffloc.
  view->SetPageIndex(2);
  ASSERT_TRUE(SaveTemplate(host, path, "счет", false, false));
  const TTemplate saved = *ReadTemplate(path);
  QStringList pages;
  for (const auto& e : saved.Elements) pages << QString("%1:%2:%3:%4").arg(e.Section, e.Type).arg(e.Page).arg(e.DiffLoc);
  // The sections are written under new numbers. The page-2 copy of the per-page signature is
  // written back as sign1 on page 0 with diffloc 1, and the label keeps page 2.
  EXPECT_EQ(pages, (QStringList{"figure0:sign1:-1:0", "figure1:stamp1:0:0", "figure3:sign1:0:1", "figure5:label1:2:0"}));
  // The stamps carry their new section names, so a refresh finds them.
  EXPECT_EQ(StampNames(), (QStringList{"figure0@3", "figure1@0", "figure3___1@1", "figure3___2@2",
                                       "figure3___3@3", "figure5@2"}));
  // Applying again with a false first argument keeps the count at 6, so the renamed stamps are
  // matched rather than added twice.
  ASSERT_TRUE(ApplyTemplate(host, path, false, true, false));
  EXPECT_EQ(view->Stamps->Count(), 6);
}

// figure1 and figure10 share a prefix, and each must take its data from its own section only.
TEST_F(Templates, RefreshUpdatesEachSectionFromItsOwn) {
  Open(2);
  QByteArray body = "[property]\nkeyword=\n";
  body += "[figure1]\ntype=sign1\nx=100\ny=100\npage=1\n";
  body += "[figure10]\ntype=stamp1\nx=900\ny=900\npage=1\n";
  const QString path = Template("t.tpl", body);
  ASSERT_TRUE(ApplyTemplate(host, path, true, true, true));
  TStamp* sign = Named("figure1");
  TStamp* seal = Named("figure10");
  ASSERT_TRUE(sign && seal);
  sign->SetStampCenter600({123, 456});  // the user's move survives a refresh
  host.Company = 2;
  // Switching to company 2 and applying again reloads the pictures in the existing stamp objects.
  ASSERT_TRUE(ApplyTemplate(host, path, false, true, false));
  ASSERT_EQ(view->Stamps->Count(), 2);
  EXPECT_EQ(Named("figure1"), sign);
  EXPECT_TRUE(sign->FileName().endsWith("Signatures/a2.png")) << sign->FileName().toStdString();
  EXPECT_TRUE(seal->FileName().endsWith("Stamps/s2.png")) << seal->FileName().toStdString();
  EXPECT_EQ(sign->StampCenter600(), QPoint(123, 456));
  EXPECT_EQ(seal->Dimension(), 200);  // company 2 names no resolution

  // Without a template every stamp is reloaded from its element.
  ReloadStampsForCompany(view, 1);
  EXPECT_TRUE(sign->FileName().endsWith("Signatures/a1.png"));
  EXPECT_EQ(seal->Dimension(), 300);
}

// With offsets switched on, three rounds of apply then save must each leave the bytes of the first
// save. `varied` proves at least one round really drew an offset, so the check is not passing for
// nothing.
TEST_F(Templates, RoundTripNeverStoresRandomOffsets) {
  Open(3);
  WriteSetting(settings::AddFluctuation, true);
  host.AddFluctuation = ReadSetting(settings::AddFluctuation);
  const QString path = Template("Счет.tpl", kLayout);
  ASSERT_TRUE(ApplyTemplate(host, path, true, true, true));
  ASSERT_TRUE(SaveTemplate(host, path, "счет", false, false));
  const QByteArray first = ReadBytes(path);
  int varied = 0;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(ApplyTemplate(host, path, true, true, true));
    const TStamp* s = Named("figure0");
    if (s->StampCenterFluct() != QPoint() || s->AngleFluct() != 0) ++varied;
    ASSERT_TRUE(SaveTemplate(host, path, "счет", false, false));
    EXPECT_EQ(ReadBytes(path), first);
  }
  EXPECT_GT(varied, 0);
  const TTemplate t = *ReadTemplate(path);
  // The stored values stay the template's 3150, 15 and 1.1, not the jittered ones.
  EXPECT_EQ(t.Elements[0].X, 3150);
  EXPECT_EQ(t.Elements[1].Angle, 15);
  EXPECT_DOUBLE_EQ(t.Elements[1].Scale, 1.1);
}

TEST_F(Templates, LabelLookComesFromTheTemplateAndGoesBack) {
  Open(1);
  // figure0: opaque, blue text (0x00BBGGRR), Baltic character set; figure1:
  // the defaults (transparent, the window-text colour, Cyrillic).
  const QString path = Template("t.tpl", "[property]\n[figure0]\ntype=label1\npage=1\ntransparent=0\n"
                                         "FontColor=16711680\nFontCharset=186\n"
                                         "[figure1]\ntype=label1\npage=1\n");
  ASSERT_TRUE(ApplyTemplate(host, path, true, true, true));
  EXPECT_FALSE(Named("figure0")->Record().MemoTransparent());
  EXPECT_TRUE(Named("figure1")->Record().MemoTransparent());
  // The text is drawn in the label's colour: the blue label has blue ink and
  // no black, the other black ink.
  auto ink = [](const TStamp* s) {
    // Collects every non-white pixel colour with the alpha byte masked off.
    const QImage img = ImageFromBitmap(s->Record().Picture());
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) != qRgb(255, 255, 255)) colours.insert(img.pixel(x, y) & 0xFFFFFF);
    return colours;
  };
  const QSet<QRgb> blue = ink(Named("figure0")), black = ink(Named("figure1"));
  ASSERT_FALSE(blue.isEmpty());
  ASSERT_FALSE(black.isEmpty());
  // 16711680 is 0xFF0000 in BBGGRR order, so its blue byte is FF. As a QRgb that colour is
  // 0x0000FF.
  EXPECT_TRUE(blue.contains(0x0000FF));
  EXPECT_FALSE(blue.contains(0x000000));
  EXPECT_TRUE(black.contains(0x000000));
  ASSERT_TRUE(SaveTemplate(host, path, "", false, false));
  const TTemplate t = *ReadTemplate(path);
  ASSERT_EQ(t.Elements.size(), 2);
  EXPECT_FALSE(t.Elements[0].Transparent);
  EXPECT_EQ(t.Elements[0].FontColor, 0xFF0000u);
  EXPECT_EQ(t.Elements[0].FontCharset, 186);
  EXPECT_TRUE(t.Elements[1].Transparent);
  EXPECT_EQ(t.Elements[1].FontColor, 0xFF000008u);
  EXPECT_EQ(t.Elements[1].FontCharset, 204);
}

// With nothing placed the view goes to the last page, and landscape=1 turns it to ar270.
TEST_F(Templates, PageSelectionAndMissingFiles) {
  Open(3);
  const QString empty = Template("empty.tpl", "[property]\nkeyword=x\nlandscape=1\n");
  ASSERT_TRUE(ApplyTemplate(host, empty, true, true, true));
  EXPECT_EQ(view->PageIndex(), 3);  // nothing placed: the last page
  EXPECT_EQ(view->Orientation(), ar270);

  const QString path = Template("Счет.tpl", kLayout);
  // With OpenLastPage set the view opens on page 3, even though kLayout's lowest placed page is 1.
  host.OpenLastPage = true;
  ASSERT_TRUE(ApplyTemplate(host, path, true, true, true));
  EXPECT_EQ(view->PageIndex(), 3);
  EXPECT_EQ(view->Orientation(), ar0);

  const int before = view->Stamps->Count();
  // A missing file returns false and leaves the stamps already on the view as they are.
  EXPECT_FALSE(ApplyTemplate(host, TemplatesFolder() + "gone.tpl", true, true, true));
  EXPECT_EQ(view->Stamps->Count(), before);
}

TEST_F(Templates, SearchChoosesAppliesAndEndsWithManual) {
  Open(2);
  QListWidget list;
  list.setItemDelegate(new TTemplateItemDelegate(&list));
  // defaultTemplate and cur are in/out values that SearchTemplate may replace. Here the default
  // file does not exist.
  QString defaultTemplate = TemplatesFolder() + "По умолчанию.tpl", cur;
  int curIndex = -1;

  // No template files: only the manual entry, nothing chosen.
  FillTemplateList(&list, ListTemplateFiles());
  SearchTemplate(host, &list, data + "Счет 5.tif", defaultTemplate, cur, curIndex, nullptr);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.item(0)->text(), "Вручную");
  EXPECT_TRUE(cur.isEmpty());
  EXPECT_EQ(curIndex, -1);

  Template("Акт.tpl", "[property]\nkeyword=акт\n[figure0]\ntype=stamp1\npage=1\n");
  Template("Счет.tpl", "[property]\nkeyword=счет\n[figure0]\ntype=sign1\npage=-1\n");
  Template("Договор.tpl", "[property]\nkeyword=договор\n");
  FillTemplateList(&list, ListTemplateFiles());
  // The stale manual entry must not be duplicated: the result below holds one "Вручную", at the
  // end.
  list.addItem(QString::fromUtf16(kManualEntry));  // left from an earlier search
  // The key word is only in the file name (no text layer).
  SearchTemplate(host, &list, data + "СЧЕТ 5.tif", defaultTemplate, cur, curIndex, nullptr);
  QStringList items;
  for (int i = 0; i < list.count(); ++i) items << list.item(i)->text() + (IsMatchedItem(list.item(i)) ? "*" : "");
  // The match on "СЧЕТ" against key word "счет" shows that matching ignores case. Matched items
  // move to the top and are marked "*" here.
  EXPECT_EQ(items, (QStringList{"Счет*", "Акт", "Договор", "Вручную"}));
  EXPECT_EQ(list.currentRow(), 0);
  EXPECT_EQ(cur, TemplatesFolder() + "Счет.tpl");
  // The page -1 signature lands on page 2 of the 2-page document, and the view opens there.
  EXPECT_EQ(StampNames(), QStringList{"figure0@2"});
  EXPECT_EQ(view->PageIndex(), 2);
  const QStyleOptionViewItem option;
  // The delegate gives matched rows their own height.
  EXPECT_EQ(list.itemDelegate()->sizeHint(option, list.model()->index(0, 0)).height(), kMatchedItemHeight);

  // No match and no default file: the first template stands in for it.
  SearchTemplate(host, &list, data + "письмо.tif", defaultTemplate, cur, curIndex, nullptr);
  EXPECT_EQ(defaultTemplate, TemplatesFolder() + "Акт.tpl");
  EXPECT_EQ(cur, defaultTemplate);
  EXPECT_EQ(list.item(0)->text(), "Акт");
  EXPECT_TRUE(IsMatchedItem(list.item(0)));
  EXPECT_FALSE(IsMatchedItem(list.item(1)));
  EXPECT_TRUE(IsManualItem(list.item(list.count() - 1)));
}

TEST_F(Templates, CompanyBox) {
  QComboBox box;
  FillCompanies(&box);
  // The box holds one row per company, in company order, so row 1 is company 2.
  ASSERT_EQ(box.count(), 2);
  EXPECT_EQ(box.itemText(1), "Вторая");
  EXPECT_TRUE(SelectCompany(&box, 2));
  EXPECT_EQ(SelectedCompany(&box), 2);
  // Asking for an absent company number returns false.
  EXPECT_FALSE(SelectCompany(&box, 7));
}

}  // namespace

// The window: opening a document chooses and lays out the template; the
// company box refreshes it; "Вручную" removes the stamps.
#include <QTest>
#include <QToolButton>

#include "ui/Main.h"

namespace {

using TemplateWindow = ui_fixtures::WindowTest;

TEST_F(TemplateWindow, OpeningChoosesTheTemplateAndTheCompanyBoxRefreshesIt) {
  QDir().mkpath(data + "Templates");
  QFile cfg(data + "companies.cfg");
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
  cfg.write("[company1]\nname=Первая\nsign1=a1.png\n[company2]\nname=Вторая\nsign1=a2.png\n");
  cfg.close();
  WritePicture(data + "Signatures/a1.png", 60, 40);
  WritePicture(data + "Signatures/a2.png", 60, 40);
  QFile tpl(data + "Templates/Счет.tpl");
  ASSERT_TRUE(tpl.open(QIODevice::WriteOnly));
  tpl.write("[property]\nkeyword=счет\n[figure0]\ntype=sign1\nx=600\ny=600\npage=-1\n");
  tpl.close();

  // The document has two pages, and its name contains the template's key word.
  const QString doc = Fax("Счет 7.tif", 1728, 1100, 2);
  TMainForm form(QStringList{"2", doc});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(ui_fixtures::WaitFor([&] { return form.FaxImage->PageCount() == 2; }));
  ASSERT_EQ(form.lbTemplate->count(), 2);
  EXPECT_EQ(form.lbTemplate->item(1)->text(), "Вручную");
  // The list holds the one template plus the manual row, and opening the document chose the
  // template.
  EXPECT_EQ(form.CurTemplate, data + "Templates/Счет.tpl");
  ASSERT_EQ(form.FaxImage->Stamps->Count(), 1);
  TStamp* sign = form.FaxImage->Stamps->Items(0);
  EXPECT_TRUE(sign->FileName().endsWith("a1.png"));
  // The page -1 signature sits on page 2, and the view opens there, so Prev is enabled.
  EXPECT_EQ(form.FaxImage->PageIndex(), 2);
  EXPECT_TRUE(form.PrevBtn->isEnabled());

  ASSERT_EQ(form.CompanyCBx->count(), 2);
  form.CompanyCBx->setCurrentIndex(1);
  // The slot is called directly after the row changes. Row 1 maps to company 2, and the same stamp
  // object is reloaded with a2.png.
  form.CompanyCBxChange();
  EXPECT_EQ(form.CurrentCompanyIndex, 2u);
  ASSERT_EQ(form.FaxImage->Stamps->Count(), 1);
  EXPECT_EQ(form.FaxImage->Stamps->Items(0), sign);
  EXPECT_TRUE(sign->FileName().endsWith("a2.png"));

  // Choosing the manual row clears the stamps and the current template and opens the edit panel.
  form.lbTemplate->setCurrentRow(1);
  form.lbTemplateClick();
  EXPECT_EQ(form.FaxImage->Stamps->Count(), 0);
  EXPECT_TRUE(form.CurTemplate.isEmpty());
  EXPECT_TRUE(form.bShowEditPanel);
}

}  // namespace

namespace {

using TemplateWindow = ui_fixtures::WindowTest;

TEST_F(TemplateWindow, LandscapeTemplateTurnsThePageAndFitsTheTurnedPage) {
  QDir().mkpath(data + "Templates");
  QFile tpl(data + "Templates/Акт.tpl");
  ASSERT_TRUE(tpl.open(QIODevice::WriteOnly));
  tpl.write("[property]\nkeyword=акт\nlandscape=1\nlandscapeinvert=0\n");
  tpl.close();
  // A tall 1728 × 2200 page, so a quarter turn makes it wider than high.
  const QString doc = Fax("Акт 3.tif", 1728, 2200, 1);
  TMainForm form(QStringList{"2", doc});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(ui_fixtures::WaitFor([&] { return form.FaxImage->PageCount() == 1; }));
  ASSERT_EQ(form.CurTemplate, data + "Templates/Акт.tpl");
  // landscape=1 turns the page to ar270.
  EXPECT_EQ(form.FaxImage->Orientation(), ar270);
  // "Whole page" holds for the turned page: its on-screen width (the page's
  // height) fits the view.
  EXPECT_LE(form.FaxImage->FaxVisibleHeight, form.FaxImage->width());
  EXPECT_LE(form.FaxImage->FaxVisibleWidth, form.FaxImage->height());
}

}  // namespace
