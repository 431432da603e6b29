/*
 * Keeps objects in a graph of mutual links: a link object is itself the list of its neighbours,
 * and LinkAdd and LinkRemove change both ends before they tell either side. The separate list
 * fDependents holds the objects that this object's formulas name by id; AddDependent links an
 * object before listing it, so id changes and removals reach the formulas through the link
 * notices. Notices go out over a copy of the list, because a receiver may link or unlink. Requests
 * such as a lookup by id climb through fOwner to the outermost owner. Records are written and read
 * by tag, and subclasses extend the tag methods.
 */
#include "world/link.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

TLink* AsLink(TStreamObject* object) { return dynamic_cast<TLink*>(object); }

// The copy holds plain pointers and keeps nothing alive, so a walk over it must not free an object
// it has still to visit. A null list gives an empty copy.
std::vector<TLink*> Snapshot(TObjectList* list) {
  std::vector<TLink*> out;
  if (!list) return out;
  out.reserve(static_cast<size_t>(list->fCount));
  for (int32_t i = 1; i <= list->fCount; ++i) out.push_back(static_cast<TLink*>(ListAt(i, list)));
  return out;
}

bool Holds(const TObjectList* list, const TLink* object) {
  if (!list) return false;
  auto* l = const_cast<TObjectList*>(list);
  for (int32_t i = 1; i <= l->fCount; ++i)
    if (ListAt(i, l) == object) return true;
  return false;
}

struct RelayContext {
  TLink* self;
  TLinkChangeRecorder* command;
};

// Has the shape of a TagRoutine, so that NoteTagsOfValue can call it for each tag it finds; with
// no command it does nothing.
void RecordInto(int16_t tag, void* data) {
  auto* c = static_cast<RelayContext*>(data);
  if (c->command) c->command->RecordTag(c->self, tag);
}

}  // namespace

// Links are not undone here: UnlinkAll takes the object out of its neighbours' lists before it
// frees it.
TLink::~TLink() {
  if (fExtraData) FreeHandle(fExtraData);
  ::FreeObject(fDependents);
}

void TLink::Initialize() {
  fUnlinkAllowed = 1;
  fID = 1;
  std::snprintf(fIDText, sizeof fIDText, "1");
  fOwner = nullptr;
  fDependents = ::FreeObject(fDependents);
  if (fExtraData) fExtraData = FreeHandle(fExtraData);
  ListInit(this);
}

// ---- ids and lifetime ----

void TLink::SetID(int16_t id) {
  if (id == fID) return;
  int16_t old = fID;
  fID = id;
  std::snprintf(fIDText, sizeof fIDText, "%d", id);
  // The neighbours are told after fID holds the new id, and get the old one as an argument because
  // formulas name objects by number. When 3 becomes 7, a neighbour that has this object as a
  // dependent replaces 3 with 7 in its values.
  for (TLink* o : LinksSnapshot()) o->LinkIDChanged(this, old);
}

// An owner that is the object itself counts as no owner, here and in the other methods that climb;
// without that test the climb would never end.
TLink* TLink::GetContext() { return fOwner && fOwner != this ? fOwner->GetContext() : nullptr; }

bool TLink::IsKindOfSignature(FourCharCode signature) {
  int16_t id = skClassIdOfSignature(signature);
  if (id == 0) return false;
  return ClassDescendsFrom(ClassId(), id);
}

void TLink::UnlinkAll() {
  // Zero means that an unlinking is under way or that a caller protects the object. The call then
  // does nothing, so a notice sent during the loop below cannot start a second unlinking or free
  // the object under it.
  if (fUnlinkAllowed == 0) return;
  fUnlinkAllowed = 0;
  while (fCount > 0) {
    auto* last = static_cast<TLink*>(ListLast(this));
    LinkRemove(this, last);
    // A removal that failed quietly must not stall the loop.
    if (fCount > 0 && ListLast(this) == last) ListPopLast(this);
  }
  // Set back before the free because FreeObject may leave the object alive, as TRootLink's does,
  // and it must then be able to unlink again. Otherwise the object is gone after the next call,
  // and callers must not touch it.
  fUnlinkAllowed = 1;
  FreeObject();
}

