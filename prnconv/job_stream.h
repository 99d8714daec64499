// Reader of the virtual printer's job stream: page set-up commands, raster
// rows and the position of the text block. Rows are handed out one at a
// time in page order; rows the stream skips come out filled with white.
//
// Every length and count in a job is treated as hostile (anyone who can
// print can write a job file): data blocks are cut at the end of the row
// buffer, and nothing is read past the end of the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace prnconv {

enum PageStatus {
  kInPage = 0,        // rows of the page are still coming
  kPageEndOwed = 1,   // page end seen, rows still owed up to the target row
  kPageComplete = 2,  // page complete
  kJobComplete = 3,   // end of the job (or its text block) reached
};

constexpr size_t kRowBufferBytes = 65536;  // the longest row a job can give
constexpr size_t kMinJobBytes = 42;

class JobStream {
 public:
  // Reads from `file` (not closed here). greyAsIs: grey rows are taken as
  // they stand (255 white) and filled with white; otherwise inverted.
  explicit JobStream(std::FILE* file, bool greyAsIs = true);

  // Checks the job start ("TelvoraBegin" within the first block of a file
  // of at least 42 bytes) and positions behind it and its separator byte.
  bool open();

  // Resets the per-page counters before a page.
  void begin_page();
  // Delivers the next row of the current page into out (L bytes); false
  // when no row was delivered (status tells why).
  bool next_row(uint8_t* out, size_t L);

  int status = kInPage;
  bool endFlag = false;     // the end of the job (or of the file) was reached
  bool endMarker = false;   // the job's end command or text block was seen
  int bitsPerPixel = 0;     // 0 until given
  int resolution = 0;       // dots per inch, 0 until given
  int colourChoice = 4;     // ESC *q value for 24-bit pages (75 % JPEG by default)
  bool runLength = false;
  int landscapeDigit = 0;
  int pageWidth = 0;        // first width above 50 seen in the job
  int pageHeight = 0;       // first height above 0
  long textOffset = -1;     // job file offset just behind the text marker
  uint8_t fillByte = 0x00;
  long rowsDelivered = 0;   // on this page
  long targetRow = 0;

 private:
  int get();
  bool expect(const char* text);
  bool number(long& value, bool& signed_, int& letter);
  void deliver(uint8_t* out, size_t L);
  void data_block(long n, uint8_t* out, size_t L, bool& delivered);
  void packbits_in_memory(const uint8_t* p, size_t n, size_t pos);
  void set_bits_per_pixel(long n);

  std::FILE* file_;
  bool greyAsIs_;
  std::vector<uint8_t> block_;
  size_t blockPos_ = 0;
  size_t blockLen_ = 0;
  long blockStart_ = 0;  // file offset of block_[0]
  bool eof_ = false;
  std::vector<uint8_t> work_;
  size_t byteOffset_ = 0;
};

}  // namespace prnconv
