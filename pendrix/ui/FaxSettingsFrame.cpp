// The fax settings page.
#include "ui/FaxSettingsFrame.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "store/FaxServer.h"

namespace {

// Creates an edit with an object name, given as a Latin-1 C string.
QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  return e;
}

QLabel* Text(QWidget* parent, const QString& text, bool note = false) {
  auto* l = new QLabel(text, parent);
  // Word wrap lets the long notes break to the page's width instead of widening it.
  l->setWordWrap(true);
  if (note) l->setEnabled(false);  // the palette's grey: an explanation, not a caption
  return l;
}

}  // namespace

TFaxSettingsFrame::TFaxSettingsFrame(QWidget* parent) : TSettingsFrame(parent) {
  setObjectName(QStringLiteral("FaxSettingsFrame"));
  EdHost = Edit(this, "EdHost");
  // The placeholder shows the host that SaveSettings writes when the field is left blank.
  EdHost->setPlaceholderText(QStringLiteral("localhost"));
  EdUser = Edit(this, "EdUser");
  EdUser->setPlaceholderText(QStringLiteral("имя входа в систему"));
  EdCommand = Edit(this, "EdCommand");
  auto* l = new QVBoxLayout(this);
  // One bold copy of the frame's font, used for both section headings.
  QFont bold = font();
  bold.setBold(true);
  QLabel* heading = Text(this, QStringLiteral("Факс-сервер HylaFAX"));
  heading->setFont(bold);
  l->addWidget(heading);
  l->addWidget(Text(this, QStringLiteral("Компьютер (адрес или адрес:порт):")));
  l->addWidget(EdHost);
  l->addWidget(Text(this, QStringLiteral("Пользователь:")));
  l->addWidget(EdUser);
  l->addWidget(Text(this, QStringLiteral("Нужен пакет hylafax-client; сам сервер (пакет hylafax-server) может "
                                         "работать на другом компьютере."),
                    true));
  l->addSpacing(12);
  QLabel* other = Text(this, QStringLiteral("Другая программа для передачи факсов"));
  other->setFont(bold);
  l->addWidget(other);
  l->addWidget(Text(this, QStringLiteral("Командная строка (путь к документу добавляется в конце):")));
  l->addWidget(EdCommand);
  l->addWidget(Text(this, QStringLiteral("Если строка заполнена, документ передаётся этой программе, а не "
                                         "факс-серверу."),
                    true));
  // Stretch keeps all rows packed at the top of the page.
  l->addStretch(1);
}

QString TFaxSettingsFrame::GetCaption() const { return QStringLiteral("Факс"); }

// Replaces whatever is in the three fields with the stored values.
void TFaxSettingsFrame::LoadSettings() {
  const fax::TFaxSettings s = fax::ReadFaxSettings();
  EdHost->setText(s.Host);
  EdUser->setText(s.User);
  EdCommand->setText(s.Command);
}

void TFaxSettingsFrame::SaveSettings() {
  fax::TFaxSettings s;
  // A blank or whitespace-only host is saved as "localhost"; the host is trimmed, but user and
  // command are stored exactly as typed.
  s.Host = EdHost->text().trimmed().isEmpty() ? QStringLiteral("localhost") : EdHost->text().trimmed();
  s.User = EdUser->text();
  s.Command = EdCommand->text();
  fax::WriteFaxSettings(s);
}
