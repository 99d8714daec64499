// HTTP downloads over Qt Network.
#include "ui/HTTPDownloader.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

bool THttpDownloader::DownloadHTTP(const QString& address, const QString& target, TProgressMonitor* monitor) {
  // Counters are reset first, so every early return leaves 0 bytes, unknown length and no status.
  Bytes = 0;
  MaxBytes = -1;
  Status = 0;
  // An abort set earlier and not cleared by Reset fails the download at once.
  if (FAborted) return false;
  const QUrl url(address);
  // Only valid http and https addresses are fetched; anything else returns false before the target
  // file is touched.
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
    return false;

  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  // Redirects are followed unless they lead from https to http, and at most five times.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  request.setTransferTimeout(TimeoutMs);
  request.setRawHeader("Cache-Control", "no-cache");
  QSaveFile file(target);
  // QSaveFile writes to a temporary file beside the target; the target is replaced only by commit.
  if (!file.open(QIODevice::WriteOnly)) return false;

  QNetworkReply* reply = manager.get(request);
  QEventLoop loop;
  bool failed = false;
  // Marks the download failed and aborts the reply; the abort ends the reply, which emits finished
  // and quits the loop.
  auto stop = [&] {
    failed = true;
    reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
    // The announced length: the value after "Content-Length:", when it is a
    // number (a redirect's headers are replaced by the final answer's).
    MaxBytes = -1;
    const QByteArray length = reply->rawHeader("Content-Length").trimmed();
    bool ok = false;
    const qint64 n = length.toLongLong(&ok);
    if (ok && n >= 0) MaxBytes = n;
    // An announced length above kMaxBody stops before any body arrives. Example: Content-Length
    // 5000000 exceeds 4194304.
    if (MaxBytes > kMaxBody) stop();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Bodies of 3xx answers are neither counted nor written.
    if (status >= 300 && status < 400) return;  // a redirect's own body
    const QByteArray block = reply->readAll();
    if (block.isEmpty()) return;
    Bytes += block.size();
    // Bytes grows before the check, so a body without Content-Length is still stopped once the
    // blocks pass kMaxBody. A short write to the file stops the download too.
    if (Bytes > kMaxBody || file.write(block) != block.size()) {
      stop();
      return;
    }
    if (monitor) monitor->Progress(QStringLiteral("Получено %1 байт").arg(block.size()), Bytes, MaxBytes);
    if (FAborted) stop();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // An abort from another thread or from a nested event loop is seen here.
  QTimer watch;
  // An atomic flag set elsewhere emits no signal, so a 20 ms timer polls it while the loop runs.
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (FAborted && reply->isRunning()) stop();
  });
  watch.start(20);
  // A reply that already finished would never emit finished again, so the loop is entered only
  // while it runs.
  if (reply->isRunning()) loop.exec();
  watch.stop();

  Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Success needs no stop, no abort, no network error and a status from 100 to 299; a missing
  // status (0) counts as failure.
  const bool ok = !failed && !FAborted && reply->error() == QNetworkReply::NoError && Status >= 100 && Status < 300;
  if (ok) {
    // Data still buffered after the last readyRead is written before committing.
    const QByteArray rest = reply->readAll();
    Bytes += rest.size();
    if (!rest.isEmpty() && file.write(rest) != rest.size()) failed = true;
  }
  if (!ok || failed || !file.commit()) {
    // cancelWriting drops the temporary file, so a failed download leaves the target as it was.
    file.cancelWriting();
    return false;
  }
  return true;
}
