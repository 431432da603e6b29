/*
 * Draws the main view of a simulated world in layers (background, marks, scene, front) and turns
 * mouse and tracker input into world coordinates, zooms, scrolls and commands. Drawing starts from
 * a cached world-to-view transform and a cached grid; changes to size, scale or frame clear the
 * valid flags, and the next drawing or hit test rebuilds the values. fTrackMode steers the layers:
 * 0 is normal drawing, 1 rebuilds the layers around the tracked objects, and 2 leaves the scene
 * alone and draws the tracked objects in front. fStopObject carries the point reached from one
 * layer to the next.
 */
#include "worldview/mainview.h"

#include <algorithm>
#include <cmath>

#include "toolbox/extended.h"
#include "toolbox/failure.h"
#include "toolbox/pictures.h"
#include "toolbox/shapes.h"
#include "toolbox/utilities.h"
#include "world/gadget.h"
#include "world/mass.h"
#include "world/body_points.h"
#include "world/refframe.h"
#include "world/unithandler.h"
#include "app/view.h"
#include "worldview/mainview_input.h"
#include "worldview/trackers.h"
#include "worldview/uiworld.h"

// Shared by every view and read when a grid is computed. A grid already cached keeps its old steps
// until its fGridValid is cleared.
GridPixelLimits gGridLimits;

void InitMainWorldViewModule() { gGridLimits = GridPixelLimits{20, 30, 80}; }

void ApplyApplicationGridLimits() { gGridLimits = GridPixelLimits{24, 44, 110}; }

namespace {

constexpr UnitCode kLengthUnit = 0x01000000;
// The grid's light blue, in the red, green, blue channels of the world's colours.
constexpr SKColor kGridColor{0x0241, 0xEAFF, 0xAB54};

// std::isnormal rejects NaN, infinity, zero and denormals, so a value that passes can be used as a
// divisor and in the scaling loops of ComputeGrid, which would never end on zero or infinity.
bool IsNormalPositive(Extended x) { return std::isnormal(x) && x > 0; }

// Saturates instead of wrapping, so a line far outside the view stays on its own side: 40000 gives
// 32767, not a negative coordinate. NaN fails the comparison with itself and gives 0.
int16_t RoundClamped(Extended x) {
  if (!(x == x)) return 0;
  if (x > 32767) return 32767;
  if (x < -32768) return -32768;
  return static_cast<int16_t>(std::lround(static_cast<double>(x)));
}

// Brings a running sum back to an exact multiple, so that repeated additions don't build up
// rounding error. A value of 0.30000001 with step 0.1 returns to 0.3. The step must not be zero.
Extended NearestMultiple(Extended v, Extended step) { return std::round(v / step) * step; }

// Copies the pointers into a vector, so callers walk a snapshot and can go through it backwards.
// The list counts from 1, and a null list gives an empty vector. The objects themselves are not
// copied or kept alive.
template <class List>
std::vector<TDrawLink*> Entries(List* list) {
  std::vector<TDrawLink*> out;
  if (!list) return out;
  for (int32_t i = 1; i <= list->fCount; ++i) out.push_back(static_cast<TDrawLink*>(ListAt(i, list)));
  return out;
}

void SetBlackForeground() {
  const SKColor black{0, 0, 0};
  skRGBForeColor(&black);
}

}  // namespace

// ---- set-up ----

TMainWorldView::~TMainWorldView() {
  // The editor goes first; the box keeps its text only while its world is still there.
  if (fEditFrame) {
    // The catch keeps a failure while closing the editor from leaving the destructor, which would
    // end the program.
    if (fWorld && fEditedGadget) CatchFailure([&] { SetEditTarget(nullptr, 0); });
    fEditedGadget = nullptr;
    // The pointer is cleared before the control is deleted, so code run by the deletion finds null
    // and not a half-destroyed control.
    if (fEditFrame && fEditFrame->fEditControl) delete std::exchange(fEditFrame->fEditControl, nullptr);
  }
  for (SKRegion* r : {fHitRgn, fTextRgn, fGadgetRgn})
    if (r) skDisposeRgn(r);
  fHitRgn = fTextRgn = fGadgetRgn = nullptr;
  FreeAreaCommand();
  if (fWorld) fWorld->ForgetDrag(static_cast<RunDragPartner*>(this));
  // The world's links are cleared only when they belong to this view; another view may have taken
  // the place of main view since.
  if (fWorld && fWorld->fMainView == this) {
    fWorld->fMainView = nullptr;
    fWorld->fOffScreenMgr = nullptr;
    fWorld->fWindow = nullptr;
    if (fWorld->fViews && ListGetIndex(this, fWorld->fViews) > 0) ListDelete(this, fWorld->fViews);
  }
}

// Must run before the view draws or takes input. The world may be null: the frame is then -1, the
// global unit handler is used, and the list getters return empty vectors.
void TMainWorldView::IMainWorldView(TUIWorld* world) {
  fWorld = world;
  fUnits = world ? dynamic_cast<TUnitHandler*>(world->fUnitHandler) : nullptr;
  if (!fUnits) fUnits = gGlobalUnitHandler;
  fCurrentFrame = world ? world->GetCurrentFrame() : -1;
  // -1 means that no trace has been drawn yet, which makes DrawTraces start its trails afresh.
  fLastTracedFrame = -1;
  fHandlesMouse = 1;
  fIdleInterval = 5;
  fCursor = gDefaultCursor;
}

TReferenceFrame* TMainWorldView::ViewFrame() const { return fWorld ? fWorld->fRefFrame : nullptr; }
std::vector<TDrawLink*> TMainWorldView::Gadgets() const { return fWorld ? Entries(fWorld->fGadgets) : std::vector<TDrawLink*>{}; }
std::vector<TDrawLink*> TMainWorldView::Bodies() const { return fWorld ? Entries(fWorld->fMasses) : std::vector<TDrawLink*>{}; }
std::vector<TDrawLink*> TMainWorldView::ThingsList() const { return fWorld ? Entries(fWorld->fThings) : std::vector<TDrawLink*>{}; }