void TLink::FreeLinkedObjects() {
  while (fCount > 0) {
    auto* last = static_cast<TLink*>(ListLast(this));
    // Unlinking also takes the object out of this list and normally frees it, so from here the
    // pointer is only compared, and is used again only if the list still holds it.
    last->UnlinkAll();
    // An element that refused to unlink (its unlinking under way) leaves the list anyway, so
    // the loop always ends.
    if (fCount > 0 && ListLast(this) == last) LinkRemove(this, last);
    if (fCount > 0 && ListLast(this) == last) ListPopLast(this);
  }
}

void TLink::FreeObject() { Free(); }

// ---- properties ----

int16_t TLink::GetSpecialProperty(FourCharCode) { return 0; }
void TLink::SetSpecialProperty(FourCharCode) {}
int16_t TLink::GetShortProperty(FourCharCode, int16_t*, int16_t*) { return 0; }
void TLink::SetShortProperty(FourCharCode, int16_t) {}
int16_t TLink::GetBooleanProperty(FourCharCode, int16_t*, int16_t*) { return 0; }
void TLink::SetBooleanProperty(FourCharCode, int16_t) {}
int16_t TLink::GetRadioProperty(FourCharCode, int16_t*, int16_t*) { return 0; }
void TLink::SelectRadioProperty(FourCharCode) {}
TEquation* TLink::GetValueProperty(FourCharCode, Extended*, Extended*, UnitCode*, int16_t*) {
  return nullptr;
}
void TLink::SetValueProperty(FourCharCode, TEquation*) {}

int16_t TLink::GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) {
  if (code != MakeFourCharCode("ID__")) return 0;
  *value = GetReferenceText();
  if (enabled) *enabled = 0;  // not settable
  return 1;
}

void TLink::SetStringProperty(FourCharCode, const PString&) {}
int16_t TLink::GetRealProperty(FourCharCode, Extended*, Extended*, Extended*, UnitCode*, int16_t*) {
  return 0;
}
void TLink::SetRealProperty(FourCharCode, Extended) {}
int16_t TLink::GetPopupProperty(FourCharCode, int16_t*, int16_t*) { return 0; }
void TLink::SetPopupProperty(FourCharCode, int16_t) {}
int16_t TLink::GetColorProperty(FourCharCode, SKColor*, int16_t*) { return 0; }
void TLink::SetColorProperty(FourCharCode, const SKColor&) {}
int16_t TLink::GetLongProperty(FourCharCode, int32_t*, int16_t*) { return 0; }
int16_t TLink::GetCommandState(int16_t, int16_t*, int16_t*) { return 0; }
void TLink::DoObjectCommand(int16_t, int16_t) {}

void ReadAndDropHandle(TTagReader* reader) {
  Handle block = AllocHandle(0);
  FailIfNull(block);
  // Frees the block however the function is left, so a failure raised by ReadHandle does not leak
  // it.
  struct Release {
    Handle h;
    ~Release() { FreeHandle(h); }
  } release{block};
  reader->ReadHandle(block);
}

void SetValueFromObject(TLink* self, TEquation* destination, TEquation* source) {
  if (source == destination) {
    self->Changed(destination);
    return;
  }
  // Asked before the copy, which overwrites the old formula. A destination that held a plain
  // number added no dependents, so there is nothing to prune.
  bool heldFormula = destination->IsFormula();
  destination->CopyFrom(*source);
  self->Changed(destination);
  if (heldFormula && self->fDependents) {
    for (TLink* d : Snapshot(self->fDependents)) {
      struct Search {
        int16_t id;
        bool named;
      } search{d->fID, false};
      // All formulas of the object are searched, not just the new one, since another value may
      // still name the dependent. If the old formula named 4 and 5 and the new one names 5, then 4
      // leaves the list only when no other formula uses it. The mutual link to 4 stays.
      self->EachFormula(
          [](TEquation* v, void* data) {
            auto* s = static_cast<Search*>(data);
            if (!s->named && v->HasReference(s->id)) s->named = true;
          },
          &search);
      if (!search.named) ListDelete(d, self->fDependents);
    }
    if (self->fDependents->fCount == 0) self->fDependents = ::FreeObject(self->fDependents);
  }
  source->ForEachReference(self, [](int32_t id, void* context) {
    auto* owner = static_cast<TLink*>(context);
    // Formulas carry 32-bit ids but objects have 16-bit ones. Without this test 65537 would be cut
    // to 1 and tie the formula to the wrong object.
    if (id < INT16_MIN || id > INT16_MAX) return;
    TLink* found = owner->FindByID(static_cast<int16_t>(id));
    // Ids that no object has are passed over, and AddDependent ignores an object already listed.
    if (found) owner->AddDependent(found);
  });
}

