/*
 * Keeps the drawing order in two forms at once: positions in a TDrawOrderList and the in-front
 * links chaining its entries. Compare derives positions from links; Relink writes links back from
 * positions after a read, a reorder or an unmarking. Objects enter through LinkAdded and go
 * through LinkRemoved, which clears the world's pointers to them. Marks live on the objects, so
 * iterations over marked ones walk the thing and gadget lists and test flags instead of reading
 * fMarkedObjects. The world's record carries the reference frame, whose followed object
 * ReadLinkedObject attaches.
 */
#include "world/drawworld.h"

#include <new>
#include <vector>

#include "world/mass.h"

namespace {

ColorDialogProc gColorDialog = nullptr;

TDrawOrderList* NewDrawOrderList() {
  return InitializeOrFree(new (std::nothrow) TDrawOrderList(), [](TDrawOrderList& l) { l.Initialize(); });
}

bool Reaches(TDrawLink* from, TDrawLink* to, int32_t limit) {
  // A chain read from a document may loop: the walk stops after as many steps as entries.
  TDrawLink* p = from->GetInFront();
  for (int32_t steps = 0; p && steps <= limit; ++steps, p = p->GetInFront())
    if (p == to) return true;
  return false;
}

// Walks a snapshot, so the routine may add or remove list entries without upsetting the iteration.
// The snapshot holds plain pointers: a routine must not free an object still to be visited. The
// cast is unchecked, so the list may hold nothing but TDrawLink objects.
template <class F>
void EachOf(TObjectList* list, F&& f) {
  std::vector<NonAbstractObject*> items;
  for (int32_t i = 1; i <= list->fCount; ++i) items.push_back(ListAt(i, list));
  for (NonAbstractObject* o : items) f(static_cast<TDrawLink*>(o));
}

}  // namespace

void SetColorDialogProc(ColorDialogProc proc) { gColorDialog = proc; }

SKColor ColorFromDialog(uint8_t red, uint8_t green, uint8_t blue) {
  return SKColor{static_cast<uint16_t>(red * 257), static_cast<uint16_t>(blue * 257),
                 static_cast<uint16_t>(green * 257)};
}

// ---- TDrawOrderList ----

void TDrawOrderList::Initialize() {
  ListInit(this);
  fChunk = 32;
}

// Negative means a is drawn before b, that is, further back. If a's in-front links lead to b, a is
// behind; if b's lead to a, it is in front. Unrelated objects fall back on membership: an a
// already listed sorts first, a newcomer sorts after it.
int TDrawOrderList::Compare(NonAbstractObject* va, NonAbstractObject* vb) {
  auto* a = static_cast<TDrawLink*>(va);
  auto* b = static_cast<TDrawLink*>(vb);
  if (a == b) return 0;
  int32_t limit = fCount + 1;
  if (Reaches(a, b, limit)) return -1;
  if (Reaches(b, a, limit)) return 1;
  return ListGetIndex(a, this) > 0 ? -1 : 1;
}

void TDrawOrderList::Relink() {
  // With entries A, B, C the links become A to B, B to C and C to null, whatever they were before,
  // which also straightens a looped chain.
  for (int32_t i = 1; i <= fCount; ++i) At(i)->SetInFront(i < fCount ? At(i + 1) : nullptr, 1);
}

void TDrawOrderList::Join(TDrawLink* object) {
  Insert(object);
  const int32_t at = ListGetIndex(object, this);
  // Objects read from a stream arrive chained and the read relinks them all when it ends; a
  // chain with two fronts only comes from an object that joins unchained.
  if (at == fCount && at > 1 && !object->GetInFront() && !At(at - 1)->GetInFront())
    At(at - 1)->SetInFront(object, 0);
}

void TDrawOrderList::Leave(TDrawLink* object) {
  // An object outside this list is ignored, so LinkRemoved can offer the same object to both order
  // lists. The call must come before the entry is deleted from the list, or it would return here
  // and leave links pointing at it.
  if (ListGetIndex(object, this) <= 0) return;
  TDrawLink* next = object->GetInFront();
  for (int32_t i = 1; i <= fCount; ++i) {
    TDrawLink* o = At(i);
    // When two entries point at each other, passing on the link would make o its own front; it
    // gets null instead.
    if (o != object && o->GetInFront() == object) o->SetInFront(next == o ? nullptr : next, 0);
  }
}

// Splits the entries into three groups, each keeping its inner order, then writes them back and
// relinks. With A, B, C, D, where C is selected, keep 1 and selectedFirst give A, C, B, D. A
// selected entry among the first keep stays put; if no other is selected, list and links are left
// untouched.
void TDrawOrderList::Reorder(int32_t keep, bool selectedFirst) {
  std::vector<TDrawLink*> kept, selected, unselected;
  for (int32_t i = 1; i <= fCount; ++i) {
    TDrawLink* o = At(i);
    (i <= keep ? kept : o->IsSelected() ? selected : unselected).push_back(o);
  }
  if (selected.empty()) return;
  std::vector<TDrawLink*> order = kept;
  const auto& front = selectedFirst ? selected : unselected;
  const auto& back = selectedFirst ? unselected : selected;
  order.insert(order.end(), front.begin(), front.end());
  order.insert(order.end(), back.begin(), back.end());
  for (int32_t i = 1; i <= fCount; ++i) ListPutAt(i, order[static_cast<size_t>(i - 1)], this);
  Relink();
}

