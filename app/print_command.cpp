/*
 * Prints a view through its ordinary Draw by swapping the printer's DC into the global drawing
 * state gDraw. DoIt runs PrintView, which saves that state, shows the dialog, installs the printer
 * and calls PrintPage. PrintPage takes its DC from gDraw and its size from fPrintFrame, so both
 * must be set first. One restore closure serves the normal end and the failure path.
 */
#include "app/print_command.h"

#include <new>

#include "app/offscreen.h"
#include "app/view.h"
#include "toolbox/failure.h"
#include "toolbox/pictures.h"
#include "toolbox/port.h"

using namespace plat;

TPrintCommand* NewPrintCommand() {
  auto* c = new (std::nothrow) TPrintCommand;
  if (!c) return nullptr;
  c->InitFields();
  PRINTDLG& pd = c->fPrintDialog;
  pd = PRINTDLG{};
  pd.lStructSize = 52;
  // PD_RETURNDC makes the dialog hand back a printer DC, which PrintView takes over and deletes.
  pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
  pd.nFromPage = pd.nToPage = 0xFFFF;
  pd.nMinPage = pd.nMaxPage = 1;
  pd.nCopies = 1;
  return c;
}

void TPrintCommand::InitPrintCommand(int16_t number, TView* view) {
  InitCommandBase(number, view ? view->fDocument : nullptr, view, nullptr);
  fPrintView = view;
}

// A 2400 by 3150 page and a 500 by 400 frame give 4 and 7, so the factor is 4; a frame 3000 wide
// gives 0.
int16_t TPrintCommand::WholeScale(int horzRes, int vertRes, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const auto h = static_cast<int16_t>(static_cast<int16_t>(horzRes) / static_cast<int16_t>(width));
  const auto v = static_cast<int16_t>(static_cast<int16_t>(vertRes) / static_cast<int16_t>(height));
  return h < v ? h : v;
}

void TPrintCommand::PrintView() {
  if (!fPrintView) return;
  fPrintFrame = fPrintView->GetViewExtentRect();
  // The drawing state the printing replaces: the port with its DC (the held context), the
  // origin, the focused view and the output flags.
  SKDrawingState saved;
  skSaveDrawingState(&saved);
  const HDC savedDC = gDraw.dc;
  const HWND savedWindow = gDraw.window, savedHeld = gDraw.heldWindow;
  const int16_t savedPhase = gDraw.phase;
  HDC printer = 0;
  SKPort printPort;
  auto restore = [&] {
    gDraw.printing = false;
    gDraw.pictureDrawing = false;
    // A failure in the middle of drawing can leave a picture open.
    if (gDraw.recording) skClosePicture();
    gDraw.focusedView = nullptr;
    gDraw.port = saved.port;
    gDraw.dc = savedDC;
    gDraw.window = savedWindow;
    gDraw.heldWindow = savedHeld;
    gDraw.phase = savedPhase;
    gDraw.originH = saved.originH;
    gDraw.originV = saved.originV;
    gDraw.focusedView = saved.focusedView;
    if (printer) DeleteDC(printer);
    // Cleared so that a second run, after a failure late in the first, does not delete the DC
    // twice.
    printer = 0;
    skDisposePort(&printPort, 0);
  };
  OnFailure(
      [&] {
        // A cancelled dialog leaves before gDraw is changed here, so there is nothing to restore.
        if (!PrintDlg(&fPrintDialog) || !fPrintDialog.hDC) return;
        printer = fPrintDialog.hDC;
        fPrintDialog.hDC = 0;
        WaitCursor wait;
        // The printer's context is held as the current DC of a port of no window, so every
        // view draws into it while printing.
        skInitPort(&printPort);
        gDraw.focusedView = nullptr;
        gDraw.port = &printPort;
        gDraw.dc = printer;
        gDraw.window = nullptr;
        gDraw.heldWindow = nullptr;
        gDraw.phase = 0;
        gDraw.pictureDrawing = true;
        gDraw.printing = true;
        PrintPage();
        restore();
      },
      [&](const Failure&) { restore(); });
  if (auto* offscreen = dynamic_cast<TOffScreenView*>(fPrintView))
    if (offscreen->fManager) offscreen->fManager->InvalAllIfShown();
}

bool TPrintCommand::PrintPage() {
  const HDC dc = gDraw.dc;
  DOCINFO info;
  info.cbSize = 10;
  info.lpszDocName = "print";
  const int16_t scale = WholeScale(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES),
                                   fPrintFrame.right - fPrintFrame.left, fPrintFrame.bottom - fPrintFrame.top);
  // An empty view or one larger than the page prints nothing but an empty page.
  const int16_t s = scale > 0 ? scale : 0;
  SetMapMode(dc, MM_ISOTROPIC);
  // In MM_ISOTROPIC the window extent has to be set before the viewport extent. One view unit then
  // covers s printer dots.
  SetWindowExt(dc, 1, 1);
  if (s > 0) SetViewportExt(dc, s, s);
  // Clip regions are in device dots, hence the factor: at scale 4 a frame of 500 by 400 clips to
  // 2000 by 1600.
  HRGN clip = CreateRectRgn(s * fPrintFrame.left, s * fPrintFrame.top, s * fPrintFrame.right, s * fPrintFrame.bottom);
  SelectClipRgn(dc, clip);
  // SelectClipRgn works on a copy, so the region can go at once.
  DeleteObject(clip);
  if (StartDoc(dc, &info) <= 0) return false;
  bool printed = true;
  if (StartPage(dc) > 0) {
    if (s > 0) fPrintView->Draw(fPrintFrame);
    if (EndPage(dc) < 0) printed = false;
  } else {
    printed = false;
  }
  // Reached also when the page was refused, so that the started job is closed.
  if (EndDoc(dc) < 0) printed = false;
  return printed;
}
