// companies.cfg and the stamp library: keys, captions, image lists, imports,
// label texts and pictures.
#include <gtest/gtest.h>

#include "qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/codepage.h"
#include "platform/ini.h"
#include "store/PDCommon.h"
#include "store/ZelmarPaths.h"
#include "support/testing.h"

using testing_support::ScratchDir;

namespace {

// WriteBytes creates missing parent folders first, so tests can write straight into Signatures/ or
// Labels/. A failed open records a fatal failure but returns only from WriteBytes; the calling
// test keeps running.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A missing file reads as an empty array, so content checks fail plainly instead of crashing.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Utf16Le writes the FF FE mark, then each UTF-16 unit low byte first, e.g. 'A' (0x0041) becomes
// 41 00.
QByteArray Utf16Le(const QString& text) {
  QByteArray out("\xff\xfe", 2);
  for (QChar c : text) {
    out.append(char(c.unicode() & 0xFF));
    out.append(char(c.unicode() >> 8));
  }
  return out;
}

// A data folder of its own for every test.
class Library : public ::testing::Test {
 protected:
  // dir is declared before data, so it is constructed first; data's initializer reads dir.path().
  ScratchDir dir;
  QString data = QString::fromStdString(dir.path());
  // Pointing DataPath at the scratch folder makes the companies file and the kind folders such as
  // Signatures/ resolve inside it.
  void SetUp() override {
    ZelmarPaths() = TZelmarPaths();
    ZelmarPaths().DataPath = data;
  }
  void TearDown() override { ZelmarPaths() = TZelmarPaths(); }
  void Cfg(const QByteArray& bytes) { WriteBytes(CompaniesFileName(), bytes); }
  // CfgInt reads one value straight from the file, bypassing the library's own readers. -99 comes
  // back when the key can't be read, a value no test stores.
  int CfgInt(const char16_t* section, const char16_t* key) {
    return platform::ini::read_int(LocalPath(CompaniesFileName()), section, key, -99);
  }
};

// Kind prefixes match in any case (Stamp2, LABEL1). A _num counter key, a company section name and
// the empty key all map to sttNone.
TEST(ElementKeys, KindsCaptionsAndOrder) {
  const struct {
    const char* key;
    TStampType kind;
  } kinds[] = {{"sign1", sttSign},       {"sign1_num", sttNone},  {"Stamp2", sttStamp},
               {"picture3", sttPicture}, {"LABEL1", sttLabel},    {"clipboard_picture", sttFromClipboard},
               {"company1", sttNone},    {"", sttNone}};
  for (const auto& c : kinds) EXPECT_EQ(StampTypeOfKey(c.key), c.kind) << c.key;

  // New and default captions agree for signs and stamps but use different words for pictures and
  // labels. clipboard_picture keeps its own key as its new caption.
  const struct {
    const char* key;
    const char* newCaption;
    const char* defaultCaption;
  } captions[] = {{"sign2", "Подпись 2", "Подпись 2"},
                  {"stamp1", "Печать 1", "Печать 1"},
                  {"picture2", "Рисунок 2", "Изображение 2"},
                  {"label10", "Надпись 10", "Текст 10"},
                  {"clipboard_picture", "clipboard_picture", "Дополнительный"}};
  for (const auto& c : captions) {
    EXPECT_EQ(NewElementCaption(c.key), QString(c.newCaption)) << c.key;
    EXPECT_EQ(DefaultElementCaption(c.key), QString(c.defaultCaption)) << c.key;
  }
  EXPECT_EQ(CompanyCaption("company3"), QString("Компания 3"));

  // The order is signs, stamps, the clipboard picture, pictures, then labels, ascending by number
  // within each kind, whatever the key's case.
  QStringList keys{"label1", "picture2", "sign2", "clipboard_picture", "Stamp1", "sign1", "picture1"};
  std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return CompareElementKeys(a, b) < 0; });
  EXPECT_EQ(keys, (QStringList{"sign1", "sign2", "Stamp1", "clipboard_picture", "picture1", "picture2",
                               "label1"}));

  // Only sign1, sign2 and stamp1 count, in any case. sign10 and stamp12 show the whole key is
  // compared, not a prefix.
  for (const char* base : {"sign1", "SIGN2", "stamp1"}) EXPECT_TRUE(IsBaseElement(base)) << base;
  for (const char* other : {"sign10", "stamp12", "sign3", "picture1"}) EXPECT_FALSE(IsBaseElement(other)) << other;
}