// Entry 1 is backmost, so the selected group goes to the end of the list to be drawn last.
void TDrawOrderList::BringSelectionToFront() { Reorder(0, false); }

void TDrawOrderList::SendSelectionToBack(int32_t n) { Reorder(n < 0 ? 0 : n, true); }

// ---- TDrawWorld ----

TDrawWorld::~TDrawWorld() {
  // The world owns these lists and the reference frame. fVectorHandler is merely a reference and
  // is not freed here.
  fMarkedObjects = ::FreeObject(fMarkedObjects);
  fMasses = ::FreeObject(fMasses);
  fGadgets = ::FreeObject(fGadgets);
  fRefFrame = ::FreeObject(fRefFrame);
  fThings = ::FreeObject(fThings);
}

void TDrawWorld::Initialize() {
  fBackColor = SKColor{0xFFFF, 0xFFFF, 0xFFFF};
  fBackIsWhite = 1;
  fGadgetsSelectable = 1;
  fVectorHandler = nullptr;
  TWorld::Initialize();
  fRefFrame = NewReferenceFrame();
  fMarkedObjects = NewLinkList();
  FailIfNull(fMarkedObjects);
  fChunk = 32;
  fThings = NewLinkList();
  FailIfNull(fThings);
  fMasses = NewDrawOrderList();
  fGadgets = NewDrawOrderList();
  ClearMarks();
}

TDrawWorld* NewDrawWorld() {
  return InitializeOrFree(new (std::nothrow) TDrawWorld(), [](TDrawWorld& x) { x.Initialize(); });
}

void TDrawWorld::LinkAdded(TLink* object) {
  TWorld::LinkAdded(object);
  auto* drawn = dynamic_cast<TDrawLink*>(object);
  if (!drawn) return;
  // A thing goes into fThings in joining order, and a mass also into the sorted fMasses; the index
  // tests keep a repeated call from listing it twice. ViewChanged comes after the insertions and
  // runs even for a thing already listed.
  if (drawn->IsThing()) {
    if (ListGetIndex(drawn, fThings) <= 0) ListInsertLast(drawn, fThings);
    if (drawn->IsMember(kMassClass) && ListGetIndex(drawn, fMasses) <= 0) fMasses->Insert(drawn);
    static_cast<TThing*>(drawn)->ViewChanged();
  } else if (drawn->IsGadget() && ListGetIndex(drawn, fGadgets) <= 0) {
    fGadgets->Join(drawn);
  }
}

void TDrawWorld::LinkRemoved(TLink* object) {
  if (object == fVectorHandler) fVectorHandler = nullptr;
  if (auto* drawn = dynamic_cast<TDrawLink*>(object)) {
    // Leave reads the object's position and link, so it runs before the deletions below. The null
    // tests matter because the lists do not exist yet while TWorld::Initialize runs.
    if (fGadgets) fGadgets->Leave(drawn);
    if (fMasses) fMasses->Leave(drawn);
    for (TObjectList* list : {fMarkedObjects, fThings, static_cast<TObjectList*>(fMasses),
                              static_cast<TObjectList*>(fGadgets)})
      if (list) ListDelete(drawn, list);
    if (fRefFrame && fRefFrame->fRefThing == object) fRefFrame->fRefThing = nullptr;
  }
  TWorld::LinkRemoved(object);
}

void TDrawWorld::WorldToQD(const ExtVector& v, SKPoint* out) {
  if (fRefFrame)
    *out = fRefFrame->WorldToScreen(v);
  else
    TWorld::WorldToQD(v, out);
}

void TDrawWorld::MarkObject(TDrawLink* object) {
  object->SetMark1(1);
  object->SetMark2(1);
  ListInsertLast(object, fMarkedObjects);
}

void TDrawWorld::UnmarkAll() {
  ListDeleteAll(fMarkedObjects);
  ClearMarks();
  // Rewrites the links of both order lists from their current positions, so the chains match the
  // lists again once the marks are gone.
  RelinkDrawingOrder();
}

void TDrawWorld::ClearMarks() {
  if (fThings) EachOf(fThings, [](TDrawLink* o) { o->ClearMarks(); });
  if (fGadgets) EachOf(fGadgets, [](TDrawLink* o) { o->ClearMarks(); });
}

void TDrawWorld::EachMarkedObjectDo(LinkRoutine routine, void* data) {
  EachMarkedGadgetDo(routine, data);
  EachMarkedThingDo(routine, data);
}

