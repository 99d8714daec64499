// Downloads one file over HTTP with a plain GET: the status tells success
// (100 to 299), the body goes to the target file only then (written beside it
// and renamed into place), every received block is reported with the bytes so
// far and the announced length (-1 while unknown), and a download can be
// aborted from any thread.
#pragma once

#include <QString>
#include <atomic>

class TProgressMonitor {
 public:
  virtual ~TProgressMonitor() = default;
  virtual void Progress(const QString& status, qint64 bytes, qint64 maxBytes) = 0;
};

class THttpDownloader {
 public:
  // Bodies larger than this are refused (the files fetched are small).
  static constexpr qint64 kMaxBody = 4 * 1024 * 1024;

  bool DownloadHTTP(const QString& address, const QString& target, TProgressMonitor* monitor = nullptr);
  // Cancels a running download (and the next one, until Reset).
  void Abort() { FAborted = true; }
  void Reset() { FAborted = false; }
  bool Aborted() const { return FAborted; }

  qint64 Bytes = 0;
  qint64 MaxBytes = -1;
  int Status = 0;          // HTTP status of the last answer, 0 without one
  int TimeoutMs = 30000;   // no byte for this long ends the download

 private:
  std::atomic<bool> FAborted{false};
};
