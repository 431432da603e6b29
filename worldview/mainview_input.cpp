// The main world view's input: presses routed to the in-place editor, keys and menu commands
// while a text box is edited, the cursor regions of the gadgets, the scrollable area and its
// queued update, and the edit frame that holds the editor.
#include "worldview/mainview_input.h"

#include <algorithm>
#include <new>

#include "app/application.h"
#include "app/document_window.h"
#include "toolbox/port.h"
#include "platform/gdi.h"
#include "platform/message_loop.h"
#include "toolbox/failure.h"
#include "toolbox/shapes.h"
#include "toolbox/utilities.h"
#include "run/actionbutton.h"
#include "run/exportcmd.h"
#include "run/input.h"
#include "run/output.h"
#include "toolbox/blocks.h"
#include "toolbox/menus.h"
#include "world/gadget.h"
#include "world/thing.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"

namespace {

// Cursors of the regions: a gadget pressed directly, a text area, another gadget area.
constexpr int16_t kHitCursor = 1000;
constexpr int16_t kTextCursor = 1014;
constexpr int16_t kGadgetCursor = 1013;
// With the arrow or rotate tool while a press stops the running world.
constexpr int16_t kStopCursor = 1010;
constexpr int16_t kZoomInCursor = 1004;
constexpr int16_t kZoomOutCursor = 1005;

// Tools with which the text areas are pressed to edit.
bool ToolEditsText(int16_t tool) {
  // The magnifiers are in the list too, so a plain press on a text area edits the box instead of
  // zooming. With Shift or Control down, RebuildCursorRegions leaves the text region empty and the
  // magnifier gets the press.
  return tool == cArrowTool || tool == kRotateTool || tool == kZoomInTool || tool == kZoomOutTool || tool == cHiddenTool ||
         tool == kTextTool;
}

// Both coordinates are cut to 16 bits, so the point must lie within -32768..32767; 40000 would
// come out as -25536.
SKPoint Packed(int32_t h, int32_t v) { return MakeSKPoint(static_cast<int16_t>(h), static_cast<int16_t>(v)); }

}  // namespace

// ---- TEditFrameView ----

void TEditFrameView::IEditFrameView(TDocument* document, TMainWorldView* superView) {
  // The frame has neither a window nor a port of its own: the editor is a child of the main
  // view's window.
  SKLongPoint at{0, 0}, size{0, 0};
  InitView(this, document, nullptr, at, size, kSizeKept, kSizeKept);
  fShown = 0;
  fHandlesMouse = 0;
  fMainView = superView;
  fSuperView = superView;
  fNextHandler = superView;
  superView->AddSubView(this);
}

void TEditFrameView::Draw(const SKRect&) {
  const SKColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  skRGBForeColor(&black);
  skRGBBackColor(&white);
  // The dashed frame needs a nonzero value in each pair of insets: (4, 0, 0, 4) is framed, (4, 4,
  // 0, 0) is not.
  if ((fInsets[0] == 0 && fInsets[1] == 0) || (fInsets[2] == 0 && fInsets[3] == 0)) return;
  SKRect extent = GetViewExtentRect();
  skPenStyle(plat::PS_DASH);
  skFrameRect(&extent);
  // The pen style outlives this call, so it is put back to solid; otherwise whatever is drawn next
  // would be dashed too.
  skPenStyle(plat::PS_SOLID);
}

void TEditFrameView::Resize(int32_t width, int32_t height, bool invalidate) {
  // The band between the old and the new bottom edge is drawn again.
  int32_t from = std::min(fSize.v, height) - fInsets[3] - 1;
  // With the height going from 40 to 60 and a bottom inset of 3, the band runs from 40 - 3 - 1 =
  // 36 to 60, so the old bottom line is covered as well. This must come before TView::Resize,
  // while fSize still holds the old size.
  int32_t to = std::max(fSize.v, height);
  InvalidateVRect(SKLongRect{0, from, fSize.h, to});
  TView::Resize(width, height, invalidate);
}

// Answers false while BoxLeaving ends the editing, since the box is then already on its way out of
// the world.
bool TEditFrameView::RemovesEmptyBox() { return fBoxLeaving == 0; }

plat::HWND TEditFrameView::EditParentWindow() {
  return fMainView && fMainView->fOwlView ? fMainView->fOwlView->fHWindow : nullptr;
}

