#include "prnconv/converter.h"

#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "prnconv/fax_tiff.h"
#include "prnconv/faxkit_binding.h"
#include "prnconv/job_stream.h"
#include "prnconv/launch.h"
#include "prnconv/output_name.h"
#include "prnconv/page_coder.h"
#include "prnconv/text_block.h"

namespace prnconv {

namespace {

constexpr DWORD kEventId = 0xC0020001;
// Names tried for one document before giving up (jobs of one title that
// arrive together take the numbers one after another).
constexpr int kNameAttempts = 1000;

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

std::string u8(const std::u16string& s) { return platform::u16_to_utf8(s); }

struct Report {
  std::string source;
  void operator()(const std::string& message) const {
    platform::report_event(source, platform::EventType::Error, kEventId, message);
  }
};

// The document information record: the value 1 and five string pointers.
template <typename Char>
struct DocInfo {
  int32_t one = 1;
  const Char* subject = nullptr;
  const Char* creator = nullptr;
  const Char* producer = nullptr;
  const Char* author = nullptr;
  const Char* title = nullptr;
};

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

void remove_file(const std::string& path) {
  if (!path.empty()) std::remove(path.c_str());
}

// Reads the installation folders of the source from the registry.
void read_registry(const std::string& source, std::string& path, std::string& dataPath, std::string& exeName) {
  using platform::reg::Root;
  const std::u16string key = u"SOFTWARE\\Zelmar\\" + platform::utf8_to_u16(source);
  auto get = [&](Root root, const char16_t* name) {
    auto v = platform::reg::get_string(root, key, name);
    return v ? u8(*v) : std::string();
  };
  path = get(Root::CurrentUser, u"Path");
  dataPath = get(Root::CurrentUser, u"DataPath");
  exeName = get(Root::CurrentUser, u"ExeName");
  if (path.size() < 3 || dataPath.size() < 3) {
    path = get(Root::LocalMachine, u"Path");
    dataPath = get(Root::LocalMachine, u"DataPath");
    std::string e = get(Root::LocalMachine, u"ExeName");
    if (!e.empty()) exeName = e;
  }
  if (dataPath.empty()) dataPath = path;
  if (exeName.empty()) exeName = "telvora";
  if (!path.empty()) path = platform::with_slash(path);
  if (!dataPath.empty()) dataPath = platform::with_slash(dataPath);
}

// The folders of a user who has never started Pendrix (nothing in the
// registry yet), found as Pendrix finds them: the converter lives in the
// program folder, whose "main.ini" names the common data folder and turns
// per-user data folders on. A per-user data folder mirrors a common one
// inside the machine's application data folder, else it is
// "Zelmar/Pendrix/" in the user's application data folder.
void folders_like_pendrix(std::string& path, std::string& dataPath, std::string& exeName) {
  path = platform::program_folder();
  const std::string mainIni = path + "main.ini";
  std::string common = u8(platform::ini::read_string(mainIni, u"Path", u"DataPath", platform::utf8_to_u16(path)));
  if (common.empty()) common = path;
  common = platform::with_slash(common);
  const bool perUser = u8(platform::ini::read_string(mainIni, u"Path", u"UserApp", u"")) == "1";
  dataPath = common;
  if (perUser) {
    const std::string machine = platform::common_appdata_folder();
    const std::string user = platform::user_appdata_folder();
    dataPath = !machine.empty() && common.compare(0, machine.size(), machine) == 0 ? user + common.substr(machine.size())
                                                                                    : user + "Zelmar/Pendrix/";
  }
  exeName = "pendrix";
}

// Output work happens under plain ASCII names in the output folder, so the
// library's ANSI exports reach them whatever the folder and title hold; the
// result is renamed to the document's name at the end.
struct WorkFiles {
  std::string folder;  // UTF-8, ending in '/'
  std::string base;    // ASCII name without extension
  std::string tif() const { return folder + base + ".tif"; }
  std::string tmp() const { return folder + base + ".tmp"; }
};

// Calls f with the working folder set to `folder`.
// Whether the stream holds a page after the ones converted.
bool more_pages(JobStream& s) {
  if (s.status >= kJobComplete && s.endFlag) return false;
  s.begin_page();
  uint8_t row[1];
  return s.next_row(row, sizeof row) || s.status < kJobComplete;
}

template <typename F>
auto in_folder(const std::string& folder, F f) {
  std::error_code ec;
  auto old = std::filesystem::current_path(ec);
  std::filesystem::current_path(folder, ec);
  auto r = f();
  if (!old.empty()) std::filesystem::current_path(old, ec);
  return r;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  size_t i = 0;
  if (!args.empty() && !args[0].empty() && args[0][0] == '\\') {
    c.mode = 0;
    i = 1;
  }
  c.tokens = args.size() - i;
  auto tok = [&](size_t k) { return i + k < args.size() ? args[i + k] : std::string(); };
  c.jobPath = tok(0);
  c.title = platform::utf8_to_u16(tok(1));
  c.user = platform::utf8_to_u16(tok(2));
  const std::string printer = tok(3);
  size_t end = 0;
  while (end < printer.size() && printer[end] != ' ' && printer[end] != '(' && !(printer[end] >= '0' && printer[end] <= '9'))
    ++end;
  c.printerWord = printer.substr(0, end);
  if (c.tokens >= 4 && platform::iequals(platform::utf8_to_u16(c.printerWord), u"Pendrix")) c.source = c.printerWord;
  if (c.mode != 0 && tok(4) == "&") c.mode = 2;
  return c;
}

int run(const std::vector<std::string>& args, const std::u16string& ownCommandLine) {
  const CommandLine cl = parse_command_line(args);
  const Report report{cl.source};
  const bool greyAsIs = platform::os_version_class() >= 3 && platform::os_version_detail() >= 4;

  std::string path, dataPath, exeName;
  read_registry(cl.source, path, dataPath, exeName);
  if (platform::iequals(platform::utf8_to_u16(cl.source), u"Pendrix") && (path.size() < 3 || dataPath.size() < 3)) folders_like_pendrix(path, dataPath, exeName);

  Faxkit fk;
  // Without an installation folder the library is looked for next to the
  // converter itself, by full path: a bare name would be searched for on the
  // behalf of whichever object calls dlopen (a sanitizer runtime intercepts
  // it), which does not carry the converter's own search path.
  const std::string libPath = (path.empty() ? platform::program_folder() : path) + "libfaxkit32.so";
  if (!load_faxkit(libPath, fk)) {
    report(fmt("%s, Unable load dll: %s", kBanner, libPath.c_str()));
    return kExitNoLibrary;
  }
  struct Unload {
    Faxkit& fk;
    ~Unload() { unload_faxkit(fk); }
  } unload{fk};

  if (cl.mode == 2) {
    if (cl.user.empty()) return kExitFailed;
    if (!fk.ExecInUserSessionW2) {
      report(fmt("%s, ExecInUserSessionW2 is not in faxkit32.dll", kBanner));
      return kExitFailed;
    }
    std::u16string cmd = ownCommandLine;
    size_t amp = cmd.rfind(u'&');
    if (amp != std::u16string::npos) cmd[amp] = u'-';
    DWORD error = 0;
    if (fk.ExecInUserSessionW2(cmd.c_str(), cl.user.c_str(), 0, &error)) return kExitRelaunched;
    report(fmt("%s, CreateProcessAsUser error: %d, user: '%s', cmd: %s", kBanner, int(error), u8(cl.user).c_str(),
               u8(cmd).c_str()));
    return kExitFailed;
  }

  if (dataPath.size() < 3) report(fmt("%s, DataPath incorrect: %s", kBanner, dataPath.c_str()));

  std::FILE* job = std::fopen(cl.jobPath.c_str(), "rb");
  if (!job) {
    report(fmt("%s, Unable open file \"%s\",(Err=%d)", kBanner, cl.jobPath.c_str(), errno));
    return kExitFailed;
  }
  struct CloseJob {
    std::FILE*& f;
    ~CloseJob() {
      if (f) std::fclose(f);
    }
  } closeJob{job};

  // Settings of the target program.
  std::string lowerSource = cl.source;
  for (char& ch : lowerSource) ch = char(std::tolower(uint8_t(ch)));
  const std::string ini = dataPath + lowerSource + ".ini";
  auto setting = [&](const char16_t* key, const char16_t* def) { return platform::ini::read_string(ini, u"Send", key, def); };
  std::string sendPath = u8(setting(u"SendPath", u""));
  if (sendPath.empty()) sendPath = dataPath;
  sendPath = platform::with_slash(sendPath);
  std::u16string full = platform::to_upper(setting(u"FullPage", u"YES"));
  const bool fullPage = full == u"YES" || (!full.empty() && full[0] == u'1');
  NamingSettings naming;
  naming.bits = platform::ini::read_int(ini, u"Send", u"PrintFileNameFormat", 0);
  const bool toPdf = platform::ini::read_int(ini, u"Send", u"Convert2PDF", 0) != 0;
  naming.substrs = platform::u16_to_ansi(setting(u"PrintFileNameSubstrs", u"").substr(0, 255));
  naming.dateFormat = platform::u16_to_ansi(setting(u"DateFormat", u"dd-MM-yyyy").substr(0, 63));
  std::string ansiTitle = platform::u16_to_ansi(cl.title);
  if (ansiTitle.size() > 79) ansiTitle.resize(79);

  // The output file: its name is reserved by creating it (empty) now, as a
  // new file (never through a link); a name another job took meanwhile is
  // looked up again and numbered. A "::" title names a fixed document that
  // is replaced at the end, by a rename that replaces whatever the name is.
  std::string output;  // UTF-8 path without extension
  bool launch = cl.mode == 1;
  bool replace = false;
  std::vector<std::string> reserved;  // files created for the name
  std::time_t nowT = std::time(nullptr);
  std::tm now{};
  localtime_r(&nowT, &now);
  const std::vector<std::string> extensions = toPdf ? std::vector<std::string>{".tif", ".pdf"} : std::vector<std::string>{".tif"};
  if (cl.mode == 0) {
    output = beside_job(cl.jobPath);
    output.resize(output.size() - 4);
    replace = true;
  } else if (sendPath.empty() || sendPath[0] != '/') {
    // Never a folder relative to wherever the converter was started.
    report(fmt("%s, Unable create file: %s", kBanner, (sendPath + "*.tif").c_str()));
    return kExitFailed;
  } else {
    platform::make_dirs(sendPath);
    int error = 0;
    std::string lastTried;
    for (int attempt = 0; attempt < kNameAttempts && reserved.empty(); ++attempt) {
      OutputName name = output_name(sendPath, ansiTitle, naming, now);
      launch = cl.mode == 1 && name.launch;
      output = sendPath + u8(platform::ansi_to_u16(name.name));
      if (!name.numbered) {
        replace = true;
        break;
      }
      // Names without a number of their own (time tag) are numbered here,
      // and so is a looked-up name that was just refused.
      if (attempt > 0 && (!(naming.bits & 0x01) || output == lastTried)) output += " (" + std::to_string(attempt + 1) + ")";
      lastTried = output;
      if (reserve_name(output, extensions, reserved, error)) break;
      if (error == EEXIST) continue;
      if (naming.bits != 0) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%X", time_tag(now));
        output = sendPath + tag;
        for (int n = 1; n < kNameAttempts && !reserve_name(output, extensions, reserved, error) && error == EEXIST; ++n)
          output = sendPath + tag + " (" + std::to_string(n + 1) + ")";
      }
      break;
    }
    if (reserved.empty() && !replace) {
      report(fmt("%s, Unable create file: %s", kBanner, (output + ".tif").c_str()));
      return kExitFailed;
    }
  }
  auto drop_reserved = [&](const std::string& keep) {
    for (const std::string& f : reserved)
      if (f != keep) remove_file(f);
  };

