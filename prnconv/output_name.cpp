/*
 * Works out the name of the output document from the job title, a formatted date and a hexadecimal
 * time tag, as the naming bits ask, and reserves it on disk. output_name picks the name, with
 * clean_title and format_date preparing its parts and largest_number finding the numbered copies
 * already in the folder; reserve_name then creates the files exclusively, and beside_job gives a
 * path next to the job file.
 */
#include "prnconv/output_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/codepage.h"

namespace prnconv {

namespace {

// The zero test matters because strchr also finds the terminator, so a zero byte would otherwise
// count as a member of every set.
bool is_one_of(char c, const char* set) { return c && std::strchr(set, c) != nullptr; }

// Titles arrive in the ANSI code page, while names on disk are compared as UTF-8.
std::string utf8(const std::string& ansi) { return platform::u16_to_utf8(platform::ansi_to_u16(ansi)); }

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Largest N of existing files "<name> (N).*" in the folder; 0 when none.
long largest_number(const std::string& folder, const std::string& nameUtf8, bool& any) {
  long best = 0;
  any = false;
  std::error_code ec;
  const std::string prefix = nameUtf8 + " (";
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::string f = e.path().filename().string();
    // Any file with the prefix and a later dot sets any, even when no number can be read; the
    // number is read after the last '(', so "Report (3).tif" gives 3.
    if (f.compare(0, prefix.size(), prefix) != 0 || f.find('.', prefix.size()) == std::string::npos) continue;
    any = true;
    size_t open = f.rfind('('), close = f.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    long n = std::strtol(f.c_str() + open + 1, nullptr, 10);
    best = std::max(best, n);
  }
  return best;
}

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}

}  // namespace

uint32_t time_tag(const std::tm& t) {
  uint32_t year = uint32_t(t.tm_year + 1900), month = uint32_t(t.tm_mon + 1), day = uint32_t(t.tm_mday);
  // The fields are combined in mixed radix with unsigned arithmetic, which wraps modulo 2^32.
  uint32_t v = day + 31u * (month + 12u * year);
  v = uint32_t(t.tm_hour) + 24u * v;
  v = uint32_t(t.tm_min) + 60u * v + 0xC71E00u;
  return uint32_t(t.tm_sec) + 60u * v;
}

std::string format_date(const std::string& picture, const std::tm& t) {
  std::string p = picture;
  // Characters not allowed in file names become '-' before the picture is read.
  for (char& c : p)
    if (is_one_of(c, "\\/:><*?|\"'")) c = '-';
  std::string out;
  char b[16];
  for (size_t i = 0; i < p.size();) {
    char c = p[i];
    size_t n = 1;
    while (i + n < p.size() && p[i + n] == c) ++n;
    // Runs of one letter are read together: d and dd give the day, M and MM the month, y or yy a
    // two-digit year and three or more y the full year, so day 5 of month 3 under "dd.MM." gives
    // "05.03."; longer d or M runs and all other characters are copied as they stand.
    if (c == 'd' && n <= 2) {
      std::snprintf(b, sizeof b, n == 1 ? "%d" : "%02d", t.tm_mday);
      out += b;
    } else if (c == 'M' && n <= 2) {
      std::snprintf(b, sizeof b, n == 1 ? "%d" : "%02d", t.tm_mon + 1);
      out += b;
    } else if (c == 'y') {
      int y = t.tm_year + 1900;
      std::snprintf(b, sizeof b, n <= 2 ? "%02d" : "%d", n <= 2 ? y % 100 : y);
      out += b;
    } else {
      out.append(p, i, n);
    }
    i += n;
  }
  return out;
}