// The editor ends its session through the main view, so that fEditedGadget is cleared together
// with the text going back.
void TEditFrameView::EndEditingFromEditor() {
  if (fMainView) fMainView->SetEditTarget(nullptr, 0);
}

void TEditFrameView::RedrawUncovered() {
  if (fMainView) fMainView->InvalWholeDirect();
}

// ---- TMainWorldView: set-up ----

void TMainWorldView::SetUpInput() {
  // Until these regions exist, HandleMouseDown skips its text-area test and DoSetCursor leaves the
  // cursor to the world.
  fHitRgn = skNewRgnOrFail();
  fTextRgn = skNewRgnOrFail();
  fGadgetRgn = skNewRgnOrFail();
  auto* frame = new (std::nothrow) TEditFrameView;
  FailIfNull(frame);
  fEditFrame = frame;
  frame->IEditFrameView(fDocument, this);
  // No box is edited yet, so this makes the world current without moving the focus to an editor.
  Activate(true);
}

// ---- presses ----

bool TMainWorldView::HandleMouseDown(SKLongPoint point, const SKMouseEvent* event, int16_t modifiers,
                                     TCommand** command) {
  *command = nullptr;
  SKPoint p = Packed(point.h, point.v);
  if (fTextRgn && skPtInRgn(p, fTextRgn)) {
    TDrawLink* box = TextBoxAt(p);
    if (box) {
      // A press in the box already being edited skips this block, so its editor stays as it is and
      // just receives the press below.
      if (box != fEditedGadget || !fEditFrame || !fEditFrame->fEditControl) {
        if (fWorld) fWorld->PrepareForEdit();
        SetEditTarget(box, static_cast<int32_t>(p));
        // Paints the new editor at once, before the press reaches it.
        if (fEditFrame && fEditFrame->fEditControl) plat::UpdateWindow(fEditFrame->fEditControl->fHWindow);
      }
      // The press goes to the editor as a press at the same place; the platform's own event
      // flow carries the drag and the release to it (the mouse is captured until then).
      if (fEditFrame && fEditFrame->fEditControl) {
        plat::HWND edit = fEditFrame->fEditControl->fHWindow;
        plat::POINT at{point.h, point.v};
        // The point goes from the main window's client area through the screen to the editor's: a
        // press at (120, 80) with the editor's client area starting at (100, 70) arrives as (20,
        // 10).
        plat::ClientToScreen(fOwlView->fHWindow, &at);
        plat::ScreenToClient(edit, &at);
        plat::SetCapture(edit);
        plat::SendMessage(edit, plat::WM_LBUTTONDOWN, 0,
                          plat::LPARAM(plat::MAKELONG(plat::WORD(int16_t(at.x)), plat::WORD(int16_t(at.y)))));
      }
      // The press is used up here: *command stays null, so no command follows from it.
      return true;
    }
    return TWorldView::HandleMouseDown(point, event, modifiers, command);
  }
  // The old text goes back to its box before the views act on the press.
  SetEditTarget(nullptr, 0);
  return TWorldView::HandleMouseDown(point, event, modifiers, command);
}

// Goes from the end of the list to its start (positions count from 1), so where gadgets overlap
// the later one wins. Hidden gadgets are passed over, and null means that no control was hit.
TDrawLink* TMainWorldView::GadgetHitAt(SKPoint point) {
  if (!fWorld || !fWorld->fGadgets) return nullptr;
  for (int32_t i = fWorld->fGadgets->fCount; i >= 1; --i) {
    auto* link = static_cast<TDrawLink*>(ListAt(i, fWorld->fGadgets));
    if (auto* b = dynamic_cast<TActionButton*>(link))
      if (b->IsShown() && b->GadgetHit(point)) return b;
    if (auto* in = dynamic_cast<TInput*>(link))
      if (in->IsShown() && in->ControlHit(point)) return in;
    // A meter counts through its buttons alone, and just when framed; a point elsewhere on it goes
    // on to the gadgets earlier in the list.
    if (auto* meter = dynamic_cast<TOutput*>(link))
      if (meter->IsShown() && meter->fFramed && meter->HitButton(point)) return meter;
  }
  return nullptr;
}

