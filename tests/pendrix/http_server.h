// A small HTTP server on 127.0.0.1 for the update check's tests: each path
// answers with a fixed status, headers and body, optionally in slow blocks or
// without a Content-Length header.
#pragma once

#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace http_test {

struct TAnswer {
  int Status = 200;
  QByteArray Body;
  bool WithLength = true;      // send Content-Length (else the connection close ends the body)
  QByteArray ExtraHeaders;     // "Name: value\r\n" lines
  int BlockSize = 0;           // > 0: the body goes out in blocks of this size ...
  int BlockDelayMs = 0;        // ... this far apart
};

inline TAnswer Answer(int status, const QByteArray& body, bool withLength = true, const QByteArray& extra = {},
                      int blockSize = 0, int blockDelayMs = 0) {
  TAnswer a;
  a.Status = status;
  a.Body = body;
  a.WithLength = withLength;
  a.ExtraHeaders = extra;
  a.BlockSize = blockSize;
  a.BlockDelayMs = blockDelayMs;
  return a;
}

class TTestHttpServer : public QTcpServer {
 public:
  TTestHttpServer() {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] { Serve(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
  }
  QMap<QString, TAnswer> Answers;
  QStringList Requests;

 private:
  void Serve(QTcpSocket* s) {
    QByteArray& buffer = FBuffers[s];
    buffer += s->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
    FBuffers.remove(s);
    const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
    Requests << path;
    TAnswer a = Answers.value(path, Answer(404, "not found"));
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.Status) + " X\r\nConnection: close\r\n" + a.ExtraHeaders;
    if (a.WithLength) head += "Content-Length: " + QByteArray::number(a.Body.size()) + "\r\n";
    head += "\r\n";
    s->write(head);
    if (a.BlockSize <= 0) {
      s->write(a.Body);
      s->disconnectFromHost();
      return;
    }
    auto* timer = new QTimer(s);
    auto sent = std::make_shared<int>(0);
    QPointer<QTcpSocket> socket = s;
    connect(timer, &QTimer::timeout, s, [a, sent, socket, timer] {
      if (!socket) return;
      socket->write(a.Body.mid(*sent, a.BlockSize));
      *sent += a.BlockSize;
      if (*sent >= a.Body.size()) {
        timer->stop();
        socket->disconnectFromHost();
      }
    });
    timer->start(a.BlockDelayMs);
  }
  QMap<QTcpSocket*, QByteArray> FBuffers;
};

}  // namespace http_test