TEST_F(Library, NextKeysFillTheFirstGap) {
  EXPECT_EQ(NextElementKey(sttPicture), "picture1");  // no file at all
  EXPECT_EQ(NextCompanySection(), "company1");
  Cfg("[settings]\nsign1=a\nsign2=b\nstamp1=c\n[company1]\nname=A\n[Company3]\nname=C\n");
  // The lowest free number is taken: sign1 and sign2 give sign3, while sign1 and sign3 give sign2.
  // Section names match case-insensitively, so company1 and Company3 leave company2 free.
  EXPECT_EQ(NextElementKey(sttSign), "sign3");
  EXPECT_EQ(NextElementKey(sttStamp), "stamp2");
  EXPECT_EQ(NextElementKey(sttPicture), "picture1");
  EXPECT_EQ(NextCompanySection(), "company2");
  Cfg("[settings]\nsign1=a\nsign3=b\nstamp1=c\n[company1]\n[company2]\n[COMPANY3]\n");
  EXPECT_EQ(NextElementKey(sttSign), "sign2");
  EXPECT_EQ(NextCompanySection(), "company4");
  // This is a caption read from [settings] rather than a built-in one.
  EXPECT_EQ(DefaultElementCaption("sign3"), "b");  // the settings' caption wins

  // The base elements are added when missing, existing captions stay.
  Cfg("[settings]\nsign2=Моя подпись\n");
  // AddBaseElements adds only the missing base keys with built-in captions. sign2 already had one,
  // so it keeps "Моя подпись".
  AddBaseElements();
  EXPECT_EQ(ElementKeys(), (QStringList{"sign1", "sign2", "stamp1"}));
  EXPECT_EQ(DefaultElementCaption("sign1"), QString("Первая подпись"));
  EXPECT_EQ(DefaultElementCaption("sign2"), QString("Моя подпись"));
  EXPECT_EQ(DefaultElementCaption("stamp1"), QString("Печать"));
}

// The same companies.cfg as found on disk in several forms.
TEST_F(Library, CompaniesFileReadsInEveryEncodingAndDamagedFilesGiveDefaults) {
  // CRLF lines. sign1 lists two images with their resolutions and a counter; stamp1 is absolute;
  // label1 is a bare name.
  const QString text =
      "[settings]\r\nsign1=Первая подпись\r\nstamp1=Печать\r\nlabel1=Надпись 1\r\n"
      "[company1]\r\nname=Компания 1\r\nsign1=director.png?Подпись2.png\r\nsign1_res=300?300\r\n"
      "sign1_num=1\r\nstamp1=/abs/seal.bmp\r\nlabel1=lab1A.txt\r\n";
  const struct {
    const char* name;
    QByteArray bytes;
    bool full;  // the file's content is readable
  } files[] = {
      {"utf-8", text.toUtf8(), true},
      {"utf-8 with bom", "\xef\xbb\xbf" + text.toUtf8(), true},
      {"code page 1251", QByteArray::fromStdString(platform::from_u16(U16(text), 1251)), true},
      {"utf-16le", Utf16Le(text), true},
      {"empty", QByteArray(), false},
      {"binary garbage", QByteArray("\x00\x01[company1\x00]\xff\xfe\x00name", 18), false},
      {"missing", QByteArray(), false},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    // The file is removed first so the previous encoding cannot leak into this case, and so the
    // missing case really has no file.
    QFile::remove(CompaniesFileName());
    if (std::string(f.name) != "missing") Cfg(f.bytes);
    const QList<TCompany> companies = Companies();
    // An unreadable or absent file behaves as an empty one: no keys, no images, and resolution
    // falls back to 200.
    if (!f.full) {
      EXPECT_EQ(ElementImageCount("sign1", 1), 0);
      EXPECT_EQ(ElementImageFile("sign1", 1, 0), QString());
      EXPECT_EQ(ElementImageResolution("sign1", 1, 0), 200);
      EXPECT_TRUE(ElementKeys().isEmpty());
      continue;
    }
    ASSERT_EQ(companies.size(), 1);
    EXPECT_EQ(companies[0].Name, QString("Компания 1"));
    EXPECT_EQ(companies[0].Number, 1);
    EXPECT_EQ(ElementKeys(), (QStringList{"sign1", "stamp1", "label1"}));
    EXPECT_EQ(DefaultElementCaption("sign1"), QString("Первая подпись"));
    EXPECT_EQ(ElementImageCount("sign1", 1), 2);
    // Indexes are zero-based, so 1 is the second entry. Bare names resolve into the kind folder,
    // absolute paths are kept, and index 2 is past the two-entry list.
    EXPECT_EQ(ElementImageFile("sign1", 1, 1), data + "Signatures/Подпись2.png");
    EXPECT_EQ(ElementImageFile("sign1", 1, 2), QString());
    EXPECT_EQ(ElementImageFile("stamp1", 1, 0), QString("/abs/seal.bmp"));
    EXPECT_EQ(ElementImageFile("label1", 1, 0), data + "Labels/lab1A.txt");
    EXPECT_EQ(ElementImageResolution("sign1", 1, 1), 300);
    EXPECT_EQ(ElementImageCount("sign2", 1), 0);
  }
  // A change keeps the encoding the file was found in.
  Cfg(QByteArray::fromStdString(platform::from_u16(U16(text), 1251)));
  // With sign1_num=1 and two images, 1+1 wraps to 0, and writing that counter back rewrites the
  // file.
  EXPECT_EQ(NextElementImage("sign1", 1), 0);
  EXPECT_EQ(Companies().value(0).Name, QString("Компания 1"));
  EXPECT_TRUE(ReadBytes(CompaniesFileName()).contains("\xca\xee\xec\xef\xe0\xed\xe8\xff"));  // "Компания"
}

