/*
 * Draws a strip of four frame buttons and a box with a thumb, and turns presses on it into frame
 * commands or scrubbing. FrameChanged and RunStateChanged store the frame numbers and run state
 * they are given and invalidate; drawing and the button tables then work from those fields alone.
 * Layout supplies the geometry to drawing, hit testing and dragging alike, so a change there moves
 * them together. A press enters through DoMouseCommand, which stops a run directly, or returns a
 * button press that posts its command on release, or a drag that shows frames while the mouse
 * moves.
 */
#include "worldview/frameindic.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "app/application.h"
#include "toolbox/failure.h"
#include "toolbox/fonts.h"
#include "toolbox/pictures.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "toolbox/utilities.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

namespace {

// The press arrives in the window's root coordinates, the moves in the view's own.
SKLongPt ToLocal(TAdjustableView* view, SKLongPt rootPoint) {
  const SKLongPoint origin = view->OriginInRoot();
  return {rootPoint.h - origin.h, rootPoint.v - origin.v};
}

// The flag is set before the load, so a failed load is swallowed and not tried again. Callers test
// for a size above 0 and otherwise keep the font already set.
const SKTextStyle& IndicatorFont() {
  static SKTextStyle font;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    Guard([&] { skLoadFontRecord(&font, MakeFourCharCode("inft"), kIndicatorFontResource); },
          [&](const Failure&) { return Handled::Resume; });
  }
  return font;
}

// The button width (the icons' own) and the thumb width, measured once in a focused port.
int16_t gButtonWidth = 0;
int16_t gThumbWidth = 0;

// The thumb width doubles as the done mark, because its 2 extra pixels leave it above 0 after
// measuring. Until then Layout falls back to 16 for a button and 30 for the thumb.
void MeasureOnce() {
  if (gThumbWidth > 0) return;
  int16_t w = 0, h = 0;
  gButtonWidth = skBitmapSize(kRunIcon, &w, &h) && w > 0 ? w : 16;
  const SKTextStyle& font = IndicatorFont();
  if (font.size > 0) skTextFont(&font);
  // Frames run to 32766: the thumb holds five digits.
  gThumbWidth = static_cast<int16_t>(skStringWidth(PString("00000")) + 2);
  skSystemFont();
}

// The press on one of the four buttons: the icon shows pressed while the mouse is inside; a
// release inside posts the frame command.
class TFrameButtonPress : public TCommand {
 public:
  TFrameIndic* fIndicator = nullptr;
  int16_t fButton = 0;
  int16_t fCommand = 0;
  // The state last shown, so that ShowPressed redraws only when the mouse crosses the button's
  // edge.
  bool fInside = false;

  // Buttons 0 and 1 are counted from the left edge, 2 and 3 from the right. In a strip 200 wide
  // with buttons of 16, button 2 covers 168 to 183 and button 3 covers 184 to 199.
  bool Contains(const SKLongPt& p) const {
    const IndicatorLayout l = fIndicator->Layout();
    const int32_t left = fButton < 2 ? fButton * l.button : fIndicator->fSize.h - (4 - fButton) * l.button;
    return p.h >= left && p.h < left + l.button && p.v >= 0 && p.v < fIndicator->fSize.v;
  }
  void ShowPressed(bool inside) {
    if (inside == fInside) return;
    fInside = inside;
    fIndicator->fPressedButton = inside ? fButton : -1;
    fIndicator->InvalAllWhole();
    fIndicator->UpdateNow();
  }
  TCommand* TrackMouse(int16_t phase, SKLongPt, SKLongPt, SKLongPt& next, bool) override {
    if (phase == 0) next = ToLocal(fIndicator, next);
    // Phase 2 is the release: the icon goes back to normal before the command is posted, wherever
    // the mouse is.
    ShowPressed(phase != 2 && Contains(next));
    if (phase != 2) return this;
    if (Contains(next))
      if (TUIWorld* world = fIndicator->World()) world->PostFrameCommand(fCommand, 1);
    return nullptr;  // nothing to perform: the frame command is posted
  }
};

}  // namespace

