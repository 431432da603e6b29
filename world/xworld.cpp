/*
 * Runs the world that is edited on screen: it holds the selection, the saved reference frames, the
 * current tool and id-sorted lists of bodies, points and other things. Linking an object files it
 * in these lists and unlinking takes it out again, so Initialize must have built them before
 * anything is linked. Menu commands enter through DoMenuCommand and change frames, tools, order or
 * pictures directly. In streams the saved frames travel in the world record, and their formula
 * values come before those of the base world, an order that writing, reading and replaying all
 * share.
 */
#include "world/xworld.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "toolbox/menus.h"
#include "toolbox/blocks.h"
#include "toolbox/utilities.h"
#include "toolbox/worldstream.h"
#include "toolbox/pictures.h"
#include "world/gadget.h"
#include "world/historycursor.h"
#include "world/mass.h"
#include "world/body_points.h"
#include "world/zeromass.h"

// At most one world is active. Activate sets and clears this pointer and the destructor clears it
// too, so it does not outlive the world it names.
TXWorld* gActiveWorld = nullptr;

namespace {

ViewCursorProc gViewCursor = nullptr;

constexpr FourCharCode Code(const char (&s)[5]) { return MakeFourCharCode(s); }
constexpr int16_t kFrameMenuKind = 1;
constexpr int16_t kDeleteFrameMenuKind = 94;
// Frame n is command 48 + n in the deletion menu, so frame 2 is 50. The menu that goes to a frame
// adds 0x2000, which makes frame 1 number 8192 + 49 = 8241.
constexpr int16_t kFrameCommandBase = 48;
constexpr int16_t kFrameCommandFlag = 0x2000;
constexpr int16_t kAttachPictureTexts = 989;

// A staying tool remains chosen after use: SetTool raises its click count to 2 at once, and
// QueuedToolReset falls back to the previous tool just for a count of 1.
bool IsStayingTool(int16_t tool) {
  switch (tool) {
    case cArrowTool: case cHandleTool: case kRotateTool: case kZoomInTool: case kZoomOutTool: case cHiddenTool:
    case kTextTool:
      return true;
    default:
      return false;
  }
}

// The list's entries now, so that a routine may change the list while they are visited.
template <class T>
std::vector<T*> EntriesOf(TObjectList* list) {
  // The copy protects the walk, not the objects. An entry that a routine removes is still in the
  // vector, which is why CheckPoints and HandOverLoosePoints look each point up again in the live
  // list.
  std::vector<T*> items;
  for (int32_t i = 1; list && i <= list->fCount; ++i) items.push_back(static_cast<T*>(ListAt(i, list)));
  return items;
}

bool AnyWithMark1(TObjectList* list) {
  for (TDrawLink* o : EntriesOf<TDrawLink>(list))
    if (o->HasMark1()) return true;
  return false;
}

TWorldLinkList* NewWorldLinkList() {
  return InitializeOrFree(new (std::nothrow) TWorldLinkList(), [](TWorldLinkList& l) { ListInit(&l); });
}

}  // namespace

void SetViewCursorProc(ViewCursorProc proc) { gViewCursor = proc; }

// The order rests on fID, which can change while an object is listed; LinkIDChanged sorts the list
// again when it does.
int TWorldLinkList::Compare(NonAbstractObject* a, NonAbstractObject* b) {
  int16_t x = static_cast<TLink*>(a)->fID, y = static_cast<TLink*>(b)->fID;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// ---- the queued command ----

void TWorldQueuedCommand::Initialize(TXWorld* world, int16_t number) {
  IMenuCommand(number);
  fWorld = world;
  fPending = 0;
  fStaysQueued = 1;
  fCanUndo = 0;
  fCausesChange = 0;
  fReady = 0;
}

// Several requests made before the work runs end in one reset, since they set the same two flags.
void TWorldQueuedCommand::Request() {
  fPending = 1;
  fReady = 1;
}

// The pending flag falls after the reset, so a request made during it is absorbed.
void TWorldQueuedCommand::DoQueuedWork() {
  if (fPending && fWorld) {
    fWorld->QueuedToolReset();
    fPending = 0;
  }
  fReady = 0;
}

// ---- TXWorld ----

TXWorld::~TXWorld() {
  if (gActiveWorld == this) gActiveWorld = nullptr;
  fQueuedCommand = ::FreeObject(fQueuedCommand);
  fSelection = ::FreeObject(fSelection);
  fBodiesById = ::FreeObject(fBodiesById);
  fPointsById = ::FreeObject(fPointsById);
  fOtherThingsById = ::FreeObject(fOtherThingsById);
  // The list owns the saved frames, so they are freed one by one before it. The selection and the
  // id lists just refer to objects linked to the world.
  if (fFrames) {
    while (fFrames->fCount) ::FreeObject(static_cast<TReferenceFrame*>(ListPopLast(fFrames)));
    fFrames = ::FreeObject(fFrames);
  }
}

// The document is set first, so that whatever Initialize runs can already reach it.
void TXWorld::InitializeFor(TLink* document) {
  fDocument = document;
  Initialize();
}

void TXWorld::Initialize() {
  fSTOption = 1;
  fOptionSSS = 1;
  fPreviousTool = cArrowTool;
  fOptionFRS = 0;
  fCopyOrigin = kZeroVector;
  fActive = 0;
  fZeroMass = nullptr;
  fNewFrame = nullptr;
  fCopyStamp = 0;
  fPasteCount = 0;
  TDrawWorld::Initialize();
  fTool = cArrowTool;
  // Two clicks mark the arrow as a staying tool from the start, so a queued reset leaves it
  // chosen.
  fToolClicks = 2;
  fFrames = NewLinkList();
  FailIfNull(fFrames);
  fSelection = NewLinkList();
  FailIfNull(fSelection);
  fBodiesById = NewWorldLinkList();
  fPointsById = NewWorldLinkList();
  fOtherThingsById = NewWorldLinkList();
  fQueuedCommand = new (std::nothrow) TWorldQueuedCommand();
  FailIfNull(fQueuedCommand);
  fQueuedCommand->Initialize(this, 0);
  // Posting comes last: the application receives a command that already knows its world and its
  // number.
  PostToApplication(fQueuedCommand);
}

// Frame numbers start at 1. DeleteFrame, GoToFrame and SaveToFrame refuse lower numbers themselves
// and test the answer for null.
TReferenceFrame* TXWorld::FrameAt(int16_t n) const {
  return fFrames ? static_cast<TReferenceFrame*>(ListAt(n, fFrames)) : nullptr;
}

// The answer is a copy, so a caller may change the selection while walking it; AttachPicture goes
// on using its copy after DeselectAll.
std::vector<TDrawLink*> TXWorld::Selection() const {
  std::vector<TDrawLink*> out;
  for (int32_t i = 1; fSelection && i <= fSelection->fCount; ++i)
    out.push_back(static_cast<TDrawLink*>(ListAt(i, fSelection)));
  return out;
}

// ---- properties ----

int16_t TXWorld::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  // The enabled pointer may be null, the value pointer may not.
  auto answer = [&](int16_t v) {
    *value = v;
    if (enabled) *enabled = 1;
    return static_cast<int16_t>(1);
  };
  if (code == Code("sss ")) return answer(fOptionSSS);
  if (code == Code("frs ")) return answer(fOptionFRS);
  // The frame properties exist while fNewFrame is set; otherwise their codes go on to the base
  // world. The axes also need a followed object whose id is not 0.
  if (fNewFrame && code == Code("eyeR")) return answer(fNewFrame->fShowEye);
  if (fNewFrame && code == Code("axsR") && fNewFrame->fRefThing && fNewFrame->fRefThing->fID != 0)
    return answer(fNewFrame->fShowAxes);
  return TDrawWorld::GetBooleanProperty(code, value, enabled);
}

