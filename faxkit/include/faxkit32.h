/* The public interface of libfaxkit32.so, in C.
 *
 * Callers load the library at run time and look its exports up by name; this
 * header is the contract they bind against: the records that cross the
 * boundary, the status values, and one function type per export
 * (<name>_fn; FAXKIT32_EXPORTS lists every export with its result and
 * arguments). The library's own export files are compiled against these
 * declarations, and its version script exports exactly these names.
 *
 * Conventions: paths of the W forms are UTF-16, of the others the ANSI code
 * page; page numbers start at 1. Bitmaps are handles of the platform's
 * bitmap table; bitmaps and memory blocks handed out belong to the caller
 * (DeleteObject, LocalFree, GlobalFree as each export says). No export
 * throws: failures come back as the status values below.
 */
#ifndef FAXKIT32_H
#define FAXKIT32_H

#include <stddef.h>
#include <stdint.h>

/* --- basic types (the same as the platform's) ----------------------------- */

#ifdef __cplusplus
typedef char16_t WCHAR;
#define FAXKIT32_DEFAULT(value) = value
#else
typedef uint16_t WCHAR; /* a UTF-16 code unit */
#define FAXKIT32_DEFAULT(value)
#endif
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef int64_t LONGLONG;
typedef DWORD COLORREF;
typedef void* HANDLE;
typedef void* HGLOBAL;
typedef struct HBITMAP__* HBITMAP;
typedef struct HDC__* HDC;
typedef struct HWND__* HWND;
typedef struct HBRUSH__* HBRUSH;
typedef struct BITMAPINFO BITMAPINFO; /* a packed device-independent bitmap's head */
struct tiff;                          /* libtiff's TIFF */

/* --- records ------------------------------------------------------------- */

/* Facts about one page (64 bytes), zero-filled before use. */
typedef struct FaxPageInfo {
  int32_t width;       /* ImageWidth in pixels */
  int32_t length;      /* ImageLength in rows */
  int32_t xres;        /* dots per inch, truncated; 200 when absent */
  int32_t yres;
  int32_t bits;        /* bits per pixel: 1, 8 or 24 */
  int32_t resclass;    /* resolution class, low byte only */
  int32_t compression; /* TIFF Compression value */
  int32_t t4options;   /* T4Options, only for compression 3 */
  int32_t photometric; /* PhotometricInterpretation */
  int32_t dataoffset;  /* file offset of the single strip when it can be copied unchanged, else 0 */
  int32_t datasize;    /* byte count of that strip */
  int32_t pages;       /* pages in the document */
  int32_t coding;      /* coding kind (FAXKIT_CODING_...) */
  int32_t fillorder;   /* FillOrder, default 1 */
  int32_t reserved[2]; /* zero */
} FaxPageInfo;

/* Document information: kind 1 followed by five strings, any of which may be
 * null. Where an export takes "information", a single string (whose first
 * 32 bits are not 1) is the Subject. */
typedef struct TDocInfoW {
  int32_t kind FAXKIT32_DEFAULT(1);
  const WCHAR* Subject FAXKIT32_DEFAULT(NULL);
  const WCHAR* Creator FAXKIT32_DEFAULT(NULL);
  const WCHAR* Producer FAXKIT32_DEFAULT(NULL);
  const WCHAR* Author FAXKIT32_DEFAULT(NULL);
  const WCHAR* Title FAXKIT32_DEFAULT(NULL);
} TDocInfoW;

typedef struct TDocInfoA {
  int32_t kind FAXKIT32_DEFAULT(1);
  const char* Subject FAXKIT32_DEFAULT(NULL);
  const char* Creator FAXKIT32_DEFAULT(NULL);
  const char* Producer FAXKIT32_DEFAULT(NULL);
  const char* Author FAXKIT32_DEFAULT(NULL);
  const char* Title FAXKIT32_DEFAULT(NULL);
} TDocInfoA;