std::string clean_title(const std::string& title, int bits, const std::string& substrs) {
  std::string t = title;
  size_t from = 0;
  // The colon-separated list is walked with from <= size so the last piece is used too; every
  // occurrence of each non-empty piece is removed.
  while (from <= substrs.size()) {
    size_t to = substrs.find(':', from);
    if (to == std::string::npos) to = substrs.size();
    std::string piece = substrs.substr(from, to - from);
    if (!piece.empty())
      for (size_t at; (at = t.find(piece)) != std::string::npos;) t.erase(at, piece.size());
    from = to + 1;
  }
  if (bits & 0x20) {
    size_t end = t.size(), start = 0;
    bool quote = false;
    // The scan runs from the end down to index 1: the name ends at the last double quote and
    // starts after the quote before it or after the last '-', '/', ':' or '\', whichever comes
    // first going back, so "Mail - Report.doc" becomes "Report.doc" and, with 0x40, "Report".
    for (size_t i = t.size(); i-- > 1;) {
      char c = t[i];
      if (c == '"') {
        if (!quote) {
          quote = true;
          end = i;
          continue;
        }
        start = i + 1;
        break;
      }
      if (is_one_of(c, "-/:\\")) {
        start = i + 1;
        break;
      }
    }
    while (start < end && t[start] == ' ') ++start;
    t = t.substr(start, end - start);
    if (bits & 0x40) {
      size_t dot = t.rfind('.');
      if (dot != std::string::npos) t.erase(dot);
    }
  }
  // Control characters become spaces and characters not allowed in file names are replaced.
  for (char& c : t) {
    if (c >= 1 && c <= 31) c = ' ';
    else if (is_one_of(c, "*/:<>?\\|")) c = '_';
    else if (c == '"') c = '\'';
  }
  return t;
}

OutputName output_name(const std::string& sendPath, const std::string& ansiTitle, const NamingSettings& s,
                       const std::tm& now) {
  OutputName out;
  int bits = s.bits;
  std::string title = ansiTitle;
  // A title starting with "::" forces the plain title mode, without numbering or launch.
  if (title.compare(0, 2, "::") == 0) {
    bits = 0x11;
    title = title.substr(2);
    out.numbered = false;
    out.launch = false;
  }
  std::string t = (bits & 0x10) ? clean_title(title, bits, s.substrs) : std::string();
  // Folder and name stay below 256 characters.
  size_t folderChars = platform::utf8_to_u16(sendPath).size();
  // 60 characters are kept for the suffixes; a 100-character folder leaves 95 bytes of title, and
  // a folder of 195 or more leaves one.
  size_t room = folderChars + 60 < 255 ? 255 - folderChars - 60 : 1;
  if (t.size() > room) t.resize(room);
  const std::string date = "{" + format_date(s.dateFormat, now) + "}";
  const std::string tag = hex(time_tag(now));
  if (bits & 0x01) {
    std::string name = t;
    if (bits & 0x02) {
      if (!name.empty()) name += ' ';
      name += date;
    }
    if (name.empty()) name = tag;
    out.name = name;
    if (!out.numbered) return out;
    // sendPath is joined to the name directly, so it has to end with a separator.
    std::string base = sendPath + utf8(name);
    bool numberedExists = false;
    long n = largest_number(sendPath, utf8(name), numberedExists);
    if (!exists(base + ".tif") && !exists(base + ".pdf") && !numberedExists) return out;
    // The first clash gives " (2)"; later ones take the number above the largest present.
    if (n < 1) n = 1;
    out.name = name + " (" + std::to_string(n + 1) + ")";
    return out;
  }
  bool useTitle = (bits & 0x10) && !t.empty();
  if (useTitle && (bits & 0x02)) out.name = t + " " + date + " (" + tag + ")";
  else if (useTitle) out.name = t + " (" + tag + ")";
  else if (bits & 0x02) out.name = date + " (" + tag + ")";
  else out.name = tag;
  return out;
}

bool reserve_name(const std::string& path, const std::vector<std::string>& extensions, std::vector<std::string>& made,
                  int& error) {
  std::vector<std::string> mine;
  for (const std::string& ext : extensions) {
    const std::string file = path + ext;
    // O_EXCL makes creation fail when the file exists, so a name is taken only once; O_NOFOLLOW
    // makes it fail on a symbolic link.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = errno;
      // Files made in this call are removed and made stays unchanged, so a failure leaves no
      // partial set.
      for (const std::string& m : mine) ::unlink(m.c_str());
      return false;
    }
    ::close(fd);
    mine.push_back(file);
  }
  made.insert(made.end(), mine.begin(), mine.end());
  error = 0;
  return true;
}

std::string beside_job(const std::string& jobPath) {
  size_t slash = jobPath.rfind('/');
  size_t dot = jobPath.rfind('.');
  // A dot inside a folder name is not an extension: "/tmp/a.b/job" gives "/tmp/a.b/job.tif", while
  // "/spool/job.prn" gives "/spool/job.tif".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return jobPath + ".tif";
  return jobPath.substr(0, dot) + ".tif";
}

}  // namespace prnconv
