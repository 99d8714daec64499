// Search and languages of the text layer: FindOcrTexts(W), FindOcrLanguages.
#include <algorithm>
#include <cstring>

#include "faxkit_export.h"
#include "platform/codepage.h"
#include "textlayer/languages.h"
#include "textlayer/ocr_search.h"
#include "textlayer/text_layer.h"
#include "textlayer/text_tags.h"

namespace faxkit::textlayer {

// Builds one Page per block, keeping a slot for every index so page p of the result stays block p.
// A null block leaves its page with present false and no words, and a null array or count of 0 or
// less gives an empty vector.
template <typename Record>
std::vector<Page> pages_from_blocks(const TOCRData* const* blocks, int count) {
  std::vector<Page> pages;
  if (!blocks || count <= 0) return pages;
  pages.resize(size_t(count));
  for (int p = 0; p < count; ++p) {
    const TOCRData* b = blocks[p];
    if (!b) continue;
    pages[size_t(p)].present = true;
    // nPageWords is clamped to [0, 4096], so a block claiming 5000 records yields 4096 words and a
    // negative count yields none.
    int n = std::clamp(b->nPageWords, 0, kMaxPageRecords);
    // The records are read from memory directly after the TOCRData head, so each block must be
    // followed by at least n records of this type.
    const Record* r = reinterpret_cast<const Record*>(b + 1);
    for (int i = 0; i < n; ++i) pages[size_t(p)].words.push_back(Word{record_text(r[i]), r[i].Left, r[i].Bottom});
  }
  return pages;
}

// Both record types are instantiated explicitly, so other files can call the template through its
// declaration in text_layer.h.
template std::vector<Page> pages_from_blocks<TOCRPackWord>(const TOCRData* const*, int);
template std::vector<Page> pages_from_blocks<TOCRPackWordW>(const TOCRData* const*, int);

}  // namespace faxkit::textlayer

namespace {

// Only the first 254 blocks are turned into pages, however many pages the first block reports.
constexpr int kMaxSearchPages = 254;

template <typename Record>
int find_in_blocks(const TOCRData* const* blocks, std::u16string_view query) {
  // The document's page count comes from the first block, so a missing first block gives 0 without
  // reading the others.
  if (!blocks || !blocks[0]) return 0;
  int pageCount = blocks[0]->Pages;
  // Only the block count is clamped; the raw pageCount is passed on, and find_texts also bounds it
  // by the number of pages built.
  auto pages = faxkit::textlayer::pages_from_blocks<Record>(blocks, std::clamp(pageCount, 0, kMaxSearchPages));
  return faxkit::textlayer::find_texts(pages, pageCount, query) ? 1 : 0;
}

}  // namespace

// 1 when every quoted term of the query occurs in the pages' records, else 0.
FAXKIT_API int FindOcrTexts(const TOCRData* const* pages, const char* query) {
  return faxkit::trap(0, [&] {
    return query ? find_in_blocks<TOCRPackWord>(pages, platform::ansi_to_u16(query)) : 0;
  });
}

// The wide query is used in place, with the length from wstrlen, and is not converted.
FAXKIT_API int FindOcrTextsW(const TOCRData* const* pages, const WCHAR* query) {
  return faxkit::trap(0, [&] {
    return query ? find_in_blocks<TOCRPackWordW>(pages, std::u16string_view(query, platform::wstrlen(query)))
                 : 0;
  });
}

// Stores the language identifiers of the installed spell-check dictionaries
// (hunspell and myspell folders) that the language table knows; at most 20.
FAXKIT_API int FindOcrLanguages(uint32_t* languages) {
  return faxkit::trap(0, [&] {
    if (!languages) return 0;
    // The folders are scanned in this order, and each identifier is kept once, so the caller's
    // buffer must hold 20 values.
    auto found = faxkit::textlayer::installed_languages(
        {"/usr/share/hunspell", "/usr/share/myspell", "/usr/share/myspell/dicts"}, 20);
    // Only found.size() entries are written; the rest of the buffer is left as it was.
    std::copy(found.begin(), found.end(), languages);
    return int(found.size());
  });
}