  WorkFiles work{folder_of(output), ""};
  std::string workTif = platform::make_temp_file(work.folder, ".prnconv-", ".tif");
  std::FILE* out = workTif.empty() ? nullptr : std::fopen(workTif.c_str(), "r+b");
  if (!out) {
    remove_file(workTif);
    drop_reserved({});
    report(fmt("%s, Unable create file: %s", kBanner, (output + ".tif").c_str()));
    return kExitFailed;
  }
  work.base = platform::file_title(workTif);
  work.base.resize(work.base.size() - 4);
  auto fail = [&](const std::string& message) {
    if (out) std::fclose(out);
    out = nullptr;
    remove_file(work.tif());
    remove_file(work.tmp());
    drop_reserved({});
    if (!message.empty()) report(message);
    return kExitFailed;
  };

  // Pages.
  JobStream stream(job, greyAsIs);
  if (!stream.open()) return fail(fmt("%s, Damaged print job: %s", kBanner, "no job start"));
  PageCoder coder;
  coder.out = out;
  coder.fullPage = fullPage;
  coder.signingTarget = platform::iequals(platform::utf8_to_u16(cl.source), u"Pendrix");
  coder.fk = &fk;
  std::vector<uint8_t> head(kHeadBytes, 0);
  if (std::fwrite(head.data(), 1, head.size(), out) != head.size())
    return fail(fmt("%s, Unable create file: %s", kBanner, workTif.c_str()));
  coder.length = kHeadBytes;
  for (;;) {
    int st = coder.convert_page(stream);
    if (st == kCriticalFailure) return fail(fmt("%s, %s", kBanner, coder.failure.c_str()));
    if (st >= kJobComplete) break;
  }
  if (coder.pages.empty()) return fail(fmt("%s, Damaged print job: %s", kBanner, "no pages"));
  // A job of more pages than a document holds is refused as a whole: a
  // document that silently lacks its last pages would pass for complete.
  if (int(coder.pages.size()) >= kMaxPages && more_pages(stream))
    return fail(fmt("%s, Print job of more than %d pages", kBanner, kMaxPages));
  // A job cut short (its end command never came) keeps the pages that
  // arrived; the run says so.
  const bool incomplete = !stream.endMarker;
  if (incomplete) report(fmt("%s, Incomplete print job: %d pages converted", kBanner, int(coder.pages.size())));

