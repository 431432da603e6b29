// The main world view's helpers for input: the view that frames the in-place text editor.
#pragma once

#include <cstdint>

#include "core/command.h"
#include "app/view.h"
#include "run/runcmd.h"
#include "run/textedit.h"

class TMainWorldView;
class TActionButton;
class TGadget;

// The hidden view of the main view that holds the in-place editor of the edited text box.
class TEditFrameView : public TView, public TextEditHost {
 public:
  void IEditFrameView(TDocument* document, TMainWorldView* superView);
  void Draw(const SKRect& rect) override;
  void Resize(int32_t width, int32_t height, bool invalidate) override;

  plat::HWND EditParentWindow() override;
  TTextBoxEditor* EditControl() override { return fEditControl; }
  void SetEditControl(TTextBoxEditor* editor) override { fEditControl = editor; }
  void EndEditingFromEditor() override;
  void RedrawUncovered() override;
  bool RemovesEmptyBox() override;

  int16_t fInsets[4] = {0, 0, 0, 0};  // left, top, right, bottom
  TMainWorldView* fMainView = nullptr;
  TTextBoxEditor* fEditControl = nullptr;
  // Set while the edited box leaves the world: its editing ends without removing it again.
  int16_t fBoxLeaving = 0;
};

// A press on a button's face: the button tracks the mouse inside a run command, which shows
// the world's current frame meanwhile; the button acts at its release over its face.
class TGadgetRunCmd : public TRunCmd {
 public:
  // The gadget is an action button or an input, the drag target the press works.
  void IGadgetRunCmd(TDocument* document, TMainWorldView* view, TGadget* gadget);
  void DoIt() override;
  TCommand* TrackMouse(int16_t phase, SKLongPt anchor, SKLongPt previous, SKLongPt& next, bool moved) override;
  void BeginStep() override;
  bool ShowsProgress() override { return false; }

  TMainWorldView* fView = nullptr;
  TGadget* fGadget = nullptr;
  RunDragTarget* fControl = nullptr;
};
