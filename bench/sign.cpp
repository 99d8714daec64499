// The batch signer on 100 single-page fax documents (the demo invoice under
// 100 names) in one command, writing one document at a time (-j 1) and two
// at once (-j 2), beside qpdf stamping the same pages converted to PDF (qpdf
// --overlay with a one-page stamp PDF, one run per document, as a script
// would do it) and a byte copy of the 100 files. The signer's peak memory
// (max RSS, its writers included) is reported too: it must stay bounded by
// one page. The size of a signed invoice is put beside the fax's. Each
// figure is the best of several runs; each goal is printed with its figure.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDocuments = 100;
constexpr int kRuns = 3;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timing {
  double seconds = 1e9;
  long maxRssKb = 0;
};

// Runs argv with the environment and answers its time and peak memory; exit
// on failure.
Timing run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  const double t0 = now();
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", argv[0].c_str());
    std::exit(1);
  }
  return {now() - t0, usage.ru_maxrss};
}

Timing best(const std::function<Timing()>& f) {
  Timing b;
  for (int i = 0; i < kRuns; ++i) {
    const Timing t = f();
    if (t.seconds < b.seconds) b.seconds = t.seconds;
    b.maxRssKb = std::max(b.maxRssKb, t.maxRssKb);
  }
  return b;
}

void row(const char* name, const Timing& t, double ours) {
  std::printf("%-58s %8.1f ms  %6.1f MB  ratio %.2f\n", name, t.seconds * 1000, t.maxRssKb / 1024.0,
              ours / t.seconds);
}

void goal(const char* what, double figure, double limit) {
  std::printf("goal: %-52s %6.2f (at most %.2f): %s\n", what, figure, limit, figure <= limit ? "met" : "missed");
}

}  // namespace

int main() {
  const fs::path bin = PENDRIX_BIN_DIR;
  const fs::path work = fs::temp_directory_path() / ("pendrix-bench-sign-" + std::to_string(getpid()));
  const fs::path in = work / "in", pdfs = work / "pdf", out = work / "out", copies = work / "copy";
  for (const fs::path& p : {in, pdfs, out, copies}) fs::create_directories(p);
  const std::string source = std::string(PENDRIX_SOURCE_DATA) + "Demo/счет.tif";
  std::vector<std::string> files;
  for (int i = 0; i < kDocuments; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "doc-%03d", i);
    fs::copy_file(source, in / (std::string(name) + ".tif"));
    files.push_back((in / (std::string(name) + ".tif")).string());
  }
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + (work / "home/data").string(),
                                        "XDG_CONFIG_HOME=" + (work / "home/config").string()};
  const std::string signer = (bin / "pendrix-sign").string();
  // The first start makes the user's data folder: not timed.
  run({signer, "-o", (work / "warm").string(), files[0]}, env);

  auto signAll = [&](const char* jobs) {
    std::vector<std::string> argv = {signer, "-j", jobs, "-o", out.string()};
    argv.insert(argv.end(), files.begin(), files.end());
    return best([&] {
      fs::remove_all(out);
      return run(argv, env);
    });
  };
  const Timing ours2 = signAll("2");
  const Timing ours = signAll("1");
  const double signedSize = double(fs::file_size(out / "Счет.pdf")), faxSize = double(fs::file_size(source));

  // The reference: the pages as PDF, and the stamp as a one-page PDF (a
  // blue disc where a seal would be).
  for (int i = 0; i < kDocuments; ++i)
    run({"tiff2pdf", "-o", (pdfs / ("doc-" + std::to_string(i) + ".pdf")).string(), files[size_t(i)]});
  const std::string stampPdf = (work / "stamp.pdf").string();
  run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", stampPdf, "-c",
       "<< /PageSize [595 842] >> setpagedevice 0 0 1 setrgbcolor 400 100 80 0 360 arc fill showpage"});
  const Timing overlay = best([&] {
    const double t0 = now();
    long rss = 0;
    for (int i = 0; i < kDocuments; ++i) {
      const std::string doc = (pdfs / ("doc-" + std::to_string(i) + ".pdf")).string();
      const Timing t =
          run({"qpdf", doc, "--overlay", stampPdf, "--", (pdfs / ("signed-" + std::to_string(i) + ".pdf")).string()});
      rss = std::max(rss, t.maxRssKb);
    }
    return Timing{now() - t0, rss};
  });
  const Timing copy = best([&] {
    const double t0 = now();
    for (const std::string& f : files) fs::copy_file(f, copies / fs::path(f).filename(), fs::copy_options::overwrite_existing);
    return Timing{now() - t0, 0};
  });

  std::printf("Signing %d single-page fax documents (demo invoice, template chosen by key words, PDF out)\n",
              kDocuments);
  row("pendrix-sign -j 1, one command", ours, ours.seconds);
  row("pendrix-sign -j 2, one command", ours2, ours.seconds);
  row("qpdf --overlay, one run per document (pages already PDF)", overlay, ours.seconds);
  row("byte copy of the documents", copy, ours.seconds);
  std::printf("pendrix-sign max RSS %.1f MB (-j 1), %.1f MB (-j 2) for the %d-document run\n",
              ours.maxRssKb / 1024.0, ours2.maxRssKb / 1024.0, kDocuments);
  std::printf("signed invoice %.0f bytes, the fax %.0f bytes\n", signedSize, faxSize);
  goal("pendrix-sign -j 1 / qpdf --overlay per document", ours.seconds / overlay.seconds, 4);
  goal("pendrix-sign -j 2 / qpdf --overlay per document", ours2.seconds / overlay.seconds, 2.5);
  goal("signed invoice PDF / fax size", signedSize / faxSize, 1.3);
  goal("pendrix-sign max RSS, MB", std::max(ours.maxRssKb, ours2.maxRssKb) / 1024.0, 80);
  if (!std::getenv("BENCH_KEEP")) fs::remove_all(work);
  return 0;
}
