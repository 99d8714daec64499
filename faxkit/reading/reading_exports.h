// Document reading exports of libfaxkit32.so (callers bind them by name).
//
// Page numbers start at 1. "W" forms take UTF-16 paths, the others paths in
// the ANSI code page. Results are page summaries or status codes (see
// fax_types.h). Ownership: FaxPageInfo arrays from GetTiffInfo(W) are freed
// with LocalFree; bitmaps with DeleteObject; row blocks from
// BlindFaxPageLoad(W) with GlobalFree; the file handed out by
// ReadFaxBlockInfo(W) is a stdio stream (FILE*) closed with fclose.
#pragma once

#include "faxkit_export.h"
#include "platform/wintypes.h"
#include "reading/fax_types.h"
#include "reading/tiff_reader.h"

using faxkit::FaxPageInfo;
using faxkit::reading::FaxBitmapRecord;

FAXKIT_API LONGLONG GetFaxInfoW(const WCHAR* path);
FAXKIT_API LONGLONG GetFaxInfo(const char* path);
FAXKIT_API LONGLONG GetFaxPageInfoW(const WCHAR* path, int page);
FAXKIT_API LONGLONG GetFaxPageInfo(const char* path, int page);
FAXKIT_API LONGLONG GetTiffInfoW(const WCHAR* path, FaxPageInfo** records);
FAXKIT_API LONGLONG GetTiffInfo(const char* path, FaxPageInfo** records);
FAXKIT_API LONGLONG GetTiffPageInfoW(const WCHAR* path, FaxPageInfo* info, int page);
FAXKIT_API LONGLONG GetTiffPageInfo(const char* path, FaxPageInfo* info, int page);
// record points at a FaxBitmapRecord: the HBITMAP handed out, or with flag
// 0x20000 the caller's BITMAP after it.
FAXKIT_API LONGLONG HBitmapFaxPageLoadW(const WCHAR* path, HBITMAP* out, int page, DWORD flags);
FAXKIT_API LONGLONG HBitmapFaxPageLoad(const char* path, HBITMAP* out, int page, DWORD flags);
FAXKIT_API LONGLONG HBitmapTiffPageLoadW(const WCHAR* path, void* record, int page, DWORD flags);
FAXKIT_API LONGLONG HBitmapTiffPageLoad(const char* path, void* record, int page, DWORD flags);
FAXKIT_API LONGLONG BlindFaxPageLoadW(const WCHAR* path, HGLOBAL* out, int page, int factor, int firstRow,
                                      DWORD flags);
FAXKIT_API LONGLONG BlindFaxPageLoad(const char* path, HGLOBAL* out, int page, int factor, int firstRow,
                                     DWORD flags);
FAXKIT_API int FaxPageLoadW(const WCHAR* path, void* rowBuffer, int page, int factor, int rows, int firstRow,
                            DWORD flags);
FAXKIT_API int FaxPageLoad(const char* path, void* rowBuffer, int page, int factor, int rows, int firstRow,
                           DWORD flags);
FAXKIT_API LONGLONG ReadFaxBlockInfoW(const WCHAR* path, void* work, int page, int blockOffset, HANDLE* file,
                                      int* dataLength, int* coding);
FAXKIT_API LONGLONG ReadFaxBlockInfo(const char* path, void* work, int page, int blockOffset, HANDLE* file,
                                     int* dataLength, int* coding);