#pragma pack(push, 1)

/* One printed word of the text layer, single-byte text (276 bytes). */
typedef struct TOCRPackWord {
  uint16_t LangId;     /* code page (1250-1254 or >= 255) or language id (< 255: 9 English, 25 Russian) */
  uint16_t Confidence; /* 0 for printed text */
  int16_t Left;        /* box in page pixels, top from the top of the page */
  int16_t Top;
  int16_t Right;
  int16_t Bottom;
  uint16_t Angle;      /* 0, or 270 for landscape text kept in portrait raster coordinates */
  uint16_t FontSize;   /* points */
  uint16_t RegionId;
  uint16_t LineId;     /* read back from a PDF: the horizontal scale */
  char Text[256];      /* NUL-terminated */
} TOCRPackWord;

/* The same word with UTF-16 text (536 bytes). */
typedef struct TOCRPackWordW {
  uint16_t LangId;
  uint16_t Confidence;
  int16_t Left;
  int16_t Top;
  int16_t Right;
  int16_t Bottom;
  uint16_t Angle;
  uint16_t FontSize;
  uint16_t RegionId;
  uint16_t LineId;
  uint16_t reserv1; /* 0 */
  uint16_t reserv2; /* 0 */
  WCHAR Text[256];  /* NUL-terminated */
} TOCRPackWordW;

/* One page of the text layer as the read functions hand it out (LocalAlloc,
 * freed by the caller with LocalFree): this head, then nPageWords records
 * (TOCRPackWord from the ANSI functions, TOCRPackWordW from the W ones). */
typedef struct TOCRData {
  int32_t width; /* page image size and resolution */
  int32_t height;
  int32_t xres;
  int32_t yres;
  int32_t Pages;      /* pages of the document */
  int32_t nPageWords; /* records that follow */
} TOCRData;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(FaxPageInfo) == 64, "FaxPageInfo is 64 bytes");
static_assert(sizeof(TOCRPackWord) == 276, "text record layout");
static_assert(sizeof(TOCRPackWordW) == 536, "wide text record layout");
static_assert(sizeof(TOCRData) == 24, "text layer page head layout");
#else
_Static_assert(sizeof(FaxPageInfo) == 64, "FaxPageInfo is 64 bytes");
_Static_assert(sizeof(TOCRPackWord) == 276, "text record layout");
_Static_assert(sizeof(TOCRPackWordW) == 536, "wide text record layout");
_Static_assert(sizeof(TOCRData) == 24, "text layer page head layout");
#endif

/* Coding kinds of FaxPageInfo.coding. */
#define FAXKIT_CODING_OTHER 0
#define FAXKIT_CODING_PACKBITS 1
#define FAXKIT_CODING_LZW 2
#define FAXKIT_CODING_G3_1D 3
#define FAXKIT_CODING_G3_2D 4
#define FAXKIT_CODING_JPEG_LAB 5 /* JPEG with PhotometricInterpretation 8 */
#define FAXKIT_CODING_JPEG 6
#define FAXKIT_CODING_DEFLATE 7
#define FAXKIT_CODING_G4 8

/* --- status values ---------------------------------------------------------
 * Callers hard-code these numbers: never renumber. Each family of exports has
 * its own form, named here once. */

/* Page reading and page facts (GetFaxInfo..., GetTiff..., HBitmap...Load...,
 * BlindFaxPageLoad..., ReadFaxBlockInfo..., GetOcrData...): a 32-bit status
 * whose low 16 bits have bit 15 set; as a 64-bit result the upper half is all
 * ones. */
