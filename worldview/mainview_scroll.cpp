// The main world view's scrolling: line, page and position scrolling, the origin and centring,
// and the scrollable area the scroll bars show, recomputed by an idle command at most every
// 120 ticks (every thing is walked).
#include <algorithm>
#include <cmath>
#include <new>

#include "app/application.h"
#include "platform/window.h"
#include "toolbox/utilities.h"
#include "world/refframe.h"
#include "world/thing.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

// The queued command that brings the main view's scrollable area up to date in idle time.
class TAreaUpdateCommand : public TQueuedCommand {
 public:
  SK_CLASS(371, TQueuedCommand)
  static constexpr int32_t kInterval = 120;

  // The command starts out pending, so posting it is enough to get a first update. IsReady asks
  // for a tick later than fNextRun, so that update cannot run in the tick that made the command.
  void IAreaUpdateCommand(TMainWorldView* view) {
    IMenuCommand(0);
    fCanUndo = 0;
    fCausesChange = 0;
    fView = nullptr;
    fOwner = view;
    fPending = 1;
    fReady = 1;
    fNextRun = skTickCount();
  }
  bool IsReady() override { return TQueuedCommand::IsReady() && fPending && skTickCount() > fNextRun; }
  void DoQueuedWork() override {
    if (fPending && fOwner) {
      fOwner->UpdateVisibleArea();
      fPending = 0;
      // Restart leaves fNextRun alone, and that limits the rate: an update at tick 1000 sets 1120,
      // so a request at 1010 is served at 1121 at the earliest.
      fNextRun = skTickCount() + kInterval;
    }
    TQueuedCommand::DoQueuedWork();
  }
  void Restart() {
    fPending = 1;
    fReady = 1;
  }

  TMainWorldView* fOwner = nullptr;
  int16_t fPending = 0;
  int32_t fNextRun = 0;
};

void TMainWorldView::FreeAreaCommand() {
  if (!fAreaCommand) return;
  // The link to the view is cut first, so the command can no longer call the view while it is
  // being freed.
  fAreaCommand->fOwner = nullptr;
  fAreaCommand->Free();  // leaves the application's queue
  fAreaCommand = nullptr;
}

void TMainWorldView::ScheduleAreaUpdate() {
  if (!fAreaCommand && gApplication && fWorld) {
    auto* command = new (std::nothrow) TAreaUpdateCommand;
    if (!command) return;  // the area then follows the explicit scrolls only
    command->IAreaUpdateCommand(this);
    fAreaCommand = command;
    gApplication->PostCommand(command);
    return;
  }
  // A command just made is pending already; an existing one is woken here, and repeated requests
  // merge into one update.
  if (fAreaCommand) fAreaCommand->Restart();
}

void TMainWorldView::RefreshScrollArea() {
  if (!fAreaCommand || fAreaCommand->fPending) UpdateVisibleArea();
}

