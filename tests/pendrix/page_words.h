// The words of a page of a document's text layer, read back with the
// library as the window reads them; `head`, when given, gets the page's
// record header.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "faxkit/include/faxkit32.h"
#include "platform/memory.h"
#include "store/faxkit32_common.h"

inline std::vector<TOCRPackWordW> PageWords(const QString& path, int page, TOCRData* head = nullptr) {
  std::vector<TOCRPackWordW> words;
  TOCRData* block = nullptr;
  const std::u16string p = path.toStdU16String();
  Faxkit().GetOcrDataW(p.c_str(), page, &block);
  if (!block) return words;
  if (head) *head = *block;
  auto* w = reinterpret_cast<TOCRPackWordW*>(block + 1);
  words.assign(w, w + block->nPageWords);
  LocalFree(block);
  return words;
}
