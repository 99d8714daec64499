// The image-set editor.
#include "ui/StampEditDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ini.h"
#include "store/PDCommon.h"
#include "store/ZelmarPaths.h"
#include "ui/Dialogs.h"
#include "workspace/RotateImage.h"

namespace {
constexpr int kPreview = 256;
// Every read and write goes to the companies file under the local path, with one section per
// company.
std::string Cfg() { return LocalPath(CompaniesFileName()); }
}  // namespace

TStampEditForm::TStampEditForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("StampEditForm"));
  setWindowTitle(QStringLiteral("Редактирование графического элемента"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  Image = new QLabel(this);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setFixedSize(kPreview, kPreview);
  Image->setFrameShape(QFrame::Panel);
  Image->setFrameShadow(QFrame::Sunken);
  Label2 = new QLabel(QStringLiteral("0/0"), this);
  Label2->setAlignment(Qt::AlignCenter);
  btnPrev = new QPushButton(QStringLiteral("<"), this);
  btnNext = new QPushButton(QStringLiteral(">"), this);
  btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
  btnDelete = new QPushButton(QStringLiteral("Удалить"), this);
  btnClear = new QPushButton(QStringLiteral("Очистить"), this);
  Label1 = new QLabel(QStringLiteral("Разрешение"), this);
  edDimension = new QLineEdit(QStringLiteral("200"), this);
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  // Only OK is a default button, so Enter in the resolution box presses OK and no other button.
  for (QPushButton* b : {btnPrev, btnNext, btnAdd, btnDelete, btnClear, btnCancel}) b->setAutoDefault(false);

  auto* nav = new QHBoxLayout;
  nav->addWidget(btnPrev);
  nav->addWidget(Label2, 1);
  nav->addWidget(btnNext);
  auto* side = new QVBoxLayout;
  side->addLayout(nav);
  side->addWidget(btnAdd);
  side->addWidget(btnDelete);
  side->addWidget(btnClear);
  side->addSpacing(8);
  side->addWidget(Label1);
  side->addWidget(edDimension);
  side->addStretch(1);
  side->addWidget(btnOk);
  side->addWidget(btnCancel);
  auto* all = new QHBoxLayout(this);
  all->addWidget(Image);
  all->addLayout(side);

  connect(btnPrev, &QPushButton::clicked, this, &TStampEditForm::Prev);
  connect(btnNext, &QPushButton::clicked, this, &TStampEditForm::Next);
  connect(btnAdd, &QPushButton::clicked, this, &TStampEditForm::BrowseForFile);
  connect(btnDelete, &QPushButton::clicked, this, &TStampEditForm::DeleteSelected);
  connect(btnClear, &QPushButton::clicked, this, &TStampEditForm::Clear);
  connect(edDimension, &QLineEdit::editingFinished, this, &TStampEditForm::DimensionEdited);
  // DimensionEdited runs before accept so that a typed resolution counts even if editingFinished
  // has not fired yet. It clears the modified flag, so a second run changes nothing.
  connect(btnOk, &QPushButton::clicked, this, [this] {
    DimensionEdited();
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TStampEditForm::Load(int company, const QString& key) {
  FStampName = key;
  FStampType = StampTypeOfKey(key);
  FCompanyIndex = company;
  const QString section = CompanySection(company);
  // The key holds file names joined by '?'. key_res holds their resolutions in the same order, and
  // reads as 200 when that key is absent.
  const QString value = FromU16(platform::ini::read_string(Cfg(), U16(section), U16(key)));
  const QStringList res =
      FromU16(platform::ini::read_string(Cfg(), U16(section), U16(key + "_res"), u"200")).split('?');
  FFileNameList.clear();
  if (!value.isEmpty()) {
    const QStringList names = value.split('?');
    for (int i = 0; i < names.size(); ++i) {
      bool ok = false;
      // A missing, non-numeric or non-positive resolution becomes 200. With "a.png?b.png" and
      // "300", a gets 300 and b gets 200.
      const int dpi = i < res.size() ? res[i].trimmed().toInt(&ok) : 0;
      FFileNameList << TImageEntry{ResolveElementPath(FStampType, names[i]), ok && dpi > 0 ? dpi : 200};
    }
  }
  FSelectedImageIndex = 0;
  ShowSelected();
  // When the first file exists, the box shows that file's own resolution in place of the stored
  // one. DimensionEdited stores only typed values, so this display does not change the entry.
  if (!FFileNameList.isEmpty() && QFileInfo::exists(FFileNameList[0].Path))
    edDimension->setText(QString::number(ImageFileResolution(FFileNameList[0].Path)));
}

void TStampEditForm::ShowSelected() {
  QImage canvas(kPreview, kPreview, QImage::Format_RGB32);
  // An index past the end, as on an empty list, draws with an empty path on the kind's colour.
  const QString path = FSelectedImageIndex < FFileNameList.size() ? FFileNameList[FSelectedImageIndex].Path : QString();
  DrawFileThumbnail(canvas, path, KindButtonColor(FStampType, false));
  Image->setPixmap(QPixmap::fromImage(canvas));
  // On an empty list the box keeps its old text; Clear empties it afterwards.
  if (FSelectedImageIndex < FFileNameList.size())
    edDimension->setText(QString::number(FFileNameList[FSelectedImageIndex].Resolution));
  UpdateButtons();
}

void TStampEditForm::UpdateButtons() {
  const int count = int(FFileNameList.size());
  btnPrev->setEnabled(count > 0 && FSelectedImageIndex > 0);
  btnNext->setEnabled(count > 0 && FSelectedImageIndex < count - 1);
  btnDelete->setEnabled(count > 0);
  btnClear->setEnabled(count > 0);
  // The resolution box is shown only while the first file of the list exists on disk.
  const bool first = count > 0 && QFileInfo::exists(FFileNameList[0].Path);
  Label1->setVisible(first);
  edDimension->setVisible(first);
  // The counter is 1-based: index 1 of 3 shows "2/3". An empty list shows "0/0" because min(1, 0)
  // is 0.
  Label2->setText(QStringLiteral("%1/%2").arg(std::min(FSelectedImageIndex + 1, count)).arg(count));
}

void TStampEditForm::Next() {
  // On an empty list size() - 1 is -1, so the index stays 0.
  if (FSelectedImageIndex < FFileNameList.size() - 1) ++FSelectedImageIndex;
  ShowSelected();
}

void TStampEditForm::Prev() {
  if (FSelectedImageIndex > 0) --FSelectedImageIndex;
  ShowSelected();
}

namespace {

// Why the file cannot be an element's picture; empty when the stamps can
// show it (they decode it the same way).
QString PictureFileProblem(const QString& path) {
  // A file the stamps can decode has no problem. The checks after this line only choose which
  // message to give.
  if (!LoadImageFileAsBitmap(path).isNull()) return QString();
  const QString name = QFileInfo(path).fileName();
  const QString suffix = QFileInfo(path).suffix().toLower();
  const bool known = QStringList{"jpg", "jpeg", "png", "gif", "bmp"}.contains(suffix);
  QImageReader reader(path);
  const QSize size = reader.size();
  // A known extension with a readable header and a valid size, whose decoding still failed, is
  // reported as too large together with its width and height. Anything else is reported as not a
  // JPEG, PNG, GIF or BMP picture.
  if (known && reader.canRead() && size.isValid())
    return QStringLiteral("Рисунок \"%1\" слишком велик (%2 × %3 точек): его нельзя показать на странице.")
        .arg(name)
        .arg(size.width())
        .arg(size.height());
  return QStringLiteral("Файл \"%1\" не является рисунком JPEG, PNG, GIF или BMP.").arg(name);
}

}  // namespace

bool TStampEditForm::AddFile(const QString& path) {
  if (const QString problem = PictureFileProblem(path); !problem.isEmpty()) {
    MessageDlg(this, problem, QMessageBox::Warning);
    return false;
  }
  // The entry starts with the file's own resolution, and the new last entry becomes the selected
  // one.
  FFileNameList << TImageEntry{path, ImageFileResolution(path)};
  FSelectedImageIndex = int(FFileNameList.size()) - 1;
  ShowSelected();
  return true;
}

void TStampEditForm::DeleteSelected() {
  if (FSelectedImageIndex < 0 || FSelectedImageIndex >= FFileNameList.size()) return;
  FFileNameList.removeAt(FSelectedImageIndex);
  // Deleting the last entry moves the selection back one: with 3 entries and index 2, the index
  // becomes 1. Deleting the only entry leaves index 0.
  if (FSelectedImageIndex > int(FFileNameList.size()) - 1) FSelectedImageIndex = std::max(0, FSelectedImageIndex - 1);
  ShowSelected();
}

void TStampEditForm::Clear() {
  FFileNameList.clear();
  FSelectedImageIndex = 0;
  ShowSelected();
  // The box is cleared after ShowSelected, because ShowSelected leaves the old text in place when
  // the list is empty.
  edDimension->clear();
}

void TStampEditForm::DimensionEdited() {
  // Only a typed value counts: the shown one may be the file's own.
  if (!edDimension->isModified() || FSelectedImageIndex < 0 || FSelectedImageIndex >= FFileNameList.size()) return;
  edDimension->setModified(false);
  bool ok = false;
  const int dpi = edDimension->text().trimmed().toInt(&ok);
  // Text that is not a positive integer, such as "abc" or "0", stores 200.
  FFileNameList[FSelectedImageIndex].Resolution = ok && dpi > 0 ? dpi : 200;
}

void TStampEditForm::BrowseForFile() {
  QString start;
  // The file dialog starts in the folder of the last listed file. Failing that, it uses the folder
  // of the element's first image file, and for an empty or "." folder, the kind's folder in the
  // data path.
  if (!FFileNameList.isEmpty()) start = QFileInfo(FFileNameList.last().Path).path();
  else start = QFileInfo(ElementImageFile(FStampName, FCompanyIndex, 0)).path();
  if (start.isEmpty() || start == QLatin1String(".")) start = ZelmarPaths().DataPath + KindFolder(FStampType);
  const QString file = QFileDialog::getOpenFileName(
      this, QStringLiteral("Выбор графического элемента"), start,
      QStringLiteral("Рисунки (*.bmp *.jpg *.jpeg *.png *.gif);;Все файлы (*)"));
  // A cancelled file dialog returns an empty name and adds nothing. A refused file has already
  // shown its message inside AddFile.
  if (!file.isEmpty()) AddFile(file);
}

void TStampEditForm::Store() {
  const QString section = CompanySection(FCompanyIndex);
  const QString kindFolder = ZelmarPaths().DataPath + KindFolder(FStampType);
  QStringList names, res;
  for (TImageEntry& e : FFileNameList) {
    // Only signs, stamps and pictures are offered for copying, and only when the file's folder
    // differs, ignoring case, from the kind folder. The question is asked once for each such file.
    const bool library = FStampType == sttSign || FStampType == sttStamp || FStampType == sttPicture;
    if (library && QFileInfo(e.Path).path().compare(QFileInfo(kindFolder).path(), Qt::CaseInsensitive) != 0 &&
        MessageDlg(this, QStringLiteral("Скопировать файлы в папку данных программы?"), QMessageBox::Question,
                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
      const TImportResult r = ImportFileIntoLibrary(e.Path, kindFolder + QFileInfo(e.Path).fileName(), false);
      // After a successful import the entry points at the copy; otherwise it keeps its original
      // path.
      if (r.Ok) e.Path = r.StoredPath;
    }
    names << RelativeElementPath(FStampType, e.Path);
    res << QString::number(e.Resolution);
  }
  // An empty list removes both keys instead of writing empty values.
  if (names.isEmpty()) {
    platform::ini::delete_key(Cfg(), U16(section), U16(FStampName));
    platform::ini::delete_key(Cfg(), U16(section), U16(FStampName + "_res"));
    return;
  }
  // Two entries give, for example, "a.png?b.png" and "200?300", which Load reads back in the same
  // order.
  platform::ini::write_string(Cfg(), U16(section), U16(FStampName), U16(names.join('?')));
  platform::ini::write_string(Cfg(), U16(section), U16(FStampName + "_res"), U16(res.join('?')));
}

bool EditElementImages(QWidget* owner, int company, const QString& key) {
  TStampEditForm form(owner);
  form.Load(company, key);
  // Cancel writes nothing; only an accepted dialog reaches Store.
  if (form.exec() != QDialog::Accepted) return false;
  form.Store();
  return true;
}
