// Assembly exports: GlueFaxsExExW and its ANSI forms, SaveBitmap2BodyMyTiff,
// SaveBitmap2Tiff.
#include <unistd.h>

#include <cstring>

#include "assembly/doc_info.h"
#include "assembly/encode_bitmap.h"
#include "assembly/glue.h"
#include "faxkit_export.h"
#include "platform/codepage.h"

namespace {

using namespace faxkit::assembly;

DescriptionEntries description_of(const void* info, bool wide) {
  faxkit::DocInfoStrings s = faxkit::read_doc_info(info, wide);
  DescriptionEntries d;
  d.imageDescription = description_bytes(s.subject);
  d.software = description_bytes(s.creator);
  d.artist = description_bytes(s.author);
  d.documentName = description_bytes(s.title);
  return d;
}

constexpr uint32_t kException = FAXKIT_GLUE_EXCEPTION;
constexpr uint32_t kNotSupported = 0xFFF7FFFF;
constexpr uint32_t kMaxCoverBytes = 1u << 20;

// The fax program's arguments: three picture paths, the offset and the
// cover-page data (a 32-bit byte count followed by the bytes).
template <typename Char>
struct FaxProgramArgs {
  const Char* pictures[3] = {nullptr, nullptr, nullptr};
  int offset = 0;
  const void* cover = nullptr;
};

template <typename Char>
uint32_t glue_call(const Char* output, const void* const* inputs, const void* info, uint32_t flags, bool wide,
                   const FaxProgramArgs<Char>& args = {}) {
  if (!output) return kCannotCreate;
  auto text = [](const Char* s) {
    if (!s) return std::u16string();
    if constexpr (sizeof(Char) == 2) return std::u16string(s);
    else return platform::ansi_to_u16(s);
  };
  GlueExtras extras;
  for (int i = 0; i < 3; ++i) extras.pictures[i] = text(args.pictures[i]);
  extras.offset = args.offset;
  if ((flags & kFlagCoverData) && args.cover) {
    uint32_t n = 0;
    std::memcpy(&n, args.cover, sizeof n);
    if (n > kMaxCoverBytes) return kNotSupported;
    const uint8_t* bytes = static_cast<const uint8_t*>(args.cover) + sizeof n;
    extras.cover.assign(bytes, bytes + n);
  }
  GlueInput in;
  for (size_t i = 0; inputs && inputs[i]; ++i) {
    if (flags & kFlagBitmaps) in.bitmaps.push_back(static_cast<HBITMAP>(const_cast<void*>(inputs[i])));
    else in.paths.push_back(text(static_cast<const Char*>(inputs[i])));
  }
  DescriptionEntries d = description_of(info, wide);
  return glue(text(output), in, &d, flags, &extras);
}

}  // namespace

// Appends pages to a fax TIFF. Pictures: `above` at the top of each page
// (flag 0x10), `over` with its top at page row `offset` (0x20), `below` at
// the bottom (0x40), white transparent, centred, at their printed size or
// stretched to the page's width (0x100), on the call's first page only with
// 0x80. Flag 0x2 puts four pages on one sheet; 0x200 stores the cover-page
// data (a 32-bit byte count, then at most 1 MiB of bytes) as tag 36000 of
// the call's first page.
FAXKIT_API uint32_t GlueFaxsExExW(const WCHAR* output, const void* const* inputs, const void* info,
                                  const WCHAR* above, const WCHAR* over, const WCHAR* below, int offset,
                                  uint32_t flags, const void* cover) {
  return faxkit::trap(kException, [&] {
    FaxProgramArgs<WCHAR> args{{above, over, below}, offset, cover};
    return glue_call(output, inputs, info, flags, true, args);
  });
}

