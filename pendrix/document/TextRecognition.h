// Words found on pictures of pages by text recognition (Tesseract, Russian
// and English). Pages are recognised side by side, one page per core, each
// by a single thread: the recogniser's own threads only slow a page down on
// a machine with few cores.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

struct TRecognisedWord {
  QRectF box;  // page pixels
  QString text;
  double fontSize = 0;  // points
  uint16_t angle = 0;   // 270: a landscape page's text kept in portrait page pixels
};
using TPageWords = std::vector<TRecognisedWord>;

// A page as recognition reads it.
struct TPagePicture {
  QImage image;     // any format; null when the page could not be loaded
  int dpi = 200;    // dots per inch of the picture
  int rowStep = 1;  // 2: the picture repeats every page row twice; boxes come back in page rows
};

// Told after every page: pages done, pages in all. Called from the
// recognising threads, one call at a time.
using TRecognitionProgress = std::function<void(int done, int count)>;

// The message for a user without the recogniser or its Russian and English
// data; empty when recognition can run.
QString RecognitionUnavailable();

enum class TRecognitionResult { Done, Cancelled, Unavailable };

// Recognises `count` pages on every core. load(i) (i from 0) gives page i; it
// is called one page at a time, never from two threads at once. `words`
// receives one entry per page (empty for a page that could not be loaded).
// `cancel` set stops the work soon, also within a page.
TRecognitionResult RecognisePages(int count, const std::function<TPagePicture(int)>& load,
                                  std::vector<TPageWords>& words, const TRecognitionProgress& progress = {},
                                  const std::atomic<bool>* cancel = nullptr);

// The words of one picture (a scan or a rendered page), on the calling thread.
TRecognitionResult RecognisePicture(const TPagePicture& page, TPageWords& words);