void TXWorld::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (code == Code("sss ")) {
    fOptionSSS = value;
  } else if (code == Code("frs ")) {
    fOptionFRS = value;
  } else if (fNewFrame && (code == Code("eyeR") || code == Code("axsR"))) {
    (code == Code("eyeR") ? fNewFrame->fShowEye : fNewFrame->fShowAxes) = value ? 1 : 0;
    LinkChanged(this, 0);
  } else {
    TDrawWorld::SetBooleanProperty(code, value);
  }
}

int16_t TXWorld::GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) {
  if (fNewFrame && code == Code("namR")) {
    *value = fNewFrame->fFrameName;
    if (enabled) *enabled = 1;
    return 1;
  }
  return TDrawWorld::GetStringProperty(code, value, enabled);
}

void TXWorld::SetStringProperty(FourCharCode code, const PString& value) {
  if (fNewFrame && code == Code("namR")) {
    fNewFrame->fFrameName = value;
    // The frame's name is also the text of menu items that SetupMenus builds.
    RedrawMenuBar();
  } else {
    TDrawWorld::SetStringProperty(code, value);
  }
}

int16_t TXWorld::GetLongProperty(FourCharCode code, int32_t* value, int16_t* enabled) {
  // An answer of -1 means that the frame follows nothing, which keeps it apart from the ground's
  // id 0. The property is reported as not enabled.
  if (fNewFrame && code == Code("thiR")) {
    // The followed object's id: the reference itself cannot travel in 32 bits here.
    *value = fNewFrame->fRefThing ? fNewFrame->fRefThing->fID : -1;
    if (enabled) *enabled = 0;
    return 1;
  }
  return TDrawWorld::GetLongProperty(code, value, enabled);
}

// ---- links ----

void TXWorld::LinkAdded(TLink* object) {
  // The base comes first because it may give the object a new id, and the sorted inserts below
  // file it by that id.
  TDrawWorld::LinkAdded(object);
  auto* drawn = dynamic_cast<TDrawLink*>(object);
  // An object can arrive already selected, for which fSelection has to catch up with the object's
  // own flag.
  if (drawn && drawn->IsSelected() && ListGetIndex(drawn, fSelection) <= 0) {
    ListInsertLast(drawn, fSelection);
    SelectionChanged(1);
  }
  // The zero mass is tested before the mass class, which keeps it out of fBodiesById; GetBounds
  // therefore does not measure the ground.
  if (object->IsMember(TZeroMass::kClassId)) {
    fZeroMass = object;
  } else if (object->IsMember(kMassClass)) {
    fBodiesById->Insert(object);
  } else if (object->IsMember(kPointClass)) {
    fPointsById->Insert(object);
  } else if (drawn && drawn->IsThing()) {
    fOtherThingsById->Insert(object);
  }
  if (fVectorHandler && fVectorHandler != object) fVectorHandler->LinkAdded(object);
}