// Appends the pages first..last (from 1; last 0: to the end) of one document
// to a fax TIFF, as GlueFaxsExExW appends a whole document: coded data that
// can be copied unchanged is copied, other pages are decoded and encoded
// again. The signing application saves the pages that receive no stamp this
// way, so they keep their original data.
FAXKIT_API uint32_t GlueFaxPagesW(const WCHAR* output, const WCHAR* input, int32_t firstPage, int32_t lastPage,
                                  const void* info, uint32_t flags) {
  return faxkit::trap(kException, [&]() -> uint32_t {
    if (!output) return kCannotCreate;
    if (!input) return 0xFFFFFFFF;
    GlueInput in;
    in.paths.push_back(std::u16string(input));
    in.firstPage = firstPage;
    in.lastPage = lastPage;
    DescriptionEntries d = description_of(info, true);
    // No combining, overlays or cover data here, and the input is a document.
    constexpr uint32_t kPageFlags = kFlagNoCopy | kFlagText | 0x01FFF000;
    return glue(std::u16string(output), in, &d, flags & kPageFlags);
  });
}

FAXKIT_API uint32_t GlueFaxsExEx(const char* output, const void* const* inputs, const void* info,
                                 const char* above, const char* over, const char* below, int offset,
                                 uint32_t flags, const void* cover) {
  return faxkit::trap(kException, [&] {
    FaxProgramArgs<char> args{{above, over, below}, offset, cover};
    return glue_call(output, inputs, info, flags, false, args);
  });
}

// ANSI form without document information, pictures or cover data.
FAXKIT_API uint32_t GlueFaxs(const char* output, const void* const* inputs, uint32_t flags) {
  return faxkit::trap(kException, [&] { return glue_call(output, inputs, nullptr, flags & ~0x2C0u, false); });
}

// ANSI form whose first argument 1-5 names one of the fax program's preset
// jobs, which this library does not carry out ("not supported"); other
// values assemble without cover data.
FAXKIT_API uint32_t GlueFaxsEx(int job, const char* output, const void* const* inputs, const void* info,
                               uint32_t flags) {
  return faxkit::trap(kException, [&]() -> uint32_t {
    if (job >= 1 && job <= 5) return kNotSupported;
    return glue_call(output, inputs, info, flags & ~0x200u, false);
  });
}

FAXKIT_API uint32_t GlueColorFaxs(const char* output, const void* const* inputs, const void* info, uint32_t flags) {
  return faxkit::trap(kException, [&] { return glue_call(output, inputs, info, flags, false); });
}

// Encodes a bitmap into one strip appended at the end of an open file
// (descriptor). *photometric receives the photometric value written.
FAXKIT_API uint32_t SaveBitmap2BodyMyTiff(HBITMAP bitmap, intptr_t file, int compression, uint32_t t4options,
                                          int jpegQuality, int jpegPhotometric, int* photometric) {
  return faxkit::trap(kException, [&]() -> uint32_t {
    EncodeParams p;
    p.compression = uint16_t(compression);
    p.t4options = t4options;
    p.jpegQuality = jpegQuality;
    p.jpegPhotometric = uint16_t(jpegPhotometric ? jpegPhotometric : 6);
    EncodedPage page;
    if (uint32_t s = encode_bitmap(bitmap, p, page)) return s;
    const uint8_t* d = page.data.data();
    size_t n = page.data.size();
    while (n) {
      ssize_t w = ::write(int(file), d, n);
      if (w <= 0) return kEncodingFailed;
      d += w;
      n -= size_t(w);
    }
    if (photometric) *photometric = page.photometric;
    return 0;
  });
}

// Encodes a bitmap as one page into a libtiff handle the caller opened for
// writing; the handle is closed afterwards.
FAXKIT_API uint32_t SaveBitmap2Tiff(HBITMAP bitmap, TIFF* tif, int compression, uint32_t t4options,
                                    int jpegQuality, int jpegPhotometric) {
  return faxkit::trap(kException, [&]() -> uint32_t {
    if (!tif) return kEncodingFailed;
    EncodeParams p;
    p.compression = uint16_t(compression);
    p.t4options = t4options;
    p.jpegQuality = jpegQuality;
    p.jpegPhotometric = uint16_t(jpegPhotometric ? jpegPhotometric : 6);
    uint32_t s = write_bitmap_rows(tif, bitmap, p, nullptr);
    if (s == 0 && !TIFFWriteDirectory(tif)) s = kEncodingFailed;
    TIFFClose(tif);
    return s;
  });
}