// ---- notices ----

void TLink::LinkAdded(TLink*) {}

void TLink::LinkRemoved(TLink* object) {
  if (!HasDependent(object)) return;
  ListDelete(object, fDependents);
  // The last dependent gone (an undone input or meter), the object has no list again and
  // writes as it did before it had one.
  if (fDependents->fCount == 0) fDependents = ::FreeObject(fDependents);
  // The object must still be alive with its id unchanged, since the formulas are searched for that
  // id. A failure while they are cleared ends here, with the dependents list already in order.
  CatchFailure([&] { LinkedObjectRemoved(object); });
}

void TLink::RelayToDependents(TLink* sender, TLink*, TLink* second, TLinkChangeRecorder* command) {
  // The sender is the object that gained links in AddLinksAndRelay. Nothing is recorded without a
  // second object, or when no formula here depends on the sender. The sender's own call ends here
  // too, so for itself it matters only to overrides.
  if (!second || !fDependents || sender == this || !HasDependent(sender)) return;
  RelayContext context{this, command};
  struct Walk {
    TLink* self;
    int16_t id;
    RelayContext* context;
  } walk{this, sender->fID, &context};
  EachValue(
      [](TEquation* v, void* data) {
        auto* w = static_cast<Walk*>(data);
        if (v->HasReference(w->id)) w->self->NoteTagsOfValue(v, RecordInto, w->context);
      },
      &walk);
  // The dependents record is kept along with the values, even if none of them matched, so that
  // undo can restore the list and the formulas together.
  RecordInto(kDependentsRecord, &context);
}

void TLink::LinkChanged(TLink*, int16_t) {}
void TLink::LinkMoved(TLink*) {}
void TLink::LinkNeedsRedraw(TLink*) {}

void TLink::AddLinksAndRelay(TLink* first, TLink* second, TLinkChangeRecorder* command) {
  bool added = false;
  for (TLink* o : {first, second}) {
    if (o && !IsLinkedTo(o)) {
      LinkAdd(this, o);
      added = true;
    }
  }
  // Either argument may be null or already linked. If neither gave a new link, nothing is relayed.
  if (!added) return;
  RelayToDependents(this, first, second, command);
  // This copy is taken after the linking, so the objects just added hear the relay as well as the
  // older neighbours.
  for (TLink* o : LinksSnapshot()) o->RelayToDependents(this, first, second, command);
}

PString TLink::GetKindName() const { return PString(); }

// ---- records ----

int16_t TLink::CanRead(int16_t) { return 0; }

int16_t TLink::ReadRecord(TTagReader* reader, int16_t tag) {
  switch (tag) {
    case kLinkOnlyRecord:
      UnlinkAll();  // the object may be gone now
      return 1;
    case kValueFieldsRecord:
      // The count is read here and passed on, so an override of ReadValues starts at the first
      // value.
      ReadValues(reader, reader->ReadShort());
      return 1;
    case kDependentsRecord: {
      if (fDependents) ListDeleteAll(fDependents);
      int16_t count = reader->ReadShort();
      reader->CheckCount(count, 1);
      // A reference may name an object that has not been read yet, so it is only noted; the object
      // arrives later through ReadLinkedObject.
      for (int16_t i = 0; i < count; ++i) reader->NoteLink(kDependentsRecord, this);
      return 1;
    }
    case kPasteTargetRecord:
      reader->NotePasteTarget(this);
      return 1;
    case kExtraDataRecord:
      // Read into the reader's block, which the object takes when its section ends.
      reader->ReadHandle(reader->ExtraDataBlock());
      return 0;
    default:
      return 0;
  }
}

void TLink::ReadValues(TTagReader* reader, int16_t count) {
  reader->SignatureMismatch(count < 0 ? 1 : 0);
  // This class has no values of its own, but must still step over those in the record so that the
  // reader stands at what follows. A negative count is reported as a mismatch and skips nothing.
  for (int16_t i = 0; i < count; ++i) reader->SkipValue();
}