void TMainWorldView::Resize(int32_t width, int32_t height, bool invalidate) {
  TWorldView::Resize(width, height, invalidate);
  ScheduleAreaUpdate();
  // Width and height travel packed as one 32-bit value, 16 bits each, the form in which
  // SetUpWorldWindow also passes them.
  if (fWorld) fWorld->EachThingViewChanged(static_cast<int32_t>(MakeSKPoint(static_cast<int16_t>(width), static_cast<int16_t>(height))));
  fTransformValid = 0;
  fGridValid = 0;
  InvalAllWhole();
  // The area update is requested on both sides of the change, as in TransformChanged.
  ScheduleAreaUpdate();
  ResetCursorRegions();
}

// ---- transform ----

void TMainWorldView::UpdateTransform() {
  // Callers may ask before every conversion; the work is done once until something clears
  // fTransformValid.
  if (fTransformValid) return;
  for (TDrawLink* o : ThingsList())
    if (auto* t = dynamic_cast<TThing*>(o)) t->ViewChanged();
  TransformRecord frame = kIdentityTransform;
  if (TReferenceFrame* f = ViewFrame()) f->GetTransform(&frame);
  auto* followed = ViewFrame() ? dynamic_cast<TThing*>(ViewFrame()->fRefThing) : nullptr;
  // An object with ID 0 is not followed. During tracking the frame's own transform is used alone,
  // so the view doesn't move along with an object that is being dragged.
  if (followed && followed->fID != 0 && fTrackMode == 0) {
    // The followed object keeps its place on the screen: the world moves around it.
    TransformRecord bodyToWorld, worldToBody;
    followed->GetBodyToWorld(&bodyToWorld);
    TransformInvert(bodyToWorld, &worldToBody);
    // A world point goes first into the body's coordinates and then through the frame. If the body
    // stands at (5, 0) unrotated, the world point (5, 0) becomes (0, 0) and lands where the frame
    // puts its origin, wherever the body moves.
    TransformCompose(frame, worldToBody, &fTransform);
  } else {
    fTransform = frame;
  }
  fTransformValid = 1;
}

// Gives the things their screen shapes for the present transform. It comes before drawing and hit
// tests, since both work on those shapes.
void TMainWorldView::PrepareToDraw() {
  UpdateTransform();
  for (TDrawLink* o : ThingsList())
    if (auto* t = dynamic_cast<TThing*>(o)) t->PrepareScreen(fTransform);
}

void TMainWorldView::WorldToViewPoint(const ExtVector& world, SKPoint* out) {
  UpdateTransform();
  TransformToIntPoint(fTransform, world, out);
}

// ---- grid ----

void TMainWorldView::ComputeGrid() {
  // Finds a major step whose spacing in pixels is readable at the present zoom, then divides it
  // into minor steps. The results stay cached until fGridValid is cleared.
  if (fGridValid) return;
  TReferenceFrame* frame = ViewFrame();
  Extended pixels = frame ? frame->fScale->GetConstant() : 0;
  Extended unit = 1;
  if (fUnits) fUnits->GetFromDisplayFactor(kLengthUnit, &unit);
  if (!IsNormalPositive(pixels) || !IsNormalPositive(unit)) {
    // An invalid scale does not fail: the grid falls back to one world unit in ten parts.
    fMajorStep = 1.0L;
    fMinorCount = 10;
    fMinorStep = 0.1L;
    fFinestStep = 0.1L;
    // fGridValid stays clear here, so the next call tries the scale again instead of keeping the
    // fallback.
    return;
  }
  const GridPixelLimits& lim = gGridLimits;
  // s is the width in pixels of one display unit. With limits of, say, low 20, minor 30 and high
  // 80, s = 150 is divided to 15, is then too small and goes back to 150 with n = 0. The halving
  // loop makes it 75 with d = -1, so the major step is half a unit.
  Extended s = std::fabs(pixels * unit);
  int n = 0;
  while (s > lim.high) s /= 10, --n;
  while (s < lim.low) s *= 10, ++n;
  Extended step = unit * std::pow(10.0L, static_cast<Extended>(n));
  // The powers of ten alone can leave s above the high limit, when one decade is too wide and the
  // next too narrow. Halving closes that gap.
  int d = 0;
  while (s > lim.high) s /= 2, --d;
  step *= std::ldexp(1.0L, d);
  fMajorStep = step;
  // Ten parts need room: below the minor limit the lines would crowd, so the step is split in
  // four.
  fMinorCount = s > lim.minor ? 10 : 4;
  fMinorStep = step / fMinorCount;
  Extended g = std::min(step, unit);
  Extended f = std::fabs(pixels * g);
  // Halves the smaller of the major step and one unit until it covers at most one pixel, giving a
  // step as fine as the screen can show. At 50 pixels, six halvings give 0.78 pixels, so the
  // finest step is 1/64 of that length.
  int h = 0;
  while (f > 1) f /= 2, --h;
  fFinestStep = g * std::ldexp(1.0L, h);
  fGridValid = 1;
}

void TMainWorldView::GetScale(Extended* major, Extended* minor, Extended* finest, int16_t* minorCount) {
  ComputeGrid();
  *major = fMajorStep;
  *minor = fMinorStep;
  *finest = fFinestStep;
  *minorCount = fMinorCount;
}

