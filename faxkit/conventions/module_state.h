// State set once when the library is loaded and read by every export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace faxkit {

struct ModuleState {
  int systemClass = 3;               // what GetVer answers
  bool remoteSession = false;        // process runs in a remote session
  std::string installFolderA;        // fax program's folders, ANSI code page, ending in '/'
  std::string dataFolderA;
  std::u16string installFolderW;     // the same as UTF-16
  std::u16string dataFolderW;
  const char* toUnicodeCMap = nullptr;  // ToUnicode CMap text of the 1251 font
  size_t toUnicodeCMapSize = 0;
  uint32_t grey[3][256] = {};        // i*9799, i*19236, i*3737: red, green, blue weights
};

// The state, initialised on first use (the library's load-time constructor
// calls it, so exports see it complete).
const ModuleState& module_state();

// Re-runs the folder steps of loading (tests change the registry and call this).
void reload_module_folders();

// The fax program's folders as read from the registry: "Path" and "DataPath"
// under HKEY_LOCAL_MACHINE (perUser false) or "Path" and "ClientDataPath"
// under HKEY_CURRENT_USER (perUser true) of SOFTWARE\Zelmar\Telvora. Each
// ends with '/'; an empty data folder takes the install folder's value; a
// missing key gives "/" for both.
void read_zelmar_folders(bool perUser, std::u16string& install, std::u16string& data);

// Load-time folder rule for a host program living in hostFolder and named
// hostName (see module_state.cpp).
void resolve_host_folders(const std::string& hostFolder, const std::string& hostName,
                          std::u16string& install, std::u16string& data);

}  // namespace faxkit

// The embedded CMap resource (generated from resources/tounicode1251.cmap).
extern "C" const unsigned char faxkit_tounicode1251[];
extern "C" const size_t faxkit_tounicode1251_size;
