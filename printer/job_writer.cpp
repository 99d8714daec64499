// The driver core: draws each page in bands through the rendering plug-in's
// hooks and writes the job stream. The plug-in is created from its module
// like an in-process object server; the core hands it the driver services
// (spool writes) and its own function table, and calls the six hooked
// operations through the table the plug-in returns.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/printer_driver.h"
#include "platform/system.h"
#include "printer/page_input.h"
#include "printer/raster_rows.h"
#include "printer/stream_commands.h"

namespace printer {

namespace {
// The fallback metrics answered to every font query and each font object draw_run makes both use
// this design scale, so the plug-in sees one scale for all text.
constexpr int kUnitsPerEm = 2048;    // design units of the font objects the core makes
}  // namespace

// The device object, the services and the surface are handed to the plug-in by address, so the
// writer keeps Core on the heap at one address for its whole life.
struct JobWriter::Core {
  // Device object first: the surface's device handle points here.
  struct Device {
    DEVOBJ devobj;
    // Every driver callback finds the job through this back-pointer, by way of of().
    Core* core;
  } dev{};
  // Passed to the plug-in as its driver services; the write method reaches the job through the
  // device object it is given, not through this struct.
  struct Services {
    IPrintOemDriverUni iface;
    Core* core;
  } services{};
  // Holds the spool write the plug-in can call through the device object's pDrvProcs.
  DRVPROCS procs{};
  SURFOBJ surf{};
  IFIMETRICS fallbackMetrics{};

  JobOptions opt;
  std::string err;
  std::FILE* out = nullptr;
  // Sticky: once a write fails, every later write reports failure, so callers need only check this
  // flag after a whole step.
  bool writeFailed = false;
  bool started = false;
  bool finished = false;

  void* module = nullptr;
  IPrintOemUni2* plugin = nullptr;
  bool pdevEnabled = false;
  bool pluginReady = false;  // the plug-in took the device (stays true after the job)
  // The constructor fills it with the core's functions; load_plugin then replaces the entries the
  // plug-in hooks.
  PFN table[INDEX_DrvNextBand + 1] = {};  // what the engine calls, by function index

  // The page being drawn.
  const Page* page = nullptr;
  PageGeometry geo;
  // Device row where the current band starts, relative to the top of the page surface.
  LONG bandTop = 0;
  int bandHeight = 0;

  explicit Core(JobOptions o) : opt(std::move(o)) {}

  // The cast holds because devobj is Device's first member and surf.dhpdev points at it.
  static Core* of(SURFOBJ* pso) { return pso ? reinterpret_cast<Device*>(pso->dhpdev)->core : nullptr; }
  static Core* of(PDEVOBJ d) { return reinterpret_cast<Device*>(d)->core; }

  // A zero-length write succeeds without touching the file; a missing file or a short fwrite marks
  // the job failed.
  bool write(const void* bytes, size_t n) {
    if (n && (!out || std::fwrite(bytes, 1, n, out) != n)) writeFailed = true;
    return !writeFailed;
  }
  bool write(const std::string& s) { return write(s.data(), s.size()); }

