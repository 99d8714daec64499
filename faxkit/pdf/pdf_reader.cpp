// The PDF reader. It trusts nothing in the file: every offset is checked
// against the file size, every count against the bytes that hold it, and it
// reads only bounded windows (128 KB for the cross-reference table, 16 KB
// for an object's dictionary).
#include "pdf/pdf_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "coder/ccitt.h"
#include "pdf/page_pictures.h"
#include "pdf/pdf_text.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "reading/tiff_reader.h"

namespace faxkit::pdf {
namespace {

// Each cross-reference entry takes exactly 20 bytes, so this caps both the first object number and
// the entry count at what one window read can hold.
constexpr size_t kMaxObjects = kXrefWindow / 20;           // entries the window can hold
// Upper bound on a page's inflated text stream, passed to stream_bytes by page_text.
constexpr size_t kMaxTextStream = 8u << 20;                 // inflated text stream of one page
// subject() cuts the decoded subject to this many UTF-16 code units.
constexpr size_t kMaxSubjectChars = 127;

// Reads from a descriptor that it owns and closes on destruction. The size is taken once at
// construction, and every read is clamped to it.
class FileSource : public Source {
 public:
  explicit FileSource(int fd) : fd_(fd) {
    struct stat st{};
    // When fstat fails the size is 0, so every later read returns an empty string and open() fails
    // on the header check.
    size_ = fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
  }
  ~FileSource() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  std::string read(uint64_t offset, size_t n) const override {
    if (offset >= size_) return {};
    // Clamps the request to the bytes left: with size 100, read(90, 16) asks for 10.
    n = size_t(std::min<uint64_t>(n, size_ - offset));
    std::string out(n, '\0');
    // pread may return fewer bytes than asked, or -1. The string is shrunk to what arrived, so
    // callers detect short reads by comparing sizes, as pdf_page_bitmap does with the page data.
    ssize_t got = ::pread(fd_, out.data(), n, off_t(offset));
    out.resize(got > 0 ? size_t(got) : 0);
    return out;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

// Wraps a caller's buffer without owning it: the buffer must outlive the source and every reader
// built on it.
class MemorySource : public Source {
 public:
  MemorySource(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint64_t size() const override { return n_; }
  std::string read(uint64_t offset, size_t n) const override {
    if (offset >= n_) return {};
    n = size_t(std::min<uint64_t>(n, n_ - offset));
    // Each read returns a copy of the clamped range, so the returned string stays valid
    // independently of later reads.
    return std::string(reinterpret_cast<const char*>(d_ + offset), n);
  }

 private:
  const uint8_t* d_;
  size_t n_;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// NUL is counted as white space along with the usual blanks.
bool is_space(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0'; }

// Unsigned decimal at p (after white space); false without digits or when
// it exceeds limit.
bool parse_uint(const std::string& s, size_t& p, uint64_t& v, uint64_t limit = UINT64_MAX / 10) {
  while (p < s.size() && is_space(s[p])) ++p;
  // Fails with no digit after the blanks. In that case p points past the blanks, not back at the
  // start.
  if (p >= s.size() || !is_digit(s[p])) return false;
  v = 0;
  while (p < s.size() && is_digit(s[p])) {
    v = v * 10 + uint64_t(s[p++] - '0');
    // The limit is checked after each digit, so the value never exceeds limit*10+9. The default
    // limit keeps that within 64 bits. With limit 255, "256" fails at the third digit; v then
    // holds the partial value.
    if (v > limit) return false;
  }
  return true;
}

// Signed integer right after key in s; false when missing.
bool int_after(const std::string& s, const std::string& key, long long& v, size_t from = 0) {
  // Only the first occurrence at or after from counts, so a key that appears twice yields the
  // earlier value.
  size_t at = s.find(key, from);
  if (at == std::string::npos) return false;
  size_t p = at + key.size();
  while (p < s.size() && is_space(s[p])) ++p;
  bool neg = false;
  if (p < s.size() && (s[p] == '-' || s[p] == '+')) neg = s[p++] == '-';
  uint64_t u = 0;
  // The magnitude is capped at 2^30, so the result always fits a long long and an int. "/Width
  // 1728" gives 1728.
  if (!parse_uint(s, p, u, 1u << 30)) return false;
  v = neg ? -static_cast<long long>(u) : static_cast<long long>(u);
  return true;
}

// Number (with a fraction) at p.
bool parse_real(const std::string& s, size_t& p, double& v) {
  while (p < s.size() && is_space(s[p])) ++p;
  size_t b = p;
  // Accepts an optional sign, then any run of digits and dots. strtod reads the longest number it
  // can from that run, while p moves past the whole run.
  if (p < s.size() && (s[p] == '-' || s[p] == '+')) ++p;
  while (p < s.size() && (is_digit(s[p]) || s[p] == '.')) ++p;
  // Nothing consumed, or a run longer than 32 characters, counts as no number.
  if (p == b || p - b > 32) return false;
  v = std::strtod(s.substr(b, p - b).c_str(), nullptr);
  // Rejects infinities and NaN, so callers can do arithmetic on the value without further checks.
  return std::isfinite(v);
}

// Inflates in 16 KB steps, appending to out. Success covers a finished stream and a stream cut
// short at any point. Output larger than maxOut, or a zlib data error, gives false; out then holds
// the partial bytes.
bool inflate_bounded(const std::string& in, size_t maxOut, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  out.clear();
  // zlib's next_in is non-const, but inflate only reads from it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  char buf[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    // Going over the bound is turned into Z_BUF_ERROR. This ends the loop, and the size test in
    // the return then yields false.
    if (out.size() > maxOut) rc = Z_BUF_ERROR;
    // Input exhausted with room still left in the buffer means inflate can make no further
    // progress, so the loop stops with what it has.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // input used up
  }
  inflateEnd(&z);
  // A stream cut short still gives what it holds.
  return rc == Z_STREAM_END || rc == Z_OK || (rc == Z_BUF_ERROR && out.size() <= maxOut);
}

// Sampling factors of the first component of a JPEG stream (1, 1 when none).
void jpeg_sampling(const std::string& j, uint16_t& h, uint16_t& v) {
  // Defaults to 1, 1 when no frame header turns up before the scan header or the end of the data.
  h = v = 1;
  // Starts after the two-byte start-of-image marker.
  size_t p = 2;
  while (p + 4 <= j.size()) {
    if (uint8_t(j[p]) != 0xFF) return;
    uint8_t m = uint8_t(j[p + 1]);
    // A run of 0xFF fill bytes before a marker is skipped one byte at a time.
    if (m == 0xFF) {
      ++p;
      continue;
    }
    // Segment length, big-endian, counting its own two bytes but not the marker's; the next marker
    // is at p + 2 + len.
    size_t len = uint8_t(j[p + 2]) << 8 | uint8_t(j[p + 3]);
    // For frame headers C0 to C3: byte p+9 is the component count, p+10 the first component's id,
    // and p+11 its sampling byte. A byte of 0x22 gives h = 2, v = 2. Each factor is clamped to
    // 1..4.
    if ((m >= 0xC0 && m <= 0xC3) && p + 12 <= j.size()) {
      uint8_t s = uint8_t(j[p + 11]);
      h = uint16_t(std::clamp(s >> 4, 1, 4));
      v = uint16_t(std::clamp(s & 15, 1, 4));
      return;
    }
    // The scan header ends the header segments, so no frame header was found.
    if (m == 0xDA) return;
    p += 2 + len;
  }
}

}  // namespace

std::unique_ptr<Source> file_source(const std::string& path) {
  // Returns null when the file cannot be opened; the FileSource then owns the descriptor.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<FileSource>(fd);
}

std::unique_ptr<Source> memory_source(const uint8_t* data, size_t size) {
  return std::make_unique<MemorySource>(data, size);
}

// Builds the object table from the single cross-reference section named by startxref. It keeps
// each present object's dictionary text and stream start, and picks up the page count and the
// first subject. It returns 0 or a status, and every other method relies on the table it fills.
int64_t PdfReader::open() {
  static const char kTail[] = "\r%\342\343\317\323\r\n";
  // The header must be exactly 16 bytes: one of three 8-byte version strings followed by the 8
  // bytes of kTail.
  std::string head = src_.read(0, 16);
  // 1.3: pages with pictures over them.
  if (head.size() != 16 || (head != std::string("%PDF-1.1") + kTail && head != std::string("%PDF-1.2") + kTail &&
                            head != std::string("%PDF-1.3") + kTail))
    return kNotOurPdf;
  uint64_t size = src_.size();
  // startxref and %%EOF must both lie in the last 64 bytes. A shorter file is searched whole.
  std::string tail = src_.read(size >= 64 ? size - 64 : 0, 64);
  size_t sx = tail.find("startxref");
  if (tail.find("%%EOF") == std::string::npos || sx == std::string::npos) return kDamagedXref;
  size_t p = sx + 9;
  // A line break must follow the keyword directly.
  if (p >= tail.size() || (tail[p] != '\r' && tail[p] != '\n')) return kDamagedXref;
  uint64_t xref = 0;
  // The offset must lie past the 16-byte header and inside the file.
  if (!parse_uint(tail, p, xref) || xref < 17 || xref >= size) return kDamagedXref;

  std::string x = src_.read(xref, kXrefWindow);
  if (x.compare(0, 4, "xref") != 0) return kDamagedXref;
  p = 4;
  uint64_t first = 0, count = 0;
  // Both numbers are bounded by kMaxObjects. A section of four entries or fewer is refused.
  if (!parse_uint(x, p, first, kMaxObjects) || !parse_uint(x, p, count, kMaxObjects) || count <= 4)
    return kDamagedXref;
  while (p < x.size() && is_space(x[p])) ++p;
  // Every 20-byte entry must lie inside the bytes actually read. With first 0 and count 12, 240
  // bytes must remain after p.
  if (first + count > kMaxObjects || p + count * 20 > x.size()) return kDamagedXref;
  try {
    // The table is sized first + count. Slots below first, and entries marked free, keep offset 0,
    // which object() treats as absent.
    objects_.assign(size_t(first + count), Object{});
  } catch (const std::bad_alloc&) {
    return kReaderNoMemory;
  }
  for (uint64_t k = 0; k < count; ++k) {
    const char* e = x.data() + p + k * 20;
    uint64_t off = 0;
    // Each entry holds a 10-digit offset, a space, a 5-digit generation, a space, and the n/f type
    // at byte 17. Only the offset digits are checked.
    for (int i = 0; i < 10; ++i) {
      if (!is_digit(e[i])) return kDamagedXref;
      off = off * 10 + uint64_t(e[i] - '0');
    }
    if (e[17] == 'n') objects_[size_t(first + k)].offset = off;
  }

  // Objects 1 ... N-1 in order: each starts with its number and "obj".
  for (size_t n = 1; n < objects_.size(); ++n) {
    Object& o = objects_[n];
    if (!o.offset) continue;
    if (o.offset >= size) return kDamagedXref;
    // Most dictionaries are short: a small read first, the whole window only
    // when the object's end or stream is not in it.
    std::string w = src_.read(o.offset, 1024);
    // The larger window is read only when a full 1024-byte read shows neither the end of the
    // object nor a stream keyword.
    if (w.size() == 1024 && w.find("endobj") == std::string::npos && w.find("stream\r\n") == std::string::npos &&
        w.find("stream\n") == std::string::npos)
      w = src_.read(o.offset, kObjectWindow);
    std::string num = std::to_string(n) + " ";
    size_t objAt = w.find(" obj");
    // For object 12, the text must begin "12 " and have " obj" within its first 28 bytes.
    if (w.compare(0, num.size(), num) != 0 || objAt == std::string::npos || objAt > 28) return kDamagedXref;
    // The stream keyword follows the dictionary's ">>" (a literal string
    // inside the dictionary may hold the word too).
    for (size_t s = w.find("stream", objAt); s != std::string::npos; s = w.find("stream", s + 6)) {
      size_t b = s;
      while (b > objAt && is_space(w[b - 1])) --b;
      size_t d = s + 6;
      // Only a "stream" preceded, after blanks, by ">>" and followed by CR or LF counts. Anything
      // else is skipped and the search goes on.
      if (b < objAt + 2 || w.compare(b - 2, 2, ">>") != 0 || d >= w.size() || (w[d] != '\r' && w[d] != '\n'))
        continue;
      if (w[d] == '\r') ++d;
      // The stream starts after CRLF, LF or a lone CR.
      if (d < w.size() && w[d] == '\n') ++d;
      o.streamStart = o.offset + d;
      // The dictionary text is cut at the keyword, so stream bytes never reach the later searches
      // in dict.
      w.resize(s);
      break;
    }
    o.dict = std::move(w);
    // The page tree is recognised only by this exact spacing. Its /Count is clamped to 65535, and
    // a negative count is ignored.
    if (o.dict.find("/Type /Pages \r/Kids") != std::string::npos) {
      long long c = 0;
      if (int_after(o.dict, "/Count ", c) && c >= 0) pageCount_ = int(std::min<long long>(c, 65535));
    }
    size_t subj = o.dict.find("/Subject ");
    // Only the first object carrying a /Subject whose '(' lies within 12 bytes of the key is kept.
    // Its bytes are stored raw and decoded in subject().
    if (!hasSubject_ && subj != std::string::npos) {
      size_t lp = o.dict.find('(', subj);
      std::string bytes;
      if (lp != std::string::npos && lp < subj + 12 &&
          parse_literal(o.dict.data() + lp, o.dict.data() + o.dict.size(), bytes)) {
        subjectBytes_ = bytes;
        hasSubject_ = true;
      }
    }
  }
  // A page count below zero after the scan makes the file not one of ours.
  if (pageCount_ < 0) return kNotOurPdf;
  return 0;
}

const PdfReader::Object* PdfReader::object(int number) const {
  // Null for numbers of zero or less, past the table, or without an offset. Callers that follow
  // references from file data therefore never index outside the table.
  if (number <= 0 || size_t(number) >= objects_.size() || !objects_[size_t(number)].offset) return nullptr;
  return &objects_[size_t(number)];
}

bool PdfReader::subject(std::u16string& out) const {
  if (!hasSubject_) return false;
  out = literal_text(subjectBytes_);
  if (out.size() > kMaxSubjectChars) out.resize(kMaxSubjectChars);
  return true;
}

// Reads /Length either direct or indirect. "/Length 1534" gives 1534. "/Length 7 0 R" reads the
// number after "obj" in object 7. After a direct value the next token is a name or ">>", so the
// generation parse fails and the value stands.
bool PdfReader::stream_length(const Object& o, uint64_t& length) const {
  size_t at = o.dict.find("/Length");
  if (at == std::string::npos) return false;
  size_t p = at + 7;
  uint64_t v = 0;
  if (!parse_uint(o.dict, p, v, UINT32_MAX)) return false;
  size_t q = p;
  uint64_t gen = 0;
  if (parse_uint(o.dict, q, gen, 65535)) {
    while (q < o.dict.size() && is_space(o.dict[q])) ++q;
    if (q < o.dict.size() && o.dict[q] == 'R') {  // indirect: the length object holds the number
      const Object* l = object(int(std::min<uint64_t>(v, INT32_MAX)));
      if (!l) return false;
      size_t r = l->dict.find("obj");
      if (r == std::string::npos) return false;
      r += 3;
      if (!parse_uint(l->dict, r, v, UINT32_MAX)) return false;
    }
  }
  // The whole stream must lie inside the file. The subtraction form avoids overflowing streamStart
  // + v.
  if (!o.streamStart || o.streamStart > src_.size() || v > src_.size() - o.streamStart) return false;
  length = v;
  return true;
}

bool PdfReader::stream_bytes(int number, size_t maxBytes, std::string& out) const {
  const Object* o = object(number);
  uint64_t len = 0;
  // maxBytes bounds the raw length as well as the inflated output, so an unbounded read is never
  // done.
  if (!o || !stream_length(*o, len) || len > maxBytes) return false;
  std::string raw = src_.read(o->streamStart, size_t(len));
  // Any /FlateDecode in the dictionary inflates the stream, up to maxBytes.
  if (o->dict.find("/FlateDecode") != std::string::npos) return inflate_bounded(raw, maxBytes, out);
  out = std::move(raw);
  return true;
}

// Fills out with what decoding page number's fax image needs. The page dictionary is the first
// whose "\r/Im<n>" is not followed by a digit, so page 1 does not match "/Im12". The image is the
// first XObject whose header names Im<n> in this exact layout.
int64_t PdfReader::page(int number, PdfPage& out) const {
  out = PdfPage{};
  if (number < 1 || number > pageCount_) return kNotOurPdf;
  std::string im = "\r/Im" + std::to_string(number);
  const Object* pageObj = nullptr;
  const Object* image = nullptr;
  std::string imageHead = "\r/Type /XObject \r/Subtype /Image \r/Name /Im" + std::to_string(number) + "\r/Width ";
  for (const Object& o : objects_) {
    // "/Type /Page \r" does not match the page tree's "/Type /Pages".
    if (!pageObj && o.dict.find("/Type /Page \r") != std::string::npos) {
      size_t at = o.dict.find(im);
      if (at != std::string::npos && at + im.size() < o.dict.size() && !is_digit(o.dict[at + im.size()]))
        pageObj = &o;
    }
    if (!image && o.dict.find(imageHead) != std::string::npos) image = &o;
  }
  if (!pageObj || !image) return kNotOurPdf;

  size_t mb = pageObj->dict.find("/MediaBox [");
  if (mb != std::string::npos) {
    size_t p = mb + 11;
    double v[4] = {};
    for (double& d : v)
      if (!parse_real(pageObj->dict, p, d)) return kNotOurPdf;
    // A box of [0 0 612 792] gives 612 by 792 points. Boxes thinner than the bounds below are
    // refused.
    out.mediaWidth = v[2] - v[0];
    out.mediaHeight = v[3] - v[1];
    if (out.mediaWidth < 0.1 || out.mediaHeight < 0.01) return kNotOurPdf;
  }
  size_t contents = pageObj->dict.find("/Contents [");
  if (contents != std::string::npos) {
    size_t p = contents + 11;
    uint64_t a = 0, g = 0, b = 0;
    // The array's first reference is the content stream and its second the text stream. The
    // content object is kept even when the second reference does not parse.
    if (parse_uint(pageObj->dict, p, a, INT32_MAX) && parse_uint(pageObj->dict, p, g, 65535) &&
        (p = pageObj->dict.find('R', p)) != std::string::npos && parse_uint(pageObj->dict, ++p, b, INT32_MAX))
      out.textObject = int(b);
    out.contentObject = int(a);
  } else if ((contents = pageObj->dict.find("/Contents ")) != std::string::npos) {
    size_t p = contents + 10;
    uint64_t a = 0;
    if (parse_uint(pageObj->dict, p, a, INT32_MAX)) out.contentObject = int(a);
  }
  // Pictures over the page: "/Im<n>_<k> <object> 0 R" in its XObjects.
  const std::string pictureName = "/Im" + std::to_string(number) + "_";
  for (size_t at = pageObj->dict.find(pictureName); at != std::string::npos;
       at = pageObj->dict.find(pictureName, at + 1)) {
    size_t p = at + pictureName.size();
    uint64_t k = 0, obj = 0;
    // Pictures must be named _1, _2, ... in the order their names appear. A gap or repeat refuses
    // the whole page.
    if (!parse_uint(pageObj->dict, p, k, 65535) || !parse_uint(pageObj->dict, p, obj, INT32_MAX) ||
        k != out.pictureObjects.size() + 1)
      return kNotOurPdf;
    out.pictureObjects.push_back(int(obj));
  }

  const std::string& d = image->dict;
  long long width = 0, height = 0, bpc = 0;
  // Widths below 10 or above 65535 pixels are refused, as are heights outside 1..65535.
  if (!int_after(d, "/Width ", width) || width < 10 || width > 65535) return kNotOurPdf;
  if (!int_after(d, "/Height ", height) || height < 1 || height > 65535) return kNotOurPdf;
  if (!int_after(d, "/BitsPerComponent ", bpc) || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8)) return kNotOurPdf;
  out.width = int(width);
  out.height = int(height);
  out.bitsPerComponent = int(bpc);
  size_t cs = d.find("/ColorSpace ");
  if (cs == std::string::npos) return kNotOurPdf;
  std::string space = d.substr(cs + 12, 40);
  if (space.rfind("/DeviceRGB", 0) == 0) {
    out.components = 3;
    out.photometric = PHOTOMETRIC_RGB;
  } else if (space.rfind("/DeviceGray", 0) == 0) {
    out.photometric = PHOTOMETRIC_MINISBLACK;
  } else if (space.rfind("[ /ICCBased ", 0) == 0) {
    // A grey or RGB profile: the samples are read as the device's.
    size_t p = cs + 12 + 12;
    uint64_t profile = 0;
    long long n = 0;
    const Object* icc = parse_uint(d, p, profile, INT32_MAX) ? object(int(profile)) : nullptr;
    if (!icc || !int_after(icc->dict, "/N ", n) || (n != 1 && n != 3)) return kNotOurPdf;
    out.components = int(n);
    out.photometric = n == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  } else if (space.rfind("[ /Indexed /DeviceRGB ", 0) == 0) {
    // Skips the 22 characters of "[ /Indexed /DeviceRGB ". hival is at most 255, so the palette is
    // at most 256 triples, or 768 bytes. It must hold hival + 1 triples.
    size_t p = cs + 12 + 22;
    uint64_t hival = 0, pal = 0;
    if (!parse_uint(d, p, hival, 255) || !parse_uint(d, p, pal, INT32_MAX)) return kNotOurPdf;
    if (!stream_bytes(int(pal), 768, out.palette) || out.palette.size() < 3 * (hival + 1)) return kNotOurPdf;
    out.indexed = true;
    out.photometric = PHOTOMETRIC_PALETTE;
  } else {
    return kNotOurPdf;
  }
  // RGB is accepted only at 8 bits per sample.
  if (out.components == 3 && bpc != 8) return kNotOurPdf;
  // A Decode of [1 0] inverts grey, so 0 becomes white.
  if (d.find("/Decode [ 1 0 ]") != std::string::npos && out.photometric == PHOTOMETRIC_MINISBLACK)
    out.photometric = PHOTOMETRIC_MINISWHITE;

  size_t f = d.find("/Filter ");
  if (f == std::string::npos) {
    out.compression = COMPRESSION_NONE;
  } else {
    std::string name = d.substr(f + 8, 24);
    if (name.rfind("/CCITTFaxDecode", 0) == 0) {
      long long k = 0;
      // A missing /K leaves k at 0, giving one-dimensional Group 3.
      int_after(d, "/K ", k);
      if (bpc != 1 || out.components != 1 || out.indexed) return kNotOurPdf;
      if (k < 0) {
        out.compression = COMPRESSION_CCITTFAX4;
        out.byteAlignedG4 = d.find("/EncodedByteAlign true") != std::string::npos;
      } else {
        out.compression = COMPRESSION_CCITTFAX3;
        out.t4options = k > 0 ? GROUP3OPT_2DENCODING : 0;
        if (d.find("/EncodedByteAlign true") != std::string::npos) out.t4options |= GROUP3OPT_FILLBITS;
      }
      // For fax data, /BlackIs1 alone sets the photometric value, overriding the colour space and
      // Decode.
      out.photometric = d.find("/BlackIs1 true") != std::string::npos ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    } else if (name.rfind("/DCTDecode", 0) == 0) {
      if (bpc != 8 || out.indexed) return kNotOurPdf;
      out.compression = COMPRESSION_JPEG;
    } else if (name.rfind("/LZWDecode", 0) == 0) {
      out.compression = COMPRESSION_LZW;
    } else if (name.rfind("/FlateDecode", 0) == 0) {
      out.compression = COMPRESSION_ADOBE_DEFLATE;
    } else {
      return kNotOurPdf;  // a filter we do not decode
    }
    if (out.compression == COMPRESSION_LZW || out.compression == COMPRESSION_ADOBE_DEFLATE) {
      long long pred = 1;
      if (int_after(d, "/Predictor ", pred) && pred != 1) {
        // Predictor 2 is TIFF's horizontal differencing and carries over. Any other value except 1
        // refuses the page.
        if (pred != 2) return kNotOurPdf;  // PNG predictors have no TIFF form
        out.predictor = 2;
      }
    }
  }
  uint64_t len = 0;
  // dataOffset and dataSize describe the still-encoded stream in the file.
  if (!stream_length(*image, len) || len == 0) return kNotOurPdf;
  out.dataOffset = image->streamStart;
  out.dataSize = len;
  if (out.compression == COMPRESSION_JPEG && out.components == 3) {
    // The sampling factors come from the first 4 KB, where the frame header of a JPEG stream sits.
    std::string head = src_.read(out.dataOffset, size_t(std::min<uint64_t>(len, 4096)));
    jpeg_sampling(head, out.jpegH, out.jpegV);
  }
  return 0;
}

// A picture's stencil, packed rows of its width: zlib's or Group 4 data
// (black is 1, as the writer codes it), which must decode cleanly to exactly
// the picture's rows.
bool PdfReader::picture_mask(const Object& o, int number, const PagePicture& pic, std::string& out) const {
  // Width 13, height 4 gives a stride of 2 and 8 bytes.
  const size_t stride = (size_t(pic.width) + 7) / 8, size = stride * size_t(pic.height);
  if (o.dict.find("/CCITTFaxDecode") == std::string::npos)
    return stream_bytes(number, size, out) && out.size() == size;
  long long k = 0, columns = 0, rows = 0;
  // Only pure Group 4 (K -1), with the picture's own size, black as 1, and no zlib layer, is
  // decoded.
  if (!int_after(o.dict, "/K ", k) || k != -1 || !int_after(o.dict, "/Columns ", columns) ||
      columns != pic.width || !int_after(o.dict, "/Rows ", rows) || rows != pic.height ||
      o.dict.find("/BlackIs1 true") == std::string::npos || o.dict.find("/FlateDecode") != std::string::npos)
    return false;
  std::string coded;
  // Group 4 codes a row in at most a few bits per pixel.
  if (!stream_bytes(number, 4 * size + 64, coded)) return false;
  out.assign(size, '\0');
  size_t y = 0;
  const bool clean = coder::ccitt_decode(reinterpret_cast<const uint8_t*>(coded.data()), coded.size(),
                                         {-1, uint32_t(pic.width), uint32_t(pic.height), false, false},
                                         [&](const uint8_t* row) {
                                           // Rows past the picture's height are counted but not
                                           // copied, so a stream that codes extra rows fails the
                                           // count test.
                                           if (y < size_t(pic.height)) std::memcpy(&out[y * stride], row, stride);
                                           ++y;
                                         });
  return clean && y == size_t(pic.height);
}

// Places the page's pictures on a grid of xdpi by ydpi. Each picture's cm matrix in the content
// stream gives its place. Its samples, palette and mask give the RGB and mask bits. Any
// inconsistency fails the whole page. No pictures gives true with out empty.
bool PdfReader::page_pictures(int number, const PdfPage& page, double xdpi, double ydpi,
                              std::vector<PagePicture>& out) const {
  out.clear();
  if (page.pictureObjects.empty()) return true;
  if (page.mediaHeight <= 0 || !(xdpi > 0) || !(ydpi > 0)) return false;
  std::string content;
  // Up to 1 MiB of the content stream is read, inflated if it is compressed.
  if (!stream_bytes(page.contentObject, 1 << 20, content)) return false;
  uint64_t pixels = 0;
  for (size_t k = 0; k < page.pictureObjects.size(); ++k) {
    // "q a 0 0 d e f cm /Im<n>_<k> Do Q": the picture's place in points.
    const std::string name = " cm /Im" + std::to_string(number) + "_" + std::to_string(k + 1) + " Do";
    const size_t at = content.find(name);
    if (at == std::string::npos) return false;
    const size_t q = content.rfind("q ", at);
    // The "q " opening the picture's operators must lie within 128 bytes before its name. The
    // first six numbers after it are the matrix a b c d e f.
    if (q == std::string::npos || at - q > 128) return false;
    size_t p = q + 2;
    double m[6];
    for (double& v : m)
      if (!parse_real(content, p, v)) return false;
    const Object* image = object(page.pictureObjects[k]);
    if (!image) return false;
    const std::string& d = image->dict;
    long long width = 0, height = 0, bpc = 0, maskObj = 0;
    if (!int_after(d, "/Width ", width) || !int_after(d, "/Height ", height) ||
        !int_after(d, "/BitsPerComponent ", bpc) || bpc != 8 || width < 1 || height < 1 || width > 65535 ||
        height > 65535)
      return false;
    // A stencil object, or (indexed pictures) the one index left clear.
    long long clear = -1;
    const size_t keyAt = d.find("/Mask [ ");
    if (keyAt != std::string::npos) {
      size_t p = keyAt + 8;
      uint64_t from = 0, to = 0;
      // A colour-key mask must name a single index, such as [ 5 5 ]. A range is refused.
      if (!parse_uint(d, p, from, 255) || !parse_uint(d, p, to, 255) || from != to) return false;
      clear = static_cast<long long>(from);
    } else if (!int_after(d, "/Mask ", maskObj)) {
      return false;
    }
    // RGB samples, or indexes into a palette of RGB triples.
    std::string palette;
    static const char kIndexed[] = "/ColorSpace [ /Indexed /DeviceRGB ";
    const size_t indexed = d.find(kIndexed);
    if (indexed != std::string::npos) {
      size_t p = indexed + sizeof kIndexed - 1;
      uint64_t hival = 0, paletteObj = 0;
      if (!parse_uint(d, p, hival, 255) || !parse_uint(d, p, paletteObj, INT32_MAX) ||
          !stream_bytes(int(paletteObj), 768, palette) || palette.size() < 3 * (hival + 1))
        return false;
      palette.resize(3 * (hival + 1));
    } else if (d.find("/ColorSpace /DeviceRGB") == std::string::npos || clear >= 0) {
      return false;
    }
    pixels += uint64_t(width) * uint64_t(height);
    // The pixel count is summed over all of the page's pictures, so the cap holds per page, not
    // per picture.
    if (pixels > kMaxPicturePixels) return false;
    PagePicture pic;
    pic.page = number;
    pic.width = int(width);
    pic.height = int(height);
    pic.xres = xdpi;
    pic.yres = ydpi;
    // On the page's grid: as many pixels wide and high as the picture.
    const double w = m[0] * xdpi / 72, h = m[3] * ydpi / 72;
    // PDF counts y upwards from the bottom, so the top row is at mediaHeight - f - d. With height
    // 792, f 700, d 36 and 200 dpi: 56 × 200 / 72 ≈ 155.6, rounded to 156.
    const double x = m[4] * xdpi / 72, y = (page.mediaHeight - m[5] - m[3]) * ydpi / 72;
    // The matrix must be unrotated and scale to the pixel size within half a pixel. At 200 dpi, a
    // = 72 means exactly 200 pixels wide.
    if (m[1] != 0 || m[2] != 0 || std::fabs(w - width) > 0.5 || std::fabs(h - height) > 0.5 || x < -0.5 ||
        y < -0.5 || x > 65535 || y > 65535)
      return false;
    pic.x = int(std::lround(x));
    pic.y = int(std::lround(y));
    // Three bytes per pixel for RGB, or one index byte per pixel.
    const size_t samplesSize = size_t(width) * size_t(height) * (palette.empty() ? 3 : 1);
    std::string rgb, mask;
    if (!stream_bytes(page.pictureObjects[k], samplesSize, rgb) || rgb.size() != samplesSize) return false;
    if (!palette.empty()) {
      // Indexes above the palette's last take its last colour, as readers of
      // PDF do; the clear index (compared before that) draws nothing.
      std::string indexes;
      indexes.swap(rgb);
      rgb.resize(indexes.size() * 3);
      const size_t last = palette.size() / 3 - 1, stride = (size_t(width) + 7) / 8;
      if (clear >= 0) mask.assign(stride * size_t(height), '\0');
      for (size_t i = 0; i < indexes.size(); ++i) {
        const uint8_t v = uint8_t(indexes[i]);
        // An index above the last palette entry takes that entry's colour.
        std::memcpy(&rgb[3 * i], &palette[3 * std::min<size_t>(v, last)], 3);
        if (clear >= 0 && v != clear) {
          const size_t row = i / size_t(width), col = i % size_t(width);
          // Mask bits run most significant first. With width 10 (stride 2), pixel 13 is row 1,
          // column 3: byte 2, bit 0x10.
          mask[row * stride + (col >> 3)] = char(uint8_t(mask[row * stride + (col >> 3)]) | (0x80 >> (col & 7)));
        }
      }
    }
    if (clear < 0) {
      const Object* m2 = object(int(maskObj));
      // The stencil must be an image mask with Decode [1 0], decoded by picture_mask to exactly
      // the picture's rows.
      if (!m2 || m2->dict.find("/ImageMask true") == std::string::npos ||
          m2->dict.find("/Decode [ 1 0 ]") == std::string::npos || !picture_mask(*m2, int(maskObj), pic, mask))
        return false;
    }
    pic.rgb.assign(rgb.begin(), rgb.end());
    pic.mask.assign(mask.begin(), mask.end());
    out.push_back(std::move(pic));
  }
  return true;
}

std::vector<TOCRPackWord> PdfReader::page_text(int number) const {
  PdfPage p;
  // Text exists only where the page's /Contents array names a second object. Otherwise the result
  // is empty.
  if (page(number, p) != 0 || !p.textObject) return {};
  std::string body;
  if (!stream_bytes(p.textObject, kMaxTextStream, body)) return {};
  return parse_text_stream(body);
}

// --- exports' helpers -------------------------------------------------------

int64_t page_facts(const PdfReader& r, const PdfPage& p, FaxPageInfo& info) {
  std::memset(&info, 0, sizeof info);
  info.width = p.width;
  info.length = p.height;
  // Dots per inch are pixels per point times 72. 1728 pixels over 612 points gives 203. The small
  // addition keeps a value a hair under a whole number, such as 199.99999, from truncating to 199.
  // Without a width, 200 is taken.
  info.xres = p.mediaWidth > 0 ? int(p.width * 72.0 / p.mediaWidth + 0.01) : 200;
  info.yres = p.mediaHeight > 0 ? int(p.height * 72.0 / p.mediaHeight + 0.01) : 200;
  info.bits = p.bitsPerComponent * p.components;
  // Depths other than 1, 8 or 24 are reported as 8, or as 1 when samples are 1 bit.
  if (info.bits != 1 && info.bits != 8 && info.bits != 24) info.bits = p.bitsPerComponent == 1 ? 1 : 8;
  info.resclass = resolution_class(info.xres, info.yres, info.bits);
  info.compression = p.compression;
  info.t4options = p.compression == COMPRESSION_CCITTFAX3 ? int32_t(p.t4options) : 0;
  info.photometric = p.compression == COMPRESSION_JPEG && p.components == 3 ? PHOTOMETRIC_YCBCR : p.photometric;
  // The stream can be copied into a TIFF strip only when the copier's tags
  // (size, depth, compression, photometric value, T4Options) say all that
  // decoding it needs: no predictor, no palette, whole bytes per sample, and
  // a colour JPEG in the default YCbCr subsampling.
  const bool copyable = p.predictor == 1 && !p.indexed && !p.byteAlignedG4 &&
                        (p.bitsPerComponent == 1 ? p.components == 1 : p.bitsPerComponent == 8) &&
                        (p.compression != COMPRESSION_JPEG || p.components == 1 || (p.jpegH == 2 && p.jpegV == 2)) &&
                        p.dataOffset <= INT32_MAX && p.dataSize <= INT32_MAX;
  // Pictures over the page make it a colour page whose data alone is not it.
  if (!p.pictureObjects.empty()) info.bits = 24;
  // The offset and size are given only for a stream a TIFF strip can hold as it is. Both stay zero
  // when the page carries pictures, since the fax data alone then lacks the colour.
  if (copyable && p.pictureObjects.empty()) {
    info.dataoffset = int32_t(p.dataOffset);
    info.datasize = int32_t(p.dataSize);
  }
  info.pages = r.page_count();
  info.coding = coding_kind(info.compression, uint32_t(info.t4options), info.photometric);
  info.fillorder = 1;
  return page_summary(uint32_t(info.length), uint32_t(info.pages), uint32_t(info.resclass));
}

// Returns page_facts' summary for one page, or the open or page status.
int64_t pdf_page_facts(const std::string& path, FaxPageInfo& info, int page) {
  std::memset(&info, 0, sizeof info);
  auto src = file_source(path);
  if (!src) return failure(kCannotOpen);
  PdfReader r(*src);
  int64_t s = r.open();
  if (s != 0) return s;
  PdfPage p;
  s = r.page(page, p);
  if (s != 0) return s;
  return page_facts(r, p, info);
}

// The summary always comes from page 1. With out null, only that summary is returned.
int64_t pdf_document_facts(const std::string& path, FaxPageInfo** out) {
  if (out) *out = nullptr;
  auto src = file_source(path);
  if (!src) return failure(kCannotOpen);
  PdfReader r(*src);
  int64_t s = r.open();
  if (s != 0) return s;
  FaxPageInfo first{};
  PdfPage p;
  if ((s = r.page(1, p)) != 0) return s;
  int64_t summary = page_facts(r, p, first);
  if (!out) return summary;
  // One record per page of /Count (a page that cannot be read stays zero):
  // callers walk the array by the count of the summary.
  int pages = r.page_count();
  if (pages < 1 || pages > reading::kMaxDescribedPages) return failure(kNotSupported);
  // LPTR gives zero-filled memory, which is what leaves unreadable pages' records at zero. The
  // caller owns the array.
  auto* records = static_cast<FaxPageInfo*>(LocalAlloc(LPTR, sizeof(FaxPageInfo) * size_t(pages)));
  if (!records) return kReaderNoMemory;
  records[0] = first;
  for (int i = 2; i <= pages; ++i)
    if (r.page(i, p) == 0) page_facts(r, p, records[i - 1]);
  *out = records;
  return summary;
}

namespace {

// A one-strip TIFF describing the page, its strip holding the stream's data.
bool write_description(const std::string& tiffPath, const PdfPage& p, const FaxPageInfo& info,
                       const std::string& data) {
  TIFF* t = TIFFOpen(tiffPath.c_str(), "w");
  if (!t) return false;
  // The tags come from the page description alone, and the one strip holds the still-encoded
  // stream.
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(p.bitsPerComponent));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.components));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(p.compression));
  uint16_t photometric = uint16_t(p.photometric);
  // A colour JPEG is tagged YCbCr, with the sampling factors from its own frame header.
  if (p.compression == COMPRESSION_JPEG && p.components == 3) {
    photometric = PHOTOMETRIC_YCBCR;
    uint16_t h, v;
    jpeg_sampling(data, h, v);
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, h, v);
  }
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  if (p.compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, p.t4options);
  if (p.predictor == 2) TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(2));
  if (p.indexed) {
    // The colour map has 2^bpc entries. Entries past the palette stay black. 8-bit values are
    // scaled by 257, so 255 becomes 65535.
    size_t n = size_t(1) << p.bitsPerComponent;
    std::vector<uint16_t> r(n), g(n), b(n);
    for (size_t i = 0; i < n && 3 * i + 2 < p.palette.size(); ++i) {
      r[i] = uint16_t(uint8_t(p.palette[3 * i]) * 257);
      g[i] = uint16_t(uint8_t(p.palette[3 * i + 1]) * 257);
      b[i] = uint16_t(uint8_t(p.palette[3 * i + 2]) * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  // One strip of all rows, so the single raw write below covers the whole image.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
  TIFFSetField(t, TIFFTAG_XRESOLUTION, float(info.xres));
  TIFFSetField(t, TIFFTAG_YRESOLUTION, float(info.yres));
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // The data is written unchanged. The write must take every byte and the directory must be
  // written too.
  bool ok = TIFFWriteRawStrip(t, 0, const_cast<char*>(data.data()), tmsize_t(data.size())) == tmsize_t(data.size());
  ok = ok && TIFFWriteDirectory(t) == 1;
  TIFFClose(t);
  return ok;
}

}  // namespace

// Decodes a page by wrapping its raw stream in a temporary TIFF and loading that. When the page
// has pictures, they are laid over the loaded bitmap. Failure to place any of them deletes the
// bitmap.
int64_t pdf_page_bitmap(const std::string& path, HBITMAP* out, int page, uint32_t flags) {
  if (out) *out = nullptr;
  if (!out) return failure(kNotSupported);
  auto src = file_source(path);
  if (!src) return failure(kCannotOpen);
  PdfReader r(*src);
  int64_t s = r.open();
  if (s != 0) return s;
  PdfPage p;
  if ((s = r.page(page, p)) != 0) return s;
  FaxPageInfo info;
  page_facts(r, p, info);
  std::string data = src->read(p.dataOffset, size_t(p.dataSize));
  // A short read of the page data is reported as a damaged cross-reference.
  if (data.size() != p.dataSize) return kDamagedXref;
  std::string temp = platform::make_temp_file(platform::with_slash(platform::temp_folder()), "tif", ".tif");
  if (temp.empty()) return failure(kTempFileFailed);
  int64_t result;
  if (!write_description(temp, p, info, data)) {
    result = failure(kTempFileFailed);
  } else {
    // A caller's bitmap cannot take the colour of pictures over the page.
    if (!p.pictureObjects.empty() && (flags & kLoadIntoCallerDib)) result = failure(kNotSupported);
    else result = reading::tiff_page_load(temp, reinterpret_cast<reading::FaxBitmapRecord*>(out), 1, flags);
  }
  ::unlink(temp.c_str());
  // A result whose upper 32 bits are all set counts as failure, so pictures are laid only on a
  // successful load.
  if (!p.pictureObjects.empty() && *out && (uint64_t(result) >> 32) != 0xFFFFFFFFu) {
    // The pictures on the grid of the loaded page (rows doubled or not).
    SIZE tag{};
    GetBitmapDimensionEx(*out, &tag);
    std::vector<PagePicture> pictures;
    bool laid = tag.cx > 0 && (tag.cy & 0x00FFFFFF) > 0 &&
                r.page_pictures(page, p, tag.cx / 10.0, (tag.cy & 0x00FFFFFF) / 10.0, pictures);
    for (const PagePicture& pic : pictures) laid = laid && lay_picture(*out, pic);
    if (!laid) {
      // The bitmap is deleted and out cleared, so a half-drawn page never reaches the caller.
      DeleteObject(*out);
      *out = nullptr;
      return kNotOurPdf;
    }
  }
  return result;
}

int64_t pdf_subject(const std::string& path, std::u16string& subject) {
  subject.clear();
  auto src = file_source(path);
  // -1 when the file cannot be opened. A file without a subject returns 0 with subject empty.
  if (!src) return -1;
  PdfReader r(*src);
  int64_t s = r.open();
  if (s != 0) return s;
  r.subject(subject);
  return 0;
}

std::vector<TOCRPackWord> pdf_page_text(const std::string& path, int page) {
  auto src = file_source(path);
  if (!src) return {};
  PdfReader r(*src);
  // Any open failure, like any page or text failure, gives an empty list.
  if (r.open() != 0) return {};
  return r.page_text(page);
}

}  // namespace faxkit::pdf

namespace faxkit::textlayer {

// Delegates to pdf::pdf_page_text.
std::vector<TOCRPackWord> pdf_page_records(const std::string& path, int page) { return pdf::pdf_page_text(path, page); }

}  // namespace faxkit::textlayer
