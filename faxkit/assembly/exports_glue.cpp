// Assembly exports: GlueFaxsExExW and its ANSI forms, SaveBitmap2BodyMyTiff,
// SaveBitmap2Tiff.
#include <unistd.h>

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

template <typename Char>
uint32_t glue_call(const Char* output, const void* const* inputs, const void* info, uint32_t flags, bool wide) {
  if (!output) return kCannotCreate;
  auto text = [](const Char* s) {
    if constexpr (sizeof(Char) == 2) return std::u16string(s);
    else return platform::ansi_to_u16(s);
  };
  GlueInput in;
  for (size_t i = 0; inputs && inputs[i]; ++i) {
    if (flags & kFlagBitmaps) in.bitmaps.push_back(static_cast<HBITMAP>(const_cast<void*>(inputs[i])));
    else in.paths.push_back(text(static_cast<const Char*>(inputs[i])));
  }
  DescriptionEntries d = description_of(info, wide);
  return glue(text(output), in, &d, flags);
}

constexpr uint32_t kFaxProgramFlags = 0x2 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200;
constexpr uint32_t kException = 0xFFC5FFC5;

}  // namespace

// Appends pages to a fax TIFF. The overlay pictures, their offset and the
// cover-page data belong to the fax program's own jobs and are not used here.
FAXKIT_API uint32_t GlueFaxsExExW(const WCHAR* output, const void* const* inputs, const void* info,
                                  const WCHAR*, const WCHAR*, const WCHAR*, int, uint32_t flags, const void*) {
  return faxkit::trap(kException, [&] { return glue_call(output, inputs, info, flags & ~kFaxProgramFlags, true); });
}

FAXKIT_API uint32_t GlueFaxsExEx(const char* output, const void* const* inputs, const void* info, const char*,
                                 const char*, const char*, int, uint32_t flags, const void*) {
  return faxkit::trap(kException, [&] { return glue_call(output, inputs, info, flags & ~kFaxProgramFlags, false); });
}

// ANSI form without document information.
FAXKIT_API uint32_t GlueFaxs(const char* output, const void* const* inputs, uint32_t flags) {
  return faxkit::trap(kException, [&] {
    return glue_call(output, inputs, nullptr, flags & ~(0x2C0u | kFaxProgramFlags), false);
  });
}

// ANSI form whose first argument selects one of the fax program's preset jobs
// (1-5); other values assemble like GlueFaxsExEx.
FAXKIT_API uint32_t GlueFaxsEx(int job, const char* output, const void* const* inputs, const void* info,
                               uint32_t flags) {
  return faxkit::trap(kException, [&]() -> uint32_t {
    if (job >= 1 && job <= 5) return 0xFFF7FFF7;  // the fax program's jobs are not part of this system
    return glue_call(output, inputs, info, flags & ~(0x200u | kFaxProgramFlags), false);
  });
}

FAXKIT_API uint32_t GlueColorFaxs(const char* output, const void* const* inputs, const void* info, uint32_t flags) {
  return faxkit::trap(kException, [&] { return glue_call(output, inputs, info, flags & ~kFaxProgramFlags, false); });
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
