/*
 * Decides which pairs of linked objects an effect applies to, and keeps that choice in menus and
 * documents. A TGroup answers from a mode, an optional reference object and a sorted TPairList,
 * whose entries are either the included ones or the excluded ones, depending on fIncludeListed.
 * Edits go through SetPair, which links the objects to the group, and LinkRemoved later drops
 * entries for objects that go away. The kinds built on TEnvGroup add a record of their own ahead
 * of the pair record. TCollisionGroup also finds the world it is linked to and edits pairs of
 * selected bodies by command.
 */
#include "world/group.h"

#include <new>

#include "world/drawlink.h"
#include "toolbox/menus.h"
#include "world/mass.h"
#include "world/xworld.h"

namespace {


int16_t IdOf(const TLink* object) { return object ? object->fID : -1; }

// Orders by ID, with the address as tie-break so that two objects sharing an ID still get one
// fixed order within a pair.
bool Before(const TLink* a, const TLink* b) {
  if (a->fID != b->fID) return a->fID < b->fID;
  return a < b;
}

}  // namespace

// Puts a pair in its one stored form, lower ID first, so (7, 3) and (3, 7) give the same entry. A
// single object always sits in first with a null second, whichever argument it came in.
ObjectPair MakePair(TLink* x, TLink* y) {
  if (!y) return {x, nullptr};
  if (!x) return {y, nullptr};
  return Before(y, x) ? ObjectPair{y, x} : ObjectPair{x, y};
}

// The order the list is sorted and searched by. Seconds are compared when both entries have one,
// so a single object compares equal to any pair whose first has the same ID. Equality rests on IDs
// alone, not on addresses.
int ComparePairs(const ObjectPair& p, const ObjectPair& q) {
  int16_t a = IdOf(p.first), b = IdOf(q.first);
  if (a != b) return a < b ? -1 : 1;
  if (p.second && q.second) {
    int16_t c = IdOf(p.second), d = IdOf(q.second);
    if (c != d) return c < d ? -1 : 1;
  }
  return 0;
}

// ---- TPairList ----

void TPairList::Initialize(int16_t) { ArrayInit(0, sizeof(ObjectPair), this); }

ObjectPair TPairList::At(int32_t index) {
  ObjectPair p;
  ArrayGetElements(index, &p, 1, this);
  return p;
}

int16_t TPairList::Contains(TLink* x, TLink* y) {
  int32_t index = 0;
  return FindPair(MakePair(x, y), &index);
}

void TPairList::Add(TLink* x, TLink* y) { InsertPair(MakePair(x, y)); }
void TPairList::Remove(TLink* x, TLink* y) { RemovePair(MakePair(x, y)); }

void TPairList::RemoveObject(TLink* x) {
  // Runs from the end because a deletion shifts the later entries down; going upward would skip
  // the one after each deletion.
  for (int32_t i = fCount; i >= 1; --i) {
    ObjectPair p = At(i);
    if (p.first == x || p.second == x) ArrayDeleteElements(i, 1, this);
  }
}

void TPairList::Clear() {
  if (fCount) ArrayDeleteElements(1, fCount, this);
}

void TPairList::InsertPair(const ObjectPair& pair) {
  // A single object replaces every entry that names it at either end. Without this, the search
  // below could match a pair starting with the object and return without inserting.
  if (!pair.second) RemoveObject(pair.first);
  int32_t index = 0;
  if (FindPair(pair, &index)) return;
  if (index < 1) index = fCount + 1;
  ArrayInsertElements(index, &pair, 1, this);
}

void TPairList::RemovePair(const ObjectPair& pair) {
  int32_t index = 0;
  if (FindPair(pair, &index)) ArrayDeleteElements(index, 1, this);
}

// Binary search over 1-based indexes; it relies on the list being sorted by ComparePairs. On a
// miss, index receives the insertion place: with single objects of IDs 2, 5 and 9, looking for 7
// ends with low at 3, so 7 goes in before 9.
int16_t TPairList::FindPair(const ObjectPair& pair, int32_t* index) {
  int32_t low = 1, high = fCount;
  while (low <= high) {
    int32_t mid = (low + high) / 2;
    int c = ComparePairs(pair, At(mid));
    if (c == 0) {
      *index = mid;
      return 1;
    }
    if (c < 0)
      high = mid - 1;
    else
      low = mid + 1;
  }
  *index = (low >= 1 && low <= fCount + 1) ? low : -1;
  return 0;
}