TEST_F(Library, ImageRotationAndResolutions) {
  Cfg("[company1]\nsign1=a.png?b.png?c.png\nsign1_num=2\nsign1_res=300\n"
      "stamp1=s.png\nstamp1_res=abc?0?-5?150\n[company7]\nname=Seven\nsign1=x.png?y.png\n");
  // Three images with sign1_num=2: 2+1 reaches the count, so the counter wraps.
  EXPECT_EQ(NextElementImage("sign1", 1), 0);  // 2 -> wraps to 0
  EXPECT_EQ(CfgInt(u"company1", u"sign1_num"), 0);
  EXPECT_EQ(NextElementImage("sign1", 1), 1);
  EXPECT_EQ(NextElementImage("sign2", 1), 0);  // no images: 0, stored as well
  EXPECT_EQ(CfgInt(u"company1", u"sign2_num"), 0);
  // company7 has no counter, so it starts from -1 and then cycles through its two images: 0, 1, 0.
  EXPECT_EQ(NextElementImage("sign1", 7), 0);  // no _num yet: -1 + 1
  EXPECT_EQ(NextElementImage("sign1", 7), 1);
  EXPECT_EQ(NextElementImage("sign1", 7), 0);

  // sign1_res lists one value, so only index 0 gets 300. For stamp1, abc, 0 and -5 are rejected
  // and fall back to 200, while 150 is kept. Keys without a _res list, and negative indexes, get
  // 200.
  const struct {
    const char* key;
    int index;
    int dpi;
  } res[] = {{"sign1", 0, 300}, {"sign1", 1, 200}, {"sign1", -1, 200}, {"stamp1", 0, 200},
             {"stamp1", 1, 200}, {"stamp1", 2, 200}, {"stamp1", 3, 150}, {"picture1", 0, 200}};
  for (const auto& r : res) EXPECT_EQ(ElementImageResolution(r.key, 1, r.index), r.dpi) << r.key << r.index;

  // The choice rule follows the settings.
  WriteBytes(SettingsFileName(), "[Settings]\nNextFromList=0\n");
  // With NextFromList=0 the first image is returned and the counter is left alone.
  EXPECT_EQ(ChooseElementImage("sign1", 1), 0);
  EXPECT_EQ(CfgInt(u"company1", u"sign1_num"), 1);  // untouched
  WriteBytes(SettingsFileName(), "[Settings]\nCyclicallyNextFromList=0\n");
  // With CyclicallyNextFromList=0 each result lies within the three images and the counter is not
  // moved. An empty settings file advances it, giving 1+1 = 2.
  for (int i = 0; i < 20; ++i) {
    const int k = ChooseElementImage("sign1", 1);
    EXPECT_TRUE(k >= 0 && k < 3) << k;
  }
  EXPECT_EQ(CfgInt(u"company1", u"sign1_num"), 1);
  WriteBytes(SettingsFileName(), "");
  EXPECT_EQ(ChooseElementImage("sign1", 1), 2);
}

