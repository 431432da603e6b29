// Printing one view on one page: the print dialog chooses the printer, the view is scaled up
// by the largest whole factor that fits the page, and every drawing state is restored after,
// also when the printing fails.
#pragma once

#include "core/command.h"
#include "platform/print.h"
#include "toolbox/drawing_types.h"

class TView;

class TPrintCommand : public TMenuCommand {
 public:
  SK_CLASS(631, TMenuCommand)
  // Prints `view`; cannot undo and changes no document.
  virtual void InitPrintCommand(int16_t number, TView* view);
  void DoIt() override { PrintView(); }
  virtual void PrintView();
  // Prints the page into the held printer context; false when the print spooler refused a
  // step (the printing then stops silently).
  virtual bool PrintPage();
  // The whole factor by which a frame of `width` by `height` fills a page of `horzRes` by
  // `vertRes` dots: the smaller of the two truncated quotients; 0 for an empty frame.
  static int16_t WholeScale(int horzRes, int vertRes, int width, int height);

  SKRect fPrintFrame{};
  TView* fPrintView = nullptr;
  plat::PRINTDLG fPrintDialog{};
};

// A new print command with its defaults and dialog record, or null when memory is exhausted.
TPrintCommand* NewPrintCommand();
