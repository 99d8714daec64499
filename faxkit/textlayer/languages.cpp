// The table of language identifiers, their code pages and dictionary names.
#include "textlayer/languages.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

namespace faxkit::textlayer {
namespace {

struct Language {
  uint16_t id;        // primary language identifier
  uint16_t codePage;  // code page of single-byte text in that language
  const char* code;   // two-letter code of dictionary file names
};

// Entries are found by id with a linear scan, and the ids have gaps (23, 40, 43 and others), so
// find returns nullptr for those. code is compared with the prefix of dictionary file names.
constexpr Language kLanguages[] = {
    {1, 1256, "ar"},  {2, 1251, "bg"},  {3, 1252, "ca"},  {4, 936, "zh"},   {5, 1250, "cs"},
    {6, 1252, "da"},  {7, 1252, "de"},  {8, 1253, "el"},  {9, 1252, "en"},  {10, 1252, "es"},
    {11, 1252, "fi"}, {12, 1252, "fr"}, {13, 1255, "he"}, {14, 1250, "hu"}, {15, 1252, "is"},
    {16, 1252, "it"}, {17, 932, "ja"},  {18, 949, "ko"},  {19, 1252, "nl"}, {20, 1252, "nb"},
    {21, 1250, "pl"}, {22, 1252, "pt"}, {24, 1250, "ro"}, {25, 1251, "ru"}, {26, 1250, "hr"},
    {27, 1250, "sk"}, {28, 1250, "sq"}, {29, 1252, "sv"}, {30, 874, "th"},  {31, 1254, "tr"},
    {32, 1256, "ur"}, {33, 1252, "id"}, {34, 1251, "uk"}, {35, 1251, "be"}, {36, 1250, "sl"},
    {37, 1257, "et"}, {38, 1257, "lv"}, {39, 1257, "lt"}, {41, 1256, "fa"}, {42, 1258, "vi"},
    {44, 1254, "az"}, {45, 1252, "eu"}, {47, 1251, "mk"}, {54, 1252, "af"}, {56, 1252, "fo"},
    {62, 1252, "ms"}, {63, 1251, "kk"}, {64, 1251, "ky"}, {65, 1252, "sw"}, {67, 1254, "uz"},
    {68, 1251, "tt"},
};

// Returns the first entry whose id equals the argument, or nullptr.
const Language* find(uint16_t id) {
  for (const auto& l : kLanguages)
    if (l.id == id) return &l;
  return nullptr;
}

}  // namespace

uint16_t record_codepage(uint16_t langId) {
  // Values from 1250 to 1254, and any value of 255 or more, are already taken as code pages. For
  // example, 1251 stays 1251, 25 maps to 1251 through the table, and 23 is not in the table and
  // comes back as 23.
  if ((langId >= 1250 && langId <= 1254) || langId >= 255) return langId;
  const Language* l = find(langId);
  return l ? l->codePage : langId;
}

bool language_known(uint16_t langId) { return find(langId) != nullptr; }

// An unreadable folder is skipped. Names are sorted within each folder, so the result order
// depends only on the folder order and the file names, not on readdir order.
std::vector<uint32_t> installed_languages(const std::vector<std::string>& folders, size_t limit) {
  std::vector<uint32_t> out;
  for (const auto& folder : folders) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) continue;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      // A name needs at least six characters and a ".dic" ending. For example, "en.dic" passes
      // while "x.dic" and "de_DE.aff" do not.
      if (n.size() < 6 || n.compare(n.size() - 4, 4, ".dic") != 0) continue;
      // The code is the text before the first '_', '-' or '.', so "de_DE.dic" and "de-AT.dic" both
      // give "de", which is id 7.
      std::string code = n.substr(0, n.find_first_of("_-."));
      for (const auto& l : kLanguages) {
        if (code != l.code) continue;
        // An id that is already listed is skipped. Once limit ids are collected, later matches are
        // dropped, but the scan still goes on.
        if (std::find(out.begin(), out.end(), l.id) == out.end() && out.size() < limit) out.push_back(l.id);
      }
    }
  }
  return out;
}

}  // namespace faxkit::textlayer
