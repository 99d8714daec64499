// Fixtures of the window tests: fax TIFFs made from known pixels, a private
// data folder bound to the built library, and answers for message boxes.
#pragma once

#include <tiffio.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <vector>

#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"
#include "support/fax_page.h"
#include "support/testing.h"
#include "ui/Dialogs.h"
#include "workspace/FaxImage.h"
#include "workspace/Stamp.h"

namespace ui_fixtures {

// A bilevel Group 4 fax TIFF of `pages` pages, white with a black band whose
// width tells the pages apart.
inline bool WriteFax(const QString& path, int width, int height, int pages) {
  return testing_support::WriteG4Fax(path.toStdString(), width, height, pages, 196, [&](int p, int y, auto& row) {
    if (y > 100 && y < 160)
      for (int x = 100; x < 100 + 200 * (p + 1) && x < width; ++x) row[size_t(x / 8)] |= 0x80 >> (x % 8);
  });
}

// What a program printed (output, then errors), after it ended or two
// minutes passed.
inline QString Tool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(120000);
  return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// Copies the files of the folder tree `from` into `to` (both ending in "/"),
// replacing files of the same name.
inline void CopyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = to + QDir(from).relativeFilePath(file);
    QDir().mkpath(QFileInfo(target).path());
    QFile::remove(target);
    QFile::copy(file, target);
  }
}

// Runs events until pred holds or ms pass.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

// The stamp of the page view made from the template section `name`; null
// when there is none.
inline TStamp* NamedStamp(const TFaxImage* view, const QString& name) {
  for (int i = 0; i < view->Stamps->Count(); ++i)
    if (view->Stamps->Items(i)->objectName() == name) return view->Stamps->Items(i);
  return nullptr;
}

// A private data folder (ZelmarPaths().DataPath) with the built library bound;
// message boxes are recorded and answered with `Answer`.
class WindowTest : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  QString data = QString::fromStdString(dir.path());
  QStringList messages;
  QMessageBox::StandardButton answer = QMessageBox::No;
  TScopedMessageAnswerer answerer{[this](const TMessageRequest& r) {
    messages << r.Text;
    return answer;
  }};

  void SetUp() override {
    ZelmarPaths() = TZelmarPaths();
    ZelmarPaths().DataPath = data;
    // The real library with every entry point the application binds: a
    // missing one fails here, as the program refuses to start without it.
    BindFaxkit(QStringLiteral(PENDRIX_FAXKIT_LIB));
    ASSERT_TRUE(FaxkitLoaded()) << FaxkitError().toStdString();
  }
  void TearDown() override {
    UnbindFaxkit();
    ZelmarPaths() = TZelmarPaths();
  }
  // A printed fax: its pages with one word each over the band, so that the
  // window lays its template out at once instead of recognising words first.
  QString Fax(const QString& name, int width = 1728, int height = 2200, int pages = 1) {
    QDir().mkpath(QFileInfo(data + name).path());
    const QString bare = data + name + QStringLiteral(".bare");
    EXPECT_TRUE(WriteFax(bare, width, height, pages));
    TOCRPackWordW word{};
    word.LangId = 1251;
    word.Left = 100;
    word.Top = 100;
    word.Right = 300;
    word.Bottom = 160;
    word.FontSize = 12;
    const std::u16string text = u"лист";
    std::copy(text.begin(), text.end(), word.Text);
    std::vector<int32_t> counts(size_t(pages), 1);
    std::vector<const TOCRPackWordW*> records(size_t(pages), &word);
    const std::u16string out = (data + name).toStdU16String(), in = bare.toStdU16String();
    EXPECT_EQ(Faxkit().AddOcrData2TifW(out.c_str(), in.c_str(), counts.data(), records.data(), u"", 0), 0);
    QFile::remove(bare);
    return data + name;
  }
};

}  // namespace ui_fixtures