void TLink::ReadLinkedObject(TTagReader*, int16_t, int16_t recordType, TStreamObject* found) {
  // A reference that found no object is dropped. AddDependent makes the mutual link too, so
  // reading restores both.
  if (recordType == kDependentsRecord && found) AddDependent(AsLink(found));
}

void TLink::EndRead(TTagReader*) {}

void TLink::WriteRecord(int16_t tag, TTagWriter* writer) {
  switch (tag) {
    case kValueFieldsRecord:
      // A subclass with values must override CountValues and WriteValues together: the count goes
      // first, and the reader relies on it to know how many values follow.
      writer->WriteShort(CountValues());
      WriteValues(writer);
      break;
    case kExtraDataRecord:
      writer->WriteHandle(fExtraData);
      break;
    case kDependentsRecord:
      writer->WriteShort(fDependents ? static_cast<int16_t>(fDependents->fCount) : 0);
      for (TLink* d : Snapshot(fDependents)) writer->WriteObjectRef(d);
      break;
    default:
      break;
  }
}

void TLink::WriteValues(TTagWriter*) {}

void TLink::WriteObject(TTagWriter* writer, int16_t byReference) {
  // Marking comes before writing because links run in circles: an object reached again while its
  // own records are going out is not written twice.
  if (writer->MarkWritten(this)) return;
  if (byReference)
    writer->WriteTag(kLinkOnlyRecord, this);
  else
    WriteRecords(writer);
}

void TLink::WriteRecords(TTagWriter* writer) {
  if (CountValues() > 0) writer->WriteTag(kValueFieldsRecord, this);
  // The test is for a list, not for entries, so an empty list would still write a record with
  // count 0. That is why the list is freed when its last dependent goes.
  if (fDependents) writer->WriteTag(kDependentsRecord, this);
  if (fExtraData) writer->WriteDataTag(this, fExtraData);
}

void TLink::ForgetFrames(int16_t) {}
int16_t TLink::CountValues() { return 0; }
void TLink::TellParts(int16_t, int32_t) {}
void TLink::TellFrame(int16_t, THistoryCursor*) {}

void TLink::LinkIDChanged(TLink* object, int16_t oldId) {
  if (!HasDependent(object)) return;
  struct Rename {
    int16_t from, to;
  } rename{oldId, object->fID};
  // The dependents list holds pointers and needs no change; only the values name the id.
  EachValue(
      [](TEquation* v, void* data) {
        auto* r = static_cast<Rename*>(data);
        v->ReplaceReference(r->from, r->to);
      },
      &rename);
}

void TLink::NoteTagsOfValue(TEquation*, TagRoutine, void*) {}

void TLink::LinkedObjectRemoved(TLink* object) {
  struct Drop {
    TLink* self;
    int16_t id;
  } drop{this, object->fID};
  EachFormula(
      [](TEquation* v, void* data) {
        auto* d = static_cast<Drop*>(data);
        if (!v->HasReference(d->id)) return;
        v->ClearText();  // keeps its number, stops being a formula
        d->self->Changed(v);
      },
      &drop);
}

void TLink::EachValue(ValueRoutine, void*) {}
void TLink::Changed(TEquation*) { BroadcastToLinks(1); }
TLink* TLink::GetOwner() { return fOwner; }
void TLink::UnitsChanged() {}
void TLink::NumberFormatChanged() {}
void TLink::WriteAsPart(TTagWriter* writer) { WriteObject(writer, 0); }

void TLink::PrepareForEdit() {
  if (fOwner && fOwner != this) fOwner->PrepareForEdit();
}

void TLink::DoToProperty(FourCharCode, int16_t* handled, TagRoutine routine, void* data) {
  // The base class cannot tell which record holds a property, so it names the whole object with
  // -2. An override can name single tags and make the undo snapshot smaller.
  routine(-2, data);
  *handled = 1;
}

void TLink::DoToAnyProperty(int16_t, int16_t* handled, TagRoutine routine, void* data) {
  // A dialog covers no single property, so an override of DoToProperty gets four spaces as the
  // code here.
  DoToProperty(MakeFourCharCode("    "), handled, routine, data);
}

void TLink::InvalidateScene() {
  if (fOwner && fOwner != this) fOwner->InvalidateScene();
}

