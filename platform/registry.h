// The registry: keys with string and number values under two roots.
//
// Each root is one INI file (section = key path with backslashes, compared
// without case; value names as keys, "" stored as "@"); values are written
// "sz:<text>" or "dword:<number>". Roots:
//   HKEY_CURRENT_USER:  $PENDRIX_REGISTRY_USER, else
//                       $XDG_CONFIG_HOME/pendrix/registry.ini (~/.config/...)
//   HKEY_LOCAL_MACHINE: $PENDRIX_REGISTRY_MACHINE, else /etc/xdg/pendrix/registry.ini
// Tests set both variables so they never touch the real files.
#pragma once

#include <optional>
#include <string>

#include "platform/wintypes.h"

namespace platform::reg {

enum class Root { CurrentUser, LocalMachine };

std::string root_file(Root root);

std::optional<std::u16string> get_string(Root root, std::u16string_view key, std::u16string_view name);
std::optional<DWORD> get_dword(Root root, std::u16string_view key, std::u16string_view name);
bool set_string(Root root, std::u16string_view key, std::u16string_view name, std::u16string_view value);
bool set_dword(Root root, std::u16string_view key, std::u16string_view name, DWORD value);
bool delete_value(Root root, std::u16string_view key, std::u16string_view name);
bool key_exists(Root root, std::u16string_view key);

}  // namespace platform::reg
