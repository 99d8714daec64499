// Strict decoding of Group 3 (one- and two-dimensional) and Group 4 coded
// bilevel data of any width, and a Group 4 coder.
//
// The decoder accepts only data that every decoder reads alike: each row
// ends exactly at the last column, no code is invalid or out of place, no
// run is empty where a coder never writes one, Group 3 rows each follow an
// EOL (fill bits allowed), and after the last row come only EOLs (the
// end-of-page sequence) and zero bits. Data that passes is what libtiff,
// Ghostscript and poppler all decode to the same pixels; anything else is
// refused rather than repaired.
//
// Coded data is most significant bit first; pixels are 1 for black, packed
// eight to a byte, leftmost pixel in the most significant bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace faxkit::coder {

// The coding of a page as PDF's CCITTFaxDecode filter names it: k < 0 for
// Group 4, 0 for Group 3 one-dimensional, > 0 for Group 3 two-dimensional.
struct CcittLayout {
  int k = -1;
  uint32_t columns = 0;
  uint32_t rows = 0;
  bool alignedEols = false;  // Group 3: every EOL before a row ends on a byte boundary
  bool withoutEols = false;  // Group 3 one-dimensional: rows follow one another, an EOL before one is allowed
};

// Receives each decoded row (rowBytes = (columns + 7) / 8 bytes).
using RowSink = std::function<void(const uint8_t* row)>;

// Decodes the data; true when it is clean and holds exactly layout.rows rows
// of layout.columns pixels. sink (optional) gets the rows as they are decoded.
bool ccitt_decode(const uint8_t* data, size_t size, const CcittLayout& layout, const RowSink& sink = {});

// Group 4 coder: rows in, coded data (with the end-of-block code) out.
class G4Coder {
 public:
  explicit G4Coder(uint32_t columns);
  // One row of columns pixels (1 = black).
  void add_row(const uint8_t* row);
  // The coded rows followed by EOFB, padded to a byte; the coder is spent.
  std::vector<uint8_t> finish();

 private:
  void put(uint32_t bits, int length);
  void put_run(uint32_t run, bool black);

  uint32_t columns_;
  std::vector<uint32_t> ref_, cur_;  // changing elements of the reference and current row, with sentinels
  std::vector<uint8_t> out_;
  uint64_t acc_ = 0;  // pending bits, the first in the highest used position
  int bits_ = 0;
};

// Changing elements of a packed row of columns pixels (1 = black): positions
// where the colour differs from the pixel before (white before the first).
// Appended to out, followed by four copies of columns.
void row_changes(const uint8_t* row, uint32_t columns, std::vector<uint32_t>& out);

}  // namespace faxkit::coder