  // ---- driver services ----
  static DWORD SpoolWrite(PDEVOBJ d, const void* bytes, DWORD n) {
    Core* c = of(d);
    return c->write(bytes, n) ? n : 0;
  }
  // Only IUnknown and the driver-services interface are answered, both with the same object.
  static HRESULT Svc_QueryInterface(IPrintOemDriverUni* self, const IID& iid, void** o) {
    if (!o) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IPrintOemDriverUni)) {
      *o = self;
      return S_OK;
    }
    *o = nullptr;
    return E_NOINTERFACE;
  }
  // The services live as long as the writer: reference counts are not needed.
  static ULONG Svc_AddRef(IPrintOemDriverUni*) { return 1; }
  static ULONG Svc_Release(IPrintOemDriverUni*) { return 1; }
  // A null device writes nothing, so any nonzero request then ends in E_FAIL.
  static HRESULT Svc_WriteSpoolBuf(IPrintOemDriverUni*, PDEVOBJ d, const void* b, DWORD n, DWORD* written) {
    DWORD w = d ? SpoolWrite(d, b, n) : 0;
    if (written) *written = w;
    return w == n ? S_OK : E_FAIL;
  }

  // ---- the core's own driver functions ----
  static BOOL DrvTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
    return TRUE;  // the glyphs are in the page raster already
  }
  // sizeof minus one leaves out the literal's terminating zero.
  static BOOL DrvStartDoc(SURFOBJ* pso, WCHAR*, DWORD) {
    Core* c = of(pso);
    return c->write(kJobStart, sizeof kJobStart - 1) && c->write("\n", 1);
  }
  static BOOL DrvEndDoc(SURFOBJ* pso, FLONG) {
    Core* c = of(pso);
    return c->write(kJobEnd, sizeof kJobEnd - 1);
  }
  static BOOL DrvStartPage(SURFOBJ* pso) {
    Core* c = of(pso);
    return c->write(page_setup(c->opt, c->geo));
  }
  // Rows are written for the whole page at once; a failed row write is seen later through
  // writeFailed, and the form feed ends the page.
  static BOOL DrvSendPage(SURFOBJ* pso) {
    Core* c = of(pso);
    write_page_rows(*c->page, c->opt, c->geo, [&](const std::string& bytes) { return c->write(bytes); });
    return c->write("\f", 1);
  }
  static BOOL DrvStartBanding(SURFOBJ* pso, POINTL* origin) {
    Core* c = of(pso);
    c->bandTop = 0;
    if (origin) *origin = {0, 0};
    return TRUE;
  }
  // Example: surface height 2300 and band height 1000 give bands at 0, 1000 and 2000; the step to
  // 3000 returns x = -1, which ends the loop in addPage.
  static BOOL DrvNextBand(SURFOBJ* pso, POINTL* origin) {
    Core* c = of(pso);
    c->bandTop += c->bandHeight;
    if (origin) *origin = c->bandTop < c->geo.surfaceHeight ? POINTL{0, c->bandTop} : POINTL{-1, 0};
    return TRUE;
  }
  static IFIMETRICS* DrvQueryFont(DHPDEV d, uintptr_t, ULONG, uintptr_t*) {
    Core* c = of(static_cast<PDEVOBJ>(d));
    return &c->fallbackMetrics;
  }

  // Installed in the table by the constructor and passed to the plug-in in EnablePDEV as the
  // core's own functions.
  DRVFN coreFns[8] = {
      {INDEX_DrvTextOut, reinterpret_cast<PFN>(&DrvTextOut)},
      {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&DrvStartDoc)},
      {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&DrvEndDoc)},
      {INDEX_DrvStartPage, reinterpret_cast<PFN>(&DrvStartPage)},
      {INDEX_DrvSendPage, reinterpret_cast<PFN>(&DrvSendPage)},
      {INDEX_DrvStartBanding, reinterpret_cast<PFN>(&DrvStartBanding)},
      {INDEX_DrvNextBand, reinterpret_cast<PFN>(&DrvNextBand)},
      {INDEX_DrvQueryFont, reinterpret_cast<PFN>(&DrvQueryFont)},
  };

  template <typename F>
  F fn(ULONG index) {
    return reinterpret_cast<F>(table[index]);
  }

  // The default path is libprnplug.so beside the module that holds raster_size. Each failure sets
  // err and returns with the table still holding the core's functions, so the job is still
  // written, without the plug-in's output.
  void load_plugin() {
    std::string path = opt.pluginPath;
    if (path.empty()) {
      path = platform::module_path(reinterpret_cast<const void*>(&raster_size));
      path = path.substr(0, path.rfind('/') + 1) + "libprnplug.so";
    }
    int flags = RTLD_NOW | RTLD_LOCAL;
#ifdef PENDRIX_FUZZING
    // The fuzzer counts coverage in every module it has seen loaded: the
    // plug-in is never unloaded under it.
    flags |= RTLD_NODELETE;
#endif
    module = dlopen(path.c_str(), flags);
    if (!module) {
      err = "cannot load the rendering plug-in " + path;
      return;
    }
    auto getClass = reinterpret_cast<PFN_DllGetClassObject>(dlsym(module, "DllGetClassObject"));
    IClassFactory* cf = nullptr;
    if (!getClass || FAILED(getClass(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&cf))) || !cf) {
      err = "the rendering plug-in offers no class factory";
      return;
    }
    HRESULT hr = cf->lpVtbl->CreateInstance(cf, nullptr, IID_IPrintOemUni2, reinterpret_cast<void**>(&plugin));
    cf->lpVtbl->Release(cf);
    if (FAILED(hr) || !plugin) {
      plugin = nullptr;
      err = "the rendering plug-in cannot create its object";
      return;
    }
    // The services are published before EnableDriver, and the hooks EnableDriver returns are
    // installed only after EnablePDEV accepts the device.
    plugin->lpVtbl->PublishDriverInterface(plugin, reinterpret_cast<IUnknown*>(&services.iface));
    DRVENABLEDATA hooks{};
    plugin->lpVtbl->EnableDriver(plugin, PRINTER_OEMINTF_VERSION, sizeof hooks, &hooks);
    DRVENABLEDATA core{PRINTER_OEMINTF_VERSION, ULONG(std::size(coreFns)), coreFns};
    void* pdevOEM = nullptr;
    if (FAILED(plugin->lpVtbl->EnablePDEV(plugin, &dev.devobj, opt.printerName.data(), 0, nullptr, 0, nullptr, 0,
                                          nullptr, &core, &pdevOEM)) ||
        !pdevOEM) {
      err = "the rendering plug-in refused the device";
      return;
    }
    dev.devobj.pdevOEM = pdevOEM;
    pdevEnabled = true;
    pluginReady = true;
    // Hooks with an index outside the table or a null function are skipped.
    for (ULONG i = 0; hooks.pdrvfn && i < hooks.c; ++i)
      if (hooks.pdrvfn[i].iFunc < std::size(table) && hooks.pdrvfn[i].pfn)
        table[hooks.pdrvfn[i].iFunc] = hooks.pdrvfn[i].pfn;
  }

  // Clears each pointer as it goes, so the second call (from finish, then from the destructor)
  // does nothing. The module is closed only when it has no DllCanUnloadNow or that returns S_OK.
  void unload_plugin() {
    if (plugin) {
      if (pdevEnabled) plugin->lpVtbl->DisablePDEV(plugin, &dev.devobj);
      pdevEnabled = false;
      plugin->lpVtbl->DisableDriver(plugin);
      plugin->lpVtbl->Release(plugin);
      plugin = nullptr;
    }
    if (module) {
      auto canUnload = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(module, "DllCanUnloadNow"));
      if (!canUnload || canUnload() == S_OK) dlclose(module);
      module = nullptr;
    }
  }

  // Calls the text output operation for every run (every piece of a run
  // split at a gap between glyphs) that reaches into the band.
  void draw_band_text(LONG top, LONG bottom) {
    // Whatever the table holds at this index: the plug-in's hook, or the core's own function.
    auto textOut = fn<PFN_DrvTextOut>(INDEX_DrvTextOut);
    for (const GlyphRun& whole : page->runs) {
      const auto pieces = run_pieces(whole);
      if (pieces.size() == 1) {
        draw_run(whole, top, bottom, textOut);
        continue;
      }
      for (const auto& [first, last] : pieces) {
        GlyphRun piece = whole;
        // Only vectors with one entry per glyph are cut; others stay whole. Example: for a
        // 10-glyph run with pieces (0,4) and (4,10), the first piece keeps glyphs 0 to 3 and the
        // second keeps glyphs 4 to 9.
        auto cut = [&, first = first, last = last](auto& v) {
          if (v.size() == whole.x.size()) v.assign(v.begin() + long(first), v.begin() + long(last));
        };
        cut(piece.text);
        cut(piece.x);
        cut(piece.advance);
        draw_run(piece, top, bottom, textOut);
      }
    }
  }

  void draw_run(const GlyphRun& run, LONG top, LONG bottom, PFN_DrvTextOut textOut) {
    DeviceRun d;
    if (!device_run(run, geo, d)) return;
    // Runs whose box does not overlap the band are skipped, so each glyph is drawn in the bands it
    // reaches.
    if (d.box.bottom <= top || d.box.top >= bottom) return;
    std::vector<POINTL> origins(d.origins);
    // Coordinates become band-relative: with the band top at 1000, a glyph origin at device row
    // 1234 is passed as 234.
    for (POINTL& p : origins) p.y -= top;
    RECTL box = d.box;
    box.top -= top;
    box.bottom -= top;
    STROBJ* s = platform::engine::new_string(ULONG(origins.size()), run.text.empty() ? nullptr : run.text.data(),
                                             origins.data(), d.advances16.data(), box, d.charInc);
    FONTOBJ* f = platform::engine::new_font(kUnitsPerEm, d.emPixels, geo.deviceDpiAcross, geo.deviceDpiDown,
                                            run.fontName.c_str());
    BRUSHOBJ fore{0, nullptr, 0};
    POINTL org{0, 0};
    textOut(&surf, s, f, nullptr, nullptr, nullptr, &fore, nullptr, &org, 0x0D0D);
    // The engine objects live only for this one call.
    platform::engine::free_font(f);
    platform::engine::free_string(s);
  }
};