#define FAXKIT_E_CANNOT_OPEN 0xFFFFFFFFu     /* file cannot be opened */
#define FAXKIT_E_READ 0xFFFEFFFFu            /* read error, or a reduction factor not allowed */
#define FAXKIT_E_TEMP_FILE 0xFFFDFFFFu       /* the page's temporary description cannot be made (PDF pages) */
#define FAXKIT_E_NOT_SUPPORTED 0xFFF7FFFFu   /* format not supported */
#define FAXKIT_E_NO_FAX_PAGE 0xFFF7FFF7u     /* block reader: no fax page of the expected form */
#define FAXKIT_E_NO_SUCH_PAGE 0xFFF6FFFFu    /* the page does not exist */
#define FAXKIT_E_NO_MEMORY 0xFFF5FFFFu       /* out of memory */
#define FAXKIT_E_LOCK 0xFFF4FFFFu            /* memory block could not be locked */
#define FAXKIT_E_BITMAP 0xFFC6FFFFu          /* the bitmap could not be created */
#define FAXKIT_E_TIFF_EXCEPTION 0xFFC5FFFFu  /* exception while decoding a TIFF page */
#define FAXKIT_E_BLOCK_EXCEPTION 0xFFF7FFC5u /* exception in the block reader */

/* Reading our PDFs back (GetPdfPageInfo, GetPdfInfo(W), and the PDF branch of
 * the reading exports): besides the page statuses above, small negatives. */
#define FAXKIT_PDF_DAMAGED_XREF (-9)  /* damaged cross-reference data */
#define FAXKIT_PDF_NOT_OURS (-10)     /* not a PDF of the accepted form, or no such page */
#define FAXKIT_PDF_NO_MEMORY (-11)

/* Writers (Tiff2PdfExW, Tiff2Pdf, AddOcrData2Pdf, AddOcrData2Tif(W)). */
#define FAXKIT_WRITE_DONE 0
#define FAXKIT_WRITE_NO_MEMORY (-1)
#define FAXKIT_WRITE_SOURCE_UNREADABLE (-2) /* the TIFF cannot be read */
#define FAXKIT_WRITE_NOT_CREATED (-3)       /* the output cannot be created */
#define FAXKIT_WRITE_NOT_NORMALISED (-4)    /* AddOcrData2Tif(W): the source could not be rewritten */

/* The assembler (GlueFaxs..., GlueColorFaxs, GlueFaxPagesW, AddHeader2Fax(W)):
 * the page count << 16 on success; a failure repeats its code in both 16-bit
 * halves (or is a page status above when a source page cannot be read).
 * After a failure errno holds the system's reason when the output could not
 * be created or written, and 0 otherwise. */
#define FAXKIT_GLUE_FAILED(result) (((result)&0x8000u) != 0)
#define FAXKIT_GLUE_PAGE_FAILED 0xFFC6FFC6u    /* a page bitmap could not be made, read or encoded */
#define FAXKIT_GLUE_DAMAGED_OUTPUT 0xFFF7FFF7u /* the existing output is not a fax TIFF we can extend */
#define FAXKIT_GLUE_NOTHING 0xFFF6FFF6u        /* no page to write */
#define FAXKIT_GLUE_NO_MEMORY 0xFFF5FFF5u      /* no memory for the work area */
#define FAXKIT_GLUE_NOT_CREATED 0xFFF3FFF3u    /* the output cannot be created */
#define FAXKIT_GLUE_CANNOT_OPEN 0xFFFFFFFFu    /* the existing output cannot be opened */
#define FAXKIT_GLUE_EXCEPTION 0xFFC5FFC5u      /* an exception was caught */

/* Encoding one bitmap (SaveBitmap2BodyMyTiff, SaveBitmap2Tiff). */
#define FAXKIT_SAVE_BITMAP_UNREADABLE 0xFFC6FFC6u
#define FAXKIT_SAVE_ENCODING_FAILED 0xFF9DFF9Du
#define FAXKIT_SAVE_NO_MEMORY 0xFFF5FFF5u

/* Descriptions. */
#define FAXKIT_DESCRIPTION_FAILED (-9)               /* SetDescriptionW, TIFF family */
#define FAXKIT_DESCRIPTION_PDF_FAILED (-9 * 65536)   /* SetDescriptionW, PDF */

