// The rendering plug-in as its driver sees it: the module's entry points,
// the class factory, the rendering object's answers, and the hooks called
// directly with a recording driver core.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/printer_driver.h"

namespace {

// An interface id that neither the class factory nor the rendering object answers to, used to
// reach their E_NOINTERFACE paths.
constexpr IID kOtherIID = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

// Each test loads its own copy of the plug-in module and looks up the two module exports; every
// object and factory taken from it is released before the Plugin goes out of scope and closes the
// module.
struct Plugin {
  // Member initialisers run in declaration order, so module is set before getClass and canUnload
  // look up their symbols in it.
  void* module = dlopen(PENDRIX_PRNPLUG_LIB, RTLD_NOW | RTLD_LOCAL);
  PFN_DllGetClassObject getClass = reinterpret_cast<PFN_DllGetClassObject>(dlsym(module, "DllGetClassObject"));
  PFN_DllCanUnloadNow canUnload = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(module, "DllCanUnloadNow"));
  ~Plugin() { dlclose(module); }

  // Goes through the factory as a driver does: class object, CreateInstance, then Release of the
  // factory; the caller owns the single reference of the returned object and must release it.
  IPrintOemUni2* create() {
    IClassFactory* cf = nullptr;
    EXPECT_EQ(getClass(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&cf)), S_OK);
    IPrintOemUni2* o = nullptr;
    EXPECT_EQ(cf->lpVtbl->CreateInstance(cf, nullptr, IID_IPrintOemUni2, reinterpret_cast<void**>(&o)), S_OK);
    // The factory is released at once; the object stays alive on its own reference.
    cf->lpVtbl->Release(cf);
    return o;
  }
};