// Walks the major positions along one axis, 0 for horizontal and 1 for vertical, and calls the
// routine with the pixel position, the world value and 1 for major or 0 for minor. The rulers'
// ticks and the grid's lines both come from here, so they agree.
void TMainWorldView::EachStep(int16_t axis, int16_t withMinor, TickRoutine routine, void* data) {
  Extended major, minor, finest;
  int16_t minorCount;
  GetScale(&major, &minor, &finest, &minorCount);
  TransformRecord t = kIdentityTransform;
  // The unrotated transform keeps the grid parallel to the view's edges even when the frame is
  // turned.
  if (TReferenceFrame* f = ViewFrame()) f->GetUnrotatedTransform(&t);
  Extended k = t.scale;
  // A zero, negative or non-finite scale has no grid positions to walk.
  if (!IsNormalPositive(k) || !IsNormalPositive(major)) return;
  // World y grows upwards and view y downwards, so the vertical origin is negated here and the
  // values are negated again through sign.
  Extended o = axis == 0 ? t.tx : -t.ty;
  Extended M = major * k, m = minor * k;
  if (!IsNormalPositive(M) || !std::isfinite(o)) return;
  // Starts one step before the first whole multiple near the edge, so that minor ticks in a partly
  // visible first step are produced too. With o = 250, M = 100 and major = 1, j is -2, p is -50
  // and v is -3; the world value -3 does lie at 250 - 300 = -50.
  Extended j = -std::trunc(o / M);
  Extended p = o + j * M - M;
  Extended v = j * major - major;
  // Kept in 32 bits, since the count may be clamped at 32767 and the extra steps added below would
  // overflow 16 bits.
  int32_t count = RoundClamped((axis == 0 ? fSize.h : fSize.v) / M);
  int32_t repeats = count + (axis == 0 ? 2 : 3);
  Extended sign = axis == 1 ? -1 : 1;
  for (int32_t r = 0; r < repeats; ++r) {
    // Rounded on every turn, so the value of a line far from the start is still an exact multiple
    // and zero is really zero.
    v = NearestMultiple(v, major);
    routine(RoundClamped(p), sign * v, 1, data);
    if (withMinor && IsNormalPositive(minor)) {
      Extended vi = v;
      // Starts at 1 and stops before minorCount, because both ends of the interval are major
      // positions.
      for (int16_t i = 1; i < minorCount; ++i) {
        vi = NearestMultiple(vi + minor, minor);
        routine(RoundClamped(p + i * m), sign * vi, 0, data);
      }
    }
    p += M;
    v += major;
  }
}

void TMainWorldView::EachGridLine(int16_t axis, GridLineRoutine routine, void* data) {
  // The tick routine is a plain function pointer and can't capture, so the caller's routine and
  // data are passed through this struct. It lives on the stack, which is enough because EachStep
  // has finished with it on return.
  struct Pass {
    GridLineRoutine routine;
    void* data;
  } pass{routine, data};
  EachStep(axis, 0, [](int16_t pos, Extended value, int16_t, void* d) {
    auto* p = static_cast<Pass*>(d);
    p->routine(pos, value, p->data);
  }, &pass);
}

void TMainWorldView::EachTick(int16_t axis, TickRoutine routine, void* data) { EachStep(axis, 1, routine, data); }

void TMainWorldView::DrawGrid(const SKRect&) {
  skRGBForeColor(&kGridColor);
  skPenStyle(plat::PS_DOT);
  int16_t bottom = static_cast<int16_t>(fSize.v), right = static_cast<int16_t>(fSize.h);
  EachGridLine(0, [](int16_t pos, Extended, void* d) {
    skMoveTo(pos, 0);
    skLineTo(pos, *static_cast<int16_t*>(d));
  }, &bottom);
  EachGridLine(1, [](int16_t pos, Extended, void* d) {
    skMoveTo(0, pos);
    skLineTo(*static_cast<int16_t*>(d), pos);
  }, &right);
  // The dotted pen and the light colour would otherwise carry over into whatever is drawn next.
  skPenStyle(plat::PS_SOLID);
  SetBlackForeground();
}

// ---- layers ----

bool TMainWorldView::IsTracked(TDrawLink* object) {
  return std::find(fTrackedObjects.begin(), fTrackedObjects.end(), object) != fTrackedObjects.end();
}

void TMainWorldView::SetTracked(TDrawLink* object, bool tracked) {
  // Removing first keeps an object in the list at most once, however often it is marked, and a new
  // mark moves it to the end.
  std::erase(fTrackedObjects, object);
  if (tracked) fTrackedObjects.push_back(object);
}

// Draws one object with fresh drawing settings, so pen and colours left by the previous object
// don't reach it. The value of which picks the part: 0 for the background layer, 1 for the scene
// layer, anything else for both through DrawLayers.
void TMainWorldView::DrawOne(TDrawLink* object, const SKRect& rect, uint8_t flags, int which) {
  SetDefaultDrawing();
  if (which == 0)
    object->DrawBackgroundLayer(rect, flags);
  else if (which == 1)
    object->DrawSceneLayer(rect, flags);
  else
    object->DrawLayers(rect, flags);
}

// Visits a body and then the points attached to it, which therefore lie on top of it. Points are
// tested on their own, so a shown point is visited even if its body is hidden. The points are
// copied first, so the routine may change fPoints.
void TMainWorldView::EachBodyWithAttached(TDrawLink* body, void (*routine)(TDrawLink*, void*), void* data) {
  if (body->IsShown()) routine(body, data);
  if (auto* mass = dynamic_cast<TMass*>(body))
    for (TPoint* p : std::vector<TPoint*>(mass->fPoints))
      if (p->IsShown()) routine(p, data);
}

namespace {
struct PassData {
  TMainWorldView* view;
  const SKRect* rect;
  uint8_t flags;
  int which;
};
}  // namespace

void TMainWorldView::DrawBackgroundObjects(const SKRect& rect) {
  for (TDrawLink* g : Gadgets())
    if (g->IsShown()) DrawOne(g, rect, 0, 0);
  SetDefaultDrawing();
}

// Gadgets get just their scene part, as their backs were drawn by DrawBackgroundObjects. Bodies
// have no part in that pass, so they are drawn whole, over the gadgets.
void TMainWorldView::DrawSceneObjects(const SKRect& rect) {
  for (TDrawLink* g : Gadgets())
    if (g->IsShown()) DrawOne(g, rect, 0, 1);
  for (TDrawLink* b : Bodies()) {
    PassData d{this, &rect, 0, 2};
    EachBodyWithAttached(b, [](TDrawLink* o, void* p) {
      auto* d = static_cast<PassData*>(p);
      d->view->DrawOne(o, *d->rect, d->flags, d->which);
    }, &d);
  }
  SetDefaultDrawing();
}

void TMainWorldView::DrawTrackedObjects(const SKRect& rect) {
  // An explicit list is drawn in its own order and without a visibility test. Without one, the
  // objects marked by SetTracked are drawn if shown, gadgets before things.
  if (fTrackedList.empty()) {
    for (TDrawLink* g : Gadgets())
      if (g->IsShown() && IsTracked(g)) DrawOne(g, rect, kDrawnAsTracked, 2);
    for (TDrawLink* t : ThingsList())
      if (t->IsShown() && IsTracked(t)) DrawOne(t, rect, kDrawnAsTracked, 2);
  } else {
    for (TDrawLink* o : fTrackedList) DrawOne(o, rect, kDrawnAsTracked | kInTrackedList, 2);
  }
  SetDefaultDrawing();
}