/* Bitmap operations (HBitmapMash, HBitmapRotate, ConvertBitmap, ...). */
#define FAXKIT_BITMAP_FAILED (-58) /* bad source, unsupported depth, bitmap not made */

/* A work buffer could not be had: bitmap operations and the joined text
 * (GetOcrText(W)). */
#define FAXKIT_NO_WORK_MEMORY (-11)

/* --- exports ---------------------------------------------------------------
 * X(<name>, <result>, (<arguments>)) for every export, family by family. */
#define FAXKIT32_EXPORTS(X)                                                                                   \
  /* conventions and paths */                                                                                 \
  X(GetZelmarPathsW, int, (WCHAR * installFolder, WCHAR * dataFolder))                                        \
  X(GetZelmarPaths, int, (char* installFolder, char* dataFolder))                                             \
  X(GetVer, int, (void))                                                                                      \
  X(GetVerEx, int, (void))                                                                                    \
  X(GetFaxkitInfo, const char*, (void))                                                                       \
  X(IsWow64, int, (void))                                                                                     \
  X(TLOpenFileMapping, HANDLE, (const char* name, void** view))                                               \
  X(TLCloseFileMapping, int, (HANDLE section))                                                                \
  X(MyGetFileTitleW, int, (const WCHAR* path, WCHAR* out))                                                    \
  X(MyGetFileTitle, int, (const char* path, char* out))                                                       \
  /* document reading; record of HBitmapTiffPageLoad(W): an HBITMAP followed by a BITMAP */                   \
  X(GetFaxInfoW, LONGLONG, (const WCHAR* path))                                                               \
  X(GetFaxInfo, LONGLONG, (const char* path))                                                                 \
  X(GetFaxPageInfoW, LONGLONG, (const WCHAR* path, int page))                                                 \
  X(GetFaxPageInfo, LONGLONG, (const char* path, int page))                                                   \
  X(GetTiffInfoW, LONGLONG, (const WCHAR* path, FaxPageInfo** records))                                       \
  X(GetTiffInfo, LONGLONG, (const char* path, FaxPageInfo** records))                                         \
  X(GetTiffPageInfoW, LONGLONG, (const WCHAR* path, FaxPageInfo* info, int page))                             \
  X(GetTiffPageInfo, LONGLONG, (const char* path, FaxPageInfo* info, int page))                               \
  X(HBitmapFaxPageLoadW, LONGLONG, (const WCHAR* path, HBITMAP* out, int page, DWORD flags))                  \
  X(HBitmapFaxPageLoad, LONGLONG, (const char* path, HBITMAP* out, int page, DWORD flags))                    \
  X(HBitmapTiffPageLoadW, LONGLONG, (const WCHAR* path, void* record, int page, DWORD flags))                 \
  X(HBitmapTiffPageLoad, LONGLONG, (const char* path, void* record, int page, DWORD flags))                   \
  X(BlindFaxPageLoadW, LONGLONG,                                                                              \
    (const WCHAR* path, HGLOBAL* out, int page, int factor, int firstRow, DWORD flags))                       \
  X(BlindFaxPageLoad, LONGLONG, (const char* path, HGLOBAL* out, int page, int factor, int firstRow, DWORD flags)) \
  X(FaxPageLoadW, int,                                                                                        \
    (const WCHAR* path, void* rowBuffer, int page, int factor, int rows, int firstRow, DWORD flags))          \
  X(FaxPageLoad, int, (const char* path, void* rowBuffer, int page, int factor, int rows, int firstRow, DWORD flags)) \
  X(ReadFaxBlockInfoW, LONGLONG,                                                                              \
    (const WCHAR* path, void* work, int page, int blockOffset, HANDLE* file, int* dataLength, int* coding))  \
  X(ReadFaxBlockInfo, LONGLONG,                                                                               \
    (const char* path, void* work, int page, int blockOffset, HANDLE* file, int* dataLength, int* coding))   \
  /* bitmap operations */                                                                                     \
  X(CreateNeedBitmap, HBITMAP, (int width, int height, int bitsPerPixel, int dimWidth, int dimHeight))        \
  X(SetColorInfo, int, (BITMAPINFO * info))                                                                   \
  X(ConvertBitmap, HBITMAP, (HBITMAP bitmap, int type, int unused))                                           \
  X(HBitmapMash, int, (int width, int height, HBITMAP source, HBITMAP* out, int flags))                       \
  X(HBitmapRotate, int, (HBITMAP source, HBITMAP * out, int mode))                                            \
  X(HBitmapRotate2, int, (HBITMAP source, HBITMAP * out, int mode))                                           \
  X(Rotate, int, (HGLOBAL block, int count, int mode))                                                        \
  X(BlindFaxRotate, int, (HGLOBAL block, int count, int mode, HGLOBAL* out))                                  \
  X(HBitmapDraw, int,                                                                                         \
    (HDC dc, HBITMAP bitmap, int x, int y, int width, int height, int sourceX, int sourceY, HBRUSH brush))   \
  X(StretchBitmap, int,                                                                                       \
    (HDC dc, int x, int y, int width, int height, HBITMAP bitmap, const BITMAPINFO* packedDib, int flags,    \
     HBRUSH brush))                                                                                           \
  X(StretchBitmapBuf, int, (HDC dc, int x, int y, int width, int height, const BYTE* rows, int count, DWORD rop)) \
  X(StretchDIB2HBitmap, int,                                                                                  \
    (HBITMAP target, int x, int y, int width, int height, const BITMAPINFO* packedDib, int sourceX,          \
     int sourceY, int sourceWidth, int sourceHeight))                                                         \
  X(StretchHBitmap, int,                                                                                      \
    (HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY, int sourceWidth, \
     int sourceHeight, DWORD rop))                                                                            \
  X(StretchHBitmap2HBitmap, int,                                                                              \
    (HBITMAP target, int x, int y, int width, int height, HBITMAP source, int sourceX, int sourceY,          \
     int sourceWidth, int sourceHeight))                                                                      \
  X(StretchHBitmap2HBitmapH, int,                                                                             \
    (HBITMAP target, int x, int y, int width, int height, HBITMAP source, int sourceX, int sourceY,          \
     int sourceWidth, int sourceHeight))                                                                      \
  X(TransparentHBitmap, int, (HDC dc, int x, int y, int width, int height, HBITMAP bitmap, COLORREF transparent)) \
  X(TransparentHBitmap2HBitmap, int,                                                                          \
    (HBITMAP target, int x, int y, int width, int height, HBITMAP bitmap, COLORREF transparent))             \
  X(RGB2Gray, int, (const BYTE* bgr, BYTE* grey, int pixels))                                                 \
  X(RGB2GrayW, int, (const BYTE* bgr, WORD* grey, int pixels))                                                \
  X(Gray2GrayW, int, (const BYTE* greyIn, WORD* grey, int pixels))                                            \
  X(Gray2BW, int,                                                                                             \
    (const BYTE* grey, int greyStride, int width, int rows, BYTE* out, int outStride, int method,            \
     BYTE xorMask))                                                                                           \
  /* PDF writer and reader */                                                                                 \
  X(Tiff2PdfExW, int,                                                                                         \
    (const WCHAR* pdf, const WCHAR* tiff, const void* info, const int32_t* counts,                           \
     const TOCRPackWordW* const* records, uint32_t flags))                                                    \
  X(Tiff2Pdf, int,                                                                                            \
    (const char* pdf, const char* tiff, const void* info, const int32_t* counts,                             \
     const TOCRPackWord* const* records))                                                                     \
  X(GetPdfPageInfo, LONGLONG, (const char* path, FaxPageInfo* info, int page))                                \
  X(GetPdfInfoW, LONGLONG, (const WCHAR* path, FaxPageInfo** records))                                        \
  X(GetPdfInfo, LONGLONG, (const char* path, FaxPageInfo** records))                                          \
  X(AddPagePicturesW, int, (const WCHAR* pictures, int32_t page, HBITMAP unburnt, HBITMAP burnt))             \
  X(Tiff2PdfPicturesW, int,                                                                                   \
    (const WCHAR* pdf, const WCHAR* tiff, const WCHAR* pictures, const void* info, const int32_t* counts,     \
     const TOCRPackWordW* const* records, uint32_t flags))                                                    \
  /* assembly and description */                                                                              \
  X(GlueFaxsExExW, uint32_t,                                                                                  \
    (const WCHAR* output, const void* const* inputs, const void* info, const WCHAR* above,                   \
     const WCHAR* over, const WCHAR* below, int offset, uint32_t flags, const void* cover))                   \
  X(GlueFaxsExEx, uint32_t,                                                                                   \
    (const char* output, const void* const* inputs, const void* info, const char* above, const char* over,   \
     const char* below, int offset, uint32_t flags, const void* cover))                                       \
  X(GlueFaxs, uint32_t, (const char* output, const void* const* inputs, uint32_t flags))                      \
  X(GlueFaxsEx, uint32_t, (int job, const char* output, const void* const* inputs, const void* info, uint32_t flags)) \
  X(GlueColorFaxs, uint32_t, (const char* output, const void* const* inputs, const void* info, uint32_t flags)) \
  X(GlueFaxPagesW, uint32_t,                                                                                  \
    (const WCHAR* output, const WCHAR* input, int32_t firstPage, int32_t lastPage, const void* info,         \
     uint32_t flags))                                                                                         \
  X(SaveBitmap2BodyMyTiff, uint32_t,                                                                          \
    (HBITMAP bitmap, intptr_t file, int compression, uint32_t t4options, int jpegQuality,                    \
     int jpegPhotometric, int* photometric))                                                                  \
  X(SaveBitmap2Tiff, uint32_t,                                                                                \
    (HBITMAP bitmap, struct tiff * tif, int compression, uint32_t t4options, int jpegQuality,                \
     int jpegPhotometric))                                                                                    \
  X(AddHeader2FaxW, uint32_t, (const WCHAR* source, const WCHAR* output))                                     \
  X(AddHeader2Fax, uint32_t, (const char* source, const char* output))                                        \
  X(HBitmapFaxPageLoadWithHeaderW, LONGLONG, (const WCHAR* path, HBITMAP* out, int page, DWORD flags))        \
  X(HBitmapFaxPageLoadWithHeader, LONGLONG, (const char* path, HBITMAP* out, int page, DWORD flags))          \
  X(SetDescriptionW, int, (const WCHAR* path, const void* info))                                              \
  X(GetDescriptionW, int, (const WCHAR* path, void* out))                                                     \
  /* mail */                                                                                                  \
  X(SendMailOutlookDialog, intptr_t,                                                                          \
    (HWND window, const char* address, const char* name, const char* subject, const char* body,              \
     const char* attachment))                                                                                 \
  X(GetMapiProfiles, int, (int rows, char* slots))                                                            \
  /* text layer */                                                                                            \
  X(AddOcrData2Tif, int,                                                                                      \
    (const char* output, const char* source, const int32_t* counts, const TOCRPackWord* const* records,      \
     const char* title, int reserved))                                                                        \
  X(AddOcrData2TifW, int,                                                                                     \
    (const WCHAR* output, const WCHAR* source, const int32_t* counts, const TOCRPackWordW* const* records,    \
     const WCHAR* title, int reserved))                                                                       \
  X(AddOcrData2Pdf, int,                                                                                      \
    (const char* pdf, const char* tiff, const int32_t* counts, const TOCRPackWord* const* records,           \
     const void* info, uint32_t flags))                                                                       \
  X(GetOcrData, LONGLONG, (const char* path, int page, TOCRData** out))                                       \
  X(GetOcrDataW, LONGLONG, (const WCHAR* path, int page, TOCRData** out))                                     \
  X(GetOcrText, int, (const char* path, char** whole, char** heading))                                        \
  X(GetOcrTextW, int, (const WCHAR* path, WCHAR** whole, WCHAR** heading))                                    \
  X(FindOcrTexts, int, (const TOCRData* const* pages, const char* query))                                     \
  X(FindOcrTextsW, int, (const TOCRData* const* pages, const WCHAR* query))                                   \
  X(FindOcrLanguages, int, (uint32_t * languages))                                                            \
  /* process launch in the user's session */                                                                  \
  X(ExecInUserSessionW2, DWORD, (const WCHAR* commandLine, const WCHAR* user, int show, DWORD* error))        \
  X(ExecInUserSessionW, DWORD, (const WCHAR* commandLine, const char* user, int show))                        \
  X(ExecInUserSession, DWORD, (const char* commandLine, const char* user, int show))                          \
  X(ExecInSession, DWORD, (const char* commandLine, const char* station, int show))                           \
  X(ExecAsCurrentUserW, DWORD, (const WCHAR* commandLine, int show))                                          \
  X(ExecAsCurrentUser, DWORD, (const char* commandLine, int show))                                            \
  X(CreateProcessAndWaitStoppedItW, int,                                                                      \
    (const WCHAR* commandLine, int show, DWORD limitMs, DWORD* exitCode, int* stop))                         \
  X(CreateProcessAndWaitStoppedIt, int,                                                                       \
    (const char* commandLine, int show, DWORD limitMs, DWORD* exitCode, int* stop))                          \
  X(GetUserProcessIdW, DWORD, (const WCHAR* program, const WCHAR* user))                                      \
  X(GetUserProcessId, DWORD, (const char* program, const char* user))                                         \
  X(GetConsoleProcessIdW, DWORD, (const WCHAR* program))                                                      \
  X(GetConsoleProcessId, DWORD, (const char* program))                                                        \
  X(TestProcessExecW, DWORD, (BOOL skipSelf, const WCHAR* program))                                           \
  X(TestProcessExec, DWORD, (BOOL skipSelf, const char* program))                                             \
  X(FindWTSIdW, int, (const WCHAR* subject, int mode, const WCHAR* text, WCHAR* output))                      \
  X(FindWTSId, int, (const char* subject, int mode, const char* text, char* output))                          \
  X(SendMessage2ConcoleW, BOOL,                                                                               \
    (const WCHAR* title, const WCHAR* message, DWORD style, DWORD timeout, DWORD* response, BOOL wait))      \
  X(SendMessage2Concole, BOOL,                                                                                \
    (const char* title, const char* message, DWORD style, DWORD timeout, DWORD* response, BOOL wait))        \
  /* line coder */                                                                                            \
  X(cod1, BYTE*, (const BYTE* line, int inputBytes, BYTE* out, int minimumBits))

/* One function type per export: <name>_fn. */
#define FAXKIT32_FUNCTION_TYPE(name, result, arguments) typedef result name##_fn arguments;
FAXKIT32_EXPORTS(FAXKIT32_FUNCTION_TYPE)
#undef FAXKIT32_FUNCTION_TYPE

/* Declarations for code that links against the library (the library itself,
 * and tests); programs that load it at run time use the types above. */
#ifdef FAXKIT32_DECLARE_EXPORTS
#ifdef __cplusplus
extern "C" {
#endif
#define FAXKIT32_DECLARATION(name, result, arguments) __attribute__((visibility("default"))) name##_fn name;
FAXKIT32_EXPORTS(FAXKIT32_DECLARATION)
#undef FAXKIT32_DECLARATION
#ifdef __cplusplus
}
#endif
#endif

#endif /* FAXKIT32_H */