// Returns an all-zero size when page_geometry refuses the page.
RasterSize raster_size(const JobOptions& options, double widthPt, double heightPt) {
  PageGeometry g;
  if (!page_geometry(options, widthPt, heightPt, g)) return {};
  return {g.pictureWidth, g.pictureHeight, g.dpiAcross, g.dpiDown};
}

JobWriter::JobWriter(JobOptions options) : core_(std::make_unique<Core>(std::move(options))) {
  Core& c = *core_;
  c.dev.devobj.dwSize = sizeof(DEVOBJ);
  c.dev.devobj.pDrvProcs = &c.procs;
  c.dev.core = &c;
  c.procs.DrvWriteSpoolBuf = &Core::SpoolWrite;
  static const IPrintOemDriverUniVtbl svcVtbl = {&Core::Svc_QueryInterface, &Core::Svc_AddRef,
                                                 &Core::Svc_Release, &Core::Svc_WriteSpoolBuf};
  c.services.iface.lpVtbl = &svcVtbl;
  c.services.core = &c;
  c.surf.dhpdev = &c.dev.devobj;
  c.fallbackMetrics.cjThis = sizeof(IFIMETRICS);
  c.fallbackMetrics.fwdUnitsPerEm = kUnitsPerEm;
  // Filled before any plug-in loads, so every index used later resolves even if no plug-in is
  // loaded.
  for (const DRVFN& f : c.coreFns) c.table[f.iFunc] = f.pfn;
}

