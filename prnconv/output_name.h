// Naming of the converter's output file after the document title, the date
// and a time tag, as the naming bits of the settings ask.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace prnconv {

struct NamingSettings {
  int bits = 0;              // PrintFileNameFormat
  std::string substrs;       // PrintFileNameSubstrs (ANSI), ":"-separated pieces
  std::string dateFormat = "dd-MM-yyyy";
};

// The time tag of the local time t.
uint32_t time_tag(const std::tm& t);
// The date in a date picture (d, dd, M, MM, y, yy, yyyy; other text as is),
// after the picture's characters unfit for file names became "-".
std::string format_date(const std::string& picture, const std::tm& t);
// The title part of the name for bits 0x10/0x20/0x40 (ANSI in, ANSI out).
std::string clean_title(const std::string& title, int bits, const std::string& substrs);

struct OutputName {
  std::string name;     // ANSI file name without extension and folder
  bool numbered = true; // false: an existing file of that name is replaced
  bool launch = true;   // false for titles starting with "::"
};

// The output name (without ".tif") for a job in folder `sendPath` (UTF-8,
// ending in '/'); existing files there decide the "(N)" numbering.
OutputName output_name(const std::string& sendPath, const std::string& ansiTitle, const NamingSettings& s,
                       const std::tm& now);

// Takes the name `path` (UTF-8, without extension) by creating an empty new
// file for each extension, never through a link and never over an existing
// file; the created files are added to `made`. On failure nothing is left
// and `error` holds errno (EEXIST: the name is taken).
bool reserve_name(const std::string& path, const std::vector<std::string>& extensions, std::vector<std::string>& made,
                  int& error);

// No-launch mode: the job file's path with the part from its last "." (in
// the file name) replaced by ".tif".
std::string beside_job(const std::string& jobPath);

}  // namespace prnconv
