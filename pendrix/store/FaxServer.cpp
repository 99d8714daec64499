// The HylaFAX hand-off: settings, recent recipients, submitting with sendfax
// and reading its answer.
#include "store/FaxServer.h"

#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "platform/ini.h"
#include "store/ZelmarPaths.h"
#include "store/faxkit32_common.h"

namespace fax {

const char kNoFaxProgram[] =
    "Не найдена программа для передачи факсов.\n\n"
    "Установите пакет hylafax-client (клиент факс-сервера HylaFAX; сам сервер - пакет hylafax-server - "
    "может работать на этом или на другом компьютере) и укажите адрес сервера в настройках, "
    "на странице \"Факс\". Там же можно указать другую программу для передачи факсов.";

namespace {

// The host defaults to localhost here, and ReadFaxSettings also falls back to localhost when the
// stored value is blank or only spaces.
constexpr TStringSetting kHost{u"Fax", u"Host", u"localhost"};
constexpr TStringSetting kUser{u"Fax", u"User", u""};
constexpr TStringSetting kCommand{u"Fax", u"Command", u""};

// Builds numbered keys for the recent-recipient slots: "Number" with i = 3 gives "Number3", and
// "Name" with i = 3 gives "Name3".
std::u16string RecentKey(const char16_t* what, int i) {
  return std::u16string(what) + QString::number(i).toStdU16String();
}

QString Ini() { return SettingsFileName(); }

// The server's words without the client's prompts, on one line.
QString ServerWords(const QString& text) {
  // Strips the client's password prompts, and simplified() folds newlines and runs of spaces into
  // single spaces, so "Password:\nLogin failed" becomes "Login failed".
  QString words = text;
  words.remove(QStringLiteral("Password:"));
  return words.simplified();
}

}  // namespace

TFaxSettings ReadFaxSettings() {
  TFaxSettings s;
  s.Host = ReadSetting(kHost).trimmed();
  if (s.Host.isEmpty()) s.Host = QStringLiteral("localhost");
  s.User = ReadSetting(kUser).trimmed();
  s.Command = ReadSetting(kCommand).trimmed();
  return s;
}

void WriteFaxSettings(const TFaxSettings& s) {
  WriteSetting(kHost, s.Host.trimmed());
  WriteSetting(kUser, s.User.trimmed());
  WriteSetting(kCommand, s.Command.trimmed());
}

// Slots 1 to kRecentRecipients are read in order, and a slot with a blank number is skipped, so
// the list closes any gaps and can be shorter than the slot count.
QList<TRecipient> RecentRecipients() {
  QList<TRecipient> list;
  const std::string file = LocalPath(Ini());
  for (int i = 1; i <= kRecentRecipients; ++i) {
    const QString number = FromU16(platform::ini::read_string(file, u"Fax", RecentKey(u"Number", i), u"")).trimmed();
    if (number.isEmpty()) continue;
    list << TRecipient{number, FromU16(platform::ini::read_string(file, u"Fax", RecentKey(u"Name", i), u"")).trimmed()};
  }
  return list;
}

void RememberRecipient(const TRecipient& recipient) {
  const TRecipient added{recipient.Number.trimmed(), recipient.Name.trimmed()};
  if (added.Number.isEmpty()) return;
  QList<TRecipient> list = RecentRecipients();
  // Dropping any entry with the same number before prepending moves a repeated recipient to the
  // front instead of listing it twice.
  list.removeIf([&](const TRecipient& r) { return r.Number == added.Number; });
  list.prepend(added);
  const std::string file = LocalPath(Ini());
  // Every slot is rewritten, and slots past the list's end are cleared. With all slots full and a
  // new number added, the list holds one entry more than the slots, so the oldest one falls off.
  for (int i = 1; i <= kRecentRecipients; ++i) {
    const bool set = i <= list.size();
    platform::ini::write_string(file, u"Fax", RecentKey(u"Number", i), set ? U16(list[i - 1].Number) : std::u16string());
    platform::ini::write_string(file, u"Fax", RecentKey(u"Name", i), set ? U16(list[i - 1].Name) : std::u16string());
  }
}

QString SendfaxProgram() { return QStandardPaths::findExecutable(QStringLiteral("sendfax")); }

// A configured command takes precedence over sendfax, even when sendfax is installed.
TFaxRoute ChooseRoute(const TFaxSettings& settings) {
  if (!settings.Command.isEmpty()) return TFaxRoute::Command;
  if (!SendfaxProgram().isEmpty()) return TFaxRoute::HylaFax;
  return TFaxRoute::None;
}

QString CheckNumber(const QString& number) {
  const QString n = number.trimmed();
  if (n.isEmpty()) return QStringLiteral("Не указан номер факса.");
  // The second pattern requires at least one digit, so "+7 (495) 123-45-67" passes while "()" or
  // "+-" alone is rejected.
  static const QRegularExpression allowed(QStringLiteral("^[0-9+()\\- .,#*]+$"));
  static const QRegularExpression digit(QStringLiteral("[0-9]"));
  if (!allowed.match(n).hasMatch() || !digit.match(n).hasMatch())
    return QStringLiteral("Номер факса \"%1\" набрать нельзя: в номере могут быть только цифры, пробелы и знаки + - ( ).")
        .arg(n);
  return QString();
}

bool FineResolution(const QString& tiff) {
  FaxPageInfo info{};
  ReadPageInfo(tiff, info, 1);
  // A page with yres 196 counts as fine and one with 98 does not. An unknown resolution (0 or
  // less) is also treated as fine.
  return info.yres <= 0 || info.yres >= 150;
}

TFaxResult SubmitFax(const QString& document, const TRecipient& to, const TFaxSettings& settings, bool fine,
                     int timeoutMs) {
  TFaxResult r;
  r.Error = CheckNumber(to.Number);
  if (!r.Error.isEmpty()) return r;
  const QString program = SendfaxProgram();
  if (program.isEmpty()) {
    r.Error = QString::fromUtf8(kNoFaxProgram);
    return r;
  }
  // "name@number": the server keeps the name as the job's recipient; an "@"
  // of the name would split it elsewhere.
  QString name = to.Name.trimmed();
  name.replace(QLatin1Char('@'), QLatin1Char(' '));
  const QString destination = name.isEmpty() ? to.Number.trimmed() : name + QLatin1Char('@') + to.Number.trimmed();
  // "-m" or "-l" follows the fine flag. The "--" placed before the document keeps a file name
  // starting with "-" from being read as an option.
  QStringList args{QStringLiteral("-n"), QStringLiteral("-h"), settings.Host, fine ? QStringLiteral("-m") : QStringLiteral("-l")};
  if (!settings.User.isEmpty()) args << QStringLiteral("-o") << settings.User;
  args << QStringLiteral("-d") << destination << QStringLiteral("--") << document;

  QProcess p;
  // Without a terminal of its own the client never waits for a typed
  // password: a server that asks for one refuses the job instead.
  p.setChildProcessModifier([] { ::setsid(); });
  // The client gets no input at all, so any prompt it raises reads end-of-file instead of waiting.
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForStarted(10000)) {
    r.Error = QStringLiteral("Не удалось запустить %1: %2").arg(program, p.errorString());
    return r;
  }
  if (!p.waitForFinished(timeoutMs)) {
    // After the timeout the client is killed, and the short wait reaps it before the process
    // object is destroyed.
    p.kill();
    p.waitForFinished(2000);
    r.Error = QStringLiteral("Факс-сервер %1 не ответил.").arg(settings.Host);
    return r;
  }
  const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());
  static const QRegularExpression queued(QStringLiteral("request id is (\\d+)"));
  // Success needs a normal exit with code 0 and a "request id is N" phrase in either stream. For
  // "request id is 42 (group id 42)" the job id is "42".
  const QRegularExpressionMatch m = queued.match(out + err);
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && m.hasMatch()) {
    r.JobId = m.captured(1);
    return r;
  }
  // Standard error is preferred as the server's answer, and standard output is used only when
  // standard error is empty.
  const QString words = ServerWords(err.isEmpty() ? out : err);
  QString why;
  // The reply is matched against fixed phrases in order: unreachable host first, then login or
  // access refusal, and anything else becomes the generic refusal.
  if (words.contains(QLatin1String("Can not reach"), Qt::CaseInsensitive) ||
      words.contains(QLatin1String("Connection refused"), Qt::CaseInsensitive) ||
      words.contains(QLatin1String("Unknown host"), Qt::CaseInsensitive))
    why = QStringLiteral("Факс-сервер %1 недоступен: проверьте, что сервер HylaFAX запущен и что его адрес в настройках "
                         "указан верно.")
              .arg(settings.Host);
  else if (words.contains(QLatin1String("Login failed"), Qt::CaseInsensitive) ||
           words.contains(QLatin1String("access"), Qt::CaseInsensitive))
    why = QStringLiteral("Факс-сервер %1 не допустил пользователя %2: проверьте имя пользователя в настройках и "
                         "права доступа на сервере.")
              .arg(settings.Host, settings.User.isEmpty() ? QString::fromLocal8Bit(qgetenv("USER")) : settings.User);
  else
    why = QStringLiteral("Факс-сервер %1 не принял задание.").arg(settings.Host);
  r.Error = words.isEmpty() ? why : why + QStringLiteral("\nОтвет сервера: ") + words;
  return r;
}

QString StartFaxCommand(const QString& command, const QString& document) {
  QStringList args = QProcess::splitCommand(command);
  if (args.isEmpty()) return QStringLiteral("Не указана программа для передачи факсов.");
  const QString program = args.takeFirst();
  args << document;
  // The command is split with shell-style quoting and the document is appended as its last
  // argument. Being detached, only a failure to start is reported and the program's own outcome is
  // never seen.
  if (!QProcess::startDetached(program, args)) return QStringLiteral("Не удалось запустить ") + program;
  return QString();
}

}  // namespace fax
