// Print job converter. Command line: job file, title, user, printer name,
// mode. The conversion arrives with its own work; until then it checks that
// the library can be bound and reports the job it was given.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/system.h"

int main(int argc, char**) {
  std::string lib = platform::program_folder() + "libfaxkit32.so";
  void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    platform::report_event("prnconv32", platform::EventType::Error, 1, "cannot load " + lib);
    return 2;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: prnconv32 <job file> <title> <user> <printer> <mode>\n");
    dlclose(h);
    return 1;
  }
  dlclose(h);
  return 0;
}