TEST(PluginModule, ClassObjectAndUnloading) {
  Plugin p;
  ASSERT_TRUE(p.getClass && p.canUnload);
  // The out pointer starts non-null so the check below shows that a refused request writes nullptr
  // into it.
  void* out = reinterpret_cast<void*>(1);
  // An id other than the renderer's class id, here an interface id passed as the class, is
  // answered with CLASS_E_CLASSNOTAVAILABLE.
  EXPECT_EQ(p.getClass(IID_IPrintOemUni2, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(p.getClass(CLSID_OEMRENDER, IID_IClassFactory, nullptr), E_POINTER);

  IClassFactory* cf = nullptr;
  ASSERT_EQ(p.getClass(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&cf)), S_OK);
  void* x = reinterpret_cast<void*>(1);
  EXPECT_EQ(cf->lpVtbl->QueryInterface(cf, kOtherIID, &x), E_NOINTERFACE);
  EXPECT_EQ(x, nullptr);
  // Passing any outer unknown asks for aggregation, which the factory refuses.
  EXPECT_EQ(cf->lpVtbl->CreateInstance(cf, reinterpret_cast<IUnknown*>(cf), IID_IPrintOemUni2, &x),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(cf->lpVtbl->CreateInstance(cf, nullptr, IID_IPrintOemUni2, nullptr), E_POINTER);
  EXPECT_EQ(cf->lpVtbl->CreateInstance(cf, nullptr, kOtherIID, &x), E_NOINTERFACE);
  // The factory reference cf is still held here, so a held factory does not keep the module
  // loaded; only live objects and LockServer do.
  EXPECT_EQ(p.canUnload(), S_OK) << "an object refused by QueryInterface is destroyed";

  IPrintOemUni2* o = nullptr;
  ASSERT_EQ(cf->lpVtbl->CreateInstance(cf, nullptr, IID_IPrintOemUni2, reinterpret_cast<void**>(&o)), S_OK);
  // A live rendering object keeps the module loaded.
  EXPECT_EQ(p.canUnload(), S_FALSE);
  // A new object starts with a count of 1, so AddRef returns 2 and the following Release returns
  // 1.
  EXPECT_EQ(o->lpVtbl->AddRef(o), 2u);
  EXPECT_EQ(o->lpVtbl->Release(o), 1u);
  EXPECT_EQ(o->lpVtbl->QueryInterface(o, IID_IClassFactory, &x), E_NOINTERFACE);
  // The last Release brings the count to 0 and destroys the object, so unloading is allowed again
  // at once.
  EXPECT_EQ(o->lpVtbl->Release(o), 0u);
  EXPECT_EQ(p.canUnload(), S_OK);

  // LockServer counts like a live object: TRUE blocks unloading until the matching FALSE.
  cf->lpVtbl->LockServer(cf, TRUE);
  EXPECT_EQ(p.canUnload(), S_FALSE);
  cf->lpVtbl->LockServer(cf, FALSE);
  EXPECT_EQ(p.canUnload(), S_OK);
  cf->lpVtbl->Release(cf);
}

TEST(PluginObject, GetInfoDevModeAndMethods) {
  Plugin p;
  IPrintOemUni2* o = p.create();
  DWORD v = 0, needed = 0;
  // Both the signature and the version are answered as one 4-byte DWORD, and needed reports those
  // 4 bytes.
  EXPECT_EQ(o->lpVtbl->GetInfo(o, OEMGI_GETSIGNATURE, &v, 4, &needed), S_OK);
  EXPECT_EQ(v, 0x5A4C4D52u);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(o->lpVtbl->GetInfo(o, OEMGI_GETVERSION, &v, 4, &needed), S_OK);
  EXPECT_EQ(v, 1u);
  needed = 0;
  // A 3-byte buffer is too small: the call fails but still reports the 4 bytes needed and sets the
  // last error.
  EXPECT_EQ(o->lpVtbl->GetInfo(o, OEMGI_GETSIGNATURE, &v, 3, &needed), E_FAIL);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // Index 2 is not one GetInfo answers, so the call fails with an invalid-parameter error.
  EXPECT_EQ(o->lpVtbl->GetInfo(o, 2, &v, 4, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A null needed pointer fails even with a buffer large enough.
  EXPECT_EQ(o->lpVtbl->GetInfo(o, OEMGI_GETVERSION, &v, 4, nullptr), E_FAIL);

  // In this layout the first DWORD is the size in bytes (16, four DWORDs), the second the
  // signature, the third the version and the fourth a value; out starts with 99s so the checks
  // show which fields DevMode writes.
  DWORD in[4] = {16, 0x5A4C4D52, 7, 9}, out[4] = {99, 0x5A4C4D52, 99, 99};
  OEMDMPARAM prm{};
  prm.pOEMDMIn = in;
  prm.pOEMDMOut = out;
  // OEMDM_SIZE reports the 16-byte private part in cbBufSize.
  EXPECT_EQ(o->lpVtbl->DevMode(o, OEMDM_SIZE, &prm), S_OK);
  EXPECT_EQ(prm.cbBufSize, 16u);
  // CONVERT copies the input into out and then sets the version field to 1.
  EXPECT_EQ(o->lpVtbl->DevMode(o, OEMDM_CONVERT, &prm), S_OK);
  EXPECT_EQ(out[0], 16u);
  EXPECT_EQ(out[2], 1u) << "the version is set after the copy";
  EXPECT_EQ(out[3], 9u) << "same signature: the input's value is copied";
  // An input with another signature is not copied: MERGE writes the plug-in's own signature into
  // out and resets the last field to 0, replacing the 3 planted just before.
  DWORD foreign[4] = {16, 0x41414141, 5, 5};
  prm.pOEMDMIn = foreign;
  out[3] = 3;
  EXPECT_EQ(o->lpVtbl->DevMode(o, OEMDM_MERGE, &prm), S_OK);
  EXPECT_EQ(out[1], 0x5A4C4D52u);
  EXPECT_EQ(out[3], 0u);
  // An unknown DevMode function (5) and a null parameter block both fail.
  EXPECT_EQ(o->lpVtbl->DevMode(o, 5, &prm), E_FAIL);
  EXPECT_EQ(o->lpVtbl->DevMode(o, OEMDM_SIZE, nullptr), E_FAIL);

  // Of the optional methods asked for, only CommandCallback is reported as implemented.
  EXPECT_EQ(o->lpVtbl->GetImplementedMethod(o, "CommandCallback"), S_OK);
  for (const char* m : {"FilterGraphics", "Compression", "ImageProcessing", "OutputCharStr", "WritePrinter"})
    EXPECT_EQ(o->lpVtbl->GetImplementedMethod(o, m), S_FALSE) << m;
  INT result = 5;
  // CommandCallback succeeds with null device and parameters and sets the result to 0, overwriting
  // the 5.
  EXPECT_EQ(o->lpVtbl->CommandCallback(o, nullptr, 1, 0, nullptr, &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(o->lpVtbl->ImageProcessing(o, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(o->lpVtbl->PublishDriverInterface(o, nullptr), E_FAIL);
  o->lpVtbl->Release(o);
}

// A driver core that records what reaches it.
std::vector<std::string> calls;
// Globals, because the core's entry points are plain functions with no context to record into;
// each hook test clears them before the part it checks.
std::string spooled;
BOOL CoreStartPage(SURFOBJ*) {
  calls.push_back("StartPage");
  return TRUE;
}
BOOL CoreEndDoc(SURFOBJ*, FLONG) {
  calls.push_back("EndDoc");
  return 7;  // whatever the core answers is the hook's answer
}
// Answers FALSE so the test can see that the TextOut hook passes the core's answer through.
BOOL CoreTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  calls.push_back("TextOut");
  return FALSE;
}
// Appends every byte the plug-in spools and reports all n bytes as written.
DWORD Spool(PDEVOBJ, const void* b, DWORD n) {
  spooled.append(static_cast<const char*>(b), n);
  return n;
}

// One word is captured on a first device, the device is reset to a second one, and the word must
// still be written at EndDoc on the second: a text block of two pages whose first holds one
// record.
TEST(PluginHooks, DeviceResetKeepsThePagesCapturedBefore) {
  Plugin p;
  IPrintOemUni2* o = p.create();
  DRVENABLEDATA hooks{};
  // EnableDriver fills hooks with the plug-in's six hook entries; the lambda below finds a hook by
  // its index or yields null.
  ASSERT_EQ(o->lpVtbl->EnableDriver(o, PRINTER_OEMINTF_VERSION, sizeof hooks, &hooks), S_OK);
  ASSERT_EQ(hooks.c, 6u);
  EXPECT_EQ(hooks.iDriverVersion, 0x00010000u);
  auto hook = [&](ULONG index) {
    for (ULONG i = 0; i < hooks.c; ++i)
      if (hooks.pdrvfn[i].iFunc == index) return hooks.pdrvfn[i].pfn;
    return PFN(nullptr);
  };
  // The core's own functions: each hook of the plug-in ends in the matching one of these, as the
  // recorded calls show at the end.
  DRVFN coreFns[] = {{INDEX_DrvStartPage, reinterpret_cast<PFN>(&CoreStartPage)},
                     {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&CoreEndDoc)},
                     {INDEX_DrvTextOut, reinterpret_cast<PFN>(&CoreTextOut)}};
  // Only three core functions, with no DrvQueryFont, so the font size here comes from the font the
  // engine supplies.
  DRVENABLEDATA core{PRINTER_OEMINTF_VERSION, 3, coreFns};
  DRVPROCS procs{&Spool};
  // The last member carries the spool procedure; dev2 is a copy, so both devices spool into the
  // same string.
  DEVOBJ dev1{sizeof(DEVOBJ), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &procs};
  DEVOBJ dev2 = dev1;
  // EnablePDEV stores the plug-in's state for this device in dev1.pdevOEM; the hooks reach it
  // through the surface's device pointer.
  ASSERT_EQ(o->lpVtbl->EnablePDEV(o, &dev1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &core, &dev1.pdevOEM), S_OK);
  SURFOBJ s1{&dev1, nullptr, {1000, 1000}, 0};
  calls.clear();
  spooled.clear();
  // StartPage on the first device opens page 1 of the capture.
  reinterpret_cast<PFN_DrvStartPage>(hook(INDEX_DrvStartPage))(&s1);

  WCHAR text[] = u"Word";
  // Four glyph origins 6 units apart on one line, with no space between them, so they make one
  // word.
  POINTL origins[4] = {{10, 50}, {16, 50}, {22, 50}, {28, 50}};
  int32_t adv[4] = {96, 96, 96, 96};
  STROBJ* str = platform::engine::new_string(4, text, origins, adv, RECTL{10, 40, 34, 52}, 0);
  FONTOBJ* font = platform::engine::new_font(2048, 12, 72, 72, u"Arial");
  EXPECT_EQ(reinterpret_cast<PFN_DrvTextOut>(hook(INDEX_DrvTextOut))(&s1, str, font, nullptr, nullptr, nullptr,
                                                                      nullptr, nullptr, nullptr, 0),
            FALSE);

  // The device is reset: the first page's words move to the new device.
  ASSERT_EQ(o->lpVtbl->EnablePDEV(o, &dev2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &core, &dev2.pdevOEM), S_OK);
  // ResetPDEV moves the captured pages from dev1 to dev2; disabling dev1 after it must not drop
  // them.
  EXPECT_EQ(o->lpVtbl->ResetPDEV(o, &dev1, &dev2), S_OK);
  EXPECT_EQ(o->lpVtbl->DisablePDEV(o, &dev1), S_OK);
  SURFOBJ s2{&dev2, nullptr, {1000, 1000}, 0};
  // The second page gets no text, so it is listed with zero records.
  reinterpret_cast<PFN_DrvStartPage>(hook(INDEX_DrvStartPage))(&s2);
  // EndDoc writes the text block and then returns whatever the core answered, 7 here.
  EXPECT_EQ(reinterpret_cast<PFN_DrvEndDoc>(hook(INDEX_DrvEndDoc))(&s2, 0), 7);
  EXPECT_EQ(o->lpVtbl->DisablePDEV(o, &dev2), S_OK);
  platform::engine::free_string(str);
  platform::engine::free_font(font);
  o->lpVtbl->Release(o);

  // Every hook reached the core once and in order.
  EXPECT_EQ(calls, (std::vector<std::string>{"StartPage", "TextOut", "StartPage", "EndDoc"}));
  // 7 bytes of tag, 4 for the page count, 4 per page for two pages, and one 276-byte record.
  ASSERT_EQ(spooled.size(), 7u + 4 + 8 + 276);
  EXPECT_EQ(spooled.substr(0, 7), "\x1b*TEXT*");
  int32_t head[3];
  // The page count (2) followed by the record count of each page (1 and 0).
  std::memcpy(head, spooled.data() + 7, 12);
  EXPECT_EQ(head[0], 2);
  EXPECT_EQ(head[1], 1);
  EXPECT_EQ(head[2], 0);
  // The record starts at 7 + 4 + 8 = 19, and its Text field follows ten 16-bit fields, 20 bytes.
  EXPECT_STREQ(spooled.data() + 19 + 20, "Word");
}

TEST(PluginHooks, FontSizeFallsBackToTheCoresFontQuery) {
  // Without engine metrics the core's DrvQueryFont is asked; without a
  // transform the size stays 0.
  static IFIMETRICS metrics{sizeof(IFIMETRICS), 1000, 0, 0, 0, 0, {}};
  // A local struct's static function can be cast to a plain function pointer and can use metrics
  // only because metrics is static; it returns the same metrics whatever font is asked.
  struct Q {
    static IFIMETRICS* query(DHPDEV, uintptr_t, ULONG, uintptr_t*) { return &metrics; }
  };
  Plugin p;
  IPrintOemUni2* o = p.create();
  DRVENABLEDATA hooks{};
  o->lpVtbl->EnableDriver(o, PRINTER_OEMINTF_VERSION, sizeof hooks, &hooks);
  DRVFN coreFns[] = {{INDEX_DrvStartPage, reinterpret_cast<PFN>(&CoreStartPage)},
                     {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&CoreEndDoc)},
                     {INDEX_DrvTextOut, reinterpret_cast<PFN>(&CoreTextOut)},
                     {INDEX_DrvQueryFont, reinterpret_cast<PFN>(&Q::query)}};
  // Four core functions this time, DrvQueryFont included, so the plug-in can ask the core for
  // metrics.
  DRVENABLEDATA core{PRINTER_OEMINTF_VERSION, 4, coreFns};
  DRVPROCS procs{&Spool};
  DEVOBJ dev{sizeof(DEVOBJ), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &procs};
  o->lpVtbl->EnablePDEV(o, &dev, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &core, &dev.pdevOEM);
  SURFOBJ s{&dev, nullptr, {1000, 1000}, 0};
  auto hook = [&](ULONG index) {
    for (ULONG i = 0; i < hooks.c; ++i)
      if (hooks.pdrvfn[i].iFunc == index) return hooks.pdrvfn[i].pfn;
    return PFN(nullptr);
  };
  reinterpret_cast<PFN_DrvStartPage>(hook(INDEX_DrvStartPage))(&s);
  WCHAR text[] = u"A";
  POINTL origin{5, 5};
  int32_t adv = 80;
  STROBJ* str = platform::engine::new_string(1, text, &origin, &adv, RECTL{5, 0, 10, 8}, 0);
  FONTOBJ* noMetrics = platform::engine::new_font(2048, 20, 200, 200, u"X", false, true);  // 20 px em at 200 dpi
  FONTOBJ* noXform = platform::engine::new_font(2048, 20, 200, 200, u"X", true, false);
  auto textOut = reinterpret_cast<PFN_DrvTextOut>(hook(INDEX_DrvTextOut));
  // Two TextOut calls with the same string on one page give two records, one per font, in call
  // order.
  textOut(&s, str, noMetrics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  textOut(&s, str, noXform, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  // Cleared right before EndDoc, so spooled holds only what EndDoc writes.
  spooled.clear();
  reinterpret_cast<PFN_DrvEndDoc>(hook(INDEX_DrvEndDoc))(&s, 0);
  o->lpVtbl->DisablePDEV(o, &dev);
  platform::engine::free_string(str);
  platform::engine::free_font(noMetrics);
  platform::engine::free_font(noXform);
  o->lpVtbl->Release(o);
  // 7 bytes of tag, 4 for the page count, 4 for the one page's record count, and two 276-byte
  // records.
  ASSERT_EQ(spooled.size(), 7u + 4 + 4 + 2 * 276);
  uint16_t size1, size2;
  // Records start at 7 + 4 + 4 = 15; FontSize lies 14 bytes into a record, after seven 16-bit
  // fields.
  std::memcpy(&size1, spooled.data() + 15 + 14, 2);
  std::memcpy(&size2, spooled.data() + 15 + 276 + 14, 2);
  // 1000 units * (20/2048) * 72 = 703.1 -> 703 / 200 = 3 points
  EXPECT_EQ(size1, 3);
  EXPECT_EQ(size2, 0);
}

}  // namespace
