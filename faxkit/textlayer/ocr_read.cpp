// Text tags of a TIFF page.
#include "textlayer/ocr_read.h"

#include "assembly/tiff_raw.h"

namespace faxkit::textlayer {

std::vector<StoredWord> read_tiff_page_words(const std::string& path, int page, bool wide) {
  using namespace assembly;
  RawTiff t;
  if (!t.open(path)) return {};
  RawDirectory d;
  if (!t.page_directory(page, d, 65536)) return {};
  // Both tags are looked up first, because the choice of tag depends on which ones exist and on
  // their sizes.
  const RawEntry* ansi = d.find(uint16_t(kTagTextAnsi));
  const RawEntry* w = d.find(uint16_t(kTagTextWide));
  const RawEntry* use = nullptr;
  if (wide) {
    // The wide reader falls back to the ANSI tag when the page has no wide tag.
    use = w ? w : ansi;
  } else {
    use = ansi;
    // An ANSI value of 20 bytes or fewer cannot hold even one record (a 2-byte count plus a
    // 20-byte head plus a terminator), so the wide tag is used instead when it has at least 25
    // bytes.
    if ((!ansi || ansi->count <= 20) && w && w->count >= 25) use = w;
  }
  if (!use) return {};
  auto bytes = t.bytes(*use, kMaxTextTagBytes);
  if (!bytes) return {};
  // The parse mode follows the tag actually chosen, not the wide flag, so an ANSI reader that fell
  // back to tag 36004 still parses UTF-16.
  return parse_tag(bytes->data(), bytes->size(), use->tag == kTagTextWide);
}

}  // namespace faxkit::textlayer