// ---- TFrameIndic ----

TUIWorld* TFrameIndic::World() const {
  // Null when the master view is not a main world view, so callers must test the result before
  // using it.
  auto* main = dynamic_cast<TMainWorldView*>(fMasterView);
  return main ? main->fWorld : nullptr;
}

IndicatorLayout TFrameIndic::Layout() const {
  IndicatorLayout l;
  l.button = gButtonWidth > 0 ? gButtonWidth : 16;
  l.thumb = gThumbWidth > 0 ? gThumbWidth : 30;
  l.boxLeft = static_cast<int16_t>(2 * l.button + 1);
  // A strip too narrow for a box gets an empty one, with right equal to left, rather than a
  // reversed one. A width of 200 with buttons of 16 gives a box from 33 to 167.
  l.boxRight = static_cast<int16_t>(std::max<int32_t>(l.boxLeft, fSize.h - 2 * l.button - 1));
  return l;
}

int16_t TFrameIndic::FrameAtThumb(int32_t x) const {
  const IndicatorLayout l = Layout();
  const int32_t span = l.boxRight - l.thumb - l.boxLeft;
  // A box no wider than the thumb, or nothing to move through, shows the first frame.
  if (span <= 0 || fLast <= fFirst) return fFirst;
  // With the box from 33 to 167 and a thumb of 30 the span is 104; for frames 0 to 208, x = 85
  // gives 52 * 208 / 104 = frame 104. The clamp covers a mouse dragged beyond the box.
  const int32_t frame = (x - l.boxLeft) * (fLast - fFirst) / span + fFirst;
  return static_cast<int16_t>(std::clamp<int32_t>(frame, fFirst, fLast));
}

// The inverse of FrameAtThumb: frame 104 of 0 to 208 over a span of 104 gives 33 + 52 = 85. Both
// divisions drop the fraction, so with more frames than pixels several frames share one position.
int16_t TFrameIndic::ThumbLeft() const {
  const IndicatorLayout l = Layout();
  const int32_t span = std::max(0, l.boxRight - l.thumb - l.boxLeft);
  if (fLast <= fFirst || fCurrent < fFirst) return l.boxLeft;
  if (fCurrent >= fLast) return static_cast<int16_t>(l.boxLeft + span);
  return static_cast<int16_t>(l.boxLeft + (fCurrent - fFirst) * span / (fLast - fFirst));
}

// In state 2 the first button becomes Stop, in state 1 the second does. Rewind and step back give
// 0 at the first kept frame, which makes the press do nothing.
int16_t TFrameIndic::ButtonCommand(int16_t button) const {
  const bool afterFirst = fCurrent > fFirst;
  switch (button) {
    case 0: return fShownState == 2 ? kStopCommand : (afterFirst ? kPlayBackCommand : 0);
    case 1: return fShownState == 1 ? kStopCommand : kRunCommand;
    case 2: return afterFirst ? kPreviousFrameCommand : 0;
    case 3: return kNextFrameCommand;
    default: return 0;
  }
}

int16_t TFrameIndic::ButtonIcon(int16_t button, bool pressed) const {
  const bool atFirst = fCurrent <= fFirst;
  int16_t icon = kStepForwardIcon;
  switch (button) {
    case 0: icon = fShownState == 2 ? kStopIcon : kRewindIcon; break;
    case 1: icon = fShownState == 1 ? kStopIcon : kRunIcon; break;
    case 2: icon = kStepBackIcon; break;
    default: break;
  }
  // Pressed is tested first and wins over the first-frame variant: step back gives 26004, not
  // 16004.
  if (pressed) return static_cast<int16_t>(icon + 20000);
  if (atFirst && (icon == kRewindIcon || icon == kStepBackIcon)) return static_cast<int16_t>(icon + 10000);
  return icon;
}