  // Directories and head.
  if (coder.length & 1) {
    std::fputc(0, out);
    ++coder.length;
  }
  const std::u16string description = cl.title;
  std::vector<uint8_t> dirs = directory_blocks(coder.pages, coder.length,
                                               text_field(platform::utf8_to_u16(cl.printerWord)),
                                               description.empty() ? std::string() : text_field(description));
  head = head_bytes(coder.length, ansiTitle);
  bool written = std::fwrite(dirs.data(), 1, dirs.size(), out) == dirs.size() && std::fseek(out, 0, SEEK_SET) == 0 &&
                 std::fwrite(head.data(), 1, head.size(), out) == head.size();
  written = std::fclose(out) == 0 && written;
  out = nullptr;
  if (!written) return fail(fmt("%s, Unable create file: %s", kBanner, workTif.c_str()));

  // Text layer.
  TextLayer text;
  if (stream.textOffset >= 0) {
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(cl.jobPath, ec);
    if (!ec && size > uint64_t(stream.textOffset) + kTextBlockMinTail) {
      std::vector<uint8_t> bytes(size - uint64_t(stream.textOffset));
      if (std::fseek(job, stream.textOffset, SEEK_SET) == 0 &&
          std::fread(bytes.data(), 1, bytes.size(), job) == bytes.size()) {
        text = parse_text_block(bytes.data(), bytes.size());
        if (text.pages.size() > coder.pages.size()) text.pages.resize(coder.pages.size());
        for (size_t i = 0; i < text.pages.size(); ++i) transform_page(text.pages[i], coder.pages[i]);
      }
    }
  }
  const std::string tifName = work.base + ".tif", tmpName = work.base + ".tmp";
  std::string result = work.tif();  // the file that becomes the document
  std::string extension = ".tif";
  const std::string ansiSource = platform::u16_to_ansi(platform::utf8_to_u16(cl.source));
  if (!text.empty()) {
    std::vector<int32_t> counts(coder.pages.size(), 0);
    std::vector<const void*> records(coder.pages.size(), nullptr);
    for (size_t i = 0; i < text.pages.size(); ++i) {
      counts[i] = int32_t(text.pages[i].size());
      records[i] = text.pages[i].empty() ? nullptr : text.pages[i].data();
    }
    if (toPdf ? !fk.AddOcrData2Pdf : !fk.AddOcrData2Tif) {
      // Reported below: no temporary file appears.
    } else if (toPdf) {
      DocInfo<char> info;
      info.subject = ansiTitle.c_str();
      info.creator = ansiSource.c_str();
      in_folder(work.folder, [&] {
        return fk.AddOcrData2Pdf(tmpName.c_str(), tifName.c_str(), counts.data(), records.data(), &info, 0);
      });
    } else {
      in_folder(work.folder, [&] {
        return fk.AddOcrData2Tif(tmpName.c_str(), tifName.c_str(), counts.data(), records.data(), nullptr, 0);
      });
    }
  } else if (toPdf && fk.AddOcrData2Pdf) {
    in_folder(work.folder, [&] {
      return fk.AddOcrData2Pdf(tmpName.c_str(), tifName.c_str(), nullptr, nullptr, ansiTitle.c_str(), 0);
    });
  }
  if (platform::file_exists(work.tmp())) {
    if (toPdf) {
      remove_file(work.tif());
      extension = ".pdf";
    } else {
      std::rename(work.tmp().c_str(), work.tif().c_str());
    }
    result = toPdf ? work.tmp() : work.tif();
  } else if (toPdf || !text.empty()) {
    // The words (or the PDF) could not be added: the plain TIFF stays.
    report(fmt("%s, Add text data critical error", kBanner));
  }
  if (extension == ".tif" && fk.SetDescriptionW) {
    std::u16string printerWord = platform::utf8_to_u16(cl.printerWord);
    DocInfo<WCHAR> info;
    info.subject = cl.title.c_str();
    info.creator = printerWord.c_str();
    fk.SetDescriptionW(platform::utf8_to_u16(result).c_str(), &info);
  }
  const std::string document = output + extension;
  if (!replace && std::find(reserved.begin(), reserved.end(), document) == reserved.end()) {
    // The kind of document came out otherwise than asked for: its name is
    // taken as a new file first.
    std::vector<std::string> more;
    int error = 0;
    if (!reserve_name(output, {extension}, more, error)) {
      remove_file(result);
      return fail(fmt("%s, Unable create file: %s", kBanner, document.c_str()));
    }
    reserved.insert(reserved.end(), more.begin(), more.end());
  }
  if (std::rename(result.c_str(), document.c_str()) != 0) {
    remove_file(result);
    return fail(fmt("%s, Unable create file: %s", kBanner, document.c_str()));
  }
  drop_reserved(document);

  // Launch.
  if (launch) {
    const std::string program = path + exeName;
    const std::string cmd = "\"" + program + "\" 2 \"" + document + "\"";
    int error = 0;
    if (!start_program(program, {"2", document}, error))
      report(fmt("%s, CreateProcess error: %d, cmd: %s", kBanner, error, cmd.c_str()));
    std::fclose(job);
    job = nullptr;
    remove_file(cl.jobPath);
  }
  return incomplete ? kExitIncomplete : kExitOk;
}

}  // namespace prnconv
