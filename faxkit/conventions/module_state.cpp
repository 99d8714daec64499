// Load-time state: grey tables, system facts, the fax program's folders and
// the embedded CMap.
#include "conventions/module_state.h"

#include <tiffio.h>

#include <mutex>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace faxkit {
namespace {

constexpr std::u16string_view kTelvoraKey = u"SOFTWARE\\Zelmar\\Telvora";
constexpr size_t kMaxFolder = 259;  // characters, as the fixed path buffers allow

std::u16string folder_value(platform::reg::Root root, std::u16string_view name) {
  std::u16string v = platform::reg::get_string(root, kTelvoraKey, name).value_or(u"");
  if (v.size() > kMaxFolder) v.resize(kMaxFolder);
  return v;
}

std::u16string slashed(std::u16string v) {
  if (v.empty() || v.back() != u'/') v.push_back(u'/');
  return v;
}

ModuleState& mutable_state() {
  static ModuleState state;
  return state;
}

void fill_folders(ModuleState& s) {
  std::u16string install, data;
  std::string program = platform::program_path();
  resolve_host_folders(platform::program_folder(), platform::file_title(program), install, data);
  s.installFolderW = install;
  s.dataFolderW = data;
  s.installFolderA = platform::u16_to_ansi(install);
  s.dataFolderA = platform::u16_to_ansi(data);
}

void initialise(ModuleState& s) {
  for (uint32_t i = 0; i < 256; ++i) {
    s.grey[0][i] = i * 9799;
    s.grey[1][i] = i * 19236;
    s.grey[2][i] = i * 3737;
  }
  // The library never writes to the terminal: libtiff's messages are dropped
  // and failures come back as status codes.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  s.systemClass = platform::os_version_class();
  s.remoteSession = platform::remote_session();
  fill_folders(s);
  s.toUnicodeCMap = reinterpret_cast<const char*>(faxkit_tounicode1251);
  s.toUnicodeCMapSize = faxkit_tounicode1251_size;
}

std::once_flag g_once;

}  // namespace

void read_zelmar_folders(bool perUser, std::u16string& install, std::u16string& data) {
  auto root = perUser ? platform::reg::Root::CurrentUser : platform::reg::Root::LocalMachine;
  install = slashed(folder_value(root, u"Path"));
  std::u16string d = folder_value(root, perUser ? u"ClientDataPath" : u"DataPath");
  data = d.empty() ? install : slashed(d);
}

// Unless the host is the fax program's engine, the host's folder is the
// install folder and its "main.ini" decides: UserApp not 0 takes the data
// folder from the per-user key (final when longer than 2 characters, else the
// machine-wide one); UserApp 0 (or no main.ini) takes both folders from the
// machine-wide key.
void resolve_host_folders(const std::string& hostFolder, const std::string& hostName,
                          std::u16string& install, std::u16string& data) {
  read_zelmar_folders(false, install, data);
  if (platform::iequals(platform::utf8_to_u16(hostName), u"tldrv32") ||
      platform::iequals(platform::utf8_to_u16(hostName), u"tldrv32.exe"))
    return;
  std::string mainIni = platform::with_slash(hostFolder) + "main.ini";
  if (platform::ini::read_int(mainIni, u"Path", u"UserApp", 0) == 0) return;
  install = platform::utf8_to_u16(platform::with_slash(hostFolder));
  std::u16string d = folder_value(platform::reg::Root::CurrentUser, u"ClientDataPath");
  if (d.size() > 2) {
    data = slashed(d);
    return;
  }
  std::u16string machineInstall;
  read_zelmar_folders(false, machineInstall, data);
}

const ModuleState& module_state() {
  std::call_once(g_once, [] { initialise(mutable_state()); });
  return mutable_state();
}

void reload_module_folders() {
  module_state();
  fill_folders(mutable_state());
}

// Runs the load-time steps when the library is loaded into a process.
__attribute__((constructor)) static void faxkit_on_load() { module_state(); }

}  // namespace faxkit