// Marks the gadget's rectangle in all layers, then, if the off-screen manager can take the focus,
// draws background, scene and front in that order without waiting for an update. Without a manager
// the marks alone remain for the next update. Objects other than gadgets are ignored.
void TMainWorldView::RedrawObject(TDrawLink* object, int16_t phase, bool backgroundOnly) {
  auto* gadget = dynamic_cast<TGadget*>(object);
  TOffScreenMgr* mgr = fWorld ? fWorld->fOffScreenMgr : nullptr;
  if (!gadget) return;
  SKRect r = gadget->GetInvalRect();
  InvalAll(r);
  if (mgr && mgr->Focus()) {
    OnFailure(
        [&] {
          mgr->BeginBuffering();
          // During press and move the background picture is left alone to keep the steps short; it
          // is brought up to date at the release, or when it is all that was asked for.
          if ((backgroundOnly || phase == 2) && mgr->Focus()) {
            mgr->BeginBackgroundPhase();
            if (Focus()) {
              SetDefaultDrawing();
              gadget->DrawBackgroundLayer(r, 0);
            }
            mgr->EndBackgroundPhase();
          }
          if (!backgroundOnly && mgr->Focus()) {
            mgr->BeginScenePhase();
            if (Focus()) {
              SetDefaultDrawing();
              // Restoring the background first wipes the gadget's previous picture from the scene;
              // without it the positions of earlier drag steps would stay visible.
              CopyBackgroundToScene(r);
              // At the release the background phase has just drawn the back part, so the scene
              // part is enough. In the earlier phases the background picture is not renewed, so
              // the gadget draws its layers together into the scene.
              if (phase == 2) gadget->DrawSceneLayer(r, 0);
              else gadget->DrawLayers(r, 0);
            }
            mgr->EndScenePhase();
            if (mgr->Focus()) {
              mgr->BeginFrontPhase();
              if (Focus()) {
                SetDefaultDrawing();
                CopySceneToScreen(r);
              }
              mgr->EndFrontPhase();
            }
          }
          mgr->EndBuffering();
        },
        [&](const Failure&) { mgr->EndBuffering(); });
  }
  if (backgroundOnly) InvalScene(r);
}

// ---- keys and menu commands ----

TCommand* TMainWorldView::GadgetCommand(SKPoint point) {
  auto* button = dynamic_cast<TGadget*>(GadgetHitAt(point));
  if (!button || (fWorld && fWorld->ForwardToRunCmd(this, button, point))) return nullptr;
  auto* command = new (std::nothrow) TGadgetRunCmd;
  FailIfNull(command);
  // If the set-up fails nobody else holds the command yet, so it is freed here.
  OnFailure([&] { command->IGadgetRunCmd(fDocument, this, button); }, [&](const Failure&) { command->Free(); });
  return command;
}

void TMainWorldView::DragTracked(RunDragTarget* target, int16_t phase) {
  if (auto* gadget = dynamic_cast<TDrawLink*>(target)) RedrawObject(gadget, phase, false);
}

bool TMainWorldView::TakeMouseEvent(SKPoint* point) {
  plat::POINT p{0, 0};
  plat::GetCursorPos(&p);
  if (fOwlView && fOwlView->fHWindow) plat::ScreenToClient(fOwlView->fHWindow, &p);
  *point = Packed(p.x, p.y);
  const ApplicationServices& services = AppServices();
  // Asked before the live button state and not short-circuited by it, so a waiting release is
  // taken even when the button already reads as up. The point is filled in either way.
  const bool released = services.takeButtonUp && services.takeButtonUp();
  return released || !IsMouseStillDown();
}

TCommand* TMainWorldView::DoKeyCommand(int16_t character, int16_t keyCode, const plat::MSG* event) {
  auto c = static_cast<uint8_t>(character);
  // Sent through DoMenuCommand so that, while a box is edited, it clears the editor's text instead
  // of reaching the world.
  if (c == 4) return DoMenuCommand(cClear);
  if (fEditedGadget && (c == 9 || c == 10 || c == 13)) {
    // A false answer means the key finishes the editing; the world is then told of the selection
    // change.
    if (!fEditedGadget->TextKeyTyped(c, static_cast<TextEditHost*>(fEditFrame))) {
      SetEditTarget(nullptr, 0);
      if (fWorld) fWorld->SelectionChanged(1);
    }
    return nullptr;
  }
  // 46 is the platform's Delete key but also the character code of the full stop, so it counts as
  // a deletion only with a nonzero key code.
  if (fEditedGadget && (c == 8 || (c == 46 && keyCode != 0))) {
    if (!fEditedGadget->TextDeleteTyped(static_cast<TextEditHost*>(fEditFrame))) SetEditTarget(nullptr, 0);
    return nullptr;
  }
  return TWorldView::DoKeyCommand(character, keyCode, event);
}

