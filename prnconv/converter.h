// One run of the print job converter: command line, registry and settings,
// the output file, the pages, the text layer or PDF, and the launch of the
// target program. Returns the program's exit code.
#pragma once

#include <string>
#include <vector>

namespace prnconv {

constexpr int kExitOk = 0;
constexpr int kExitFailed = -1;
constexpr int kExitNoLibrary = -2;
constexpr int kExitRelaunched = 1;
// The document was written and started, but the job ended before its end
// command: it holds the pages that arrived.
constexpr int kExitIncomplete = 3;

constexpr char kBanner[] = "prnconv32 Telvora/Pendrix Printer componemt, Ver. 19.10.2015";

struct CommandLine {
  int mode = 1;               // 0 no launch, 1 normal, 2 relaunch
  std::string jobPath;        // UTF-8
  std::u16string title;
  std::u16string user;
  std::string printerWord;    // first word of the printer name
  std::string source = "Telvora";
  size_t tokens = 0;          // tokens after the no-launch token
};

// args: the program's arguments without the program itself (UTF-8).
CommandLine parse_command_line(const std::vector<std::string>& args);

// args as above; ownCommandLine: this process's full command line (used to
// relaunch it).
int run(const std::vector<std::string>& args, const std::u16string& ownCommandLine);

}  // namespace prnconv
