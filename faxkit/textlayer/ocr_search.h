// Joining the text layer into plain text, and the key-word query language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace faxkit::textlayer {

struct Word {
  std::u16string text;
  int left = 0;
  int bottom = 0;
};

// One page of the layer; `present` is false for a page without a block.
struct Page {
  bool present = false;
  std::vector<Word> words;
};

// The whole text: for each page with words a page heading, then the words
// separated by spaces, a word not right of its predecessor starting a line.
std::u16string join_text(const std::vector<Page>& pages);

// Texts of page 1's leading words whose Bottom is below 80, each followed by
// a space, within 253 characters; stops at the first word that does not
// qualify.
std::u16string heading_text(const Page& first);

// Evaluates a query: quoted terms joined by "&", each optionally scoped with
// "all:", "header:" or "page N:". pageCount is the document's page count.
bool find_texts(const std::vector<Page>& pages, int pageCount, std::u16string_view query);

// Lower case with the punctuation of queries turned into spaces.
std::u16string fold_for_search(std::u16string_view s);

}  // namespace faxkit::textlayer
