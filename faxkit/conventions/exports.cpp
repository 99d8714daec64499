// Utility exports: folders, system version, build text, shared sections,
// file titles.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "conventions/module_state.h"
#include "faxkit_export.h"
#include "platform/codepage.h"
#include "platform/ini.h"
#include "platform/system.h"

namespace {

constexpr size_t kPathBuffer = 260;  // characters of the callers' path buffers

// Open shared sections: handle -> descriptor and mapped view. Handles are
// small tokens, each released by TLCloseFileMapping.
struct Section {
  int fd = -1;
  void* view = nullptr;
  size_t size = 0;
};
std::mutex g_sectionsMutex;
std::unordered_map<uintptr_t, Section> g_sections;
uintptr_t g_nextSection = 0x5EC0000;

}  // namespace

FAXKIT_API int GetZelmarPathsW(WCHAR* installFolder, WCHAR* dataFolder) {
  return faxkit::trap(0, [&] {
    std::u16string install, data;
    faxkit::read_zelmar_folders(false, install, data);
    if (installFolder) platform::wstrcpy_n(installFolder, kPathBuffer, install);
    if (dataFolder) platform::wstrcpy_n(dataFolder, kPathBuffer, data);
    return 0;
  });
}

FAXKIT_API int GetZelmarPaths(char* installFolder, char* dataFolder) {
  return faxkit::trap(0, [&] {
    std::u16string install, data;
    faxkit::read_zelmar_folders(false, install, data);
    if (installFolder) platform::strcpy_n(installFolder, kPathBuffer, platform::u16_to_ansi(install));
    if (dataFolder) platform::strcpy_n(dataFolder, kPathBuffer, platform::u16_to_ansi(data));
    return 0;
  });
}

// 1: 9x family, 2: NT 3 and 4, 3: 2000 and later. This platform answers 3.
FAXKIT_API int GetVer() { return faxkit::module_state().systemClass; }

// Detailed system number; this platform answers 11 (newest workstation family).
FAXKIT_API int GetVerEx() { return platform::os_version_detail(); }

FAXKIT_API const char* GetFaxkitInfo() { return "Voice, Color FAXKIT32 16.09.2018."; }

// A native 64-bit library never runs as a 32-bit process on a 64-bit system.
FAXKIT_API int IsWow64() { return 0; }

// Opens a named shared section. The service mode of the fax program (key
// "NTService" of section "ZelmarDrv" in "telvora.ini") decides whether the
// name is given the "Global\" prefix (mode 3 on class 3 systems) or loses a
// leading one. With view, the whole section is mapped; a failed mapping
// closes the section and gives null.
FAXKIT_API HANDLE TLOpenFileMapping(const char* name, void** view) {
  return faxkit::trap<HANDLE>(nullptr, [&]() -> HANDLE {
    if (view) *view = nullptr;
    if (!name) return nullptr;
    const auto& st = faxkit::module_state();
    std::string ini = platform::u16_to_utf8(st.dataFolderW) + "telvora.ini";
    int mode = platform::ini::read_int(ini, u"ZelmarDrv", u"NTService", 0);
    std::string n = name;
    const std::string prefix = "Global\\";
    bool hasPrefix = n.size() >= prefix.size() &&
                     platform::iequals(platform::ansi_to_u16(n.substr(0, prefix.size())),
                                       platform::ansi_to_u16(prefix));
    if (mode == 3 && st.systemClass == 3) {
      if (!hasPrefix) n = prefix + n;
    } else if (hasPrefix) {
      n = n.substr(prefix.size());
    }
    int fd = platform::open_shared_section(platform::u16_to_utf8(platform::ansi_to_u16(n)));
    if (fd < 0) return nullptr;
    Section section{fd, nullptr, 0};
    if (view) {
      section.view = platform::map_shared_section(fd, &section.size);
      if (!section.view) {
        ::close(fd);
        return nullptr;
      }
      *view = section.view;
    }
    std::lock_guard<std::mutex> lock(g_sectionsMutex);
    uintptr_t h = ++g_nextSection;
    g_sections[h] = section;
    return reinterpret_cast<HANDLE>(h);
  });
}

// Releases a section opened by TLOpenFileMapping: its view (when one was
// mapped) and its descriptor. 1 done, 0 for a handle that is not open.
FAXKIT_API int TLCloseFileMapping(HANDLE handle) {
  return faxkit::trap(0, [&] {
    Section section;
    {
      std::lock_guard<std::mutex> lock(g_sectionsMutex);
      auto it = g_sections.find(reinterpret_cast<uintptr_t>(handle));
      if (it == g_sections.end()) return 0;
      section = it->second;
      g_sections.erase(it);
    }
    if (section.view) ::munmap(section.view, section.size);
    ::close(section.fd);
    return 1;
  });
}

namespace {
template <typename C>
size_t title_start(const C* path, size_t n) {
  size_t start = 0;
  for (size_t i = 0; i < n; ++i)
    if (path[i] == C('/') || path[i] == C('\\')) start = i + 1;
  return start;
}
}  // namespace

// The part after the last separator; the whole string when there is none;
// empty for a null or empty path. out holds at least 260 characters.
FAXKIT_API int MyGetFileTitleW(const WCHAR* path, WCHAR* out) {
  return faxkit::trap(0, [&] {
    if (!out) return 0;
    size_t n = platform::wstrlen(path);
    if (!n) {
      out[0] = 0;
      return 0;
    }
    size_t s = title_start(path, n);
    platform::wstrcpy_n(out, kPathBuffer, std::u16string_view(path + s, n - s));
    return 0;
  });
}

FAXKIT_API int MyGetFileTitle(const char* path, char* out) {
  return faxkit::trap(0, [&] {
    if (!out) return 0;
    size_t n = path ? std::strlen(path) : 0;
    if (!n) {
      out[0] = 0;
      return 0;
    }
    size_t s = title_start(path, n);
    platform::strcpy_n(out, kPathBuffer, std::string_view(path + s, n - s));
    return 0;
  });
}
