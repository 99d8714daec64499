// Document descriptions: SetDescriptionW and GetDescriptionW.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "assembly/doc_info.h"
#include "assembly/fax_tiff_layout.h"
#include "assembly/glue.h"
#include "assembly/source_pages.h"
#include "assembly/tiff_raw.h"
#include "faxkit_export.h"
#include "pdf/pdf_reader.h"
#include "pdf/pdf_writer.h"
#include "platform/codepage.h"
#include "platform/fileio.h"

namespace {

using namespace faxkit::assembly;

constexpr int kSetFailed = -9;
constexpr size_t kBufferChars = 80;  // the callers' description buffers

std::u16string extension_of(const std::u16string& path) {
  size_t dot = path.find_last_of(u'.');
  size_t slash = path.find_last_of(u'/');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  return platform::to_upper(path.substr(dot + 1));
}

// Page-block files keep their title in the head (offset 20, 80 bytes ANSI);
// the pages stay as they are, so the file keeps its own format.
int set_block_title(const std::string& path, const std::u16string& subject) {
  std::string bytes;
  if (!platform::read_file(path, bytes) || bytes.size() < 100) return kSetFailed;
  std::string title = platform::u16_to_ansi(subject).substr(0, 79);
  std::memset(bytes.data() + 20, 0, 80);
  std::memcpy(bytes.data() + 20, title.data(), title.size());
  return platform::write_file_atomic(path, bytes) ? 0 : kSetFailed;
}

// TIFF documents are assembled anew with the description (text layer carried
// over) into "<name>.tmp.tif", which then replaces the original.
int set_tiff_description(const std::u16string& path, const faxkit::DocInfoStrings& info) {
  std::u16string tmp = path + u".tmp.tif";
  std::string tmp8 = platform::u16_to_utf8(tmp), path8 = platform::u16_to_utf8(path);
  ::unlink(tmp8.c_str());
  DescriptionEntries d;
  d.imageDescription = description_bytes(info.subject);
  d.software = description_bytes(info.creator);
  d.artist = description_bytes(info.author);
  d.documentName = description_bytes(info.title);
  uint32_t r = glue(tmp, GlueInput{{path}, {}}, &d, kFlagText);
  if (r & 0x8000) {
    ::unlink(tmp8.c_str());
    return kSetFailed;
  }
  if (::rename(tmp8.c_str(), path8.c_str()) != 0) {
    ::unlink(tmp8.c_str());
    return kSetFailed;
  }
  return 0;
}

std::string value_of(const RawTiff& t, const RawDirectory& d, uint16_t tag) {
  const RawEntry* e = d.find(tag);
  if (!e || e->type != kAscii) return {};
  auto b = t.bytes(*e, 65536);
  if (!b) return {};
  std::string s(b->begin(), b->end());
  return s.substr(0, s.find('\0'));
}

// Copies a stored value into an 80-character buffer (at most 79 characters).
void put(WCHAR* out, const std::u16string& text) {
  if (out) platform::wstrcpy_n(out, kBufferChars, text.substr(0, 79));
}

int get_description(const std::u16string& path, void* out) {
  std::string path8 = platform::u16_to_utf8(path);
  std::u16string ext = extension_of(path);
  int32_t kind = 0;
  std::memcpy(&kind, out, sizeof kind);
  auto* record = kind == 1 ? static_cast<faxkit::TDocInfoW*>(out) : nullptr;
  WCHAR* single = record ? nullptr : static_cast<WCHAR*>(out);

  if (ext == u"PDF") {  // the Info dictionary's Subject, through the PDF reader
    std::u16string subject;
    int64_t status = faxkit::pdf::pdf_subject(path8, subject);
    if (status != 0) return int(status);
    put(record ? const_cast<WCHAR*>(record->Subject) : single, subject);
    return 0;
  }
  int fd = ::open(path8.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char head[100];
  ssize_t got = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  auto head_title = [&]() -> std::u16string {
    std::string t(head + 20, strnlen(head + 20, 79));
    return platform::ansi_to_u16(t);
  };
  if (ext == u"TLX") {
    if (got < 100) return int(0xFFFEFFFF);
    std::u16string t = head_title();
    if (record) put(const_cast<WCHAR*>(record->Subject), t);
    else put(single, t);
    return 0;
  }
  if (got < 4 || std::memcmp(head, "II*", 3) != 0) return int(0xFFFEFFFF);
  RawTiff t;
  std::vector<RawDirectory> dirs;
  if (t.open(path8)) dirs = t.chain(1);
  if (dirs.empty()) {
    // Unreadable as TIFF: the head's title record still names the document.
    uint16_t tag = uint16_t(uint8_t(head[8]) | (uint8_t(head[9]) << 8));
    uint16_t type = uint16_t(uint8_t(head[10]) | (uint8_t(head[11]) << 8));
    if (got < 100 || tag != 270 || type != kAscii) return int(0xFFFEFFFF);
    if (record) put(const_cast<WCHAR*>(record->Subject), head_title());
    else put(single, head_title());
    return 0;
  }
  const RawDirectory& d = dirs[0];
  auto field = [&](uint16_t tag) { return value_of(t, d, tag); };
  std::string subject = field(270);
  if (!record) {
    if (!subject.empty()) put(single, description_text(subject));
    return 0;
  }
  std::string author = field(33432);  // Copyright, when present, names the author
  if (author.empty()) author = field(315);
  std::pair<const WCHAR*, std::string> fields[] = {
      {record->Subject, subject}, {record->Author, author}, {record->Creator, field(305)}, {record->Title, field(269)}};
  for (auto& [buffer, value] : fields)
    if (!value.empty()) put(const_cast<WCHAR*>(buffer), description_text(value));
  return 0;
}

}  // namespace

// Stores the description with the document. TIFF documents are rewritten
// through a temporary document; page-block files get the new title in their
// head; our PDFs get a new Info dictionary (pages and text layer unchanged);
// other kinds are left alone.
FAXKIT_API int SetDescriptionW(const WCHAR* path, const void* info) {
  return faxkit::trap(kSetFailed, [&]() -> int {
    if (!path) return kSetFailed;
    std::u16string p(path);
    faxkit::DocInfoStrings s = faxkit::read_doc_info(info, true);
    std::u16string ext = extension_of(p);
    if (ext == u"TIF" || ext == u"TLC" || ext == u"REC") return set_tiff_description(p, s);
    if (ext == u"TLX") return set_block_title(platform::u16_to_utf8(p), s.subject);
    if (ext == u"QFX") {
      std::string head;
      std::string p8 = platform::u16_to_utf8(p);
      if (!platform::read_file(p8, head)) return kSetFailed;
      // Older page-block files have no room for a title: they are left alone.
      return head.compare(0, 3, "II*") == 0 ? set_tiff_description(p, s) : kSetFailed;
    }
    if (ext == u"PDF") {
      int r = faxkit::pdf::replace_document_info(platform::u16_to_utf8(p), faxkit::pdf::document_info(info, true));
      return r == 0 ? 0 : kSetFailed * 65536;
    }
    return 0;
  });
}

// Reads the description into an 80-character buffer (the Subject) or into a
// document information record whose string pointers are 80-character buffers.
FAXKIT_API int GetDescriptionW(const WCHAR* path, void* out) {
  return faxkit::trap(int(0xFFFEFFFF), [&]() -> int {
    if (!path || !out) return -1;
    return get_description(path, out);
  });
}
