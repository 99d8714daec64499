// Print job conversion speed: 100 pages of printed text (fax-width pages,
// 60 lines of Helvetica each) as a job stream converted by prnconv32 into a
// fax TIFF with text layer, next to Ghostscript's tiffg3 device rendering
// the same pages from PostScript at the same resolution. The job is made
// once from Ghostscript's own rendering of the pages (untimed) by the driver
// core, whose time is printed too. Each figure is the best of several runs.
//
//   bench_prnconv [--compare OTHER_PRNCONV32] [--keep FOLDER]
// --compare times another build of the converter on the same job in the same
// runs (say, the one before a change) and checks that both write the same
// bytes; --keep leaves the job and the fax TIFF in FOLDER (for a profiler).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "print_job_text.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "printer/page_input.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr int kPages = 100;
constexpr int kLines = 60;
constexpr int kRuns = 3;
constexpr double kWidthPt = 622.08, kHeightPt = 842;

using bench::line_text;
using bench::now;

int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Reads a raw PBM (P4) file.
bool read_pbm(const std::string& path, printer::Raster& r) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0;
  f >> magic;
  auto skip_comments = [&] {
    f >> std::ws;
    while (f.peek() == '#') {
      std::string comment;
      std::getline(f, comment);
      f >> std::ws;
    }
  };
  skip_comments();
  f >> w;
  skip_comments();
  f >> h;
  f.get();
  if (magic != "P4" || w <= 0 || h <= 0) return false;
  r.width = w;
  r.height = h;
  r.stride = (w + 7) / 8;
  r.format = printer::RasterFormat::Bilevel;
  r.bytes.resize(size_t(r.stride) * size_t(h));
  f.read(reinterpret_cast<char*>(r.bytes.data()), std::streamsize(r.bytes.size()));
  return bool(f);
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::string da((std::istreambuf_iterator<char>(fa)), std::istreambuf_iterator<char>());
  std::string db((std::istreambuf_iterator<char>(fb)), std::istreambuf_iterator<char>());
  return fa && fb && !da.empty() && da == db;
}

int main(int argc, char** argv) {
  std::string other, keep;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--compare" && i + 1 < argc) other = argv[++i];
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--compare OTHER_PRNCONV32] [--keep FOLDER]\n", argv[0]);
      return 2;
    }
  }
  const fs::path dir = fs::temp_directory_path() / ("bench-prnconv-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string ps = (dir / "doc.ps").string();
  {
    std::ofstream f(ps);
    f << "%!PS\n<< /PageSize [" << kWidthPt << " " << kHeightPt << "] >> setpagedevice\n/Helvetica findfont 10 scalefont setfont\n";
    for (int p = 0; p < kPages; ++p) {
      for (int l = 0; l < kLines; ++l) f << "40 " << (kHeightPt - 50 - 12.5 * l) << " moveto (" << line_text(p, l) << ") show\n";
      f << "showpage\n";
    }
  }
  // The pages as the print queue would render them.
  if (run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pbmraw", "-r200", "-o", (dir / "p%03d.pbm").string(), ps}) != 0) {
    std::fprintf(stderr, "Ghostscript is missing\n");
    return 1;
  }
  std::vector<printer::Page> pages(kPages);
  for (int p = 0; p < kPages; ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.pbm", p + 1);
    pages[size_t(p)].widthPt = kWidthPt;
    pages[size_t(p)].heightPt = kHeightPt;
    if (!read_pbm((dir / name).string(), pages[size_t(p)].raster)) {
      std::fprintf(stderr, "cannot read Ghostscript's page %s\n", name);
      return 1;
    }
    for (int l = 0; l < kLines; ++l) {
      printer::GlyphRun run;
      run.text = platform::utf8_to_u16(line_text(p, l));
      run.baseline = 50 + 12.5 * l;
      run.fontSize = 10;
      for (size_t i = 0; i < run.text.size(); ++i) run.x.push_back(40 + 5.0 * double(i));
      pages[size_t(p)].runs.push_back(run);
    }
  }
  const std::string bin = fs::path(PENDRIX_BIN_DIR).string();
  const std::string job = (dir / "job.spl").string();
  double core = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    std::FILE* f = std::fopen(job.c_str(), "wb");
    double t = now();
    printer::JobOptions opt;
    opt.pluginPath = bin + "libprnplug.so";
    printer::JobWriter w(opt);
    w.start(f, u"Bench");
    for (const auto& p : pages) w.addPage(p);
    w.finish();
    core = std::min(core, now() - t);
    std::fclose(f);
  }

  // The converter finds the imaging library through the registry.
  setenv("PENDRIX_REGISTRY_USER", (dir / "registry.ini").c_str(), 1);
  setenv("PENDRIX_REGISTRY_MACHINE", (dir / "registry-machine.ini").c_str(), 1);
  platform::reg::set_string(platform::reg::Root::CurrentUser, u"SOFTWARE\\Zelmar\\Pendrix", u"Path",
                            platform::utf8_to_u16(bin));
  platform::reg::set_string(platform::reg::Root::CurrentUser, u"SOFTWARE\\Zelmar\\Pendrix", u"DataPath",
                            platform::utf8_to_u16(dir.string()));
  // The converter writes its fax TIFF beside the job (job.tif).
  const std::string tif = (dir / "job.tif").string(), otherTif = (dir / "other.tif").string();
  double ours = 1e9, gs = 1e9, theirs = 1e9;
  bool same = true;
  for (int i = 0; i < kRuns; ++i) {
    double t;
    if (!other.empty()) {
      t = now();
      if (run({other, "\\", job, "Bench", "user", "Pendrix", "-"}) != 0) {
        std::fprintf(stderr, "%s failed\n", other.c_str());
        return 1;
      }
      theirs = std::min(theirs, now() - t);
      fs::rename(tif, otherTif);
    }
    t = now();
    if (run({bin + "prnconv32", "\\", job, "Bench", "user", "Pendrix", "-"}) != 0) {
      std::fprintf(stderr, "prnconv32 failed\n");
      return 1;
    }
    ours = std::min(ours, now() - t);
    if (!other.empty()) same = same && same_file(tif, otherTif);
    t = now();
    run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=tiffg3", "-r200", "-o", (dir / "gs.tif").string(), ps});
    gs = std::min(gs, now() - t);
  }
  std::printf("%d pages of text, 1728 x 2339 at 200 dpi\n", kPages);
  std::printf("  driver core + plug-in (raster and words to job stream): %7.2f ms/page\n", 1000 * core / kPages);
  std::printf("  prnconv32 (job stream to fax TIFF with text layer):    %7.2f ms/page\n", 1000 * ours / kPages);
  if (!other.empty())
    std::printf("  %s on the same job:  %7.2f ms/page (fax TIFF %s)\n", other.c_str(), 1000 * theirs / kPages,
                same ? "byte for byte the same" : "DIFFERENT");
  std::printf("  gs -sDEVICE=tiffg3 (PostScript to fax TIFF):            %7.2f ms/page\n", 1000 * gs / kPages);
  std::printf("  ratio prnconv32 / gs: %.2f\n", ours / gs);
  if (!other.empty()) std::printf("  ratio prnconv32 / %s: %.2f\n", other.c_str(), ours / theirs);
  if (!keep.empty()) {
    fs::create_directories(keep);
    for (const char* name : {"job.spl", "job.tif", "registry.ini"})
      fs::copy_file(dir / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
  }
  fs::remove_all(dir);
  if (!same) return 1;
  return 0;
}