void TXWorld::LinkRemoved(TLink* object) {
  auto* drawn = dynamic_cast<TDrawLink*>(object);
  if (drawn && fSelection && ListGetIndex(drawn, fSelection) > 0) {
    ListDelete(drawn, fSelection);
    // A failure in announcing the change is caught so that the unlinking below still runs;
    // otherwise the frames and id lists would keep pointing to an object that has left.
    CatchFailure([&] { SelectionChanged(1); });
  }
  // Saved frames that follow the object go with it, last first.
  for (int16_t i = FrameCount(); i >= 1; --i) {
    TReferenceFrame* frame = FrameAt(i);
    if (frame->fRefThing == object) {
      // Deletion shifts just the later entries, which the downward count has already passed. The
      // new-frame pointer may name this same frame and is cleared before the frame is freed.
      ListDeleteAt(i, fFrames);
      if (frame == fNewFrame) fNewFrame = nullptr;
      frame->Free();
    }
  }
  if (object == fZeroMass) {
    fZeroMass = nullptr;
  } else {
    for (TWorldLinkList* list : {fBodiesById, fPointsById, fOtherThingsById})
      if (list) ListDelete(object, list);
  }
  TDrawWorld::LinkRemoved(object);
  // The current frame follows nothing from now on, whatever kind of object it followed.
  if (fRefFrame && fRefFrame->fRefThing == object) {
    // Unlike a saved frame, the current one survives the object it followed, and GetReferenceBody
    // then answers the ground.
    fRefFrame->fRefThing = nullptr;
    fRefFrame->Invalidate();
  }
  if (fVectorHandler && fVectorHandler != object) fVectorHandler->LinkRemoved(object);
}

void TXWorld::LinkChanged(TLink* sender, int16_t code) {
  auto* drawn = dynamic_cast<TDrawLink*>(sender);
  // Code 0 tells that a selected object changed; the calls with 1 tell that the selection itself
  // did.
  if (drawn && drawn->IsSelected()) SelectionChanged(0);
  if (fVectorHandler && fVectorHandler != sender) fVectorHandler->LinkChanged(sender, code);
}

void TXWorld::LinkIDChanged(TLink* object, int16_t oldId) {
  // The id lists stay sorted.
  for (TWorldLinkList* list : {fBodiesById, fPointsById, fOtherThingsById})
    if (list && ListGetIndex(object, list) > 0) list->Sort();
  TDrawWorld::LinkIDChanged(object, oldId);
}

// ---- selection ----

std::vector<TDrawLink*> TXWorld::SelectionCandidates() const {
  // Gadgets come before things. While they are not selectable they are left out, so SelectAll does
  // not pick them and a replacing SelectList leaves their state alone.
  std::vector<TDrawLink*> candidates;
  if (fGadgetsSelectable)
    for (int32_t i = 1; i <= fGadgets->fCount; ++i) candidates.push_back(fGadgets->At(i));
  for (int32_t i = 1; i <= fThings->fCount; ++i)
    candidates.push_back(static_cast<TDrawLink*>(ListAt(i, fThings)));
  return candidates;
}

// Keeps the object's flag and fSelection in step but announces nothing: callers report once, after
// their last change. An object that cannot be selected is passed over without a sign, so a caller
// that counts changes has to look at the object afterwards.
void TXWorld::SetSelected(TDrawLink* object, int16_t on, int16_t redraw) {
  if (!object) return;
  if (on) {
    if (!object->IsSelectable()) return;
    if (ListGetIndex(object, fSelection) <= 0) ListInsertLast(object, fSelection);
    object->SetSelected(1, redraw);
  } else {
    ListDelete(object, fSelection);
    object->SetSelected(0, redraw);
  }
}

void TXWorld::SetSelectedState(TDrawLink* object, int16_t on, int16_t flag) {
  if (!object || object == fZeroMass || object->IsSelected() == (on != 0)) return;
  SetSelected(object, on, flag);
  SelectionChanged(1);
}

void TXWorld::ToggleSelected(TDrawLink* object, int16_t flag) {
  if (!object || object == fZeroMass) return;
  SetSelected(object, object->IsSelected() ? 0 : 1, flag);
  SelectionChanged(1);
}

// Toggling flips the listed objects and leaves the rest; otherwise the list replaces the
// selection. With A and B selected and a list of B and C, toggling gives A and C, replacing gives
// B and C.
void TXWorld::SelectList(TObjectList* list, int16_t toggle, int16_t flag) {
  bool changed = false;
  auto listed = [&](TDrawLink* o) { return list && ListGetIndex(o, list) > 0; };
  if (toggle) {
    for (int32_t i = 1; list && i <= list->fCount; ++i) {
      auto* o = static_cast<TDrawLink*>(ListAt(i, list));
      if (o == fZeroMass) continue;
      SetSelected(o, o->IsSelected() ? 0 : 1, flag);
      changed = true;
    }
  } else {
    for (TDrawLink* o : SelectionCandidates()) {
      if (o == fZeroMass) continue;
      bool want = listed(o);
      if (o->IsSelected() != want) {
        SetSelected(o, want ? 1 : 0, flag);
        // The object is asked again because SetSelected may have refused it; a refused object is
        // no change to announce.
        changed = changed || o->IsSelected() == want;
      }
    }
  }
  if (changed) SelectionChanged(1);
}

void TXWorld::SelectAll() {
  bool changed = false;
  for (TDrawLink* o : SelectionCandidates()) {
    if (o == fZeroMass || o->IsSelected()) continue;
    SetSelected(o, 1, 1);
    changed = changed || o->IsSelected();
  }
  if (changed) SelectionChanged(1);
}

