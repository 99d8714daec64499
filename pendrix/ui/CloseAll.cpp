// Close-all broadcast over local sockets.
#include "ui/CloseAll.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>
#include <QStandardPaths>

// Uses the runtime folder, or the temp folder when there is none. The result always ends in "/" so
// a socket name can be appended directly.
QString CloseAllFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString CloseAllSession() {
  // An X display without its screen number (":0.1" is the session of ":0").
  QString display = qEnvironmentVariable("DISPLAY");
  const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
  const qsizetype dot = display.lastIndexOf(QLatin1Char('.'));
  // The text is cut only when a dot follows the last colon. So ":1.0" becomes ":1", while a host
  // name with dots before its colon is left whole.
  if (colon >= 0 && dot > colon) display.truncate(dot);
  if (display.isEmpty()) display = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (display.isEmpty()) return QStringLiteral("none");
  QString key;
  // Every character other than a letter, digit or "_" becomes "_". So ":0" gives "_0", and
  // "wayland-0" gives "wayland_0".
  for (QChar c : display) key += c.isLetterOrNumber() || c == QLatin1Char('_') ? c : QLatin1Char('_');
  return key;
}

QString CloseAllPrefix() {
  // The result has the form "<message>-<uid>-<session>-". For user 1000 on ":0" that is
  // "PDCloseAllApplMes-1000-_0-".
  return QStringLiteral("%1-%2-%3-").arg(QLatin1String(kCloseAllMessage)).arg(::getuid()).arg(CloseAllSession());
}

TCloseAllListener::TCloseAllListener(QObject* parent) : QObject(parent), FServer(new QLocalServer(this)) {
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  // The process id ends the name, so each instance owns a distinct socket that a broadcast can
  // still find by the shared prefix.
  FPath = CloseAllFolder() + CloseAllPrefix() + QString::number(QCoreApplication::applicationPid());
  QLocalServer::removeServer(FPath);  // a socket left by a dead process of the same number
  // When listening fails, FPath is emptied, so SocketPath() returns an empty string and
  // Listening() is false.
  if (!FServer->listen(FPath)) FPath.clear();
  connect(FServer, &QLocalServer::newConnection, this, &TCloseAllListener::OnConnection);
}

TCloseAllListener::~TCloseAllListener() {
  if (FServer->isListening()) FServer->close();
}

bool TCloseAllListener::Listening() const { return FServer->isListening(); }

void TCloseAllListener::OnConnection() {
  // Takes every pending connection. Each socket deletes itself later, once the peer disconnects.
  while (QLocalSocket* s = FServer->nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    // The sender may have written and gone before this runs.
    auto check = [this, s]() {
      // readAll consumes what has arrived. The "seen" property lets one connection emit Received
      // at most once, however many reads follow.
      if (s->property("seen").toBool() || !s->readAll().contains(kCloseAllMessage)) return;
      s->setProperty("seen", true);
      emit Received();
    };
    connect(s, &QLocalSocket::readyRead, this, check);
    check();
  }
}

int BroadcastCloseAll(const QString& except) {
  const QString folder = CloseAllFolder();
  // Sockets are not regular files, so QDir::System is needed to list them. The name filter keeps
  // only this user's and this session's prefix.
  const QStringList names = QDir(folder).entryList({CloseAllPrefix() + QLatin1Char('*')}, QDir::System | QDir::Files);
  int reached = 0;
  for (const QString& name : names) {
    const QString path = folder + name;
    if (path == except) continue;
    QLocalSocket socket;
    socket.connectToServer(path);
    // Each instance gets up to one second to accept.
    if (!socket.waitForConnected(1000)) {
      if (socket.error() == QLocalSocket::ConnectionRefusedError || socket.error() == QLocalSocket::ServerNotFoundError)
        QFile::remove(path);  // left behind by an instance that ended abnormally
      continue;
    }
    socket.write(QByteArray(kCloseAllMessage) + '\n');
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    // The message is flushed, then the socket waits for the disconnect before it goes out of scope
    // at the end of the iteration.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    // Only instances that accepted the connection are counted.
    ++reached;
  }
  return reached;
}