// Draws the bodies and their points in order until the first tracked one and leaves the last one
// drawn in fStopObject, from which DrawFromStop goes on. With bodies A, B, C and B tracked, A is
// drawn here and fStopObject is A.
void TMainWorldView::DrawBodiesToTracked(const SKRect& rect) {
  fStopObject = nullptr;
  bool stopped = false;
  for (TDrawLink* b : Bodies()) {
    std::vector<TDrawLink*> chain;
    EachBodyWithAttached(b, [](TDrawLink* o, void* c) { static_cast<std::vector<TDrawLink*>*>(c)->push_back(o); }, &chain);
    for (TDrawLink* o : chain) {
      if (IsTracked(o)) {
        stopped = true;
        break;
      }
      DrawOne(o, rect, 0, 1);
      fStopObject = o;
    }
    // The inner break leaves one body's chain; this one keeps the later bodies from being drawn
    // beneath the tracked object.
    if (stopped) break;
  }
  SetDefaultDrawing();
}

void TMainWorldView::DrawFromStop(const SKRect& rect) {
  // With no stop object nothing was drawn beforehand, so drawing starts at once.
  bool reached = fStopObject == nullptr;
  auto step = [&](TDrawLink* o) {
    if (!o->IsShown()) return;
    bool inList = std::find(fTrackedList.begin(), fTrackedList.end(), o) != fTrackedList.end();
    if (reached || IsTracked(o)) DrawOne(o, rect, inList ? kInTrackedList : 0, 2);
    // Set after the drawing decision, so the stop object itself, already drawn in the lower layer,
    // is not drawn a second time. In the order A, B, C with A as stop object, B and C are drawn.
    if (o == fStopObject) reached = true;
  };
  for (TDrawLink* g : Gadgets()) step(g);
  for (TDrawLink* b : Bodies()) {
    std::vector<TDrawLink*> chain;
    EachBodyWithAttached(b, [](TDrawLink* o, void* c) { static_cast<std::vector<TDrawLink*>*>(c)->push_back(o); }, &chain);
    for (TDrawLink* o : chain) step(o);
  }
  SetDefaultDrawing();
}

// Draws background parts up to the first tracked object, gadgets first. A tracked gadget ends the
// pass before any body; otherwise the bodies follow and move fStopObject on.
void TMainWorldView::DrawBacksToTracked(const SKRect& rect) {
  DrawGadgetBacksToTracked(rect);
  bool gadgetStopped = false;
  for (TDrawLink* g : Gadgets())
    if (IsTracked(g)) gadgetStopped = true;
  if (gadgetStopped) return;
  for (TDrawLink* b : Bodies()) {
    std::vector<TDrawLink*> chain;
    EachBodyWithAttached(b, [](TDrawLink* o, void* c) { static_cast<std::vector<TDrawLink*>*>(c)->push_back(o); }, &chain);
    for (TDrawLink* o : chain) {
      if (IsTracked(o)) {
        SetDefaultDrawing();
        return;
      }
      DrawOne(o, rect, 0, 0);
      fStopObject = o;
    }
  }
  SetDefaultDrawing();
}

void TMainWorldView::DrawGadgetBacksToTracked(const SKRect& rect) {
  // Cleared first, so a tracked gadget at the head of the list leaves null and not the object of
  // an earlier drawing.
  fStopObject = nullptr;
  for (TDrawLink* g : Gadgets()) {
    if (!g->IsShown()) continue;
    if (IsTracked(g)) break;
    DrawOne(g, rect, 0, 0);
    fStopObject = g;
  }
  SetDefaultDrawing();
}

void TMainWorldView::DrawTrackBackground(const SKRect& rect) {
  // No gadget asks for a full redraw under its drag: the bodies are drawn up to the tracked one.
  DrawBodiesToTracked(rect);
}

void TMainWorldView::DrawFrameMarks(const SKRect& rect, int16_t suppress) {
  TReferenceFrame* frame = ViewFrame();
  // Needs a reference object to mark, and at least one of axes and eye switched on. The axes run
  // across the whole rectangle through that object's screen position.
  if (suppress || !frame || (!frame->fShowAxes && !frame->fShowEye) || !frame->fRefThing) return;
  auto* thing = dynamic_cast<TThing*>(frame->fRefThing);
  if (!thing) return;
  SKPoint p = thing->GetQDPos();
  skRGBForeColor(&thing->fColor);
  if (frame->fShowAxes) {
    skMoveTo(rect.left, SKPointV(p));
    skLineTo(rect.right, SKPointV(p));
    skMoveTo(SKPointH(p), rect.top);
    skLineTo(SKPointH(p), rect.bottom);
  }
  // The icon is drawn only if the point itself lies in the rectangle, while the axes above are
  // drawn even when it lies outside.
  if (frame->fShowEye && skPtInRect(p, &rect)) skPlotIcon(skLoadToolIcon("EyeIcon"), SKPointH(p), SKPointV(p));
  SetBlackForeground();
}

void TMainWorldView::DrawObjectsInList(const SKRect& rect, const std::vector<TDrawLink*>& list, uint8_t flags) {
  // The things' screen shapes for the present view (drawn outside the view's own drawing).
  PrepareToDraw();
  auto member = [&](TDrawLink* o) { return std::find(list.begin(), list.end(), o) != list.end(); };
  for (TDrawLink* g : Gadgets())
    if (g->IsShown() && member(g)) DrawOne(g, rect, flags, 2);
  for (TDrawLink* b : Bodies()) {
    std::vector<TDrawLink*> chain;
    EachBodyWithAttached(b, [](TDrawLink* o, void* c) { static_cast<std::vector<TDrawLink*>*>(c)->push_back(o); }, &chain);
    for (TDrawLink* o : chain)
      if (member(o)) DrawOne(o, rect, flags, 2);
  }
  SetDefaultDrawing();
}

