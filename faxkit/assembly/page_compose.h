// Page work of the fax program's assembler jobs: four pages reduced onto one
// sheet, and pictures placed above, over and below a page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace faxkit::assembly {

// Collects up to four pages and lays them out on one sheet in reading order
// (top left, top right, bottom left, bottom right), each reduced to fit its
// quarter with its proportions kept, centred, with a thin black frame. The
// sheet has the size, resolution and row doubling of the group's first page
// and the depth of its deepest page; empty quarters stay white.
class FourOnOne {
 public:
  ~FourOnOne();
  // Reduces the page into its quarter (the page itself is not kept). False
  // when the page cannot be read or a bitmap cannot be made.
  bool add(HBITMAP page);
  bool full() const { return count_ == 4; }
  bool empty() const { return count_ == 0; }
  // The sheet of the pages added so far; the caller owns it. Starts a new
  // group. Null when the sheet cannot be made.
  HBITMAP take_sheet();

 private:
  struct Quarter {
    HBITMAP picture = nullptr;
    int x = 0, y = 0;
  };
  int width_ = 0, height_ = 0;
  SIZE dimension_{0, 0};
  Quarter quarters_[4];
  int count_ = 0;
  void clear();
};

// The three pictures of the assembler: placed at the top of a page, over it
// with its top at a given row, and at its bottom. White is transparent.
struct PagePictures {
  HBITMAP above = nullptr, over = nullptr, below = nullptr;
  int offset = 0;          // row of the page where the top of `over` goes
  bool pageWidth = false;  // stretch each picture to the page's width
  PagePictures() = default;
  PagePictures(const PagePictures&) = delete;
  PagePictures& operator=(const PagePictures&) = delete;
  ~PagePictures();
  bool any() const { return above || over || below; }
};

// Loads page 1 of each picture path (any document the library reads) whose
// flag is set; empty paths are skipped. 0, or the reader's status.
uint32_t load_page_pictures(const std::u16string paths[3], bool wanted[3], PagePictures& out);

// Draws the pictures onto a 1, 8 or 24-bit page: each keeps its printed size
// (scaled by the resolutions) unless pageWidth, and is centred across the
// page. On bilevel pages dark picture pixels become black.
bool draw_page_pictures(HBITMAP page, const PagePictures& pictures);

}  // namespace faxkit::assembly