// SetSelected takes each object out of the list, which is what ends the loop. The change is
// announced once, and not at all when nothing was selected.
void TXWorld::DeselectAll() {
  bool any = fSelection && fSelection->fCount > 0;
  while (fSelection && fSelection->fCount > 0)
    SetSelected(static_cast<TDrawLink*>(ListLast(fSelection)), 0, 1);
  if (any) SelectionChanged(1);
}

int16_t TXWorld::IsSelectionEmpty() { return !fSelection || fSelection->fCount == 0; }

void TXWorld::EachSelectedLinkAndRelay(TLink* first, TLink* second, TLinkChangeRecorder* command) {
  for (TDrawLink* o : Selection()) o->AddLinksAndRelay(first, second, command);
}

void TXWorld::ArrangeSelection(int16_t command) {
  if (command == cBringToFront) {
    fGadgets->BringSelectionToFront();
    fMasses->BringSelectionToFront();
  } else if (command == cSendToBack) {
    fGadgets->SendSelectionToBack(0);
    fMasses->SendSelectionToBack(1);
  } else {
    return;
  }
  // The world is drawn in its new order, and the document keeps the order.
  InvalidateAll();
  NoteDocumentChanged();
}

void TXWorld::MarkSelection(TDrawLink* extra, int16_t* gadgets, int16_t* things) {
  const bool all = *gadgets != 0;
  const bool gadgetsOnly = !all && *things != 0;
  for (TDrawLink* o : Selection()) {
    if (o == extra) continue;
    if (all || (gadgetsOnly ? o->IsGadget() : o->IsThing())) o->SetMarks(1, 0, 1);
  }
  // The extra object is marked whatever its kind; the loop passes over it so that it is not marked
  // twice.
  if (extra) extra->SetMarks(1, 0, 1);
  // The extra object may not have joined the world yet.
  const bool extraMarked = extra && extra->HasMark1();
  bool gadgetMarked = AnyWithMark1(fGadgets) || (extraMarked && extra->IsGadget());
  bool thingMarked = AnyWithMark1(fThings) || (extraMarked && extra->IsThing());
  *gadgets = (*gadgets && gadgetMarked) ? 1 : 0;
  *things = (*things && thingMarked) ? 1 : 0;
}

void TXWorld::EachMarked1Do(LinkRoutine routine, void* data) {
  EachThingWithMark1Do(routine, data);
  for (TDrawLink* o : EntriesOf<TDrawLink>(fGadgets))
    if (o->HasMark1()) routine(o, data);
}

// ---- points and the bodies they lie on ----

void TXWorld::CheckPointConnection(TLink* object, int16_t force) {
  auto* point = dynamic_cast<TPoint*>(object);
  if (!point) return;
  // With force 0 the second mark decides alone, and the point's position is not looked at.
  if (force == 0 && point->HasMark2()) {
    HandleLoosePoint(point);
    return;
  }
  ExtTriple local{0, 0, 0};
  point->GetLocalPose(&local);
  TMass* body = point->fMass;
  // A point inside its body is recorded as such. Outside, force 1 keeps it on the body with the
  // outside flag set, while any other force hands it over as loose, unless it already carried that
  // flag.
  if (body && body->Vect2Inside(ExtVector{local.x, local.y})) {
    point->SetOutside(0);
  } else if (force == 1) {
    // The ground has no outline to lie outside of; a point without a body has no body to
    // draw a link to.
    if (body && body != fZeroMass) point->SetOutside(1);
  } else if (!point->fOutside) {
    HandleLoosePoint(point);
  }
}

void TXWorld::CheckPoints(int16_t all, int16_t force) {
  for (TPoint* point : EntriesOf<TPoint>(fPointsById)) {
    // A loose point handed over before may have taken others with it.
    if (ListGetIndex(point, fPointsById) <= 0) continue;
    if (all || point->HasMark1()) CheckPointConnection(point, force);
  }
}

void TXWorld::HandOverLoosePoints() {
  for (TPoint* point : EntriesOf<TPoint>(fPointsById)) {
    if (ListGetIndex(point, fPointsById) <= 0) continue;
    if (!point->fMass) HandleLoosePoint(point);
  }
}

void TXWorld::AttachGroundPoints(TLink* object) {
  auto* body = dynamic_cast<TMass*>(object);
  if (!body || !fZeroMass || body == fZeroMass) return;
  for (TPoint* point : EntriesOf<TPoint>(fPointsById)) {
    if (point->fMass != fZeroMass || point->IsAttachable() != 1) continue;
    // The outline test works in the body's own coordinates, so the world place is converted first.
    // For an unturned body at (5, 0), a point at (6, 0) is tested as (1, 0).
    ExtTriple place{0, 0, 0};
    point->GetWorldPose(&place, 0);
    body->WorldToLocal(&place, 0);
    if (body->Vect2Inside(ExtVector{place.x, place.y})) TLink::LinkAdd(point, body);
  }
}

// ---- the view ----

void TXWorld::EachThingViewChanged(int32_t value) {
  for (TDrawLink* o : EntriesOf<TDrawLink>(fThings))
    if (auto* thing = dynamic_cast<TThing*>(o)) thing->SetViewSize(value);
}

void TXWorld::CallGadgetHooks() {
  for (TDrawLink* o : EntriesOf<TDrawLink>(fGadgets))
    if (auto* gadget = dynamic_cast<TGadget*>(o)) gadget->GadgetHook4();
}

// Without a main view or an installed procedure the cursor stays as it is.
void TXWorld::UpdateCursor() {
  void* view = GetMainView();
  if (view && gViewCursor) gViewCursor(view, gDefaultCursor);
}

