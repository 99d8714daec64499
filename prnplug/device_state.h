// Per-device state of the rendering plug-in: the driver core's entry points
// it passes calls on to, the band origin, and the page text table that
// collects every word printed in the document.
#pragma once

#include <cstdint>

#include "platform/printer_driver.h"

namespace prnplug {

constexpr int kMaxPages = 2048;           // pages whose text is captured
constexpr int kMaxRecordsPerPage = 4096;  // records kept per page
constexpr int kMaxWordChars = 255;        // characters of one record's text

#pragma pack(push, 1)
// One printed word (276 bytes, little-endian); the converter and the
// library read the same layout.
struct TextRecord {
  uint16_t LangId;      // code page of Text: 1251 or 1252
  uint16_t Confidence;  // 0
  int16_t Left;         // device pixels, top from the top of the page
  int16_t Top;
  int16_t Right;
  int16_t Bottom;
  uint16_t Angle;       // 0
  uint16_t FontSize;    // points, 0 when unknown
  uint16_t RegionId;    // 0
  uint16_t LineId;      // 0
  char Text[256];       // NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(TextRecord) == 276, "text record layout");

struct DeviceState {
  // The driver core's own entry points for the hooked operations.
  PFN_DrvTextOut textOut = nullptr;
  PFN_DrvStartDoc startDoc = nullptr;
  PFN_DrvEndDoc endDoc = nullptr;
  PFN_DrvStartPage startPage = nullptr;
  PFN_DrvStartBanding startBanding = nullptr;
  PFN_DrvNextBand nextBand = nullptr;
  PFN_DrvQueryFont queryFont = nullptr;  // fallback for font metrics

  LONG bandX = 0;  // origin of the current band on the page
  LONG bandY = 0;

  // Page text table.
  int32_t pageCount = 0;    // pages started
  int32_t totalCount = 0;   // records over all pages
  int32_t* pageRecords = nullptr;      // kMaxPages counts
  TextRecord** pageBuffers = nullptr;  // kMaxPages buffers (null: no capture on that page)
};

// Creates the state with the driver core's entry points taken from its
// function table; null when memory is short.
DeviceState* new_device_state(const DRVENABLEDATA* core);
// Frees every page buffer, both arrays and the state.
void free_device_state(DeviceState* state);
// Hands the captured pages and the band origin of `from` to `to`.
void move_pages(DeviceState* from, DeviceState* to);

// The hook table given to the driver in EnableDriver.
DRVENABLEDATA hook_table();

// The text block for the pages captured so far (the end-of-document hook
// writes it); exposed for tests. Empty when no record was captured.
bool write_text_block(PDEVOBJ devobj, const DeviceState& state);

}  // namespace prnplug
