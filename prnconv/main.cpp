// Print job converter. Command line: [\] job file, title, user, printer
// name, mode ("&" relaunch in the job owner's session).
#include <vector>

#include "platform/codepage.h"
#include "prnconv/converter.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // This process's command line, each argument quoted when it holds a space.
  std::u16string self;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (i) self += u' ';
    bool quote = a.empty() || a.find(' ') != std::string::npos;
    if (quote) self += u'"';
    self += platform::utf8_to_u16(a);
    if (quote) self += u'"';
  }
  return prnconv::run(args, self);
}
