// The label text editor.
#include "ui/TextEditDlg.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ini.h"
#include "store/PDCommon.h"
#include "store/ZelmarPaths.h"

TTextEditForm::TTextEditForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TextEditForm"));
  setWindowTitle(QStringLiteral("Редактирование текста"));
  resize(376, 146);
  // The text box takes all extra height (stretch 1) above a right-aligned button row; OK accepts
  // and Cancel rejects, which is the result EditLabelText tests.
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(Memo1, 1);
  all->addLayout(buttons);
}

std::optional<QString> EditLabelText(QWidget* owner, const QString& section, const QString& key) {
  const std::string cfg = LocalPath(CompaniesFileName());
  QString name = FromU16(platform::ini::read_string(cfg, U16(section), U16(key)));
  // The key has no stored file name yet, so NewLabelFileName supplies one; OK below then both
  // creates the file and records its name.
  if (name.isEmpty()) name = NewLabelFileName(key);
  const QString path = ResolveElementPath(sttLabel, name);
  TTextEditForm form(owner);
  form.Memo1->setPlainText(LoadTextFile(path));
  // Cancel or closing the window returns before anything is written, so the text file and the
  // companies file stay as they were.
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  const QString text = form.Memo1->toPlainText().trimmed();
  SaveTextFile(path, text);
  // The name is stored in its form relative to the label folder, not as the resolved full path.
  platform::ini::write_string(cfg, U16(section), U16(key), U16(RelativeElementPath(sttLabel, path)));
  return text;
}