void TMainWorldView::DrawBackground(const SKRect& rect) {
  // A white background needs no erasing here; any other colour must cover the rectangle before the
  // grid and the objects go on top.
  if (fWorld && !fWorld->fBackIsWhite) {
    skRGBBackColor(&fWorld->fBackColor);
    skEraseRect(&rect);
    SetDefaultDrawing();
  }
  PrepareToDraw();
  if (fTrackMode == 0) {
    if (fGridShown) DrawGrid(rect);
    DrawBackgroundObjects(rect);
  } else {
    // Here the gadget backs come before the grid, the reverse of normal drawing, so the grid lies
    // over them while tracking.
    DrawGadgetBacksToTracked(rect);
    if (fGridShown) DrawGrid(rect);
    fTrackDirty = 0;
  }
}

// The marks layer holds the traces in normal drawing. In track mode 1 it serves for the bodies
// that lie beneath the tracked object, and in mode 2 it gets nothing.
void TMainWorldView::DrawMarks(const SKRect& rect) {
  if (fTrackMode == 0) {
    DrawTraces(rect);
  } else if (fTrackMode == 1) {
    PrepareToDraw();
    DrawTrackBackground(rect);
    fTrackDirty = 0;
  }
}

void TMainWorldView::DrawTraces(const SKRect& rect) {
  int16_t step = fWorld ? fWorld->fFrameStep : 0;
  // A trail is continued only if the frame is within one frame step of the last traced one. With a
  // step of 2, going from frame 10 to 12 continues it, while a jump to 20 starts a new one, so no
  // line joins two unrelated places.
  int16_t restart = fLastTracedFrame == -1 || std::abs(fCurrentFrame - fLastTracedFrame) > step ? 1 : 0;
  if (!gDraw.printing)
    for (TDrawLink* g : Gadgets())
      if (g->IsShown()) g->DrawTrail(rect, restart);
  PrepareToDraw();
  int16_t every = fWorld ? fWorld->fTrackEvery : 0;
  if (every > 0)
    for (TDrawLink* o : ThingsList()) {
      auto* t = dynamic_cast<TThing*>(o);
      if (!t || !t->IsShown()) continue;
      // With every = 8, frames 0, 8 and 16 leave a full track of the object and the frames between
      // them add to its trail.
      if (fCurrentFrame % every == 0)
        t->DrawTrack(rect, static_cast<uint8_t>(restart));
      else
        t->DrawTrail(rect, restart);
    }
  SetDefaultDrawing();
  // Set last, as restart above depends on the old value and HasMarks compares it to tell whether
  // this frame still has to be traced.
  fLastTracedFrame = fCurrentFrame;
}

int16_t TMainWorldView::HasMarks() {
  if (fTrackMode == 1) return fTrackDirty;
  if (fTrackMode != 0) return 0;
  return fCurrentFrame != fLastTracedFrame && fWorld && fWorld->fTrackEvery > 0;
}

void TMainWorldView::DrawScene(const SKRect& rect) {
  // In mode 2 the scene layer keeps what it holds, and DrawFront draws the tracked objects over
  // it.
  if (fTrackMode == 2) return;
  PrepareToDraw();
  if (fTrackMode == 0)
    DrawSceneObjects(rect);
  else
    DrawFromStop(rect);
  DrawFrameMarks(rect, 0);
}

void TMainWorldView::DrawFront(const SKRect& rect) {
  if (fTrackMode == 0) {
    fDrawingFront = 1;
    // The destructor clears the flag even if the drawing fails. SetHighlight draws handles
    // directly only while the flag is set, so a flag left on would make it draw outside the front
    // layer.
    struct Clear {
      int16_t& flag;
      ~Clear() { flag = 0; }
    } clear{fDrawingFront};
    TOffScreenView::DrawFront(rect);
  } else if (fTrackMode == 2) {
    PrepareToDraw();
    DrawTrackedObjects(rect);
  }
}

void TMainWorldView::Draw(const SKRect& rect) {
  if (!gDraw.printing) {
    TOffScreenView::Draw(rect);
    return;
  }
  // A printed view carries the traces of the whole recorded run.
  DrawBackground(rect);
  if (fWorld && fWorld->GetLastFrame() >= 0) {
    struct Step {
      TMainWorldView* view;
      SKRect rect;
    } s{this, rect};
    fWorld->EachFrameDo(0, fWorld->GetLastFrame(), [](int16_t frame, void* d) {
      auto* st = static_cast<Step*>(d);
      st->view->fCurrentFrame = frame;
      // The reference object may have moved from frame to frame, so each replayed frame needs its
      // own transform.
      st->view->fTransformValid = 0;
      st->view->DrawMarks(st->rect);
    }, &s);
  }
  DrawScene(rect);
}

void TMainWorldView::SetDefaultDrawing() {
  TWorldView::SetDefaultDrawing();
  if (fWorld) skRGBBackColor(&fWorld->fBackColor);
}

// ---- invalidation ----

void TMainWorldView::InvalAll(const SKRect& rect) {
  // Whatever was traced is about to be rebuilt, so the next trail must start afresh.
  fLastTracedFrame = -1;
  if (fTrackMode == 0)
    TOffScreenView::InvalAll(rect);
  else if (fTrackMode == 1)
    InvalScene(rect);
}

void TMainWorldView::InvalScene(const SKRect& rect) {
  if (fTrackMode != 2) {
    TOffScreenView::InvalScene(rect);
    return;
  }
  // While objects are dragged the scene layer stays as it is: only the screen is refreshed.
  SKRect r;
  if (!gDraw.printing && fManager && ToManager(rect, &r)) fManager->InvalidateOnScreen(r);
}

void TMainWorldView::InvalAllWhole() {
  TOffScreenView::InvalAllWhole();
  // While tracking, a pending full redraw is dropped. SetTrackMode makes up for it by invalidating
  // everything on the return to mode 0.
  if (fTrackMode != 0) fAllPending = 0;
}

void TMainWorldView::InvalSceneWhole() {
  TOffScreenView::InvalSceneWhole();
  if (fTrackMode == 2) fScenePending = 0;
}

// ---- master operations ----

void TMainWorldView::DrawingChanged() {
  fTransformValid = 0;
  fGridValid = 0;
  InvalSceneWhole();
  TWorldView::DrawingChanged();
}