TEST_F(Library, PathsAreStoredBareInsideTheKindFolder) {
  // Bare names join their kind folder. Clipboard keys and absolute paths pass unchanged.
  // RelativeElementPath strips the kind folder in any case, but a file in another kind's folder
  // keeps its full path.
  EXPECT_EQ(ResolveElementPath(sttStamp, "seal.png"), data + "Stamps/seal.png");
  EXPECT_EQ(ResolveElementPath(sttFromClipboard, "x.png"), QString("x.png"));
  EXPECT_EQ(ResolveElementPath(sttSign, "/home/u/s.png"), QString("/home/u/s.png"));
  EXPECT_EQ(RelativeElementPath(sttStamp, data + "Stamps/seal.png"), QString("seal.png"));
  EXPECT_EQ(RelativeElementPath(sttStamp, data + "STAMPS/seal.png"), QString("seal.png"));
  EXPECT_EQ(RelativeElementPath(sttSign, data + "Stamps/seal.png"), data + "Stamps/seal.png");
}

TEST_F(Library, ImportNeverOverwritesADifferentFile) {
  const QString src = data + "in/seal.png", folder = data + "Stamps/";
  WriteBytes(src, "NEW");
  // Copies are named "name (n).ext". A file with equal content is reused, and "(x)" is ignored, so
  // the next number is one above the highest, 7 giving 8.
  const struct {
    const char* name;
    QStringList existing;  // name=content
    QString stored;
  } cases[] = {
      {"free name", {}, "seal.png"},
      {"equal file", {"seal.png=NEW"}, "seal.png"},
      {"different file", {"seal.png=OLD"}, "seal (2).png"},
      {"two taken", {"seal.png=OLD", "seal (2).png=OLD2"}, "seal (3).png"},
      {"equal numbered copy", {"seal.png=OLD", "seal (4).png=NEW"}, "seal (4).png"},
      {"odd numbers", {"seal.png=OLD", "seal (x).png=X", "seal (7).png=7"}, "seal (8).png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(folder).removeRecursively();
    for (const QString& e : c.existing) WriteBytes(folder + e.section('=', 0, 0), e.section('=', 1).toUtf8());
    // With false the source stays where it was, as the last check shows.
    const TImportResult r = ImportFileIntoLibrary(src, folder + "seal.png", false);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.StoredPath, folder + c.stored);
    EXPECT_EQ(ReadBytes(r.StoredPath), "NEW");
    for (const QString& e : c.existing)  // nothing was overwritten
      EXPECT_EQ(ReadBytes(folder + e.section('=', 0, 0)), e.section('=', 1).toUtf8());
  }
  EXPECT_TRUE(QFileInfo::exists(src));
}

TEST_F(Library, ImportMovesOnlyWhatWasStored) {
  const QString folder = data + "Stamps/";
  WriteBytes(data + "a.png", "A");
  // With true the source is removed once it has been stored.
  TImportResult r = ImportFileIntoLibrary(data + "a.png", folder + "a.png", true);
  EXPECT_TRUE(r.Ok);
  EXPECT_FALSE(QFileInfo::exists(data + "a.png"));

  // Importing a library file onto itself keeps it.
  r = ImportFileIntoLibrary(folder + "a.png", folder + "a.png", true);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(ReadBytes(folder + "a.png"), "A");

  // A failed copy reports failure and keeps the source.
  WriteBytes(data + "b.png", "B");
  // A plain file sits where the folder would be, so the copy cannot succeed.
  WriteBytes(data + "blocked", "a file where the folder should be");
  r = ImportFileIntoLibrary(data + "b.png", data + "blocked/b.png", true);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(ReadBytes(data + "b.png"), "B");

  // A source that vanished counts as done.
  r = ImportFileIntoLibrary(data + "gone.png", folder + "gone.png", true);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.StoredPath, folder + "gone.png");
}

TEST_F(Library, LabelTextsInEveryEncoding) {
  const QString path = data + "Labels/l.txt";
  const QString text = "Генеральный директор\r\nИванов";
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {{"utf-8", text.toUtf8()},
               {"utf-8 bom", "\xef\xbb\xbf" + text.toUtf8()},
               {"1251", QByteArray::fromStdString(platform::from_u16(U16(text), 1251))},
               {"utf-16le", Utf16Le(text)}};
  for (const auto& f : files) {
    WriteBytes(path, f.bytes);
    // LoadTextFile detects each of the four encodings; a missing file gives an empty string.
    EXPECT_EQ(LoadTextFile(path), text) << f.name;
  }
  EXPECT_EQ(LoadTextFile(data + "none.txt"), QString());

  // SaveTextFile creates the nested folders, and saving empty text deletes the file.
  SaveTextFile(data + "new/deep/x.txt", text);
  EXPECT_EQ(LoadTextFile(data + "new/deep/x.txt"), text);
  SaveTextFile(data + "new/deep/x.txt", "");
  EXPECT_FALSE(QFileInfo::exists(data + "new/deep/x.txt"));

  // The label name is a fresh path in Labels/, starting with "lab" and ending in .txt; it is not
  // created yet.
  const QString label = NewLabelFileName("label1");
  EXPECT_TRUE(label.startsWith(data + "Labels/lab")) << label.toStdString();
  EXPECT_TRUE(label.endsWith(".txt"));
  EXPECT_FALSE(QFileInfo::exists(label));
}

