// Global memory blocks and the clipboard. The clipboard keeps its data in the layer (so it
// works where the platform has none, as under `offscreen`) and mirrors it to QClipboard.
#pragma once

#include "platform/types.h"

namespace plat {

enum : UINT { GMEM_FIXED = 0, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040, GMEM_DDESHARE = 0x2000 };
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Sizes are rounded up to a multiple of 16 bytes; GlobalSize answers
// the rounded size.
HANDLE GlobalAlloc(UINT flags, DWORD size);
HANDLE GlobalReAlloc(HANDLE h, DWORD size, UINT flags);
HANDLE GlobalFree(HANDLE h);  // 0 on success
void* GlobalLock(HANDLE h);
BOOL GlobalUnlock(HANDLE h);
DWORD GlobalSize(HANDLE h);

enum : UINT {
  CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_OEMTEXT = 7, CF_DSPTEXT = 0x0081,
  CF_DSPBITMAP = 0x0082, CF_DSPMETAFILEPICT = 0x0083
};

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();  // frees what the clipboard held; the opener becomes the owner
// The clipboard owns the data from then on: a global block (text, registered formats, and
// CF_METAFILEPICT's record whose metafile it owns too) or an HBITMAP for CF_BITMAP.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);  // stays the clipboard's
BOOL IsClipboardFormatAvailable(UINT format);
UINT RegisterClipboardFormat(const char* name);  // 0xC000 and up; same name, same number
int CountClipboardFormats();
HWND GetClipboardOwner();

}  // namespace plat
