// Assembling fax TIFFs page by page.
#include "assembly/glue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "assembly/encode_bitmap.h"
#include "assembly/page_compose.h"
#include "assembly/source_pages.h"
#include "assembly/tiff_raw.h"
#include "bitmap/dib.h"
#include "reading/tiff_reader.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"

namespace faxkit::assembly {
namespace {

constexpr size_t kMaxEntriesOfOutput = 60;   // a fax TIFF directory never has more
constexpr size_t kMinDirectoryBytes = 176;   // readable bytes a directory must give
constexpr size_t kDirectoryRead = 2048;      // bytes read for each directory
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;  // classic TIFF offsets

bool write_at(int fd, uint64_t offset, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n) {
    ssize_t w = ::pwrite(fd, p, n, off_t(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = EIO;
    if (w <= 0) return false;
    p += w;
    offset += uint64_t(w);
    n -= size_t(w);
  }
  return true;
}

bool read_at(int fd, uint64_t offset, void* data, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(data);
  while (n) {
    ssize_t r = ::pread(fd, p, n, off_t(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    offset += uint64_t(r);
    n -= size_t(r);
  }
  return true;
}

uint8_t reverse_bits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// A field of the old file changed by the append, kept to restore on failure.
struct Patch {
  uint64_t offset;
  std::vector<uint8_t> original;
};

class Assembly {
 public:
  Assembly(std::string path, uint32_t flags, const GlueExtras* extras)
      : path_(std::move(path)), flags_(flags), extras_(extras) {}
  ~Assembly() {
    if (fd_ >= 0) ::close(fd_);
  }

  // On failure errno holds the system's reason when the output could not be
  // created or written (no space left, no permission), and 0 otherwise.
  uint32_t run(const GlueInput& input, const DescriptionEntries* description) {
    uint32_t s = load_pictures();
    if (s == 0) s = open_output();
    if (s == 0) s = add_pages(input);
    if (s == 0 && pages_.empty()) s = kNothingToWrite;  // an empty list (or no page) writes nothing
    if (s == 0 && (flags_ & kFlagCoverData) && extras_ && !pages_.empty()) pages_.front().cover = extras_->cover;
    if (s == 0) s = finish(description);
    if (s == 0 && ::fsync(fd_) != 0) {
      systemError_ = errno;
      s = kCannotCreate;
    }
    if (s == 0) return uint32_t(oldPages_ + pages_.size()) << 16;
    roll_back();
    errno = systemError_;
    return s;
  }

 private:
  uint32_t open_output() {
    struct stat st;
    existed_ = ::stat(path_.c_str(), &st) == 0;
    if (!existed_) {
      fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd_ < 0) return system_failure(kCannotCreate);
      created_ = true;
      auto head = fax_tiff_head();
      if (!write_at(fd_, 0, head.data(), head.size())) return system_failure(kCannotCreate);
      end_ = head.size();
      return 0;
    }
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return system_failure(kCannotOpen);
    if (::fstat(fd_, &st) != 0) return kCannotOpen;
    oldSize_ = end_ = uint64_t(st.st_size);
    return walk_existing() ? 0 : kDamagedOutput;
  }

  // The pictures are read before the output is touched.
  uint32_t load_pictures() {
    if (!extras_ || !(flags_ & kFlagsOverlay)) return 0;
    bool wanted[3] = {(flags_ & kFlagPictureAbove) != 0, (flags_ & kFlagPictureOver) != 0,
                      (flags_ & kFlagPictureBelow) != 0};
    pictures_.offset = extras_->offset;
    pictures_.pageWidth = (flags_ & kFlagPicturesPageWidth) != 0;
    return load_page_pictures(extras_->pictures, wanted, pictures_);
  }

  // A failed system call: its reason is kept for the caller.
  uint32_t system_failure(uint32_t status) {
    systemError_ = errno ? errno : EIO;
    return status;
  }

  // Checks the directory chain of the existing output the way fax TIFFs are
  // checked everywhere: each directory readable with at least 176 bytes, at
  // most 60 entries, at least one row, and the chain never going backwards.
  bool walk_existing() {
    RawTiff t;
    if (!t.open_fd(fd_) || !t.little_endian()) return false;
    uint64_t off = t.first_directory();
    uint64_t previous = 0;
    while (off) {
      if (off <= previous) return false;
      size_t readable = size_t(std::min<uint64_t>(kDirectoryRead, off < t.size() ? t.size() - off : 0));
      if (readable < kMinDirectoryBytes) return false;
      RawDirectory d;
      if (!t.read_directory(off, d, kMaxEntriesOfOutput)) return false;
      const RawEntry* len = d.find(257);
      if (!len || t.number(*len).value_or(0) < 1) return false;  // pages of one or two rows are pages too
      OldPage page;
      page.directory = d;
      if (const RawEntry* pn = d.find(297); pn && pn->type == kShort && pn->count >= 2)
        page.pageNumberValue = pn->position + 8;
      if (const RawEntry* priv = d.find(kTagPageCountPrivate)) page.privateCount = uint64_t(priv->value) + 8;
      old_.push_back(page);
      previous = off;
      off = d.next;
      if (old_.size() > 65535) return false;
    }
    oldPages_ = old_.size();
    return true;
  }

  uint32_t add_pages(const GlueInput& input) {
    if (flags_ & kFlagBitmaps) {
      for (HBITMAP bm : input.bitmaps)
        if (uint32_t s = add_bitmap(bm)) return s;
      return flush_sheet();
    }
    for (const auto& src : input.paths) {
      uint32_t status = 0;
      int count = source_page_count(src, status);
      if (count <= 0) return status ? status : 0xFFF7FFFF;
      SourceKind kind = source_kind(src);
      bool copyAllowed = kind != SourceKind::PageBlock && !(flags_ & (kFlagCombine | kFlagsOverlay));
      if (input.firstPage < 1 || input.firstPage > count || input.lastPage > count ||
          (input.lastPage != 0 && input.lastPage < input.firstPage))
        return 0xFFF6FFFF;  // the page does not exist
      const int last = input.lastPage != 0 ? input.lastPage : count;
      // The facts of many pages are read in one pass over the directories.
      const std::vector<SourcePageInfo> infos =
          copyAllowed && last > input.firstPage ? source_page_infos(src) : std::vector<SourcePageInfo>();
      for (int page = input.firstPage; page <= last; ++page) {
        SourcePageInfo info{};
        bool copied = false;
        if (copyAllowed) {
          const bool known = size_t(page) <= infos.size() && infos[size_t(page - 1)].width > 0;
          if (known) info = infos[size_t(page - 1)];
          else if (!source_page_info(src, page, info, status)) return status;
          if (info.dataoffset > 0 && info.datasize > 0 && info.coding != 0 && info.coding != 7 &&
              !(flags_ & kFlagNoCopy)) {
            if (uint32_t s = copy_page(src, info, kind, page)) return s;
            copied = true;
          } else if (kind != SourceKind::Pdf && info.compression == 7 && !(flags_ & kFlagNoCopy)) {
            // A JPEG page with its tables apart keeps its DCT data too: the
            // tables go into the strip, which then stands alone.
            std::vector<uint8_t> stream;
            if (reading::tiff_jpeg_stream(platform::u16_to_utf8(src), page, stream)) {
              if (uint32_t s = append_copy(info, std::move(stream), kind, src, page)) return s;
              copied = true;
            }
          }
        }
        if (!copied) {
          HBITMAP bm = source_page_bitmap(src, page, status);
          if (!bm) return status;
          uint32_t s = add_bitmap(bm);
          DeleteObject(bm);
          if (s) return s;
        }
        if ((flags_ & kFlagText) && kind != SourceKind::Pdf)
          source_page_text(src, page, pages_.back().textTag, pages_.back().text);
      }
    }
    return flush_sheet();
  }

  // Coded data copied unchanged; Group 3/4 data stored most significant bit
  // first is reversed so the page keeps fill order 2 like every other page.
  uint32_t copy_page(const std::u16string& src, const SourcePageInfo& info, SourceKind kind, int page) {
    std::string path = platform::u16_to_utf8(src);
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return 0xFFFFFFFF;
    std::vector<uint8_t> data;
    try {
      data.resize(size_t(uint32_t(info.datasize)));
    } catch (const std::bad_alloc&) {
      ::close(in);
      return kNoWorkArea;
    }
    bool ok = read_at(in, uint32_t(info.dataoffset), data.data(), data.size());
    ::close(in);
    if (!ok) return 0xFFFEFFFF;
    return append_copy(info, std::move(data), kind, src, page);
  }

  // Appends coded data that stands for the source page. A grey or colour
  // page of a TIFF keeps its ICC profile (PDF pages have none).
  uint32_t append_copy(const SourcePageInfo& info, std::vector<uint8_t> data, SourceKind kind,
                       const std::u16string& src, int page) {
    PageEntry p;
    p.width = uint32_t(info.width);
    p.rows = uint32_t(info.length);
    p.bits = uint16_t(info.bits);
    p.compression = uint16_t(info.compression);
    p.photometric = uint16_t(info.photometric);
    p.fillOrder = uint16_t(info.fillorder ? info.fillorder : 1);
    p.t4options = uint32_t(info.t4options);
    p.xres = uint32_t(info.xres);
    p.yres = uint32_t(info.yres);
    bool ccitt = p.compression == 3 || p.compression == 4;
    if (ccitt && p.fillOrder == 1) {
      for (auto& b : data) b = reverse_bits(b);
      p.fillOrder = 2;
    }
    if (kind != SourceKind::Pdf && p.bits > 1) p.icc = reading::tiff_page_icc(platform::u16_to_utf8(src), page);
    return append_data(p, data);
  }

  // A page bitmap goes onto the sheet of four (flag 0x2) or on its own,
  // then gets the pictures, then is encoded.
  uint32_t add_bitmap(HBITMAP bm) {
    if (!(flags_ & kFlagCombine)) return place_pictures(bm);
    if (!sheet_.add(bm)) return kPageFailed;
    return sheet_.full() ? flush_sheet() : 0;
  }

  uint32_t flush_sheet() {
    if (sheet_.empty()) return 0;
    bitmap::BitmapGuard sheet(sheet_.take_sheet());
    return sheet.get() ? place_pictures(sheet.get()) : kPageFailed;
  }

  uint32_t place_pictures(HBITMAP bm) {
    bool firstOnly = (flags_ & kFlagPicturesFirstPage) != 0;
    if (!pictures_.any() || (firstOnly && !pages_.empty())) return encode_page(bm);
    // Drawn on a copy: the caller's bitmaps are never changed.
    bitmap::BitmapGuard copy(bitmap::copy_bitmap(bm));
    if (!copy.get() || !draw_page_pictures(copy.get(), pictures_)) return kPageFailed;
    return encode_page(copy.get());
  }

  uint32_t encode_page(HBITMAP bm) {
    platform::BitmapView v;
    if (!platform::bitmap_view(bm, v)) return kPageFailed;
    if (v.bitsPerPixel != 1 && v.bitsPerPixel != 8 && v.bitsPerPixel != 24) return kPageFailed;
    Compression c = compression_for(v.bitsPerPixel, flags_);
    EncodeParams params;
    params.compression = c.compression;
    params.t4options = c.t4options;
    params.jpegPhotometric = c.jpegPhotometric;
    params.jpegQuality = c.jpegQuality;
    params.halveRows = (uint32_t(v.dimension.cy) & uint32_t(kRowsDoubled)) != 0;
    EncodedPage enc;
    if (uint32_t s = encode_bitmap(bm, params, enc)) return s == kEncodingFailed ? kPageFailed : s;
    PageEntry p;
    p.width = enc.width;
    p.rows = enc.rows;
    p.bits = enc.bits;
    p.compression = enc.compression;
    p.photometric = enc.photometric;
    p.fillOrder = enc.fillOrder;
    p.t4options = enc.t4options;
    uint32_t xres = uint32_t(v.dimension.cx & 0x00FFFFFF) / 10;
    uint32_t yres = uint32_t(v.dimension.cy & 0x00FFFFFF) / 10 / (params.halveRows ? 2 : 1);
    p.xres = xres ? xres : 204;
    p.yres = yres ? yres : 196;
    return append_data(p, enc.data);
  }

  uint32_t append_data(PageEntry& p, const std::vector<uint8_t>& data) {
    if (end_ + data.size() > kMaxFileSize) return kPageFailed;
    if (!write_at(fd_, end_, data.data(), data.size())) return system_failure(kPageFailed);
    p.dataOffset = end_;
    p.dataSize = uint32_t(data.size());
    end_ += data.size();
    if (end_ % 2) {  // the next strip or directory starts on a word boundary
      uint8_t zero = 0;
      if (!write_at(fd_, end_, &zero, 1)) return system_failure(kPageFailed);
      ++end_;
    }
    pages_.push_back(std::move(p));
    return 0;
  }

  // Directory blocks of the new pages, then the links and counts of the old ones.
  uint32_t finish(const DescriptionEntries* description) {
    if (pages_.empty()) return 0;
    uint32_t total = uint32_t(oldPages_ + pages_.size());
    uint64_t first = end_;
    std::vector<std::vector<uint8_t>> blocks(pages_.size());
    // Block sizes do not depend on the next offset: build once to learn them.
    uint64_t at = first;
    std::vector<uint64_t> offsets;
    for (size_t i = 0; i < pages_.size(); ++i) {
      offsets.push_back(at);
      const DescriptionEntries* d = i == 0 && description && !description->empty() ? description : nullptr;
      at += directory_block(pages_[i], uint32_t(oldPages_ + i), total, d, uint32_t(at), 0).size();
    }
    if (at > kMaxFileSize) return kPageFailed;
    for (size_t i = 0; i < pages_.size(); ++i) {
      const DescriptionEntries* d = i == 0 && description && !description->empty() ? description : nullptr;
      uint32_t next = i + 1 < pages_.size() ? uint32_t(offsets[i + 1]) : 0;
      auto block = directory_block(pages_[i], uint32_t(oldPages_ + i), total, d, uint32_t(offsets[i]), next);
      if (!write_at(fd_, offsets[i], block.data(), block.size())) return system_failure(kPageFailed);
    }
    end_ = at;
    uint32_t firstOffset = uint32_t(first);
    if (old_.empty()) {
      return patch(4, &firstOffset, 4) ? 0 : system_failure(kPageFailed);
    }
    if (!patch(old_.back().directory.nextPosition, &firstOffset, 4)) return system_failure(kPageFailed);
    for (const auto& page : old_) {
      uint16_t count16 = uint16_t(total);
      if (page.pageNumberValue && !patch(page.pageNumberValue + 2, &count16, 2)) return system_failure(kPageFailed);
      if (page.privateCount && page.privateCount + 4 <= oldSize_ && !patch(page.privateCount, &total, 4))
        return system_failure(kPageFailed);
    }
    return 0;
  }

  bool patch(uint64_t offset, const void* value, size_t n) {
    Patch p{offset, std::vector<uint8_t>(n)};
    if (offset < oldSize_ && !read_at(fd_, offset, p.original.data(), n)) return false;
    if (offset < oldSize_) patches_.push_back(std::move(p));
    return write_at(fd_, offset, value, n);
  }

  void roll_back() {
    if (fd_ < 0) return;
    if (created_) {
      ::close(fd_);
      fd_ = -1;
      ::unlink(path_.c_str());
      return;
    }
    for (auto it = patches_.rbegin(); it != patches_.rend(); ++it)
      write_at(fd_, it->offset, it->original.data(), it->original.size());
    if (::ftruncate(fd_, off_t(oldSize_)) != 0) {
      // Nothing more can be done; the old pages and chain are restored.
    }
    ::fsync(fd_);
  }

  struct OldPage {
    RawDirectory directory;
    uint64_t pageNumberValue = 0;  // file offset of the PageNumber values
    uint64_t privateCount = 0;     // file offset of the private page count
  };

  std::string path_;
  uint32_t flags_;
  const GlueExtras* extras_;
  PagePictures pictures_;
  FourOnOne sheet_;
  int fd_ = -1;
  int systemError_ = 0;  // errno of a failed system call, 0 when none failed
  bool existed_ = false;
  bool created_ = false;
  uint64_t oldSize_ = 0;
  uint64_t end_ = 0;
  size_t oldPages_ = 0;
  std::vector<OldPage> old_;
  std::vector<PageEntry> pages_;
  std::vector<Patch> patches_;
};

}  // namespace

Compression compression_for(int bitsPerPixel, uint32_t flags) {
  Compression c{3, 0, 6, 75};
  int quality = int((flags >> 20) & 0x1F) * 5;
  c.jpegQuality = quality <= 0 ? 75 : std::min(quality, 100);
  if (bitsPerPixel < 8) {
    switch ((flags >> 12) & 0xF) {
      case 1: c.compression = 32773; break;
      case 2: c.compression = 5; break;
      case 4: c.compression = 3; c.t4options = 1; break;
      case 7: c.compression = 8; break;
      case 8: c.compression = 4; break;
      default: c.compression = 3; break;
    }
    return c;
  }
  switch ((flags >> 16) & 0xF) {
    case 1: c.compression = 32773; break;
    // Kind 5: JPEG of CIELab samples (photometric 8).
    case 5: c.compression = 7; c.jpegPhotometric = PHOTOMETRIC_CIELAB; break;
    case 6: c.compression = 7; c.jpegPhotometric = 6; break;
    case 7: c.compression = 8; break;
    default: c.compression = 5; break;
  }
  return c;
}

uint32_t glue(const std::u16string& output, const GlueInput& input, const DescriptionEntries* description,
              uint32_t flags, const GlueExtras* extras) {
  if (flags & (kFlagCombine | kFlagBitmaps)) flags &= ~kFlagText;
  Assembly a(platform::u16_to_utf8(output), flags, extras);
  return a.run(input, description);
}

}  // namespace faxkit::assembly