TEST_F(Library, PicturesAreFlattenedOnWhite) {
  QImage png(4, 2, QImage::Format_ARGB32);
  png.fill(Qt::transparent);
  png.setPixelColor(0, 0, QColor(255, 0, 0));
  png.save(data + "p.png");
  // The result is 24-bit. The opaque red stays red and the transparent pixels become white.
  const QImage p = LoadImageFileAsBitmap(data + "p.png");
  ASSERT_FALSE(p.isNull());
  EXPECT_EQ(p.depth(), 24);
  EXPECT_EQ(p.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(p.pixelColor(3, 1), QColor(Qt::white));

  // A one-pixel GIF whose only pixel is the transparent black entry.
  WriteBytes(data + "t.gif",
             QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00"
                        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                        43));
  // Transparency from the GIF palette also becomes white, not the entry's black.
  const QImage g = LoadImageFileAsBitmap(data + "t.gif");
  ASSERT_FALSE(g.isNull());
  EXPECT_EQ(g.pixelColor(0, 0), QColor(Qt::white));

  png.save(data + "p.bmp");
  EXPECT_FALSE(LoadImageFileAsBitmap(data + "p.bmp").isNull());
  // PNG bytes under a .tif name load as null while the same picture saved as .bmp loads, so the
  // file name's extension decides what is accepted.
  QFile::copy(data + "p.png", data + "p.tif");
  EXPECT_TRUE(LoadImageFileAsBitmap(data + "p.tif").isNull());
  EXPECT_TRUE(LoadImageFileAsBitmap(data + "missing.png").isNull());
  WriteBytes(data + "broken.jpg", "not a jpeg");
  EXPECT_TRUE(LoadImageFileAsBitmap(data + "broken.jpg").isNull());
}

TEST_F(Library, ThumbnailsScaleIntoTheControlOrSayWhatIsMissing) {
  QImage red(100, 50, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  QDir().mkpath(data + "Stamps");
  ASSERT_TRUE(red.save(data + "Stamps/r.bmp"));
  // 0x808080 reads the same in either byte order, so grey needs no swap.
  const COLORREF grey = 0x808080;

  QImage canvas(60, 60, QImage::Format_RGB32);
  // A found file is drawn scaled with its proportions kept, on the grey background, and its bare
  // name is returned.
  EXPECT_EQ(DrawFileThumbnail(canvas, data + "Stamps/r.bmp", grey), QString("r.bmp"));
  EXPECT_EQ(canvas.pixelColor(30, 30), QColor(255, 0, 0));
  EXPECT_EQ(canvas.pixelColor(30, 5), QColor(128, 128, 128));  // above the 60x30 picture
  EXPECT_EQ(canvas.pixelColor(0, 30), QColor(128, 128, 128));  // one pixel of margin

  auto hasWhite = [](const QImage& im) {
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x)
        if (im.pixelColor(x, y) == QColor(Qt::white)) return true;
    return false;
  };
  QImage empty(120, 40, QImage::Format_RGB32);
  // A missing file returns its full path and fills the control grey with white text.
  EXPECT_EQ(DrawFileThumbnail(empty, "/elsewhere/none.png", grey), QString("/elsewhere/none.png"));
  EXPECT_EQ(empty.pixelColor(0, 0), QColor(128, 128, 128));
  EXPECT_TRUE(hasWhite(empty));  // "Не найден" in white

  // MakeFileThumbnail returns an image of exactly the requested size, with the picture centred. An
  // empty name still gets the white text.
  const QImage t = MakeFileThumbnail(data + "Stamps/r.bmp", 40, 80, grey);
  EXPECT_EQ(t.size(), QSize(40, 80));
  EXPECT_EQ(t.pixelColor(20, 40), QColor(255, 0, 0));
  const QImage none = MakeFileThumbnail("", 40, 80, grey);
  EXPECT_TRUE(hasWhite(none));
}

// Colours are kept as 0x00BBGGRR: red is the low byte.
TEST(KindColours, ByteOrder) { EXPECT_EQ(ColorOf(KindFrameColor(sttSign)), QColor(255, 0, 0)); }

}  // namespace