// Rebuilds the order after an ID change, which can swap the ends of a pair as well as move
// entries. Everything is copied out first because inserting searches a list that must already be
// sorted. Entries that now compare equal collapse into the first one.
void TPairList::Resort() {
  std::vector<ObjectPair> pairs;
  for (int32_t i = 1; i <= fCount; ++i) pairs.push_back(At(i));
  Clear();
  for (const ObjectPair& p : pairs) {
    ObjectPair c = MakePair(p.first, p.second);
    int32_t index = 0;
    if (!FindPair(c, &index)) ArrayInsertElements(index < 1 ? fCount + 1 : index, &c, 1, this);
  }
}

// ---- TGroup ----

TGroup::~TGroup() { ::FreeObject(fPairs); }

// The starting state, mode 1 with an empty list of exclusions, includes every pair: no two objects
// are both listed, and that matches fIncludeListed being 0.
void TGroup::Initialize() {
  fPairs = nullptr;
  fReference = nullptr;
  fMode = 1;
  fIncludeListed = 0;
  THandlerLink::Initialize();
  // A failure leaves the pair list to the destructor, with the group's maker freeing it.
  fPairs = new (std::nothrow) TPairList();
  FailIfNull(fPairs);
  fPairs->Initialize(0);
}

void TGroup::SetReference(TLink* reference) {
  if (reference == fReference) return;
  TLink* old = fReference;
  // Set before the links change, so that a LinkRemoved for the old object no longer matches
  // fReference and cannot clear the new one.
  fReference = reference;
  ReplaceLink(this, old, reference);
}

void TGroup::LinkRemoved(TLink* object) {
  if (object == fReference) fReference = nullptr;
  if (fPendingFirst == object) fPendingFirst = nullptr;
  if (fPairs) fPairs->RemoveObject(object);
  THandlerLink::LinkRemoved(object);
}

void TGroup::LinkIDChanged(TLink* object, int16_t oldId) {
  // The sort order depends on IDs, so a search could miss entries until the list is rebuilt.
  if (fPairs) fPairs->Resort();
  THandlerLink::LinkIDChanged(object, oldId);
}

// Entries mean different things in each mode, so the list is emptied. A caller that wants to keep
// its content must collect it before the call.
void TGroup::SetMode(int16_t mode, int16_t includeListed) {
  if (fPairs) fPairs->Clear();
  fMode = mode;
  fIncludeListed = includeListed;
}

// Mode 0 covers pairs of the reference with another object, judged by that other object; mode 1
// asks whether both objects are listed; mode 2 asks for the pair itself. The answer is then
// matched against fIncludeListed. In mode 1 with exclusions, a pair is left out only when both
// ends are listed.
int16_t TGroup::IncludesPair(TLink* x, TLink* y) {
  if (!fPairs) return fIncludeListed == 0;
  auto listed = [&](TLink* o) { return fPairs->Contains(o, nullptr) != 0; };
  switch (fMode) {
    case 0:
      if (x == fReference) return listed(y) == (fIncludeListed != 0);
      if (y == fReference) return listed(x) == (fIncludeListed != 0);
      return 0;
    case 1:
      return (listed(x) && listed(y)) == (fIncludeListed != 0);
    case 2:
      return (fPairs->Contains(x, y) != 0) == (fIncludeListed != 0);
    default:
      return 0;
  }
}

int16_t TGroup::IncludesObject(TLink* x) {
  bool listed = fPairs && !(fMode == 0 && x == fReference) && fPairs->Contains(x, nullptr);
  return listed == (fIncludeListed != 0);
}

// Including means adding when the list holds inclusions and removing when it holds exclusions. In
// mode 0 the reference is dropped from the pair, leaving the other object as a single entry, the
// form IncludesPair looks up.
void TGroup::IncludePair(TLink* x, TLink* y) {
  if (fMode == 0) {
    if (x == fReference) x = nullptr;
    if (y == fReference) y = nullptr;
  }
  SetPair(x, y, fIncludeListed);
}

void TGroup::ExcludePair(TLink* x, TLink* y) {
  if (fMode == 0) {
    if (x == fReference) x = nullptr;
    if (y == fReference) y = nullptr;
  }
  SetPair(x, y, static_cast<int16_t>(!fIncludeListed));
}

void TGroup::IncludeObject(TLink* x) {
  if (fMode == 0 && x == fReference) return;
  SetPair(x, nullptr, fIncludeListed);
}

void TGroup::ExcludeObject(TLink* x) {
  if (fMode == 0 && x == fReference) return;
  SetPair(x, nullptr, static_cast<int16_t>(!fIncludeListed));
}