void TMainWorldView::TransformChanged() {
  ScheduleAreaUpdate();
  fTransformValid = 0;
  fGridValid = 0;
  fLastTracedFrame = -1;
  // The grid belongs to the background layer, so a visible grid forces that layer to be rebuilt
  // too; otherwise the scene alone is enough.
  if (fGridShown && fTrackMode == 0)
    InvalAllWhole();
  else
    InvalSceneWhole();
  EraseTraces();
  if (TReferenceFrame* f = ViewFrame()) f->Invalidate();
  TWorldView::TransformChanged();
  ScheduleAreaUpdate();
}

void TMainWorldView::EraseTraces() {
  if (!fWorld) return;
  fWorld->EndFrame();
  fLastTracedFrame = -1;
  // Full tracks are drawn into the view's layers and go away only with a complete redraw. Without
  // them it is enough to notify the gadgets.
  if (fWorld->fTrackEvery > 0) {
    InvalAllWhole();
    return;
  }
  for (TDrawLink* g : Gadgets())
    if (auto* gadget = dynamic_cast<TGadget*>(g)) gadget->RefreshNotice();
}

void TMainWorldView::InvalAllIfGrid() {
  if (fGridShown) InvalAllWhole();
}

void TMainWorldView::SetHighlight(int16_t oldState, int16_t newState) {
  // Handles matter only for the active state, so a change between two other states does nothing,
  // and neither does a change during tracking.
  if (oldState == newState || (oldState != kHighlightActive && newState != kHighlightActive) || fTrackMode != 0)
    return;
  if (!fWorld || !fWorld->fSelection) return;
  // The layers are rebuilt from their buffers: a change of state outside the front layer's
  // drawing (the window's activation) redraws the view, whose front layer then draws the
  // handles of the new state (none unless active).
  if (!fDrawingFront) {
    if (fWorld->fSelection->fCount > 0) InvalAllWhole();
    return;
  }
  PrepareToDraw();
  const SKRect extent{0, 0, static_cast<int16_t>(fSize.h), static_cast<int16_t>(fSize.v)};
  for (TDrawLink* o : Entries(fWorld->fSelection)) {
    SetDefaultDrawing();
    skPenMode(10);
    o->DrawHandles(extent, oldState, newState);
  }
  // Puts back the pen mode set for the handles, which would otherwise affect later drawing.
  skPenNormal();
  SetDefaultDrawing();
}

void TMainWorldView::ScaleChanged() {
  fGridValid = 0;
  TWorldView::ScaleChanged();
}

void TMainWorldView::FrameChanged(int16_t current, int16_t first, int16_t last) {
  TWorldView::FrameChanged(current, first, last);
  fCurrentFrame = current;
  if (current == -1) fLastTracedFrame = -1;
}

void TMainWorldView::RunStateChanged(int16_t state) {
  TWorldView::RunStateChanged(state);
  // Starting a run closes any open text editor; TextBoxAt finds no text box while the run lasts.
  if (state) SetEditTarget(nullptr, 0);
  // Reduced to 0 or 1, so a change between two nonzero states doesn't reset the cursor region.
  int16_t running = state ? 1 : 0;
  if (running != fRunning) {
    fRunning = running;
    ResetCursorRegion();
  }
}

void TMainWorldView::SetTrackMode(int16_t mode) {
  int16_t old = fTrackMode;
  fTrackMode = mode;
  if (mode == 1) fTrackDirty = 1;
  if (mode == 0 && old != 0) {
    fTrackDirty = 0;
    fAllPending = 0;
    // Comes after fTrackMode is set, because InvalAllWhole reads the mode and would drop the
    // request if tracking still seemed to be on.
    InvalAllWhole();
  }
  TWorldView::SetTrackMode(mode);
}

void TMainWorldView::SetExportRange(const int16_t range[5]) {
  // The five places hold first, last, spare, firstFieldColumn and headers, in the order used by
  // the ExportSettings versions below.
  for (int i = 0; i < 5; ++i) fExportRange[i] = range[i];
}

void TMainWorldView::GetExportRange(int16_t out[5]) {
  for (int i = 0; i < 5; ++i) out[i] = fExportRange[i];
}

ExportSettings TMainWorldView::GetExportRange() {
  return ExportSettings{fExportRange[0], fExportRange[1], fExportRange[2], fExportRange[3], fExportRange[4]};
}

void TMainWorldView::SetExportRange(const ExportSettings& s) {
  const int16_t range[5] = {s.first, s.last, s.spare, s.firstFieldColumn, s.headers};
  SetExportRange(range);
}

// Returns null for a command that is neither of the two exports, so the caller must test the
// result. The meters are used by the data export alone.
TCommand* TMainWorldView::MakeExportCommand(int16_t command, TObjectList* meters) {
  if (command == kExportFramesCommand) {
    TExportFramesCommand* c = NewExportFramesCommand();
    FailIfNull(c);
    return InitializeOrFree(c, [&](TExportFramesCommand& e) {
      e.IFileExportCommand(command, fDocument, this, fWorld, 0);
    });
  }
  if (command != kExportDataCommand) return nullptr;
  TExportDataCommand* c = NewExportDataCommand();
  FailIfNull(c);
  return InitializeOrFree(c, [&](TExportDataCommand& e) { e.IExportDataCommand(command, fDocument, this, fWorld, meters); });
}

void TMainWorldView::SetSequenceExport(const int16_t values[3], FourCharCode type) {
  for (int i = 0; i < 3; ++i) fSequenceExport[i] = values[i];
  fSequenceType = type;
}

void TMainWorldView::GetSequenceExport(int16_t out[3], FourCharCode* type) {
  for (int i = 0; i < 3; ++i) out[i] = fSequenceExport[i];
  *type = fSequenceType;
}

// ---- hit tests ----

TDrawLink* TMainWorldView::ObjectUnderPoint(SKPoint point) {
  PrepareToDraw();
  TDrawLink* hit = nullptr;
  if (fWorld && fWorld->fSelection && fWorld->fSelection->fCount > 0) {
    std::vector<TDrawLink*> picks = Entries(fWorld->fSelection);
    for (auto it = picks.rbegin(); it != picks.rend(); ++it)
      if ((*it)->IsShown() && (*it)->IsSelected() && (*it)->HitTestDeep(point, &hit)) return hit;
  }
  std::vector<TDrawLink*> bodies = Bodies();
  for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
    if ((*it)->IsShown() && (*it)->HitTestDeep(point, &hit)) return hit;
  if (fWorld && fWorld->fGadgetsSelectable) {
    std::vector<TDrawLink*> gadgets = Gadgets();
    for (auto it = gadgets.rbegin(); it != gadgets.rend(); ++it)
      if ((*it)->IsShown() && (*it)->HitTestDeep(point, &hit)) return hit;
  }
  return nullptr;
}