void TFrameIndic::SuperViewChangedSize(SKLongPoint delta, bool invalidate) {
  TWorldView::SuperViewChangedSize(delta, invalidate);
  // Moving by the change in height keeps the strip's distance from the bottom edge of its
  // superview.
  if (delta.v != 0) MoveBy(0, delta.v, invalidate);
}

void TFrameIndic::Redraw() {
  // The time is noted for the limit in FrameChanged, so a redraw from any cause starts the wait
  // afresh.
  fLastRedraw = skTickCount();
  InvalAllWhole();
}

void TFrameIndic::FrameChanged(int16_t current, int16_t first, int16_t last) {
  TWorldView::FrameChanged(current, first, last);
  if (current == fCurrent && first == fFirst && last == fLast) return;
  fCurrent = current;
  fFirst = first;
  fLast = last;
  // The fields are already up to date here, so a skipped redraw only delays the picture. With a
  // run shown and 50 ticks since the last redraw, frame 37 is skipped and frame 40 is drawn.
  if (fShownState != 0 && skTickCount() - fLastRedraw < kIndicatorRedrawTicks && current % 10 != 0) return;
  Redraw();
}

void TFrameIndic::RunStateChanged(int16_t state) {
  TWorldView::RunStateChanged(state);
  if (state == fShownState) return;
  const IndicatorLayout l = Layout();
  // The first button's icon differs only in state 2, so it is invalidated only when that state is
  // entered or left.
  const bool both = state == 2 || fShownState == 2;
  SKRect buttons{static_cast<int16_t>(both ? 0 : l.button), 0, static_cast<int16_t>(2 * l.button),
                 static_cast<int16_t>(fSize.v)};
  InvalAll(buttons);
  // A run that starts or ends redraws the whole strip; at the end this also brings up a frame
  // number that FrameChanged had held back.
  const bool redraw = state == 0 || fShownState == 0;
  fShownState = state;
  if (redraw) Redraw();
}

void TFrameIndic::DrawBackground(const SKRect& rect) {
  MeasureOnce();
  const IndicatorLayout l = Layout();
  const auto w = static_cast<int16_t>(fSize.h), h = static_cast<int16_t>(fSize.v);
  const SKColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  skRGBBackColor(&white);
  skEraseRect(&rect);
  skRGBForeColor(&black);
  skPenNormal();
  const int16_t at[4] = {0, l.button, static_cast<int16_t>(w - 2 * l.button), static_cast<int16_t>(w - l.button)};
  for (int16_t i = 0; i < 4; ++i) skPlotBitmap(ButtonIcon(i, fPressedButton == i), at[i], 1);
  skMoveTo(0, 0);
  skLineTo(w, 0);
  if (l.boxRight > l.boxLeft) {
    SKRect box{l.boxLeft, 1, l.boxRight, h};
    if (fDragging) skPenSize(2, 2);
    skFrameRect(&box);
    skPenNormal();
    // The current frame is -1 until the first FrameChanged, and no thumb is drawn before that.
    if (fCurrent >= 0) {
      const int16_t left = ThumbLeft();
      SKRect thumb{left, 2, static_cast<int16_t>(std::min<int32_t>(left + l.thumb, l.boxRight)), static_cast<int16_t>(h - 1)};
      skFillRectBrush(gDraw.dc, &thumb, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::LTGRAY_BRUSH)));
      skFrameRect(&thumb);
      char digits[8];
      std::snprintf(digits, sizeof digits, "%d", fCurrent);
      const SKTextStyle& font = IndicatorFont();
      if (font.size > 0) skTextFont(&font);
      const PString number(digits);
      skMoveTo(static_cast<int16_t>(left + (l.thumb - skStringWidth(number)) / 2), static_cast<int16_t>(h - 4));
      skDrawString(number);
      skSystemFont();
    }
  }
  SetDefaultDrawing();
}

