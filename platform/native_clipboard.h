// Global memory blocks and the clipboard. The clipboard keeps its data in the layer (so it
// works where the platform has none, as under `offscreen`) and mirrors it to QClipboard.
#pragma once

#include "platform/platform_types.h"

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
  CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_SYLK = 4, CF_DIF = 5, CF_TIFF = 6, CF_OEMTEXT = 7,
  CF_DIB = 8, CF_PALETTE = 9, CF_RIFF = 11, CF_WAVE = 12, CF_OWNERDISPLAY = 0x0080, CF_DSPTEXT = 0x0081,
  CF_DSPBITMAP = 0x0082, CF_DSPMETAFILEPICT = 0x0083,
  CF_PRIVATEFIRST = 0x0200, CF_PRIVATELAST = 0x02FF  // a program's own formats, without a name
};
// Sent to the first window of the clipboard-viewer chain when the clipboard's contents
// change, and when a window leaves the chain.
enum : UINT { WM_DRAWCLIPBOARD = 0x0308, WM_CHANGECBCHAIN = 0x030D };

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
// The formats in the order they were put on the clipboard: the one after `format` (the first
// for 0); 0 after the last.
UINT EnumClipboardFormats(UINT format);
HWND GetClipboardOwner();
// Changes whenever the clipboard's contents change (emptied, data put, another program's taken).
DWORD GetClipboardSequenceNumber();
// The first format of the list that the clipboard holds; 0 when it is empty, -1 when it holds
// none of them.
int GetPriorityClipboardFormat(const UINT* formats, int count);
// The registered name of a format (at most size - 1 characters, NUL-terminated); its length,
// 0 for a format without a registered name.
int GetClipboardFormatName(UINT format, char* name, int size);
// The clipboard-viewer chain: the window becomes its first viewer and gets WM_DRAWCLIPBOARD
// after every change of the contents; answers the viewer it comes before (to pass the
// messages on to). ChangeClipboardChain takes a window out: the first viewer is told by
// WM_CHANGECBCHAIN (wParam the leaving window, lParam the one after it).
HWND SetClipboardViewer(HWND viewer);
BOOL ChangeClipboardChain(HWND remove, HWND next);

}  // namespace plat