JobWriter::~JobWriter() { core_->unload_plugin(); }

bool JobWriter::start(std::FILE* out, const std::u16string& title) {
  Core& c = *core_;
  if (c.started) {
    c.err = "the job has started already";
    return false;
  }
  // Accepts 50 to 599 dots per inch; anything else is refused before any output or plug-in
  // loading.
  if (c.opt.resolution < 50 || c.opt.resolution >= 600) {
    c.err = "resolution out of range";
    return false;
  }
  c.out = out;
  c.started = true;
  // A plug-in that fails to load does not fail start; pluginLoaded() and error() report it
  // afterwards.
  c.load_plugin();
  std::u16string name = title;
  if (!c.fn<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&c.surf, name.data(), 1) || c.writeFailed) {
    c.err = "cannot write the job stream";
    return false;
  }
  return true;
}

bool JobWriter::addPage(const Page& page) {
  Core& c = *core_;
  if (!c.started || c.finished) {
    c.err = "no job is open";
    return false;
  }
  // Geometry is recomputed for each page, so pages of different sizes may follow one another.
  if (!page_geometry(c.opt, page.widthPt, page.heightPt, c.geo)) {
    c.err = "page size out of range";
    return false;
  }
  if (!raster_usable(page.raster)) {
    c.err = "the page raster is inconsistent";
    return false;
  }
  c.page = &page;
  c.surf.sizlBitmap = {c.geo.surfaceWidth, c.geo.surfaceHeight};
  // Without a band height the whole surface is a single band.
  c.bandHeight = c.opt.bandHeight > 0 ? c.opt.bandHeight : c.geo.surfaceHeight;
  c.fn<PFN_DrvStartPage>(INDEX_DrvStartPage)(&c.surf);
  POINTL origin{0, 0};
  if (c.fn<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(&c.surf, &origin)) {
    // Ends when the band step signals x = -1 or the band origin passes the surface bottom.
    while (origin.x >= 0 && origin.y < c.geo.surfaceHeight) {
      c.draw_band_text(origin.y, origin.y + c.bandHeight);
      if (!c.fn<PFN_DrvNextBand>(INDEX_DrvNextBand)(&c.surf, &origin)) break;
    }
  }
  c.fn<PFN_DrvSendPage>(INDEX_DrvSendPage)(&c.surf);
  // The page is referenced only during this call; the caller may free it afterwards.
  c.page = nullptr;
  if (c.writeFailed) {
    c.err = "cannot write the job stream";
    return false;
  }
  return true;
}

bool JobWriter::finish() {
  Core& c = *core_;
  if (!c.started || c.finished) {
    c.err = "no job is open";
    return false;
  }
  // Set before writing, so a second finish is refused even if this one fails.
  c.finished = true;
  c.fn<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&c.surf, 0);
  // The plug-in is released before the flush; a flush failure still counts as a write failure.
  c.unload_plugin();
  if (c.out && std::fflush(c.out) != 0) c.writeFailed = true;
  if (c.writeFailed) {
    c.err = "cannot write the job stream";
    return false;
  }
  return true;
}

// Stays true after finish unloads the plug-in, so callers can ask about the plug-in once the job
// is done.
bool JobWriter::pluginLoaded() const { return core_->pluginReady; }
const std::string& JobWriter::error() const { return core_->err; }

}  // namespace printer