void TGroup::SetPair(TLink* x, TLink* y, int16_t add) {
  if (!fPairs || (!x && !y)) return;
  if (add) {
    // Linked before being listed, since LinkRemoved is what takes a departing object out of the
    // list. Removing an entry leaves the link in place.
    if (x) LinkAdd(this, x);
    if (y) LinkAdd(this, y);
    fPairs->Add(x, y);
  } else {
    fPairs->Remove(x, y);
  }
}

int16_t TGroup::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kPairSetRecord) return THandlerLink::ReadRecord(reader, tag);
  int16_t code = reader->ReadShort();
  if (code < 0 || code > 5) reader->SignatureMismatch(1);
  // The code packs both settings: the remainder by 3 is the mode, and codes below 3 list
  // inclusions. Code 4 gives mode 1 with exclusions.
  SetMode(static_cast<int16_t>(code % 3), code < 3 ? 1 : 0);
  fPendingFirst = nullptr;
  reader->NoteLink(0, this);
  reader->SkipReserved(4);
  int16_t count = reader->ReadShort();
  // The count is of objects, not pairs, so mode 2 needs an even number.
  if (count < 0 || (fMode == 2 && count % 2)) reader->SignatureMismatch(1);
  for (int16_t i = 1; i <= count; ++i) reader->NoteLink(i, this);
  return 1;
}

void TGroup::ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                              TStreamObject* found) {
  if (tag != kPairSetRecord) {
    THandlerLink::ReadLinkedObject(reader, tag, recordType, found);
    return;
  }
  TLink* object = dynamic_cast<TLink*>(found);
  if (recordType == 0) {
    if (object) SetReference(object);
    return;
  }
  // The list is restored as stored, so entries are added whatever fIncludeListed says; going
  // through IncludeObject would remove them from a list of exclusions.
  if (fMode != 2) {
    if (object) SetPair(object, nullptr, 1);
    return;
  }
  // In mode 2 the objects arrive numbered from 1, odd for a first end and even for its partner: 3
  // and 4 make the second pair. If either end is missing, the pair is dropped.
  if (recordType % 2 == 1) {
    fPendingFirst = object;
  } else {
    if (fPendingFirst && object) SetPair(fPendingFirst, object, 1);
    fPendingFirst = nullptr;
  }
}

void TGroup::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kPairSetRecord) {
    THandlerLink::WriteRecord(tag, writer);
    return;
  }
  writer->WriteShort(Code());
  writer->WriteObjectRef(fReference);
  writer->WriteReserved(4);
  // Pairs and objects with a missing end are dropped: every id written names an object.
  std::vector<ObjectPair> pairs;
  for (int32_t i = 1; fPairs && i <= fPairs->fCount; ++i) {
    ObjectPair p = fPairs->At(i);
    if (!p.first || (fMode == 2 && !p.second)) continue;
    pairs.push_back(p);
  }
  // Counted after the filtering above, because the count precedes the references; three pairs in
  // mode 2 are written as 6.
  int16_t count = static_cast<int16_t>(fMode == 2 ? 2 * pairs.size() : pairs.size());
  writer->WriteShort(count);
  for (const ObjectPair& p : pairs) {
    writer->WriteObjectRef(p.first);
    if (fMode == 2) writer->WriteObjectRef(p.second);
  }
  writer->EndLine();
}

void TGroup::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kPairSetRecord, this);
  THandlerLink::WriteRecords(writer);
}

// ---- kinds ----

void TEnvGroup::Initialize() {
  // Resets the tag to 0, so each kind must set its own tag after calling this, not before.
  TGroup::Initialize();
  fGroupTag = 0;
}

int16_t TEnvGroup::CanRead(int16_t tag) { return tag == fGroupTag ? 1 : TGroup::CanRead(tag); }

int16_t TEnvGroup::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag == fGroupTag) {
    ReadGroupFields(reader);
    return 1;
  }
  return TGroup::ReadRecord(reader, tag);
}

void TEnvGroup::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == fGroupTag)
    WriteGroupFields(writer);
  else
    TGroup::WriteRecord(tag, writer);
}

void TEnvGroup::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(fGroupTag, this);
  TGroup::WriteRecords(writer);
}

void TGravGroup::Initialize() {
  TEnvGroup::Initialize();
  fGroupTag = kGravGroupRecord;
}
void TAirGroup::Initialize() {
  TEnvGroup::Initialize();
  fGroupTag = kAirGroupRecord;
}
void TCustomGroup::Initialize() {
  TEnvGroup::Initialize();
  fGroupTag = kCustomGroupRecord;
}
void TElectGroup::Initialize() {
  TEnvGroup::Initialize();
  fGroupTag = kElectGroupRecord;
}

void TCollisionGroup::Initialize() {
  TEnvGroup::Initialize();
  fGroupTag = kCollisionPairSetRecord;
  fWorld = nullptr;
}