// Needs both the box and a living editor; acceptsFont, when given, is always written, and is false
// while nothing is edited.
bool TMainWorldView::EditingText(bool* acceptsFont) const {
  TTextBoxEditor* editor = fEditFrame ? fEditFrame->fEditControl : nullptr;
  const bool editing = fEditedGadget && editor;
  if (acceptsFont) *acceptsFont = editing && editor->AcceptsFont();
  return editing;
}

TCommand* TMainWorldView::DoMenuCommand(int16_t command) {
  // The twin bit is masked for the comparisons here, while the inherited handler still receives
  // the number as it came.
  int16_t plain = static_cast<int16_t>(command & ~kTwinBit);
  TTextBoxEditor* editor = fEditFrame ? fEditFrame->fEditControl : nullptr;
  if (fEditedGadget && editor) {
    // The edit commands and the font command act on the editor's text.
    switch (plain) {
      case cUndo: editor->EditUndo(); return nullptr;
      case cCut: editor->EditCut(); return nullptr;
      case cCopy: editor->EditCopy(); return nullptr;
      case cPaste: editor->EditPaste(); return nullptr;
      case cClear: editor->EditClear(); return nullptr;
      case cFont:
        if (editor->AcceptsFont()) ChooseTextFont(editor, fWorld && fWorld->fWindow ? fWorld->fWindow->PlatformWindow() : nullptr);
        return nullptr;
      // The text goes back to its box first, so the command then works on the world with the
      // edited text in place; handling continues below.
      default: SetEditTarget(nullptr, 0); break;
    }
  }
  if (plain == kExportFramesCommand) return MakeExportCommand(plain, nullptr);
  return TWorldView::DoMenuCommand(command);
}

void TMainWorldView::DoSetupMenus() {
  TWorldView::DoSetupMenus();
  // With memory low, the frame export and the gadgets' items keep whatever state the inherited
  // set-up gave them.
  if (IsMemoryLow()) return;
  EnableCommand(kExportFramesCommand, gExportFramesAvailable != 0);
  if (fWorld) fWorld->SetupGadgetMenus();
}

void TMainWorldView::RemoveSubView(TView* view) {
  // The editing must end while fEditFrame is still set, because SetEditTarget hands it to the box
  // as the host. The pointer is cleared next, before the view leaves the list.
  if (view == fEditFrame && fEditedGadget) SetEditTarget(nullptr, 0);
  if (view == fEditFrame) fEditFrame = nullptr;
  TWorldView::RemoveSubView(view);
}

void TMainWorldView::Activate(bool active) {
  if (active) {
    if (fWorld) fWorld->Activate(1);
    TWorldView::Activate(true);
    if (fEditFrame && fEditFrame->fEditControl) {
      plat::HWND edit = fEditFrame->fEditControl->fHWindow;
      plat::SetFocus(edit);
    }
  } else {
    TWorldView::Activate(false);
  }
}

// ---- in-place editing ----

plat::HWND TMainWorldView::EditingWindow() const {
  return fEditFrame && fEditFrame->fEditControl ? fEditFrame->fEditControl->fHWindow : nullptr;
}

// Ends the old box's editing, then begins the new one's; a null box just ends it, and the same box
// changes nothing. Without an edit frame, editing can end but not begin.
void TMainWorldView::SetEditTarget(TDrawLink* box, int32_t clickPoint) {
  if (box == fEditedGadget) return;
  // Cleared first: ending the old editing may remove the box, which asks to end it again.
  TDrawLink* old = std::exchange(fEditedGadget, nullptr);
  TextEditHost* host = fEditFrame;
  // When the text cannot go back (memory full), the box stays edited and keeps its old text.
  if (old) OnFailure([&] { old->EndTextEdit(host); }, [&](const Failure&) { fEditedGadget = old; });
  if (box && host) {
    box->BeginTextEdit(host, clickPoint);
    // Set after the start has succeeded, so a start that fails leaves no box marked as edited.
    fEditedGadget = box;
  }
}

