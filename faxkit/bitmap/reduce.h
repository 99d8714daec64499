// Area-averaging reduction of 1-bit pages, the scaling exports' common core.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/bitmap.h"
#include "platform/dc.h"

namespace faxkit::bitmap {

// Largest number of source pixels one target pixel may stand for.
constexpr int64_t kMaxBlockPixels = 50000;

// Whether the own reduction applies: 1-bit source at least r times the
// target in both directions (r = 1 for old systems, class 2 or less, else 2).
bool own_reduction_applies(int srcWidth, int srcHeight, int bpp, int width, int height, int systemClass);

// Reduces a 1-bit picture to width x height by area averaging. Every target
// pixel counts the black pixels b among the n source pixels of its block.
// Grey output: 4-bit level min(15, 16 b / n), 0 white .. 15 black, two pixels
// a byte. Mono output: 1 bit, white (1) when 8 b / n == 0, so thin strokes
// survive. Rows are handed to `row` top row first (y from 0). Returns false
// (refusal) when the target is 10 pixels wide or less, 4 rows high or less,
// or a block would exceed kMaxBlockPixels.
using RowSink = std::function<void(int y, const uint8_t* row)>;
bool area_reduce(const platform::DibPixels& src, int width, int height, bool grey, const RowSink& row);

// HBitmapMash with the system class given.
int mash_bitmap(int width, int height, HBITMAP src, HBITMAP* out, int flags, int systemClass);

}  // namespace faxkit::bitmap