// The world is recognized among the objects linked to the group. Until one is linked, WorldBodies
// is empty and the collision commands stay disabled.
void TCollisionGroup::LinkAdded(TLink* object) {
  TEnvGroup::LinkAdded(object);
  if (object && object->IsMember(TXWorld::kClassId)) fWorld = object;
}

void TCollisionGroup::LinkRemoved(TLink* object) {
  if (object == fWorld) fWorld = nullptr;
  TEnvGroup::LinkRemoved(object);
}

std::vector<TLink*> TCollisionGroup::WorldBodies() {
  std::vector<TLink*> bodies;
  if (!fWorld) return bodies;
  for (TLink* o : fWorld->LinksSnapshot())
    if (o->IsMember(kMassClass)) bodies.push_back(o);
  return bodies;
}

namespace {
bool IsSelectedBody(TLink* o) {
  auto* d = dynamic_cast<TDrawLink*>(o);
  return d && d->IsSelected();
}
}  // namespace

bool TCollisionGroup::CommandsEnabled() {
  int selected = 0;
  for (TLink* b : WorldBodies())
    if (IsSelectedBody(b)) ++selected;
  return fWorld && selected >= 2;
}

void TCollisionGroup::SetupMenus() {
  THandlerLink::SetupMenus();
  int16_t on = CommandsEnabled() ? 1 : 0;
  EnableCommand(cCollisionInclude, on);
  EnableCommand(cCollisionExclude, on);
}

// Must gather the pairs before SetMode, which empties the list. A pair is kept when its present
// answer agrees with the list's sense, so the answers for the current bodies stay the same. With
// bodies A to D and A, B, C excluded in mode 1, the list becomes AB, AC and BC.
void TCollisionGroup::EnsurePairMode() {
  if (fMode == 2) return;
  // The same pairs of the world's bodies, as a list of pairs in the same sense.
  std::vector<TLink*> bodies = WorldBodies();
  std::vector<ObjectPair> listed;
  int16_t include = fIncludeListed;
  for (size_t i = 1; i < bodies.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if ((IncludesPair(bodies[i], bodies[j]) != 0) == (include != 0)) listed.push_back({bodies[i], bodies[j]});
  SetMode(2, include);
  for (const ObjectPair& p : listed) SetPair(p.first, p.second, 1);
}

TCommand* TCollisionGroup::DoMenuCommand(int16_t command, int16_t* out) {
  if (command != cCollisionInclude && command != cCollisionExclude)
    return THandlerLink::DoMenuCommand(command, out);
  *out = 1;
  if (!fWorld) return nullptr;
  PrepareForEdit();
  // In mode 2 each edit touches just one pair. The change of mode rewrites the list, so it comes
  // after PrepareForEdit.
  EnsurePairMode();
  std::vector<TLink*> bodies = WorldBodies();
  for (size_t i = 1; i < bodies.size(); ++i) {
    // Taking j below i visits each pair once and never pairs a body with itself; three selected
    // bodies give three edits.
    for (size_t j = 0; j < i; ++j) {
      if (!IsSelectedBody(bodies[i]) || !IsSelectedBody(bodies[j])) continue;
      if (command == cCollisionInclude)
        IncludePair(bodies[i], bodies[j]);
      else
        ExcludePair(bodies[i], bodies[j]);
    }
  }
  fWorld->LinkChanged(this, 1);
  return nullptr;
}

void TCollisionGroup::ReadGroupFields(TTagReader* reader) { reader->SkipReserved(4); }
void TCollisionGroup::WriteGroupFields(TTagWriter* writer) { writer->WriteReserved(4); }

// ---- construction and registration ----

template <class T>
T* NewGroupOf() {
  return InitializeOrFree(new (std::nothrow) T(), [](T& g) { g.Initialize(); });
}
// The template's body is in this source file, so other files can link only to the kinds
// instantiated here.
template TGroup* NewGroupOf<TGroup>();
template TGravGroup* NewGroupOf<TGravGroup>();
template TAirGroup* NewGroupOf<TAirGroup>();
template TCustomGroup* NewGroupOf<TCustomGroup>();
template TElectGroup* NewGroupOf<TElectGroup>();
template TCollisionGroup* NewGroupOf<TCollisionGroup>();

TGroup* NewGroup() { return NewGroupOf<TGroup>(); }

// The factory only constructs the object; Initialize must still run before use, since that is
// where the pair list is made.
void RegisterGroupClass() {
  skRegisterClass(PString("TGroup"), MakeFourCharCode("grup"), TGroup::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TGroup(); },
                  sizeof(TGroup));
}
