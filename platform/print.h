// The print dialog and the printer's device context: a printer DC draws one page at a time as
// vector output (shapes, lines at least a quarter of a point wide, and text as text) into the
// document the dialog chose (a printer, or a PDF file where no printer exists). The dialog
// starts from the printer or the file that the last print went to.
#pragma once

#include <string>

#include <QImage>

#include "platform/gdi.h"

namespace plat {

constexpr DWORD PD_NOSELECTION = 0x4;
constexpr DWORD PD_NOPAGENUMS = 0x8;
constexpr DWORD PD_RETURNDC = 0x100;

struct PRINTDLG {
  DWORD lStructSize = 52;
  HWND hwndOwner = nullptr;
  void* hDevMode = nullptr;
  void* hDevNames = nullptr;
  HDC hDC = 0;  // out: the printer's context with PD_RETURNDC
  DWORD Flags = 0;
  WORD nFromPage = 0, nToPage = 0, nMinPage = 0, nMaxPage = 0, nCopies = 0;
};

// Runs the print dialog modally; with PD_RETURNDC the chosen printer's context is in hDC
// (to be freed with DeleteDC). FALSE on Cancel. While dialog scripting is on it takes the next
// queued print answer instead (none queued: cancelled and counted as unanswered).
BOOL PrintDlg(PRINTDLG* pd);
// The next print dialog ends with OK, printing to the PDF file `path` on a page of
// `horzRes` by `vertRes` dots (at `dpi` dots per inch), or with Cancel.
void QueuePrintAnswer(bool ok, const std::string& path = {}, int horzRes = 0, int vertRes = 0, int dpi = 300);

struct DOCINFO {
  int cbSize = 10;
  const char* lpszDocName = nullptr;
  const char* lpszOutput = nullptr;
};
// The print job of a printer DC: each answers above 0 (StartDoc: the job number) on success
// and 0 or less when the DC is no printer's or the call is out of order.
int StartDoc(HDC hdc, const DOCINFO* info);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);

// What the printer layer last did, for tests: the last page ended as an image (kept for the
// scripted dialog's prints only; null when none since the start), how many printer DCs are
// alive.
QImage LastPrintedPage();
int LivePrinterContexts();

}  // namespace plat