TCommand* TFrameIndic::DoMouseCommand(SKPoint point, const SKMouseEvent*, int16_t) {
  MeasureOnce();
  const IndicatorLayout l = Layout();
  const int16_t x = SKPointH(point);
  if (x >= l.boxLeft && x < l.boxRight) {
    // The initialiser uses the world without testing it, so a missing world must be turned away
    // here, as must a range with no second frame.
    if (fFirst >= fLast || !World()) return nullptr;
    auto* drag = new (std::nothrow) TFrameIndicDrag;
    if (!drag) RaiseFailure(kMemFullErr, 0);
    OnFailure([&] { drag->IFrameIndicDrag(this, point); }, [&](const Failure&) { drag->Free(); });
    return drag;
  }
  // The left buttons are tested first and win where a narrow strip makes the pairs overlap. The
  // pixel between the buttons and the box belongs to neither and does nothing.
  int16_t button = -1;
  if (x >= 0 && x < l.button) button = 0;
  else if (x >= l.button && x < 2 * l.button) button = 1;
  else if (x >= fSize.h - l.button) button = 3;
  else if (x >= fSize.h - 2 * l.button) button = 2;
  const int16_t command = button >= 0 ? ButtonCommand(button) : 0;
  if (command == 0) return nullptr;
  // Stop acts on the press: a press tracker made while a run computes would wait in the queue
  // until the run had ended.
  if (command == kStopCommand) {
    if (TUIWorld* world = World()) world->StopRunCommands();
    return nullptr;
  }
  auto* press = new (std::nothrow) TFrameButtonPress;
  if (!press) RaiseFailure(kMemFullErr, 0);
  InitCommand(press, command, fDocument, this, nullptr);
  // The press itself alters nothing in the document; the frame command it posts does the work.
  press->fCanUndo = 0;
  press->fCausesChange = 0;
  press->fIndicator = this;
  press->fButton = button;
  press->fCommand = command;
  return press;
}

// ---- TFrameIndicDrag ----

void TFrameIndicDrag::IFrameIndicDrag(TFrameIndic* indicator, SKPoint press) {
  TUIWorld* world = indicator->World();
  IRunCmd(0, indicator->fDocument, indicator, nullptr, world, world->GetCurrentFrame(), 1, 1);
  fIndicator = indicator;
  const IndicatorLayout l = indicator->Layout();
  const int16_t x = SKPointH(press), left = indicator->ThumbLeft();
  // A press on the thumb keeps its distance from the thumb's left edge, so the thumb does not
  // jump: at 85, a press at 95 gives 10. A press elsewhere in the box takes the middle of the
  // thumb, 15 for a width of 30.
  fGrabOffset = static_cast<int16_t>(x >= left && x < left + l.thumb ? x - left : l.thumb / 2);
}

void TFrameIndicDrag::ScrubTo(int32_t x) {
  const int16_t frame = fIndicator->FrameAtThumb(x - fGrabOffset);
  // Several mouse positions can fall on one frame; a frame already shown is not stepped to again.
  if (frame == fWorld->GetCurrentFrame()) return;
  Resume(frame);
  Step();
}

TCommand* TFrameIndicDrag::TrackMouse(int16_t phase, SKLongPt, SKLongPt, SKLongPt& next, bool) {
  if (!fIndicator || !fWorld) return nullptr;
  if (phase == 0) {
    next = ToLocal(fIndicator, next);
    fIndicator->fDragging = 1;
    fIndicator->InvalAllWhole();
  }
  // The press scrubs as well as the moves, so a click beside the thumb shows a frame at once. The
  // release does not scrub, and the last frame shown stays.
  if (phase != 2) {
    ScrubTo(next.h);
    // FrameChanged only invalidates, so the strip is drawn here to keep the thumb under the mouse.
    fIndicator->UpdateNow();
    return this;
  }
  Stop();
  fIndicator->fDragging = 0;
  fIndicator->Redraw();
  return nullptr;  // the frames were shown while the mouse moved: nothing is left to perform
}