TThing* TXWorld::FindThingNear(SKPoint point) {
  // Squared pixel distances; 64 bits, since packed coordinates span 16 bits each way.
  constexpr int64_t kReach = 0x400000;
  TThing* nearest = nullptr;
  // The search starts from 0x400000, which is 2048 squared, so a thing 2048 or more pixels away is
  // not found. Offsets of 3 and 4 give 25. The comparison is strict: of two equally near things
  // the earlier in the list wins, and an exact hit ends the search.
  int64_t best = kReach;
  for (TDrawLink* o : EntriesOf<TDrawLink>(fThings)) {
    auto* thing = dynamic_cast<TThing*>(o);
    if (!thing || thing->fShow == 0) continue;
    SKPoint at = thing->GetQDPos();
    int64_t dh = int64_t{SKPointH(at)} - SKPointH(point);
    int64_t dv = int64_t{SKPointV(at)} - SKPointV(point);
    int64_t d = dh * dh + dv * dv;
    if (d < best) {
      best = d;
      nearest = thing;
      if (d == 0) break;
    }
  }
  return nearest;
}

// ---- frames ----

TLink* TXWorld::GetReferenceBody() {
  // The ground stands in when the current frame follows nothing; before a zero mass has been
  // linked the answer is null.
  return fRefFrame && fRefFrame->fRefThing ? fRefFrame->fRefThing : fZeroMass;
}

// The saved frame is copied into the current one, so later changes to either leave the other
// alone. Number 0 or one without a frame copies nothing but still runs FrameChanged, which
// ReadRecord relies on.
void TXWorld::GoToFrame(int16_t n) {
  if (TReferenceFrame* frame = (n >= 1 ? FrameAt(n) : nullptr)) fRefFrame->CopyFrom(*frame);
  FrameChanged();
}

void TXWorld::SaveToFrame(int16_t n) {
  if (TReferenceFrame* frame = (n >= 1 ? FrameAt(n) : nullptr)) frame->CopyFrom(*fRefFrame);
}

void TXWorld::DeleteFrame(int16_t n) {
  TReferenceFrame* frame = n >= 1 ? FrameAt(n) : nullptr;
  if (!frame) return;  // a frame that does not exist: nothing
  // The frame leaves the list before it is freed, and no pointer to it may remain. The current
  // frame holds its own copy, so deleting the saved frame it came from does not move the view.
  ListDeleteAt(n, fFrames);
  if (frame == fNewFrame) fNewFrame = nullptr;
  frame->Free();
  RedrawMenuBar();
}

// ---- tools ----

void TXWorld::SetTool(int16_t tool, int16_t) {
  if (tool == cArrowTool) fPreviousTool = cArrowTool;
  if (tool == fTool) {
    // One click chooses a tool for a single use, a second one keeps it. Choosing the rectangle
    // tool gives a count of 1, choosing it again gives 2, and further clicks stay at 2.
    fToolClicks = static_cast<int16_t>(std::min(fToolClicks + 1, 2));
  } else {
    CursorsChanged();
    fTool = tool;
    fToolClicks = 1;
  }
  if (fToolClicks == 1 && IsStayingTool(tool)) fToolClicks = 2;
}

void TXWorld::RequestToolReset() {
  if (fQueuedCommand) fQueuedCommand->Request();
}

void TXWorld::QueuedToolReset() {
  // The reset waits for the user-interface world and does not interrupt tracking. With a count of
  // 2 the same tool is set again, which leaves the count where it is.
  if (!IsMember(kUIWorldClass) || IsTracking()) return;
  SetTool(fToolClicks == 1 ? fPreviousTool : fTool, 2);
}

// ---- menus ----

void TXWorld::SetupMenus() {
  TDrawWorld::SetupMenus();
  if (IsMemoryLow()) return;
  int16_t count = FrameCount();
  EnableCommand(cBackColor, 1);
  EnableCommand(cNewFrame, 1);
  // The first frame is not offered for deletion: this list starts at frame 2, and the menu is off
  // with a single frame. The list for going to a frame starts at 1.
  EnableCommand(cDeleteFrameMenu, count > 1 ? 1 : 0);
  // Items from the last pass are cleared first, since this runs again and again and would
  // otherwise list the frames twice.
  ClearAppendedItems(kDeleteFrameMenuKind);
  for (int16_t i = 2; i <= count; ++i)
    AppendCommandItem(kDeleteFrameMenuKind, FrameAt(i)->fFrameName,
                      static_cast<int16_t>(kFrameCommandBase + i));
  ClearAppendedItems(kFrameMenuKind);
  for (int16_t i = 1; i <= count; ++i)
    AppendCommandItem(kFrameMenuKind, FrameAt(i)->fFrameName,
                      static_cast<int16_t>(kFrameCommandFlag + kFrameCommandBase + i));
  std::vector<TDrawLink*> selected = Selection();
  const int16_t text = 5;
  bool attach = false;
  int16_t attachText = text;
  if (selected.size() == 2) {
    TDrawLink* a = selected[0];
    TDrawLink* b = selected[1];
    // The swap puts the picture in a and the body in b, whichever was selected first. With two
    // pictures the cast to a body fails and the command stays off.
    if (b->IsMember(TPictGadget::kClassId)) std::swap(a, b);
    auto* body = dynamic_cast<TMass*>(b);
    attach = a->IsMember(TPictGadget::kClassId) && body && !body->fPictureGadget;
  } else if (selected.size() == 1) {
    // One body with a picture: the command takes the picture off.
    auto* body = dynamic_cast<TMass*>(selected[0]);
    attach = body && body->fPictureGadget;
    if (attach) attachText = 6;
  }
  SetCommandTextFromStrings(cAttachPicture, kAttachPictureTexts, attachText);
  EnableCommand(cAttachPicture, attach ? 1 : 0);
  EnableCommand(cBringToFront, selected.empty() ? 0 : 1);
  EnableCommand(cSendToBack, selected.empty() ? 0 : 1);
}