void TLink::InvalidateAll() {
  if (fOwner && fOwner != this) fOwner->InvalidateAll();
}

bool TLink::GoesWith(TLink*) {
  // Answers false as soon as one neighbour has this object as a dependent, which means that a
  // formula there may still name it. The argument plays no part.
  for (TLink* o : LinksSnapshot())
    if (o->HasDependent(this)) return false;
  return true;
}

int32_t TLink::GetDrawContext() { return fOwner && fOwner != this ? fOwner->GetDrawContext() : 0; }

void TLink::CursorsChanged() {
  if (fOwner && fOwner != this) fOwner->CursorsChanged();
}

void TLink::NoteUser(FourCharCode, TLink*) {}
void TLink::GetBackColor(SKColor* color) { *color = SKColor{}; }

// ---- links ----

void TLink::LinkAdd(TLink* self, TLink* other) {
  // This test ends the mutual recursion. LinkAdd(a, b) lists b in a and calls LinkAdd(b, a), which
  // lists a in b; its own nested call finds b already listed and returns. So b hears LinkAdded
  // first, then a, and both lists are complete by then.
  if (!other || self->IsLinkedTo(other)) return;
  ListInsertLast(other, self);
  // If the other side cannot link back, the entry just made is taken out again, so no one-sided
  // link remains. In the next step both ends are already linked, so a failing notice undoes them
  // through LinkRemove.
  OnFailure([&] { LinkAdd(other, self); }, [&](const Failure&) { ListDelete(other, self); });
  OnFailure([&] { self->LinkAdded(other); }, [&](const Failure&) { LinkRemove(self, other); });
}

void TLink::LinkRemove(TLink* self, TLink* other) {
  if (!other || !self->IsLinkedTo(other)) return;
  // Keeps a notice from unlinking and freeing the other object while it is still in use here; its
  // flag is written again at the end.
  int16_t previous = other->SetUnlinkAllowed(0);
  CatchFailure([&] {
    // The entry goes before the nested call, which stops the recursion as in LinkAdd. Both lists
    // have lost each other when the notices run, first the other object's, then this one's.
    ListDelete(other, self);
    LinkRemove(other, self);
    self->LinkRemoved(other);
  });
  // Reached after a failure too, since it was caught above; otherwise the object could stay barred
  // from unlinking.
  other->SetUnlinkAllowed(previous);
}

TLink* TLink::ReplaceLink(TLink* self, TLink* old, TLink* replacement) {
  if (old == replacement) return replacement;
  // Protects the object while the old link goes, since losing it might lead a notice to unlink the
  // object itself. A null old link or replacement is allowed.
  int16_t previous = self->SetUnlinkAllowed(0);
  LinkRemove(self, old);
  self->SetUnlinkAllowed(previous);
  if (replacement) LinkAdd(self, replacement);
  return replacement;
}

void TLink::BroadcastToLinks(int16_t code) {
  for (TLink* o : LinksSnapshot()) o->LinkChanged(this, code);
}

void TLink::AddDependent(TLink* object) {
  if (!object) return;
  if (!fDependents) {
    fDependents = NewLinkList();
    FailIfNull(fDependents);
  }
  if (HasDependent(object)) return;
  // Linked first, so that a failed link leaves no dependent without one. An object whose formula
  // names itself is listed without a link.
  if (object != this) LinkAdd(this, object);
  ListInsertLast(object, fDependents);
}

void TLink::ForEachDependent(LinkRoutine routine, void* data) {
  for (TLink* d : Snapshot(fDependents)) routine(d, data);
}

TLink* TLink::FindByID(int16_t id) {
  // The search is made in the outermost owner's links, so an object finds its siblings and not
  // just its own neighbours. The owner itself is not compared, and the first match in list order
  // wins.
  if (fOwner && fOwner != this) return fOwner->FindByID(id);
  for (int32_t i = 1; i <= fCount; ++i)
    if (LinkedAt(i)->fID == id) return LinkedAt(i);
  return nullptr;
}

PString TLink::GetReferenceText() const {
  // With id 12 and a kind name of "Body" the text is "Body[12]"; the base class has an empty kind
  // name and gives "[12]".
  PString text = GetKindName();
  PStrAppend(text, PString("["));
  PStrAppend(text, PString(fIDText));
  PStrAppend(text, PString("]"));
  return text;
}