TDrawLink* TMainWorldView::SelectedHandleAt(SKPoint point, int16_t* handle) {
  PrepareToDraw();
  *handle = 3;
  // Things are searched before gadgets, each list from the top down. The result is null if no
  // selected object has a handle at the point.
  for (const std::vector<TDrawLink*>& list : {ThingsList(), Gadgets()})
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if ((*it)->IsSelected() && (*it)->HitHandle(point, handle)) return *it;
  return nullptr;
}

TDrawLink* TMainWorldView::BodyAtWorldPoint(const ExtVector& world) {
  std::vector<TDrawLink*> bodies = Bodies();
  for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
    if (auto* m = dynamic_cast<TMass*>(*it)) {
      // A fresh copy for each body, because the conversion changes the vector in place.
      ExtVector local = world;
      m->WorldToLocalPoint(&local);
      if (m->Vect2Inside(local)) return m;
    }
  // A point outside every body falls to the first body in the list. The result is null only when
  // the world has no bodies.
  return bodies.empty() ? nullptr : bodies.front();
}

TDrawLink* TMainWorldView::TextBoxAt(SKPoint point) {
  if (fRunning) return nullptr;
  std::vector<TDrawLink*> gadgets = Gadgets();
  for (auto it = gadgets.rbegin(); it != gadgets.rend(); ++it)
    if ((*it)->IsInTextArea(point)) return *it;
  return nullptr;
}

// ---- the world window ----

// ---- mouse, cursor and zoom ----

TCommand* TMainWorldView::DoMouseCommand(SKPoint point, const SKMouseEvent* event, int16_t) {
  if (!fWorld) return nullptr;
  PrepareToDraw();
  // Taken from the event before anything else, because IsZoomIn reads it further down and the idle
  // routine may not have seen the key yet.
  fModifierDown = event && (event->shift || event->control) ? 1 : 0;
  // The text tool comes before the hit region, so a click with it reaches the world even over a
  // gadget's hit area. Zooming comes after the region, so gadgets there still answer while a zoom
  // tool is chosen.
  if (fWorld->fTool == kTextTool) return fWorld->MouseDown(point, event);
  if (fHitRgn && skPtInRgn(point, fHitRgn)) return GadgetCommand(point);
  if (fWorld->fTool == kZoomInTool || fWorld->fTool == kZoomOutTool) {
    ZoomAtPoint(IsZoomIn(), point);
    return nullptr;
  }
  return fWorld->MouseDown(point, event);
}

// Follows the mouse between events and reports its snapped world position through MouseTracked.
// The tests run from cheap to costly and return as soon as there is nothing new to report.
int16_t TMainWorldView::DoIdle(IdlePhase) {
  if (!fWorld || !fOwlView || !fOwlView->fHWindow) return 0;
  plat::POINT p;
  plat::GetCursorPos(&p);
  plat::ScreenToClient(fOwlView->fHWindow, &p);
  bool inside = p.x >= 0 && p.y >= 0 && p.x <= fSize.h && p.y <= fSize.v;
  if (inside) {
    int16_t modifier = (plat::GetKeyState(plat::VK_SHIFT) < 0 || plat::GetKeyState(plat::VK_CONTROL) < 0) ? 1 : 0;
    if (modifier != fModifierDown) {
      fModifierDown = modifier;
      ResetCursorRegions();
    }
  }
  SKPoint at = MakeSKPoint(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y));
  // Over a gadget's hit area or a text area the satellites show no mouse position.
  bool shown = inside && !(fHitRgn && skPtInRgn(at, fHitRgn)) && !(fTextRgn && skPtInRgn(at, fTextRgn));
  // Outside now and outside before: nothing to say. When the mouse has just left, the code goes on
  // once, so that the old position is taken away.
  if (!shown && !fMouseInside) return 0;
  fWorld->TrackHandles(at, shown);
  SKLongPt raw{p.x, p.y};
  if (raw == fLastMouse) return 0;
  PrepareToDraw();
  fLastMouse = raw;
  ExtVector w = fTracking.ViewToWorld(raw);
  Extended step = fWorld->PositionSnapStep();
  ExtSnapToMultiple(&w.x, step);
  ExtSnapToMultiple(&w.y, step);
  // Compared after snapping, so small moves cause no report: with a step of 0.5, moving from 1.1
  // to 1.2 stays at 1.0.
  if (shown == (fMouseInside != 0) && w.x == fLastWorld.x && w.y == fLastWorld.y) return 0;
  // The snapped point is converted back, so the reported screen position is the snapped one and
  // not that of the mouse.
  SKLongPt v = fTracking.WorldToView(w);
  plat::POINT screen{v.h, v.v};
  plat::ClientToScreen(fOwlView->fHWindow, &screen);
  SKPoint now = MakeSKPoint(static_cast<int16_t>(screen.x), static_cast<int16_t>(screen.y));
  MouseTracked(fLastScreen, now, fLastWorld, WorldPoint{w.x, w.y}, fMouseInside, shown ? 1 : 0);
  fMouseInside = shown ? 1 : 0;
  fLastWorld = {w.x, w.y};
  fLastScreen = now;
  return 0;
}

// The modifier reverses the tool: zoom-in alone gives true and with Shift or Control false, while
// the zoom-out tool gives the opposite.
bool TMainWorldView::IsZoomIn() { return (fWorld && fWorld->fTool == kZoomInTool) != (fModifierDown != 0); }

// Doubles or halves the scale about the clicked point, which stays in place, and then scrolls it
// to the middle. In a 400 by 300 view a click at (300, 100) scrolls by (100, -50). The vertical
// coordinate is negated for the zoom because the frame's y axis points up.
void TMainWorldView::ZoomAtPoint(bool zoomIn, SKPoint point) {
  ZoomAbout(ExtVector{Extended(SKPointH(point)), -Extended(SKPointV(point))}, zoomIn ? 2.0L : 0.5L);
  ScrollBy(MakeSKPoint(static_cast<int16_t>(SKPointH(point) - fSize.h / 2),
                       static_cast<int16_t>(SKPointV(point) - fSize.v / 2)));
}

