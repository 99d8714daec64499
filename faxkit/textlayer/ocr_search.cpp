// Text layer as plain text, and the search over it.
#include "textlayer/ocr_search.h"

#include <algorithm>
#include <cstdio>

#include "platform/codepage.h"

namespace faxkit::textlayer {
namespace {

constexpr size_t kMaxTerm = 511;       // characters of a query term
constexpr size_t kMaxWordLen = 259;    // characters of one word of a term
constexpr size_t kMaxWords = 10;       // words of a term
constexpr int kSearchedPages = 254;    // pages from 255 on are never searched
constexpr int kHeaderBottom = 80;      // records above this line are the heading

// Folds ASCII A–Z, Cyrillic А–Я (0x410–0x42F to 0x430–0x44F), Ѐ–Џ (0x400–0x40F to 0x450–0x45F) and
// Latin-1 À–Þ except × (0xD7). Every other character, Greek capitals included, is returned
// unchanged.
char16_t to_lower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
  if (c >= 0x0410 && c <= 0x042F) return char16_t(c + 0x20);
  if (c >= 0x0400 && c <= 0x040F) return char16_t(c + 0x50);
  if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return char16_t(c + 0x20);
  return c;
}

bool is_folded_punct(char16_t c) {
  // Each of these characters becomes a space when folded, so "a.b", "a-b" and "a b" fold to the
  // same text.
  static const std::u16string_view kPunct = u"\\/:><*?|\"'`.,;![](){}+-^";
  return kPunct.find(c) != std::u16string_view::npos;
}

std::u16string_view skip_spaces(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  return s;
}

// Only s is lower-cased, so word must already be lower case. The test is a prefix test, so "ALL:"
// and "All:" both match "all".
bool starts_with_word(std::u16string_view s, std::u16string_view word) {
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (to_lower(s[i]) != word[i]) return false;
  return true;
}

enum class Scope { All, Header, Page };

struct Term {
  Scope scope = Scope::All;
  int page = 0;
  std::u16string text;  // folded
};

// Splits the scope off a term's text: "all:", "header:", "page N:".
Term parse_term(std::u16string_view raw) {
  Term t;
  std::u16string_view rest = raw;
  if (starts_with_word(raw, u"all") && raw.size() > 3 && raw[3] == u':') {
    rest = raw.substr(4);
  } else if (starts_with_word(raw, u"header") && raw.size() > 6 && raw[6] == u':') {
    t.scope = Scope::Header;
    rest = raw.substr(7);
  } else if (starts_with_word(raw, u"page")) {
    std::u16string_view p = skip_spaces(raw.substr(4));
    size_t digits = 0;
    long n = 0;
    while (digits < p.size() && p[digits] >= u'0' && p[digits] <= u'9') {
      // The number is capped at 100000 while digits are read, so a long run of digits cannot
      // overflow n.
      n = std::min<long>(n * 10 + (p[digits] - u'0'), 100000);
      ++digits;
    }
    if (digits && digits < p.size() && p[digits] == u':') {
      t.scope = Scope::Page;
      // Pages above 255 become 255, which is beyond the 254 searched pages, so such a term matches
      // nothing.
      t.page = int(std::min<long>(n, 255));
      rest = p.substr(digits + 1);
    }
  }
  rest = skip_spaces(rest);
  // The text is cut to 511 characters before it is folded.
  if (rest.size() > kMaxTerm) rest = rest.substr(0, kMaxTerm);
  t.text = fold_for_search(rest);
  return t;
}

// Words of a term: the first nine at spaces, the rest of the term as the tenth.
std::vector<std::u16string> split_words(std::u16string_view term) {
  std::vector<std::u16string> words;
  std::u16string_view s = skip_spaces(term);
  while (!s.empty()) {
    if (words.size() == kMaxWords - 1) {
      while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
      // Trailing spaces are trimmed from the tenth word, which keeps any inner spaces. Every word
      // is cut to 259 characters.
      words.emplace_back(s.substr(0, kMaxWordLen));
      break;
    }
    size_t sp = s.find(u' ');
    words.emplace_back(s.substr(0, std::min(sp, kMaxWordLen)));
    if (sp == std::u16string_view::npos) break;
    // s.substr(sp) starts at the space itself, and skip_spaces removes that space along with any
    // run that follows.
    s = skip_spaces(s.substr(sp));
  }
  return words;
}

// Whether the term occurs on the page starting at a record that passes `may_start`.
template <typename StartRule>
bool page_matches(const std::vector<std::u16string>& texts, const std::vector<Word>& words,
                  const std::u16string& term, const std::vector<std::u16string>& termWords,
                  StartRule may_start) {
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!may_start(words[i])) continue;
    // An empty term is excluded here because find of an empty string always succeeds.
    if (!term.empty() && texts[i].find(term) != std::u16string::npos) return true;
    // A term of one word can match only by containment in a single record.
    if (termWords.size() < 2 || texts[i].find(termWords[0]) == std::u16string::npos) continue;
    size_t k = 1;
    while (k < termWords.size() && i + k < texts.size() &&
           texts[i + k].find(termWords[k]) != std::u16string::npos)
      ++k;
    if (k == termWords.size()) return true;
  }
  return false;
}

}  // namespace

