// A recognition of a document's words on a thread of its own, which the
// main window polls.
#pragma once

#include <QString>
#include <atomic>
#include <thread>

#include "document/DocumentRecognition.h"

class TRecognitionTask {
 public:
  TRecognitionTask(const QString& document, const QString& target) : Target(target) {
    FThread = std::thread([this, document] {
      Result = RecogniseDocument(
          document, Target,
          [this](int done, int count) {
            Count.store(count);
            Done.store(done);
          },
          &Cancel);
      Finished.store(true);
    });
  }
  ~TRecognitionTask() {
    Cancel.store(true);
    if (FThread.joinable()) FThread.join();
  }
  const QString Target;
  std::atomic<bool> Cancel{false}, Finished{false};
  std::atomic<int> Done{0}, Count{0};
  TDocumentRecognition Result;  // read once Finished

 private:
  std::thread FThread;
};
