// What the printing benchmarks print: the same lines of words on every run,
// so the converter and the queue are timed on the same document.
#pragma once

#include <chrono>
#include <string>

namespace bench {

// Seconds on a steady clock.
inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Line `line` of page `page`: nine words and a number.
inline std::string line_text(int page, int line) {
  static const char* words[] = {"invoice", "delivery", "note", "total", "amount", "contract", "company", "seal",
                                "signature", "payment", "date", "number", "goods", "price", "quantity", "VAT"};
  std::string s;
  for (int w = 0; w < 9; ++w) {
    if (w) s += ' ';
    s += words[(page * 7 + line * 3 + w * 5) % 16];
  }
  return s + " " + std::to_string(page * 100 + line);
}

}  // namespace bench