void TLink::SetExtraData(Handle block) {
  if (fExtraData) fExtraData = FreeHandle(fExtraData);
  if (!block) return;
  // The bytes are copied, so the caller keeps its own block. A null block just clears the old
  // data.
  fExtraData = AllocHandleFromData(HandleData(block), GetHandleSize(block));
}

int16_t TLink::SetUnlinkAllowed(int16_t allowed) {
  // The earlier value is returned so that nested callers restore what they found rather than 1.
  int16_t previous = fUnlinkAllowed;
  fUnlinkAllowed = allowed;
  return previous;
}

void TLink::EachFormula(ValueRoutine routine, void* data) {
  struct Pass {
    ValueRoutine routine;
    void* data;
  } pass{routine, data};
  EachValue(
      [](TEquation* v, void* d) {
        auto* p = static_cast<Pass*>(d);
        if (v->IsFormula()) p->routine(v, p->data);
      },
      &pass);
}

TLink* TLink::LinkedAt(int32_t index) const {
  return static_cast<TLink*>(ListAt(index, const_cast<TLink*>(this)));
}

bool TLink::IsLinkedTo(const TLink* other) const { return Holds(this, other); }
bool TLink::HasDependent(const TLink* object) const { return Holds(fDependents, object); }
std::vector<TLink*> TLink::LinksSnapshot() const { return Snapshot(const_cast<TLink*>(this)); }

TObjectList* NewLinkList() {
  TObjectList* list = nullptr;
  // Turns a failure into null, which callers must test for, as AddDependent does with FailIfNull.
  CatchFailure([&] { list = NewList(); });
  return list;
}

void TLink::LinkTo(TStreamObject* other) { LinkAdd(this, AsLink(other)); }

void TLink::MakeUniqueIDAmong(TStreamObject* firstOwner, TStreamObject* secondOwner) {
  MakeUniqueID(this, AsLink(firstOwner), AsLink(secondOwner));
}

void MakeUniqueID(TLink* object, TLink* firstOwner, TLink* secondOwner) {
  auto taken = [object](const TLink* owner, int16_t id) {
    if (!owner) return false;
    for (int32_t i = owner->CountLinks(); i >= 1; --i) {
      const TLink* o = owner->LinkedAt(i);
      if (o != object && o->fID == id) return true;
    }
    return false;
  };
  // Starts from the present id, so a free one is kept. With id 5, and 5 and 6 taken by others, the
  // result is 7.
  int16_t candidate = object->fID;
  // At most 65536 candidates exist; the search never loops for ever.
  for (int tries = 0; tries < 65536; ++tries) {
    bool used = (secondOwner && secondOwner != object && secondOwner->fID == candidate) ||
                taken(secondOwner, candidate) || taken(firstOwner, candidate);
    if (!used) break;
    // After 32767 the cast carries on at -32768, so the search covers the whole 16-bit range,
    // negative ids included.
    candidate = static_cast<int16_t>(candidate + 1);
  }
  // SetID, not a plain assignment, so that linked objects rename the id in their formulas.
  if (candidate != object->fID) object->SetID(candidate);
}

// ---- TRootLink ----

void TRootLink::Initialize() {
  TLink::Initialize();
  fID = -400;  // the id text keeps what TLink's Initialize gave it
}

TLink* NewLink() {
  TLink* link = new (std::nothrow) TLink();
  FailIfNull(link);
  return InitializeOrFree(link, [](TLink& l) { l.Initialize(); });
}

TRootLink* NewRootLink() {
  TRootLink* link = new (std::nothrow) TRootLink();
  FailIfNull(link);
  return InitializeOrFree(link, [](TRootLink& l) { l.Initialize(); });
}

void InitLinkModule() {
  skRegisterClass(PString("TLink"), MakeFourCharCode("unrc"), TLink::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TLink(); }, sizeof(TLink));
  StreamLinkFactory factory;
  // The record stream makes its objects through these pointers and need not know TLink. Unlike the
  // registered constructor above, both makers also run Initialize, and they raise a failure when
  // memory is short instead of answering null.
  factory.newPlainLink = []() -> TStreamObject* { return NewLink(); };
  factory.newRootLink = []() -> TStreamObject* { return NewRootLink(); };
  SetStreamLinkFactory(factory);
}