// Records and queries go through the same fold, so their texts compare equal regardless of case
// and punctuation.
std::u16string fold_for_search(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = is_folded_punct(c) ? u' ' : to_lower(c);
  return out;
}

std::u16string join_text(const std::vector<Page>& pages) {
  std::u16string out;
  for (size_t p = 0; p < pages.size(); ++p) {
    const Page& page = pages[p];
    // Pages are numbered by their position, p + 1, so absent or empty pages keep the numbering of
    // the pages after them.
    if (!page.present || page.words.empty()) continue;
    char head[128];
    std::snprintf(head, sizeof head,
                  "\r\n\f\r\n----------------------------- Page %d -----------------------------\r\n\r\n",
                  int(p + 1));
    out += platform::utf8_to_u16(head);
    int previousLeft = -1;
    for (const Word& w : page.words) {
      // A word whose left is at or before the previous one starts a new line. With lefts 100, 300
      // and 90, the line breaks before the third word. previousLeft starts at -1, so a page's
      // first word never breaks.
      if (w.left <= previousLeft) {
        if (!out.empty() && out.back() == u' ') out.pop_back();
        out += u"\r\n";
      }
      out += w.text;
      out += u' ';
      previousLeft = w.left;
    }
  }
  return out;
}

std::u16string heading_text(const Page& first) {
  std::u16string out;
  for (const Word& w : first.words) {
    // The loop stops at the first word that reaches Bottom 80, or that together with its space
    // would take the text past 253 characters. Words after it are not looked at.
    if (w.bottom >= kHeaderBottom || out.size() + w.text.size() + 1 > 253) break;
    out += w.text;
    out += u' ';
  }
  return out;
}

bool find_texts(const std::vector<Page>& pages, int pageCount, std::u16string_view query) {
  // Folded texts of every page, made once.
  int searchable = std::min({pageCount, kSearchedPages, int(pages.size())});
  // Each page's records are folded once here, instead of once for every term.
  std::vector<std::vector<std::u16string>> folded(size_t(std::max(searchable, 0)));
  for (int p = 0; p < searchable; ++p)
    for (const Word& w : pages[size_t(p)].words) folded[size_t(p)].push_back(fold_for_search(w.text));

  bool result = false;
  std::u16string_view q = query;
  bool first = true;
  for (;;) {
    q = skip_spaces(q);
    if (!first) {
      // After the first term, each further term must be preceded by '&'. Any other text ends the
      // query, and the result so far is kept.
      if (q.empty() || q.front() != u'&') break;
      q = skip_spaces(q.substr(1));
    }
    if (q.empty() || q.front() != u'"') break;
    size_t close = q.find(u'"', 1);
    // A quote without its closing quote ends parsing, and the remaining text is ignored.
    if (close == std::u16string_view::npos) break;
    Term term = parse_term(q.substr(1, close - 1));
    q = q.substr(close + 1);
    first = false;

    std::vector<std::u16string> words = split_words(term.text);
    int from = 0, to = searchable;  // page indexes [from, to)
    bool searched = false, found = false;
    if (term.scope == Scope::Page) {
      // Page N is searched as the single index N-1, and the upper bound is kept within searchable.
      from = term.page - 1;
      to = std::min(term.page, searchable);
      // A page outside the document matches nothing.
      if (term.page < 1 || term.page > kSearchedPages || term.page > pageCount) searched = true;
    }
    // The search stops at the first page that matches, and pages that are not present are skipped.
    for (int p = std::max(from, 0); p < to && !found; ++p) {
      const Page& page = pages[size_t(p)];
      if (!page.present) continue;
      searched = true;
      if (term.scope == Scope::Header)
        found = page_matches(folded[size_t(p)], page.words, term.text, words,
                             [](const Word& w) { return w.bottom < kHeaderBottom; });
      else
        found = page_matches(folded[size_t(p)], page.words, term.text, words,
                             [](const Word&) { return true; });
    }
    // A term that found no present page to search leaves result as earlier terms set it. A query
    // with no valid first term returns false.
    if (searched) result = found;
    // Terms are joined by AND, so the first term that fails ends the evaluation.
    if (!result) break;
  }
  return result;
}

}  // namespace faxkit::textlayer