TCommand* TXWorld::DoMenuCommand(int16_t command, int16_t* out) {
  int16_t count = FrameCount();
  // Frame commands take only their own numbers: deletion 50 .. count + 48, going to a frame
  // only with the frame-list flag.
  if (count >= 2 && command >= kFrameCommandBase + 2 && command <= count + kFrameCommandBase) {
    // With three frames the accepted numbers are 50 and 51, and 51 deletes frame 3. Setting out to
    // 1 with a null command tells the caller that the work is done and left nothing to undo.
    DeleteFrame(static_cast<int16_t>(command - kFrameCommandBase));
    *out = 1;
    return nullptr;
  }
  if ((command & kFrameCommandFlag) && command < 0x4000) {
    // Command 8242 loses the flag 8192 and the base 48, which leaves frame 2. A number without a
    // frame falls through to the commands below.
    int16_t n = static_cast<int16_t>((command & ~kFrameCommandFlag) - kFrameCommandBase);
    if (n >= 1 && n <= count) {
      GoToFrame(n);
      *out = 1;
      return nullptr;
    }
  }
  switch (command) {
    case cBackColor:
      ChooseBackColor();
      *out = 1;
      return nullptr;
    case cAttachPicture:
      AttachPicture();
      *out = 1;
      return nullptr;
    case cBringToFront:
    case cSendToBack:
      ArrangeSelection(command);
      *out = 1;
      return nullptr;
    default:
      break;
  }
  if (command >= cFirstTool && command <= cLastTool) {
    SetTool(command, 1);
    *out = 1;
    return nullptr;
  }
  return TDrawWorld::DoMenuCommand(command, out);
}

void TXWorld::AttachPicture() {
  std::vector<TDrawLink*> selected = Selection();
  if (selected.size() == 2) {
    TDrawLink* a = selected[0];
    TDrawLink* b = selected[1];
    if (b->IsMember(TPictGadget::kClassId)) std::swap(a, b);
    auto* gadget = dynamic_cast<TPictGadget*>(a);
    auto* body = dynamic_cast<TMass*>(b);
    // The check comes before the selection is touched, so a pair that does not fit changes
    // nothing.
    if (!gadget || !body) return;
    DeselectAll();
    body->SetPicture(gadget, 1);
    SetSelectedState(body, 1, 1);
  } else if (selected.size() == 1) {
    auto* body = dynamic_cast<TMass*>(selected[0]);
    // The picture is fetched before SetPicture takes it off, as it is needed afterwards to select
    // it beside the body.
    auto* gadget = body ? dynamic_cast<TPictGadget*>(body->fPictureGadget) : nullptr;
    if (!gadget) return;
    DeselectAll();
    body->SetPicture(gadget, 0);
    SetSelectedState(gadget, 1, 1);
    SetSelectedState(body, 1, 1);
  } else {
    return;
  }
  // Not undoable: the document only counts the change.
  NoteDocumentChanged();
}

// Whatever the property code, the answer is the world record.
void TXWorld::DoToProperty(FourCharCode, int16_t* handled, TagRoutine routine, void* data) {
  routine(kWorldRecord, data);
  *handled = 1;
}

void TXWorld::DoToAnyProperty(int16_t dialogCommand, int16_t* handled, TagRoutine routine, void* data) {
  // The frame dialog changes the frame list, which record 5011 holds.
  if (dialogCommand == cNewFrame) {
    routine(kWorldRecord, data);
    *handled = 1;
    return;
  }
  TDrawWorld::DoToAnyProperty(dialogCommand, handled, routine, data);
}

// ---- other operations ----

void TXWorld::Activate(int16_t flag) {
  if (flag == 1 && gActiveWorld != this) {
    // The former world steps down first. Its own Activate(0) clears the global pointer, which this
    // world then fills.
    if (gActiveWorld) gActiveWorld->Activate(0);
    gActiveWorld = this;
  }
  if (flag == 0 && gActiveWorld == this) gActiveWorld = nullptr;
  fActive = flag;
}

void TXWorld::EachBodyAndPointDo(LinkRoutine routine, void* data) {
  TDrawWorld::EachBodyAndPointDo(routine, data);
  // These lists are walked live, not by copy, so the routine must not add or remove bodies or
  // points.
  for (TWorldLinkList* list : {fBodiesById, fPointsById})
    for (int32_t i = 1; i <= list->fCount; ++i) routine(static_cast<TLink*>(ListAt(i, list)), data);
}

