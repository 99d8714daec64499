// Appending to an existing document is all or nothing: a write that fails at
// any point of the append (page data, directory blocks, or the fields of the
// old file already patched: the last next-page pointer and the page counts)
// leaves the old file byte for byte as it was.
//
// Writes fail on purpose through pwrite, defined here for the whole test
// executable: it passes every call through to the system until armed.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "assembly/glue.h"
#include "platform/bitmap.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "support/testing.h"

namespace {

// Call number (from 1, counted while armed) whose write stops half-way; the
// call after it fails with a full disk. 0: not armed.
long g_failAt = 0;
long g_calls = 0;
bool g_injected = false;

ssize_t system_pwrite(int fd, const void* buf, size_t n, off_t offset) {
  return ssize_t(::syscall(SYS_pwrite64, fd, buf, n, offset));
}

ssize_t injected_pwrite(int fd, const void* buf, size_t n, off_t offset) {
  if (g_failAt == 0) return system_pwrite(fd, buf, n, offset);
  ++g_calls;
  if (g_calls == g_failAt && n > 1) {
    g_injected = true;
    return system_pwrite(fd, buf, n / 2, offset);  // a short write ...
  }
  if (g_calls == g_failAt || g_calls == g_failAt + 1) {
    g_injected = true;
    g_failAt = 0;  // ... then the disk is full; the roll-back writes again
    errno = ENOSPC;
    return -1;
  }
  return system_pwrite(fd, buf, n, offset);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  return injected_pwrite(fd, buf, n, offset);
}
extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
  return injected_pwrite(fd, buf, n, offset);
}

namespace {

HBITMAP page(int rows) {
  HBITMAP bm = platform::create_bitmap(1728, rows, 1);
  platform::BitmapView v;
  platform::bitmap_view(bm, v);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 216; ++x) v.row_from_top(y)[x] = uint8_t((x + y) % 7 ? 0xFF : 0x0F);
  SetBitmapDimensionEx(bm, 2040, 1960, nullptr);
  return bm;
}

TEST(AppendRollBack, AFailedWriteAnywhereLeavesTheOldFileAsItWas) {
  using faxkit::assembly::GlueInput;
  testing_support::ScratchDir dir;
  const std::u16string out = platform::utf8_to_u16(dir.file("old.tif"));
  const std::string out8 = dir.file("old.tif");
  HBITMAP bm = page(120);
  GlueInput one{{}, {bm}};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(faxkit::assembly::glue(out, one, nullptr, 0x4), uint32_t(i + 1) << 16);
  std::string original;
  ASSERT_TRUE(platform::read_file(out8, original));

  GlueInput two{{}, {bm, bm}};
  long point = 1;
  for (;; ++point) {
    ASSERT_TRUE(platform::write_file_atomic(out8, original));
    g_calls = 0;
    g_injected = false;
    g_failAt = point;
    uint32_t r = faxkit::assembly::glue(out, two, nullptr, 0x4);
    g_failAt = 0;
    if (!g_injected) {  // every write of the append has had its failure
      EXPECT_EQ(r, 5u << 16);
      break;
    }
    SCOPED_TRACE("write " + std::to_string(point) + " fails");
    EXPECT_TRUE(r & 0x8000);
    std::string after;
    ASSERT_TRUE(platform::read_file(out8, after));
    EXPECT_TRUE(after == original) << "old file changed";
  }
  // Data, two directory blocks, the old chain's last pointer and three page
  // counts: the patched fields were among the failing writes.
  EXPECT_GE(point, 7);
  DeleteObject(bm);
}

}  // namespace
