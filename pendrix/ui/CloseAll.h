// The close-all broadcast "PDCloseAllApplMes": every running instance of the
// user listens on a local socket of its own in the user's runtime folder; a
// broadcast connects to each of them and sends the message name.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Command-line switch that broadcasts and ends the program.
inline constexpr char kCloseAllSwitch[] = "--close-all";
inline constexpr char kCloseAllMessage[] = "PDCloseAllApplMes";

// Folder and name prefix of the instances' sockets. The prefix carries the
// user's number, so users sharing a folder never close each other's windows,
// and the graphical session (CloseAllSession), so closing all reaches the
// windows of the sender's display only.
QString CloseAllFolder();
QString CloseAllPrefix();
// The session's name in the prefix: the X display without its screen
// number, else the Wayland display, else "none"; only letters, digits and "_".
QString CloseAllSession();

// One instance's listener; Received is emitted once per broadcast.
class TCloseAllListener : public QObject {
  Q_OBJECT
 public:
  explicit TCloseAllListener(QObject* parent = nullptr);
  ~TCloseAllListener() override;
  bool Listening() const;
  QString SocketPath() const { return FPath; }

 signals:
  void Received();

 private:
  void OnConnection();
  QLocalServer* FServer = nullptr;
  QString FPath;
};

// Sends the message to every listening instance except `except` (a socket
// path, may be empty). Sockets nobody answers on are removed. Returns the
// number of instances reached.
int BroadcastCloseAll(const QString& except = QString());