// The box starts at zero, so it includes the origin even when no object is near it. Top is the
// larger y: a single point at (3, 4) gives left 0, right 3, bottom 0 and top 4. Corners may come
// in either order.
void TXWorld::GetBounds(ExtRect* out) {
  *out = kZeroRect;
  auto widen = [&](const ExtRect& box) {
    out->right = std::max(out->right, std::max(box.left, box.right));
    out->left = std::min(out->left, std::min(box.left, box.right));
    out->top = std::max(out->top, std::max(box.top, box.bottom));
    out->bottom = std::min(out->bottom, std::min(box.top, box.bottom));
  };
  for (int32_t i = 1; i <= fPointsById->fCount; ++i) {
    auto* p = dynamic_cast<TPoint*>(static_cast<TLink*>(ListAt(i, fPointsById)));
    if (!p) continue;
    ExtVector v = p->GetWorldPosition();
    widen(ExtRect{v.x, v.y, v.x, v.y});
  }
  for (int32_t i = 1; i <= fBodiesById->fCount; ++i) {
    auto* m = dynamic_cast<TMass*>(static_cast<TLink*>(ListAt(i, fBodiesById)));
    if (!m) continue;
    ExtVector first{0, 0}, second{0, 0};
    m->GetWorldBounds(&first, &second);
    widen(ExtRect{first.x, first.y, second.x, second.y});
  }
}

void TXWorld::GetRunScales(Extended* extent, Extended* count, Extended* speed, Extended* largest,
                           Extended* smallest) {
  // Every body of the drawing order but the zero mass, which counts for no figure.
  std::vector<TMass*> real;
  for (int32_t i = 1; i <= fMasses->fCount; ++i) {
    auto* m = dynamic_cast<TMass*>(static_cast<TLink*>(ListAt(i, fMasses)));
    if (m && m != fZeroMass) real.push_back(m);
  }
  // Without a real body both mass figures become 0, and the speed keeps what the caller put there,
  // so the caller has to set it beforehand.
  if (!real.empty()) {
    bool first = true;
    for (TMass* m : real) {
      Extended mass = m->GetMassValue() ? m->GetMassValue()->fValue : 0;
      // The larger component stands for the speed, not the vector's length: a velocity of (3, -4)
      // counts as 4, not 5.
      Extended v = std::max(std::fabs(m->fVX->fValue), std::fabs(m->fVY->fValue));
      // The first body seeds the figures. Starting the smallest mass from 0 instead would leave it
      // at 0 for positive masses.
      if (first) {
        *largest = *smallest = mass;
        *speed = v;
        first = false;
      } else {
        *largest = std::max(*largest, mass);
        *smallest = std::min(*smallest, mass);
        *speed = std::max(*speed, v);
      }
    }
  } else {
    *largest = *smallest = 0;
  }
  ExtRect box;
  GetBounds(&box);
  *extent = std::max(box.right - box.left, box.top - box.bottom);
  *count = static_cast<Extended>(fMasses->fCount - (fZeroMass ? 1 : 0));
}

void TXWorld::SetCopyStamp(int32_t stamp, int16_t count) {
  fCopyStamp = stamp;
  fPasteCount = count;
}

// A new stamp starts the count at 0 and the same stamp raises it. After a copy written with count
// 1 the number stands at 0, and two pastes of it give 1 and 2. Repeated streams with stamp 0 are
// not counted.
void TXWorld::NotePaste(int32_t stamp) {
  if (stamp != fCopyStamp) {
    fCopyStamp = stamp;
    fPasteCount = 0;
  } else if (stamp != 0) {
    ++fPasteCount;
  }
}

Handle TXWorld::WriteSelection(int16_t kind, int16_t count) {
  return WriteSelectionStream(this, Selection(), count, kind);
}

Handle WriteSelectionStream(TXWorld* world, const std::vector<TDrawLink*>& list, int16_t count,
                            int16_t kind) {
  // Stamp 0 means "no stream": a copy made in the program's first tick still gets a stamp,
  // so that its pastes are counted.
  int32_t stamp = skTickCount();
  // Stamp and origin have to be in place before the writer runs, because WriteCopyStamp puts both
  // into the stream.
  world->SetCopyStamp(stamp == 0 ? 1 : stamp, static_cast<int16_t>(count - 1));
  world->fCopyOrigin = kZeroVector;
  // The origin is the world place of the first thing in the list. Gadgets are passed over, and a
  // list without things leaves it at zero.
  for (TDrawLink* o : list) {
    ExtTriple pose{0, 0, 0};
    auto* thing = dynamic_cast<TThing*>(o);
    if (!thing) continue;
    thing->GetWorldPose(&pose, 0);
    world->fCopyOrigin = ExtVector{pose.x, pose.y};
    break;
  }
  std::vector<TStreamObject*> objects(list.begin(), list.end());
  TTagWriter* writer = NewWorldWriter(
      objects, 1, world, kind,
      [](TStreamObject* object, TTagWriter* w, void*) {
        if (auto* link = dynamic_cast<TLink*>(object)) link->WriteAsPart(w);
      },
      nullptr, nullptr);
  // The block is detached before the writer is deleted, so that it outlives the writer and passes
  // to the caller.
  Handle block = writer->DetachHandle();
  delete writer;
  return block;
}

// ---- records ----

int16_t TXWorld::CanRead(int16_t tag) {
  if (tag == kCopyStampRecord || tag == kWorldRecord || tag == kPrintRecordRecord) return 1;
  return TDrawWorld::CanRead(tag);
}

// The stamp, the origin and two reserved values must keep this order, which ReadRecord follows
// when it takes them back.
void TXWorld::WriteCopyStamp(TTagWriter* writer) {
  writer->WriteLong(fCopyStamp);
  writer->WriteVector(fCopyOrigin);
  writer->WriteReserved(2);
}

