// The converter's command line and the naming of its document after the
// title (anyone who can print chooses the title): the input's first byte
// gives the naming bits, the rest are NUL-separated fields — the command
// line's arguments, then the pieces removed from titles and the date
// picture.
#include <stdlib.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "prnconv/converter.h"
#include "prnconv/output_name.h"

namespace {

// An empty folder of its own: the names are looked up against it.
const std::string& send_folder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/fuzz-prnconv-names-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    return std::string(made ? made : "/nonexistent") + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int bits = data[0];
  std::vector<std::string> fields(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) fields.emplace_back();
    else fields.back().push_back(char(data[i]));
  }
  std::vector<std::string> args = fields;
  prnconv::NamingSettings naming;
  naming.bits = bits;
  if (fields.size() > 2) {
    naming.dateFormat = fields.back();
    args.pop_back();
    naming.substrs = args.back();
    args.pop_back();
  }
  const prnconv::CommandLine cl = prnconv::parse_command_line(args);
  std::string title = platform::u16_to_ansi(cl.title);
  if (title.size() > 79) title.resize(79);
  std::tm when{};
  when.tm_year = 126;
  when.tm_mday = 1 + bits % 28;
  (void)prnconv::clean_title(title, bits, naming.substrs);
  (void)prnconv::format_date(naming.dateFormat, when);
  prnconv::OutputName name = prnconv::output_name(send_folder(), title, naming, when);
  // A name never leaves the folder it is made for.
  if (name.name.find('/') != std::string::npos && !name.name.empty()) __builtin_trap();
  (void)prnconv::beside_job(cl.jobPath);
  return 0;
}