void TMainWorldView::UpdateVisibleArea() {
  if (fAreaCommand) fAreaCommand->fPending = 0;
  UpdateTransform();
  // The area starts as the single point where the world's origin lands, so it is defined even
  // without things. Y grows upwards here: top is the largest y and bottom the smallest.
  ScrollArea a{fTransform.tx, fTransform.ty, fTransform.tx, fTransform.ty};
  auto widen = [&](const ExtVector& v) {
    a.left = std::min(a.left, v.x);
    a.right = std::max(a.right, v.x);
    a.bottom = std::min(a.bottom, v.y);
    a.top = std::max(a.top, v.y);
  };
  PrepareToDraw();
  if (fWorld)
    for (TDrawLink* o : ThingsList()) {
      auto* thing = dynamic_cast<TThing*>(o);
      // The ground has no extent of its own.
      if (!thing || thing == fWorld->GetZeroMass()) continue;
      ExtVector first, second;
      thing->GetWorldBounds(&first, &second);
      // All four corners are transformed, because a rotating transform can carry the extremes to
      // the two corners GetWorldBounds does not return.
      for (ExtVector corner : {first, second, ExtVector{first.x, second.y}, ExtVector{second.x, first.y}}) {
        ExtVector v;
        TransformPoint(fTransform, corner, &v);
        if (std::isfinite(static_cast<double>(v.x)) && std::isfinite(static_cast<double>(v.y))) widen(v);
      }
    }
  fObjectsArea = a;
  // The area bounds where the view's centre may go. With a width of 400 and the rightmost object
  // edge at 300, right becomes 494; a view centred there begins at 294 and still shows the
  // object's last 6 pixels.
  const int32_t hw = fSize.h / 2, hh = fSize.v / 2;
  a.left -= hw - 6;
  a.right += hw - 6;
  a.top += hh - 6;
  a.bottom -= hh - 6;
  // The view's centre always lies in the area.
  const Extended cx = hw, cy = -hh;
  if (cx < a.left) a.left = cx;
  if (cx > a.right) a.right = cx;
  if (cy > a.top) a.top = cy;
  if (cy < a.bottom) a.bottom = cy;
  fScrollArea = a;
  VisibleAreaChanged(a, static_cast<int32_t>(MakeSKPoint(static_cast<int16_t>(hw), static_cast<int16_t>(hh))));
}

void TMainWorldView::SetOrigin(SKPoint origin) {
  if (TReferenceFrame* frame = fWorld ? fWorld->fRefFrame : nullptr) frame->SetOriginFromPoint(origin);
  TransformChanged();
}

void TMainWorldView::CentreView() {
  using namespace plat;
  // The origin goes to the middle of a fixed extent less frame, caption and scroll bars, whatever
  // fSize is: with 4-pixel frames and a 16-pixel scroll bar, h is (488 - 8 - 16) / 2 = 232.
  const int h = (488 - 2 * GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXVSCROLL)) / 2;
  const int v = (370 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION) -
                 GetSystemMetrics(SM_CYHSCROLL)) / 2;
  SetOrigin(MakeSKPoint(static_cast<int16_t>(h), static_cast<int16_t>(v)));
}

void TMainWorldView::SetScale(Extended scale) {
  if (TReferenceFrame* frame = ViewFrame()) frame->SetScale(scale);
  ScaleChanged();
}

void TMainWorldView::SetOriginAndScale(const ExtVector& origin, Extended scale) {
  if (TReferenceFrame* frame = ViewFrame()) frame->SetOriginAndScale(origin, scale);
  ScaleChanged();
}

namespace {
SKPoint AlongAxis(int32_t d, int16_t axis) {
  // Clamping before the narrowing keeps a far jump in its direction: 40000 becomes 32767 instead
  // of wrapping to a negative step.
  const auto step = static_cast<int16_t>(std::clamp<int32_t>(d, -32768, 32767));
  return axis == 0 ? MakeSKPoint(step, 0) : MakeSKPoint(0, step);
}
}  // namespace

void TMainWorldView::ScrollLine(int16_t backwards, int16_t axis) {
  ScrollBy(AlongAxis(backwards ? -fScrollStep : fScrollStep, axis));
  UpdateVisibleArea();
  UpdateNow();
}

void TMainWorldView::ScrollPage(int16_t backwards, int16_t axis) {
  const int32_t page = axis == 0 ? fSize.h : fSize.v;
  ScrollBy(AlongAxis(backwards ? -page : page, axis));
  UpdateVisibleArea();
  UpdateNow();
}

void TMainWorldView::ScrollTo(int16_t position, int16_t vertical) {
  // The position is where the view's centre should go, so the distance from the present centre is
  // scrolled: position 250 in a view 400 wide scrolls by 50.
  const int32_t half = vertical ? fSize.v / 2 : fSize.h / 2;
  ScrollBy(AlongAxis(position - half, vertical ? 1 : 0));
}