// A request from a box other than the edited one is ignored, so it cannot close someone else's
// editor.
void TMainWorldView::EndEditing(TDrawLink* box) {
  if (box && box == fEditedGadget) SetEditTarget(nullptr, 0);
}

void TMainWorldView::BoxLeaving(TDrawLink* box) {
  if (!box || box != fEditedGadget || !fEditFrame) return;
  // RemovesEmptyBox reads this flag while the editing ends. It is cleared on success and failure
  // alike; left set, it would keep later boxes in the world after they were emptied.
  fEditFrame->fBoxLeaving = 1;
  OnFailure([&] { SetEditTarget(nullptr, 0); }, [&](const Failure&) { fEditFrame->fBoxLeaving = 0; });
  fEditFrame->fBoxLeaving = 0;
}

// ---- cursor regions ----

void TMainWorldView::ResetCursorRegions() {
  fCursorRgnsValid = 0;
  ResetCursorRegion();
}

void TMainWorldView::RebuildCursorRegions() {
  skSetEmptyRgn(fHitRgn);
  skSetEmptyRgn(fTextRgn);
  skSetEmptyRgn(fGadgetRgn);
  int16_t tool = fWorld ? fWorld->fTool : cArrowTool;
  // With Shift or Control down the gadgets get null for the hit and text regions, which therefore
  // stay empty as set above; the gadget region is still filled.
  bool modifier = fModifierDown != 0;
  bool withText = !modifier && ToolEditsText(tool);
  if (fWorld && fWorld->fGadgets)
    for (int32_t i = 1; i <= fWorld->fGadgets->fCount; ++i)
      if (auto* g = dynamic_cast<TGadget*>(static_cast<TDrawLink*>(ListAt(i, fWorld->fGadgets))))
        g->ReshapeRegions(modifier ? nullptr : fHitRgn, withText ? fTextRgn : nullptr, fGadgetRgn, tool);
  if (fWorld && fWorld->fGadgetsSelectable) {
    // Direct hits and text areas take precedence, so they are cut out of the gadget region. If a
    // gadget spans 0 to 100 and its button 0 to 20, the region keeps 20 to 100. When gadgets
    // cannot be selected it is emptied altogether.
    skDiffRgn(fGadgetRgn, fHitRgn, fGadgetRgn);
    skDiffRgn(fGadgetRgn, fTextRgn, fGadgetRgn);
  } else {
    skSetEmptyRgn(fGadgetRgn);
  }
  fCursorRgnsValid = 1;
}

// Chooses the cursor in the order hit area, text area, other gadget area, then tool, and cuts the
// caller's region down to the part where that choice holds.
bool TMainWorldView::DoSetCursor(SKPoint point, SKRegion* region) {
  TWorldView::DoSetCursor(point, region);
  if (!fWorld) return true;
  if (!fHitRgn) {
    fWorld->UpdateCursor();
    return true;
  }
  int16_t modifier = (plat::GetKeyState(plat::VK_SHIFT) < 0 || plat::GetKeyState(plat::VK_CONTROL) < 0) ? 1 : 0;
  // The regions depend on the modifier state, so a change makes them stale; IsZoomIn relies on the
  // same field further down.
  if (modifier != fModifierDown) {
    fModifierDown = modifier;
    fCursorRgnsValid = 0;
  }
  if (!fCursorRgnsValid) RebuildCursorRegions();
  auto show = [&](int16_t id) {
    SKCursor c;
    if (skGetCursor(&c, id)) SetViewCursor(c);
  };
  if (skPtInRgn(point, fHitRgn)) {
    show(kHitCursor);
    skSectRgn(region, fHitRgn, region);
    return true;
  }
  // While the world runs, text and gadget areas get no cursor of their own; just the hit areas
  // still do.
  if (!fRunning) {
    if (skPtInRgn(point, fTextRgn)) {
      show(kTextCursor);
      skSectRgn(region, fTextRgn, region);
      return true;
    }
    if (skPtInRgn(point, fGadgetRgn)) {
      show(kGadgetCursor);
      skSectRgn(region, fGadgetRgn, region);
      return true;
    }
  }
  // The tool's cursor holds outside the special areas. While running, text and gadget areas stay
  // in the region, since they show this same cursor.
  skDiffRgn(region, fHitRgn, region);
  if (!fRunning) {
    skDiffRgn(region, fTextRgn, region);
    skDiffRgn(region, fGadgetRgn, region);
  }
  int16_t tool = fWorld->fTool;
  if (tool == cArrowTool || tool == kRotateTool) {
    int16_t stops = 0;
    fWorld->GetBooleanProperty(MakeFourCharCode("sss "), &stops, nullptr);
    // The stop cursor needs all three: a running world, the property set, and an active window.
    // stops starts at 0, so a world that does not fill it in gets its usual cursor.
    if (fRunning && stops && fWindowActive) show(kStopCursor);
    else fWorld->UpdateCursor();
  } else if (tool == kZoomInTool || tool == kZoomOutTool) {
    show(IsZoomIn() ? kZoomInCursor : kZoomOutCursor);
  } else {
    fWorld->UpdateCursor();
  }
  return true;
}