void TDrawWorld::EachMarkedThingDo(LinkRoutine routine, void* data) {
  EachOf(fThings, [&](TDrawLink* o) {
    if (o->HasMark2()) routine(o, data);
  });
}

void TDrawWorld::EachMarkedGadgetDo(LinkRoutine routine, void* data) {
  EachOf(fGadgets, [&](TDrawLink* o) {
    if (o->HasMark2()) routine(o, data);
  });
}

void TDrawWorld::EachThingWithMark1Do(LinkRoutine routine, void* data) {
  EachOf(fThings, [&](TDrawLink* o) {
    if (o->HasMark1()) routine(o, data);
  });
}

void TDrawWorld::AfterReadWorld() {
  TWorld::AfterReadWorld();
  RelinkDrawingOrder();
}

void TDrawWorld::RelinkDrawingOrder() {
  fMasses->Relink();
  fGadgets->Relink();
}

int16_t TDrawWorld::GetFollowedTransform(TLink* object, TransformRecord* out) {
  // Answers 0 and leaves *out unset unless the object is the one the frame follows; callers must
  // test the result first.
  if (!object || !fRefFrame || fRefFrame->fRefThing != object) return 0;
  fRefFrame->GetTransform(out);
  return 1;
}

Extended TDrawWorld::GetForceScale() {
  if (!fVectorHandler) return 1;
  Extended scale = 1, lo, hi;
  UnitCode unit;
  int16_t enabled;
  if (fVectorHandler->GetRealProperty(MakeFourCharCode("frc "), &scale, &lo, &hi, &unit, &enabled)) return scale;
  // The handler may have written to scale before refusing the property, so the neutral 1 is
  // returned rather than scale.
  return 1;
}

int16_t TDrawWorld::IsFrameRotated() { return fRefFrame && fRefFrame->fAngle->GetConstant() != 0 ? 1 : 0; }

bool TDrawWorld::ChooseBackColor() {
  if (!gColorDialog) return false;
  // The dialog takes 8-bit channels, so the high byte is passed and the low one dropped: 0x80FF
  // becomes 0x80.
  uint8_t red = static_cast<uint8_t>(fBackColor.red >> 8);
  uint8_t green = static_cast<uint8_t>(fBackColor.green >> 8);
  uint8_t blue = static_cast<uint8_t>(fBackColor.blue >> 8);
  if (!gColorDialog(&red, &green, &blue)) return false;
  SetBackColor(ColorFromDialog(red, green, blue));
  return true;
}

void TDrawWorld::SetBackColor(const SKColor& color) {
  fBackColor = color;
  // The flag repeats what fBackColor says and is recomputed here; assigning the colour directly
  // would leave it stale. A channel of 0xFFFE already counts as not white.
  fBackIsWhite = color.red == 0xFFFF && color.green == 0xFFFF && color.blue == 0xFFFF ? 1 : 0;
  InvalidateAll();
}

void TDrawWorld::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kDrawWorldRecord, this);
  if (fVectorHandler) writer->WriteTag(kVectorHandlerRecord, fVectorHandler);
  TWorld::WriteRecords(writer);
}

void TDrawWorld::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kDrawWorldRecord) {
    TWorld::WriteRecord(tag, writer);
    return;
  }
  fRefFrame->WriteFields(writer);
  writer->WriteReserved(2);
}

int16_t TDrawWorld::CanRead(int16_t tag) {
  return tag == kDrawWorldRecord ? 1 : TWorld::CanRead(tag);
}

int16_t TDrawWorld::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kDrawWorldRecord) return TWorld::ReadRecord(reader, tag);
  int16_t changed = 0;
  // Must consume exactly what WriteRecord emits, the frame's fields and then two reserved units,
  // or the following data is read out of step. The change notices go out before the reserved part
  // is skipped.
  fRefFrame->ReadFields(reader, this, kDrawWorldRecord, 0, &changed);
  if (changed) {
    FrameChanged();
    LinkChanged(this, 1);
  }
  reader->SkipReserved(2);
  return 1;
}

void TDrawWorld::ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                                  TStreamObject* found) {
  if (recordType != kDrawWorldRecord) {
    TWorld::ReadLinkedObject(reader, tag, recordType, found);
    return;
  }
  // A found object that is not a TLink becomes null here and so counts as missing.
  auto* object = dynamic_cast<TLink*>(found);
  // A followed object the stream does not hold makes the document defective.
  if (fRefFrame->fPendingFollow != -1 && (!object || object == this)) RaiseFailure(kBadBinaryData, 0);
  // Back to -1, meaning no follow is pending. When none was pending, the world itself may stand in
  // the record and means that nothing is followed.
  fRefFrame->fPendingFollow = -1;
  fRefFrame->fRefThing = object == this ? nullptr : object;
  fRefFrame->Invalidate();
}