void TXWorld::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kWorldRecord) {
    TDrawWorld::WriteRecord(tag, writer);
    return;
  }
  // ReadRecord expects the same layout: two reserved values, the frame count, then the fields of
  // each frame in order.
  writer->WriteReserved(2);
  int16_t count = FrameCount();
  writer->WriteShort(count);
  writer->EndLine();
  for (int16_t i = 1; i <= count; ++i) FrameAt(i)->WriteFields(writer);
}

void TXWorld::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kWorldRecord, this);
  TDrawWorld::WriteRecords(writer);
}

int16_t TXWorld::ReadRecord(TTagReader* reader, int16_t tag) {
  switch (tag) {
    case kWorldRecord: {
      reader->SkipReserved(2);
      int16_t count = reader->ReadShort();
      if (count < 1) return 1;  // the frames stay as they were
      reader->CheckCount(count, 9);  // a frame's fields: id, name, flags, four values, two reserved
      // Frames already present are reused: the list is cut from its end or extended until it has
      // the right length, then the fields are overwritten. With five frames and a count of 3,
      // frames 5 and 4 go. The count is checked before this, so that a bad one does not cost any
      // frames.
      while (FrameCount() > count) {
        auto* frame = static_cast<TReferenceFrame*>(ListPopLast(fFrames));
        if (frame == fNewFrame) fNewFrame = nullptr;
        frame->Free();
      }
      while (FrameCount() < count) {
        TReferenceFrame* frame = NewReferenceFrame();
        // Until the list has taken it the new frame belongs to nobody, so a failed insertion must
        // free it here.
        OnFailure([&] { ListInsertLast(frame, fFrames); }, [&](const Failure&) { frame->Free(); });
      }
      int16_t changed = 0;
      // The frame's number goes along with the read, and ReadLinkedObject uses it as its tag to
      // find the frame again. Changes are gathered and reported once.
      for (int16_t i = 1; i <= count; ++i) FrameAt(i)->ReadFields(reader, this, kWorldRecord, i, &changed);
      if (changed) LinkChanged(this, 1);
      return 1;
    }
    case kCopyStampRecord:
      // Reading this record is what counts as a paste.
      NotePaste(reader->ReadLong());
      fCopyOrigin = reader->ReadVector();
      reader->SkipReserved(2);
      return 1;
    case kPrintRecordRecord: {
      // The document's print record is kept by the document; read and let go here.
      ReadAndDropHandle(reader);
      return 1;
    }
    case kDrawWorldRecord: {
      int16_t handled = TDrawWorld::ReadRecord(reader, tag);
      // Number 0 copies no saved frame; it just makes the world follow up the frame that the base
      // has read.
      GoToFrame(0);
      return handled;
    }
    default:
      return TDrawWorld::ReadRecord(reader, tag);
  }
}

void TXWorld::ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                               TStreamObject* found) {
  if (recordType != kWorldRecord) {
    TDrawWorld::ReadLinkedObject(reader, tag, recordType, found);
    return;
  }
  TReferenceFrame* frame = FrameAt(tag);
  if (!frame) return;
  auto* object = dynamic_cast<TLink*>(found);
  // The pending reference is settled whatever was found. A missing object, the ground or the world
  // itself leaves the frame following nothing.
  frame->fPendingFollow = -1;
  frame->fRefThing = nullptr;
  // The frame takes the object it follows and nothing else: its name, origin and angle are
  // those just read (following anew would rename it after the object and move it).
  if (object && object != fZeroMass && object != this) frame->fRefThing = object;
  frame->Invalidate();
}

int16_t TXWorld::CountValues() {
  int16_t n = 0;
  // This sum must agree with what WriteValues puts out, or a reader would give values to the wrong
  // owner.
  for (int16_t i = 1; i <= FrameCount(); ++i) n = static_cast<int16_t>(n + FrameAt(i)->CountFormulas());
  return static_cast<int16_t>(n + TDrawWorld::CountValues());
}

void TXWorld::WriteValues(TTagWriter* writer) {
  for (int16_t i = 1; i <= FrameCount(); ++i) FrameAt(i)->WriteFormulaValues(writer);
  TDrawWorld::WriteValues(writer);
}

void TXWorld::ReadValues(TTagReader* reader, int16_t count) {
  for (int16_t i = 1; i <= FrameCount(); ++i) {
    // The saved frames' values are skipped, and both counters fall together so that the base gets
    // what remains. With two frames of three formulas and a count of 10, six are skipped and four
    // passed on; with a count of 5 the base gets 0.
    for (int16_t k = FrameAt(i)->CountFormulas(); k > 0 && count > 0; --k, --count) reader->SkipValue();
  }
  TDrawWorld::ReadValues(reader, count);
}

void TXWorld::TellFrame(int16_t frame, THistoryCursor* cursor) {
  if (cursor) {
    // The function captures nothing and takes the cursor as plain data. Each call reads a value
    // and steps on, so the frames use up theirs and the base goes on from there. Without a cursor
    // the frames keep their values.
    auto next = [](void* c) {
      auto* at = static_cast<THistoryCursor*>(c);
      Extended v = HistoryReadValue(at);
      HistoryNextValue(at);
      return v;
    };
    for (int16_t i = 1; i <= FrameCount(); ++i) FrameAt(i)->TakeHistoryValues(next, cursor);
  }
  TDrawWorld::TellFrame(frame, cursor);
}

// No document is set here; InitializeFor is the way to start a world that has one.
TXWorld* NewXWorld() {
  return InitializeOrFree(new (std::nothrow) TXWorld(), [](TXWorld& w) { w.Initialize(); });
}