// ---- TGadgetRunCmd ----

void TGadgetRunCmd::IGadgetRunCmd(TDocument* document, TMainWorldView* view, TGadget* gadget) {
  TUIWorld* world = view->fWorld;
  IRunCmd(0, document, view, nullptr, world, 0, 1, 1);
  fView = view;
  fGadget = gadget;
  // Null when the gadget cannot be dragged; TrackMouse then returns without doing anything.
  fControl = dynamic_cast<RunDragTarget*>(gadget);
  fTracksMouse = 1;
  fCanUndo = 0;
  fCausesChange = 0;
  int16_t frame = world->GetCurrentFrame();
  // A negative frame counts as 0, and 0 becomes -1 unless fAutoFrameZero is set: frame 12 gives
  // 12, while -1 gives 0 or -1 depending on that flag.
  fStopFrame = frame < 0 ? 0 : frame;
  if (fStopFrame == 0 && !world->fAutoFrameZero) fStopFrame = -1;
}

TCommand* TGadgetRunCmd::TrackMouse(int16_t phase, SKLongPt anchor, SKLongPt previous, SKLongPt& next, bool moved) {
  if (!fGadget || !fControl || !fView) return this;
  if (phase == 0) {
    // The press arrives in the window's root coordinates, the moves in the view's own.
    const SKLongPoint origin = fView->OriginInRoot();
    next = {next.h - origin.h, next.v - origin.v};
    // A press has no earlier point, so all three start equal: root point (150, 90) with the view
    // at (100, 40) gives (50, 50). next is a reference, so the caller sees the converted point
    // too.
    anchor = previous = next;
  }
  // Taken before TrackDrag, which may change the gadget's extent; the release needs the old
  // rectangle as well.
  SKRect before = fGadget->GetInvalRect();
  auto packed = [](SKLongPt p) { return Packed(p.h, p.v); };
  bool changed = fControl->TrackDrag(phase, packed(anchor), packed(previous), packed(next), moved);
  // A step that changed nothing is not redrawn, but the release is, because it also renews the
  // background picture.
  if (changed || phase == 2) {
    // A button's press changes no world.
    fDragChangesWorld = 0;
    fView->RedrawObject(fGadget, phase, false);
  }
  if (phase == 2) {
    SKRect after = fGadget->GetInvalRect();
    // The union covers the gadget's old and new extents plus 70 pixels on the right: right edges
    // of 60 and 80 give 150.
    SKRect both{std::min(before.left, after.left), std::min(before.top, after.top),
                static_cast<int16_t>(std::max(before.right, after.right) + 70), std::max(before.bottom, after.bottom)};
    if (TOffScreenMgr* mgr = fView->fWorld ? fView->fWorld->fOffScreenMgr : nullptr) {
      mgr->InvalidateOnScreen(both);
      mgr->UpdateNow();
    }
    // The drag is over: further TrackMouse calls return at once, and BeginStep reports changes to
    // the world instead of the gadget.
    fGadget = nullptr;
  }
  return this;
}

void TGadgetRunCmd::DoIt() {
  BeginStep();
  TRunCmd::DoIt();
}

void TGadgetRunCmd::BeginStep() {
  // TrackMouse clears this flag once the drag has had an effect or ended, and then the step is
  // neither begun nor reported as a change.
  if (!fDragChangesWorld) return;
  TRunCmd::BeginStep();
  if (fGadget) fGadget->Changed(nullptr);
  else if (fWorld) fWorld->Changed(nullptr);
}
