// Whole-file reads and safe replacement of files.
#pragma once

#include <string>

namespace platform {

// Reads a whole file; false when it cannot be opened or read.
bool read_file(const std::string& path, std::string& bytes);

// Writes bytes to a temporary file beside path and renames it into place, so
// the old file stays whole when anything fails. Keeps the old file's mode.
bool write_file_atomic(const std::string& path, const std::string& bytes);

// A new empty file "<dir><prefix>XXXXXX<suffix>" created exclusively; returns
// its path or an empty string. dir ends with '/'.
std::string make_temp_file(const std::string& dir, const std::string& prefix,
                           const std::string& suffix = "");

bool file_exists(const std::string& path);
bool dir_exists(const std::string& path);
// Creates a folder and its parents; true when it exists afterwards.
bool make_dirs(const std::string& path);

// Folder path with a trailing '/'.
std::string with_slash(std::string dir);
// The part after the last '/' (the whole string when there is none).
std::string file_title(const std::string& path);

}  // namespace platform
