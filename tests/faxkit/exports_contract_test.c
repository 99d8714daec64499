/* The export list as a contract, checked from C: the public header compiles
 * as C, every name it lists binds by dlopen/dlsym (also through its function
 * type), and the library exports exactly those names and nothing else.
 * Usage: exports_contract_test <path of libfaxkit32.so> */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "faxkit/include/faxkit32.h"

/* Each entry of the header's FAXKIT32_EXPORTS list is stringised, so this array always follows the
   header. */
static const char* const kNames[] = {
#define FAXKIT32_NAME(name, result, arguments) #name,
    FAXKIT32_EXPORTS(FAXKIT32_NAME)
#undef FAXKIT32_NAME
};
/* The export count that the nm check below compares against. */
static const size_t kCount = sizeof kNames / sizeof kNames[0];

/* Linear search; answers 1 when name is one of the header's names. */
static int listed(const char* name) {
  for (size_t i = 0; i < kCount; ++i)
    if (strcmp(kNames[i], name) == 0) return 1;
  return 0;
}

/* Exit status is 2 on a usage error, 1 when loading fails, nm cannot start or any check fails, and
   0 otherwise. */
int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s libfaxkit32.so\n", argv[0]);
    return 2;
  }
  int failures = 0;
  /* RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here instead of
     at the first call. */
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  for (size_t i = 0; i < kCount; ++i) {
    if (!dlsym(library, kNames[i])) {
      fprintf(stderr, "missing export: %s\n", kNames[i]);
      ++failures;
    }
    /* Compares each name only with the entries before it, so every duplicate pair is reported
       once. A duplicate would also inflate kCount and break the final count comparison. */
    for (size_t k = 0; k < i; ++k)
      if (strcmp(kNames[k], kNames[i]) == 0) {
        fprintf(stderr, "listed twice: %s\n", kNames[i]);
        ++failures;
      }
  }

  /* Bound through the function types, the calls keep their contracts. */
  GetFaxInfoW_fn* getFaxInfo = NULL;
  GetVerEx_fn* getVerEx = NULL;
  GlueFaxsExExW_fn* glue = NULL;
  /* ISO C has no conversion from void* to a function pointer, so the address is copied byte for
     byte. */
  void* symbol = dlsym(library, "GetFaxInfoW"); /* ISO C: through the bytes */
  memcpy(&getFaxInfo, &symbol, sizeof symbol);
  symbol = dlsym(library, "GetVerEx");
  memcpy(&getVerEx, &symbol, sizeof symbol);
  symbol = dlsym(library, "GlueFaxsExExW");
  memcpy(&glue, &symbol, sizeof symbol);
  static const WCHAR kMissing[] = {'/', 'n', 'o', '/', 's', 'u', 'c', 'h', '.', 't', 'i', 'f', 0};
  /* The input list holds only its terminating NULL, which means no pages. */
  const void* noInputs[] = {NULL};
  /* The error code passes through int32_t first, so a negative code is sign-extended before it is
     compared with the 64-bit result. */
  if (!getFaxInfo || getFaxInfo(kMissing) != (LONGLONG)(int32_t)FAXKIT_E_CANNOT_OPEN) {
    fprintf(stderr, "GetFaxInfoW on a missing file does not answer FAXKIT_E_CANNOT_OPEN\n");
    ++failures;
  }
  if (!getVerEx || getVerEx() != 11) {
    fprintf(stderr, "GetVerEx does not answer 11\n");
    ++failures;
  }
  char output[64];
  WCHAR output16[64];
  snprintf(output, sizeof output, "/tmp/faxkit-exports-%ld.tif", (long)getpid());
  /* Widens the ASCII path one char at a time and stops right after copying the terminating zero. */
  for (size_t i = 0; i < sizeof output16 / sizeof output16[0]; ++i)
    if ((output16[i] = (WCHAR)(unsigned char)output[i]) == 0) break;
  /* With no page the call must answer FAXKIT_GLUE_NOTHING and must not create the output file. Any
     file left behind is removed. */
  if (!glue || glue(output16, noInputs, NULL, NULL, NULL, NULL, 0, 0x4, NULL) != FAXKIT_GLUE_NOTHING ||
      access(output, F_OK) == 0) {
    fprintf(stderr, "GlueFaxsExExW with no page does not answer FAXKIT_GLUE_NOTHING, or leaves a file\n");
    unlink(output);
    ++failures;
  }

  /* Exactly the header's names: every defined dynamic symbol is listed. */
  char command[4200];
  snprintf(command, sizeof command, "nm -D --defined-only '%s'", argv[1]);
  FILE* nm = popen(command, "r");
  if (!nm) {
    fprintf(stderr, "cannot run nm\n");
    return 1;
  }
  char line[4096];
  size_t exported = 0;
  while (fgets(line, sizeof line, nm)) {
    char address[64], type[8], name[3000];
    if (sscanf(line, "%63s %7s %2999s", address, type, name) != 3) continue;
    /* Absolute symbols are skipped so that only real code and data names are counted. */
    if (type[0] == 'A') continue; /* the version node */
    /* Cuts the @version suffix so the name can be compared with the header's list. */
    char* at = strchr(name, '@');
    if (at) *at = 0;
    ++exported;
    if (!listed(name)) {
      fprintf(stderr, "exported but not in the header: %s\n", name);
      ++failures;
    }
  }
  if (pclose(nm) != 0) {
    fprintf(stderr, "nm failed\n");
    ++failures;
  }
  /* Every exported name was checked against the list and the list has no duplicates, so equal
     counts mean each listed name is exported too. */
  if (exported != kCount) {
    fprintf(stderr, "the library exports %zu names, the header lists %zu\n", exported, kCount);
    ++failures;
  }
  dlclose(library);
  if (failures) fprintf(stderr, "%d failures\n", failures);
  else printf("%zu exports bound\n", kCount);
  return failures ? 1 : 0;
}