void TMainWorldView::ZoomAbout(const ExtVector& centre, Extended factor) {
  if (TReferenceFrame* frame = ViewFrame()) frame->ZoomAbout(centre, factor);
  ScaleChanged();
}

void TMainWorldView::ScrollBy(SKPoint distance) {
  // A zero distance would still erase the traces and redraw the view through TransformChanged.
  if (SKPointH(distance) == 0 && SKPointV(distance) == 0) return;
  if (TReferenceFrame* frame = ViewFrame()) frame->ScrollBy(distance);
  TransformChanged();
}

void TMainWorldView::SetViewCursor(const SKCursor& cursor) {
  fCursor = cursor;
  skSetCursor(cursor);
}

// ---- what the trackers see ----

TEventHandler* TMainViewTracking::TrackingHandler() { return fView; }

// Inverts the transform used for drawing, brought up to date first. View y points down, so it is
// negated before the inverse is applied.
ExtVector TMainViewTracking::ViewToWorld(SKLongPt point) {
  fView->UpdateTransform();
  TransformRecord inverse;
  TransformInvert(fView->fTransform, &inverse);
  ExtVector world;
  TransformPoint(inverse, ExtVector{Extended(point.h), -Extended(point.v)}, &world);
  return world;
}

// The result is in whole pixels, so converting it back with ViewToWorld gives the world point only
// to within the rounding.
SKLongPt TMainViewTracking::WorldToView(const ExtVector& point) {
  SKPoint p;
  fView->WorldToViewPoint(point, &p);
  return {SKPointH(p), SKPointV(p)};
}

void TMainViewTracking::GridTransforms(TransformRecord* worldToGrid, TransformRecord* gridToWorld) {
  // The grid's axes are the world's.
  *worldToGrid = *gridToWorld = kIdentityTransform;
}

SKLongRect TMainViewTracking::TrackExtent() { return {0, 0, fView->fSize.h, fView->fSize.v}; }

namespace {
// How far the view scrolls along one axis for a tracked point at `position` in a view `size`
// pixels long: 0 inside, else as far as the point lies outside, within the pin margin.
int32_t AutoScrollStep(int32_t position, int32_t size) {
  // The last pixel inside is size - 1. With size 300, position 299 gives 0 and 300 gives 1, while
  // -5 gives -5 if the margin allows it.
  int32_t beyond = position < 0 ? position : position >= size ? position - size + 1 : 0;
  return std::clamp<int32_t>(beyond, -kPinMargin, kPinMargin);
}
}  // namespace

bool TMainViewTracking::AutoScroll(SKLongPt point) {
  const int32_t dh = AutoScrollStep(point.h, fView->fSize.h), dv = AutoScrollStep(point.v, fView->fSize.v);
  if (dh == 0 && dv == 0) return false;
  // The tracking loop asks at every round: the view moves on once a tick, so that it scrolls
  // at the same speed however fast the loop turns.
  const int32_t now = skTickCount();
  // False here means that the view has not moved, just as it does for a point inside, so the
  // caller needn't convert its points again.
  if (now == fLastScrollTick) return false;
  fLastScrollTick = now;
  fView->ScrollBy(MakeSKPoint(static_cast<int16_t>(dh), static_cast<int16_t>(dv)));
  fView->UpdateVisibleArea();
  return true;
}

void TMainViewTracking::SetTrackState(int16_t state) { fState = state; }

void TMainViewTracking::MouseAt(const ExtVector& world) { fView->MouseAt(WorldPoint{world.x, world.y}); }

void TMainViewTracking::ShowInfoKind(uint8_t mask, int16_t flag) { fView->ShowInfoKind(mask, flag); }

void TMainViewTracking::ShowTrackingCursor(int16_t cursorId) {
  SKCursor c;
  // If the cursor can't be loaded, the present one stays.
  if (skGetCursor(&c, cursorId)) fView->SetViewCursor(c);
}

void TMainViewTracking::TrackingEnded() {
  fState = 0;
  fView->ResetInfoKind();
}

void TMainViewTracking::RedrawNow() { fView->RedrawNow(); }

// Builds the main view for a window and joins it to the world. The world's pointers are set only
// after the set-up has succeeded, so a failure leaves the world without links to a view that was
// never finished.
TMainWorldView* SetUpWorldWindow(TUIWorld* world, TView* window) {
  InstallWorldTrackerMakers();
  SetViewCursorProc([](void* view, const SKCursor& cursor) { static_cast<TMainWorldView*>(view)->SetViewCursor(cursor); });
  TFennsOffScreenMgr* mgr = MakeOffScreenMgrForWindow(window->fDocument, window);
  // The nothrow form returns null, so the manager can be freed before the failure is raised in the
  // program's own way.
  auto* view = new (std::nothrow) TMainWorldView;
  if (!view) {
    mgr->Free();
    RaiseFailure(kMemFullErr, 0);
  }
  view->IMainWorldView(world);
  OnFailure([&] {
              view->SetUp(window->fDocument, mgr, SKLongPoint{0, 0}, window->fSize, kSizeFollowsSuperView,
                          kSizeFollowsSuperView, nullptr);
              view->SetUpInput();
            },
            [&](const Failure&) { mgr->Free(); });
  world->fWindow = window->GetWindow();
  world->fOffScreenMgr = mgr;
  world->fMainView = view;
  if (world->fViews) ListInsertLast(view, world->fViews);
  // The things learn the view's size here, as they do on every later Resize, before the first
  // refresh draws them.
  world->EachThingViewChanged(static_cast<int32_t>(MakeSKPoint(static_cast<int16_t>(window->fSize.h),
                                                               static_cast<int16_t>(window->fSize.v))));
  mgr->Open();
  mgr->Refresh(1);
  // Marks the whole client area for repainting without erasing it first, which avoids a flash
  // before the layers are copied to the screen.
  plat::InvalidateRect(mgr->Window(), nullptr, plat::FALSE);
  return view;
}
