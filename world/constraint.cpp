/*
 * Keeps a constraint's links, point list, value fields and equations in step with one another, and
 * carries them through the tagged reader and writer. Points enter and leave through LinkAdded and
 * LinkRemoved, which also pick the current point and report the changed shape. Reading record 1310
 * fills the value fields at once but only notes the object references; ReadLinkedObject turns
 * those into links later. TUICnstr adds a validity flag: Invalidate clears it, and
 * PrepareElements, which the writing code calls before it looks at the elements, rebuilds the
 * generated ones and sets it. RegisterConstraintClasses must have run before a TUICnstr reads
 * elements, because reading uses the scratch element made there.
 */
#include "world/constraint.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "world/historycursor.h"
#include "world/body_points.h"
#include "world/unitcode.h"
#include "world/world_commands.h"

namespace {

// Whether the law `a`, built from values a document kept in single precision, is the law `b`
// that was read with them but for its numbers rounded as the document rounds them: everything
// outside the numbers alike to the letter, and each number of `a` either that of `b` or `b`'s
// in single precision. The read law is then the one built from the values before they were
// rounded.
bool RoundedFromLaw(const std::string& a, const std::string& b) {
  // The two positions advance separately, because the same number may take a different count of
  // characters in each text.
  size_t i = 0, j = 0;
  auto startsNumber = [](const std::string& s, size_t at) {
    // A digit that follows a letter, digit, underscore or dot belongs to a name or to a number
    // already begun, so the 1 in "x1" is compared as a plain character.
    return std::isdigit(static_cast<unsigned char>(s[at])) &&
           (at == 0 || !(std::isalnum(static_cast<unsigned char>(s[at - 1])) || s[at - 1] == '_' || s[at - 1] == '.'));
  };
  while (i < a.size() && j < b.size()) {
    if (startsNumber(a, i) && startsNumber(b, j)) {
      char* endA = nullptr;
      char* endB = nullptr;
      const Extended x = std::strtold(a.c_str() + i, &endA);
      const Extended y = std::strtold(b.c_str() + j, &endB);
      // The test works one way only. With 16777216 in a and 16777217 in b it passes, since
      // 16777217 rounds to 16777216 in single precision; with the two exchanged it fails.
      if (x != y && x != static_cast<Extended>(static_cast<float>(y))) return false;
      // Both texts have a digit here, so strtold consumes at least one character of each and the
      // loop always moves on.
      i = static_cast<size_t>(endA - a.c_str());
      j = static_cast<size_t>(endB - b.c_str());
      continue;
    }
    if (a[i] != b[j]) return false;
    ++i;
    ++j;
  }
  // Both texts must be used up, otherwise a law that is merely the beginning of the other would
  // pass.
  return i == a.size() && j == b.size();
}


// These numbers go out through NoteLink and come back as recordType in ReadLinkedObject, where
// they tell which role the object found is to take.
constexpr int16_t kRefBodyNote = 1;
constexpr int16_t kGroupNote = 2;
constexpr int16_t kPointNote = 3;

// Shared by all constraints and overwritten by each skipped element, so whatever is needed from it
// must be copied out before the next read.
TConstraintElement* gScratchElement = nullptr;

const FourCharCode kRotationCode = MakeFourCharCode("roCo");
const FourCharCode kActiveCode = MakeFourCharCode("A Eq");
const FourCharCode kAlwaysCode = MakeFourCharCode("A Al");
const FourCharCode kWhenCode = MakeFourCharCode("A Wh");

TEquation* MakeValue() { return NewEquation(); }

}  // namespace

Extended gDefaultWidthBase = 32.0L;

TLink* PointBody(TLink* point) {
  // Null in, or a link that is not a TPoint, gives null out; callers need no check of their own.
  auto* p = dynamic_cast<TPoint*>(point);
  return p ? p->fMass : nullptr;
}

// For anything that is not a TPoint the pose stays at zero, so the length and angle measurements
// below still get a defined value.
ExtTriple PointWorldPose(TLink* point) {
  ExtTriple pose{0, 0, 0};
  if (auto* p = dynamic_cast<TPoint*>(point)) p->GetWorldPose(&pose, 1);
  return pose;
}

// ---- TConstraintElement ----

void TConstraintElement::Initialize() {
  fKind = fSense = fComponent = 0;
  TEquation::Initialize();
}

void TConstraintElement::Clear() {
  fKind = fSense = fComponent = 0;
  SetValue(0);
}

// Three bytes, the value and seven reserved places: the sequence must match WriteTo exactly, or
// everything after this element in the record is read out of step.
void TConstraintElement::ReadFrom(TTagReader* reader) {
  fKind = reader->ReadByte();
  fSense = reader->ReadByte();
  fComponent = reader->ReadByte();
  reader->ReadValue(this);
  reader->SkipReserved(7);
}

void TConstraintElement::WriteTo(TTagWriter* writer) {
  writer->WriteByte(static_cast<uint8_t>(fKind));
  writer->WriteByte(static_cast<uint8_t>(fSense));
  writer->WriteByte(static_cast<uint8_t>(fComponent));
  writer->WriteValue(*this);
  writer->WriteReserved(7);
}

TConstraintElement* NewConstraintElement() {
  return InitializeOrFree(new (std::nothrow) TConstraintElement(),
                          [](TConstraintElement& e) { e.Initialize(); });
}

// ---- TConstraint ----

TConstraint::~TConstraint() {
  ::FreeObject(fRotation);
  ::FreeObject(fElasticity);
  ::FreeObject(fActiveWhen);
  // The points are linked objects that live on without the constraint, so the list is emptied
  // before it is freed. The elements belong to the constraint and go together with their list.
  if (fPoints) {
    ListDeleteAll(fPoints);
    fPoints->Free();
  }
  if (fElements) ListFreeAllAndSelf(fElements);
}

void TConstraint::Initialize() {
  // All pointers are nulled before anything is allocated, so an object given up halfway holds no
  // stray pointer; the destructor tests both lists for null.
  fRefBody = nullptr;
  fRotation = fActiveWhen = fElasticity = nullptr;
  fReserved = 0;
  fGroup = nullptr;
  fPoints = nullptr;
  fCurrentPoint = nullptr;
  fElements = nullptr;
  TThing::Initialize();
  fElasticity = MakeValue();
  fActiveWhen = MakeValue();
  fRotation = MakeValue();
  fPoints = NewLinkList();
  FailIfNull(fPoints);
  fElements = NewLinkList();
  FailIfNull(fElements);
}

int16_t TConstraint::ElementCount() const { return fElements ? static_cast<int16_t>(fElements->fCount) : 0; }

TConstraintElement* TConstraint::ElementAt(int16_t index) {
  return fElements ? static_cast<TConstraintElement*>(ListAt(index, fElements)) : nullptr;
}

// The field is switched before any link is touched: LinkRemoved clears fRefBody when it is told of
// the object the field still names, and must not wipe out the new body. Null just lets go of the
// old one.
void TConstraint::SetRefBody(TLink* body) {
  if (body == fRefBody) return;
  TLink* old = fRefBody;
  fRefBody = body;
  // One link serves every role an object has here, so it is cut only when the old body is neither
  // the group nor one of the points.
  if (old && old != fGroup && !(fPoints && ListGetIndex(old, fPoints) > 0)) ReplaceLink(this, old, nullptr);
  if (body) LinkAdd(this, body);
}

void TConstraint::SetGroup(TLink* group) {
  if (group == fGroup) return;
  TLink* old = fGroup;
  fGroup = group;
  if (old) ReplaceLink(this, old, nullptr);
  if (group) LinkAdd(this, group);
}

// Adds up the straight distances between neighbouring points in list order. Points at (0,0), (3,4)
// and (3,10) give 5 + 6 = 11; with fewer than two points the result is 0. List positions count
// from 1, hence the pair i and i + 1 with i below the count.
void TConstraint::GetCurrentLength(Extended* out) {
  *out = 0;
  if (!fPoints) return;
  for (int32_t i = 1; i < fPoints->fCount; ++i) {
    ExtTriple a = PointWorldPose(static_cast<TLink*>(ListAt(i, fPoints)));
    ExtTriple b = PointWorldPose(static_cast<TLink*>(ListAt(i + 1, fPoints)));
    *out += std::hypot(b.x - a.x, b.y - a.y);
  }
}

void TConstraint::GetCurrentRotation(Extended* out) {
  *out = 0;
  // An angle needs two ends, so with fewer than two points the result stays 0.
  if (!fPoints || fPoints->fCount < 2) return;
  // As the engine measures a joint's angle: the last point's world angle less the first's
  // (each point's world angle holds its own angle on its body).
  auto* first = static_cast<TLink*>(ListFirst(fPoints));
  auto* last = static_cast<TLink*>(ListLast(fPoints));
  Extended r = PointWorldPose(last).third;
  r -= PointWorldPose(first).third;
  *out = r;
}

// Shrinks and grows at the end of the list only, so elements with lower numbers keep their
// content. TUICnstr relies on this to keep the user's elements, which come first.
void TConstraint::SetElementCount(int16_t n) {
  if (n < 0) n = 0;
  while (ElementCount() > n) ::FreeObject(static_cast<TConstraintElement*>(ListPopLast(fElements)));
  while (ElementCount() < n) {
    TConstraintElement* e = NewConstraintElement();
    // Until the insertion succeeds no list owns the new element, so on failure it is freed by
    // hand.
    OnFailure([&] { ListInsertLast(e, fElements); }, [&](const Failure&) { e->Free(); });
  }
}

void TConstraint::GetEndBodies(TLink** first, TLink** second) {
  *first = *second = nullptr;
  if (!fPoints || fPoints->fCount == 0) return;
  *first = PointBody(static_cast<TLink*>(ListFirst(fPoints)));
  // With a single point both ends are the same body, and there is no order to settle.
  if (fPoints->fCount == 1) {
    *second = *first;
    return;
  }
  *second = PointBody(static_cast<TLink*>(ListLast(fPoints)));
  auto* a = dynamic_cast<TMass*>(*first);
  auto* b = dynamic_cast<TMass*>(*second);
  if (a && b && a != b) {
    // The second lies in the first's in-front chain: exchange them.
    int guard = 0;
    // The walk ends at the end of the chain, at b, or on coming back to a; the guard stops it in a
    // ring that contains neither.
    for (TDrawLink* c = a->GetInFront(); c && guard < 100000; c = c->GetInFront(), ++guard) {
      if (c == b) {
        std::swap(*first, *second);
        break;
      }
      if (c == a) break;
    }
  }
}

// Settles which point stands for the constraint. A preferred point that is in the list and not yet
// current is weighed against the current one alone; otherwise every other point is offered in
// turn, and the winner of one comparison meets the next. An empty list leaves no current point,
// and a single point is taken without comparison.
void TConstraint::ChooseCurrentPoint(TLink* preferred) {
  if (!fPoints || fPoints->fCount == 0) {
    fCurrentPoint = nullptr;
    return;
  }
  if (fPoints->fCount == 1) {
    fCurrentPoint = static_cast<TLink*>(ListFirst(fPoints));
    return;
  }
  if (preferred && preferred != fCurrentPoint && ListGetIndex(preferred, fPoints) > 0) {
    OfferCurrentPoint(preferred);
    return;
  }
  for (int32_t i = 1; i <= fPoints->fCount; ++i) {
    auto* p = static_cast<TLink*>(ListAt(i, fPoints));
    if (p != fCurrentPoint) OfferCurrentPoint(p);
  }
}

void TConstraint::OfferCurrentPoint(TLink* point) {
  // The current point stands for the constraint where it is drawn, hit and shown: the point
  // drawn in front keeps that place, a point drawn in front of it takes it over.
  if (fCurrentPoint) {
    auto* current = dynamic_cast<TPoint*>(fCurrentPoint);
    auto* offered = dynamic_cast<TPoint*>(point);
    // If either of the two is not a TPoint there is no drawing order to compare, and the current
    // point stays.
    if (!current || !offered || current->IsInFrontOf(offered)) return;
  }
  fCurrentPoint = point;
}

// The list must already hold count elements, since ElementAt gives null beyond its end; ReadRecord
// calls SetElementCount first.
void TConstraint::ReadElements(int16_t count, TTagReader* reader) {
  for (int16_t i = 1; i <= count; ++i) ElementAt(i)->ReadFrom(reader);
}

// Counts the points that would remain without the object; one that is not in the list takes
// nothing off. With a minimum of 2, losing one of three points leaves 2 and is allowed, while
// losing one of two leaves 1 and gives true.
bool TConstraint::WouldLackPoints(TLink* object) {
  if (!fPoints) return true;
  int32_t remaining = fPoints->fCount - (ListGetIndex(object, fPoints) > 0 ? 1 : 0);
  return remaining < MinPointCount();
}

void TConstraint::LinkAdded(TLink* object) {
  TThing::LinkAdded(object);
  // The index test keeps a point from being listed twice when its link is reported again. New
  // points go to the end, so list order is the order of linking, which is what lets a read restore
  // a document's order.
  if (object && object->IsMember(kPointClass) && fPoints && ListGetIndex(object, fPoints) < 1) {
    ListInsertLast(object, fPoints);
    ChooseCurrentPoint(object);
    ShapeChanged(0);
  }
  if (object && object == GetOwner()) OwnerLinked();
}

void TConstraint::LinkRemoved(TLink* object) {
  CatchFailure([&] {
    // Each role is let go of on its own: a damaged document may name one object for two of
    // them, and a point left in the list would be used after it is freed.
    if (object == fRefBody) fRefBody = nullptr;
    if (object == fGroup) fGroup = nullptr;
    if (object && fPoints && ListGetIndex(object, fPoints) > 0) {
      ListDelete(object, fPoints);
      // Cleared before a new choice is made, so that the departing point is not compared with the
      // remaining ones.
      if (object == fCurrentPoint) fCurrentPoint = nullptr;
      CatchFailure([&] {
        ChooseCurrentPoint(fCurrentPoint);
        ShapeChanged(0);
      });
    }
  });
  // The base is told last and outside the guarded part, after the constraint's own fields have
  // stopped naming the object.
  TThing::LinkRemoved(object);
}

void TConstraint::RelayToDependents(TLink* sender, TLink* first, TLink* second,
                                    TLinkChangeRecorder* command) {
  TThing::RelayToDependents(sender, first, second, command);
  // The reference body is being deleted: undo must give the constraint its reference back.
  if (sender && sender == fRefBody && command) command->RecordTag(this, kForceElementRecord);
  // A point of the constraint is being deleted: without enough points left the constraint
  // goes with it; otherwise undo must restore its point list.
  if (!sender || sender == this || !fPoints || ListGetIndex(sender, fPoints) < 1) return;
  if (WouldLackPoints(sender))
    AddLinksAndRelay(first, second, command);
  else if (command)
    command->RecordTag(this, kConstraintPointsRecord);
}

void TConstraint::EachValue(ValueRoutine routine, void* data) {
  routine(fRotation, data);
  routine(fActiveWhen, data);
  routine(fElasticity, data);
  for (int16_t i = 1; i <= ElementCount(); ++i) routine(ElementAt(i), data);
  TThing::EachValue(routine, data);
}

SKPoint TConstraint::GetQDPos() {
  if (auto* t = dynamic_cast<TThing*>(fCurrentPoint)) return t->GetQDPos();
  return kNoPosition;
}

int16_t TConstraint::EngineReferenceId() { return fRefBody ? fRefBody->fID : -1; }

// By default all elements form one section. Without elements that section is empty, and the
// callers drop empty sections.
TConstraint::Sections TConstraint::EngineSections() {
  std::vector<int16_t> all;
  for (int16_t i = 1; i <= ElementCount(); ++i) all.push_back(i);
  return {all};
}

void TConstraint::WriteElement(int16_t index, TTagWriter* writer) { ElementAt(index)->WriteTo(writer); }

bool TConstraint::WritesEngineElement() {
  // The sections are numbered from the element list, so generated elements have to be brought up
  // to date before they are asked for.
  PrepareElements();
  for (const auto& section : EngineSections())
    if (!section.empty()) return true;
  return false;
}

void TConstraint::WriteObject(TTagWriter* writer, int16_t byReference) {
  // Documents and references take the usual path; only the engine stream is split into sections.
  if (writer->fDocument != 0 || byReference) {
    TThing::WriteObject(writer, byReference);
    return;
  }
  PrepareElements();
  Sections sections;
  for (auto& section : EngineSections())
    if (!section.empty()) sections.push_back(section);
  if (sections.empty()) {
    // With nothing to write, the object is still marked as written, so the writer counts it as
    // dealt with.
    writer->MarkWritten(this);
    return;
  }
  // Clears fWritingSection however the function is left, a failure included. The field points into
  // the local sections, and being declared after them this guard runs before they are destroyed.
  struct Reset {
    const std::vector<int16_t>*& field;
    ~Reset() { field = nullptr; }
  } reset{fWritingSection};
  // The first section goes out with the object's ordinary records; each further one opens an
  // object for the same constraint with just record 1310. Sections {1, 2} and {3} therefore give
  // two objects, the second carrying element 3 alone.
  fWritingSection = &sections[0];
  TThing::WriteObject(writer, 0);
  for (size_t k = 1; k < sections.size(); ++k) {
    fWritingSection = &sections[k];
    writer->EndObject();
    writer->BeginObject(this);
    writer->WriteTagHeader(kForceElementRecord, this);
  }
}

void TConstraint::WritePointList(TTagWriter* writer) {
  int16_t n = fPoints ? static_cast<int16_t>(fPoints->fCount) : 0;
  writer->WriteShort(n);
  for (int16_t i = 1; i <= n; ++i) writer->WriteObjectRef(static_cast<TLink*>(ListAt(i, fPoints)));
  writer->EndLine();
}

void TConstraint::ReadPointList(TTagReader* reader) {
  // Empties the list from the end through LinkRemove, so that links and list go together. If a
  // point is still last afterwards it is deleted directly, otherwise the loop would not end.
  while (fPoints && fPoints->fCount > 0) {
    auto* p = static_cast<TLink*>(ListLast(fPoints));
    LinkRemove(this, p);
    if (fPoints->fCount > 0 && ListLast(fPoints) == p) ListDelete(p, fPoints);
  }
  int16_t n = reader->ReadShort();
  if (n < 0 || n > kMaxElementItems) reader->SignatureMismatch(1);
  // Only notes are left here. The points join the list when ReadLinkedObject is called for them,
  // so the list is still empty when this returns.
  for (int16_t i = 0; i < n; ++i) reader->NoteLink(kPointNote, this);
}

void TConstraint::WriteRecord(int16_t tag, TTagWriter* writer) {
  switch (tag) {
    case kForceElementRecord: {
      PrepareElements();
      // A document gets the reference body's own id. The engine gets the id from the virtual call,
      // which a kind may answer differently.
      writer->WriteShort(writer->fDocument ? (fRefBody ? fRefBody->fID : -1) : EngineReferenceId());
      writer->WriteReserved(1);
      writer->WriteValue(*fRotation);
      writer->WriteValue(*fActiveWhen);
      writer->WriteShort(fReserved);
      writer->WriteObjectRef(fGroup);
      writer->WriteReserved(1);
      writer->WriteValue(*fElasticity);
      writer->WriteReserved(4);
      WritePointList(writer);
      std::vector<int16_t> all;
      for (int16_t i = 1; i <= ElementCount(); ++i) all.push_back(i);
      // Outside a sectioned engine write fWritingSection is null, and all elements are written.
      const std::vector<int16_t>& written = fWritingSection ? *fWritingSection : all;
      int16_t n = static_cast<int16_t>(written.size());
      writer->WriteShort(n);
      if (n >= 1) writer->EndLine();
      // A section holds element numbers, not positions: section {3} writes a count of 1 followed
      // by element 3.
      for (int16_t i : written) WriteElement(i, writer);
      break;
    }
    case kConstraintPointsRecord:
      WritePointList(writer);
      break;
    default:
      TThing::WriteRecord(tag, writer);
  }
}

// Fields must be taken in the order WriteRecord puts them. Object ids are noted where they stand,
// and the return value 1 says the record was consumed.
int16_t TConstraint::ReadRecord(TTagReader* reader, int16_t tag) {
  switch (tag) {
    case kForceElementRecord: {
      reader->NoteLink(kRefBodyNote, this);
      reader->SkipReserved(1);
      reader->ReadValue(fRotation);
      // Called after each value read, as with an edit; in TUICnstr this marks the generated
      // elements as out of date.
      Changed(fRotation);
      reader->ReadValue(fActiveWhen);
      Changed(fActiveWhen);
      fReserved = reader->ReadShort();
      reader->NoteLink(kGroupNote, this);
      reader->SkipReserved(1);
      reader->ReadValue(fElasticity);
      Changed(fElasticity);
      reader->SkipReserved(4);
      ReadPointList(reader);
      int16_t n = reader->ReadShort();
      // The count comes from the stream and sizes the element list, so its range is checked before
      // SetElementCount uses it.
      if (n < 0 || n > kMaxElementItems) reader->SignatureMismatch(1);
      SetElementCount(n);
      ReadElements(n, reader);
      return 1;
    }
    case kConstraintPointsRecord:
      ReadPointList(reader);
      return 1;
    default:
      return TThing::ReadRecord(reader, tag);
  }
}

void TConstraint::ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                                   TStreamObject* found) {
  if (tag != kForceElementRecord && tag != kConstraintPointsRecord) {
    TThing::ReadLinkedObject(reader, tag, recordType, found);
    return;
  }
  // Null if the object was not found or is no link. That clears the reference body or the group,
  // while a missing point is simply left out of the list.
  TLink* object = dynamic_cast<TLink*>(found);
  switch (recordType) {
    case kRefBodyNote:
      SetRefBody(object);
      break;
    case kGroupNote:
      SetGroup(object);
      break;
    case kPointNote:
      // The point attaches itself, which links the two and puts the point at the end of
      // the list: the record's order is restored.
      if (auto* point = dynamic_cast<TPoint*>(object)) point->AddAttached(this);
      break;
    default:
      break;
  }
}

void TConstraint::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kForceElementRecord, this);
  TThing::WriteRecords(writer);
}

int16_t TConstraint::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (code == kAlwaysCode) {
    *value = fActiveWhen->IsNonZeroNumber() ? 1 : 0;
    if (enabled) *enabled = 1;
    return 1;
  }
  return TThing::GetBooleanProperty(code, value, enabled);
}

void TConstraint::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (code == kAlwaysCode)
    fActiveWhen->SetValue(value ? 1 : 0);
  else
    TThing::SetBooleanProperty(code, value);
}

int16_t TConstraint::GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) {
  if (code == kAlwaysCode || code == kWhenCode) {
    // The two choices are opposites read from one value. With the constant 1, kAlwaysCode answers
    // 1 and kWhenCode 0; with the constant 0 it is the other way round.
    bool always = fActiveWhen->IsNonZeroNumber();
    *selected = (code == kAlwaysCode) == always ? 1 : 0;
    if (enabled) *enabled = 1;
    return 1;
  }
  return TThing::GetRadioProperty(code, selected, enabled);
}

// Choosing kWhenCode stores nothing and is not passed to the base. The choice is read from
// fActiveWhen itself, so it shows only once that value is no longer a nonzero constant.
void TConstraint::SelectRadioProperty(FourCharCode code) {
  if (code == kAlwaysCode) {
    // Stored as the constant 1, so that it reads back as this choice; the engine takes any
    // positive value as active.
    fActiveWhen->SetValue(1);
    Changed(fActiveWhen);
  } else if (code != kWhenCode) {
    TThing::SelectRadioProperty(code);
  }
}

TEquation* TConstraint::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper,
                                         UnitCode* unit, int16_t* enabled) {
  // For these two codes the caller gets the constraint's own equation, not a copy, and lower and
  // upper are left as they were. The condition has no unit, hence the 0.
  if (code == kRotationCode || code == kActiveCode) {
    if (unit) *unit = code == kRotationCode ? units::kAngle : 0u;
    if (enabled) *enabled = 1;
    return code == kRotationCode ? fRotation : fActiveWhen;
  }
  return TThing::GetValueProperty(code, lower, upper, unit, enabled);
}

void TConstraint::SetValueProperty(FourCharCode code, TEquation* value) {
  if (code == kRotationCode)
    SetValueFromObject(this, fRotation, value);
  else if (code == kActiveCode)
    SetValueFromObject(this, fActiveWhen, value);
  else
    TThing::SetValueProperty(code, value);
}

bool TConstraint::ApplyInput(int16_t item, const PString& name1, const PString&, Extended* old1,
                             Extended*, int32_t, Extended*, Extended*, Extended*, Extended*) {
  switch (item) {
    case cDefineConstraintElasticity: SetValueFormula(fElasticity, name1, old1); return true;
    case cDefineActiveWhen: SetValueFormula(fActiveWhen, name1, old1); return true;
    // False leaves the item open, so that an overriding class can call this first and then try its
    // own items.
    default: return false;
  }
}

// ---- TUICnstr ----

bool TUICnstr::ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                          Extended* old2, int32_t reserved, Extended* low1, Extended* high1,
                          Extended* low2, Extended* high2) {
  bool handled = TConstraint::ApplyInput(item, name1, name2, old1, old2, reserved, low1, high1, low2, high2);
  if (handled) Invalidate();
  return handled;
}

void TUICnstr::Initialize() {
  fElementsValid = 0;
  fUserElementCount = 0;
  TConstraint::Initialize();
}

void TUICnstr::SetID(int16_t id) {
  TConstraint::SetID(id);
  Invalidate();
}

// Reading record 1310 comes through here as well, since ReadRecord reports each value field it
// fills.
void TUICnstr::Changed(TEquation* part) {
  Invalidate();
  TConstraint::Changed(part);
}

// Only marks the elements as out of date; they are rebuilt when PrepareElements is next called, so
// a run of changes costs a single build.
void TUICnstr::Invalidate() {
  fElementsValid = 0;
  ShapeChanged(0);
  BroadcastToLinks(1);
}

// Brings the element list up to date: user elements first and untouched, generated ones after
// them. With 2 user elements and a base count of 1 the list gets 3, of which only element 3 is
// cleared and rebuilt.
void TUICnstr::PrepareElements() {
  if (fElementsValid) return;
  int16_t n = static_cast<int16_t>(ElementBaseCount() + fUserElementCount);
  SetElementCount(n);
  // Generated elements start from a clean state every time: no field of a previous build
  // survives a change of kind, lock or limit.
  for (int16_t i = static_cast<int16_t>(fUserElementCount + 1); i <= n; ++i) ElementAt(i)->Clear();
  BuildElements();
  for (int16_t i = static_cast<int16_t>(fUserElementCount + 1); i <= n; ++i) {
    // fReadLaws leaves out the user's elements, so with 2 of them element 3 is looked up at index
    // 0.
    const size_t k = static_cast<size_t>(i - fUserElementCount - 1);
    TConstraintElement* e = ElementAt(i);
    // Skips an element with no read counterpart, one that was read as a number, and one that is
    // now a number.
    if (k >= fReadLaws.size() || fReadLaws[k].empty() || !e || !e->IsFormula()) continue;
    const std::string built(e->GetTextPtr() ? e->GetTextPtr() : "", static_cast<size_t>(e->GetTextLength()));
    // The read text returns only when the difference is rounding. After a real edit the numbers
    // differ by more, and the newly built law stands.
    if (built != fReadLaws[k] && RoundedFromLaw(built, fReadLaws[k]))
      e->SetText(PString(std::string_view(fReadLaws[k])));
  }
  // Set last, so a build that fails partway is repeated on the next call, and an Invalidate set
  // off by the build itself does not leave the flag cleared.
  fElementsValid = 1;
}

int16_t TUICnstr::CountValues() {
  // A formula adds one value. WriteValues, ReadValues and TellFrame use the same test and put that
  // value ahead of the base's; changing one of them alone would shift every value after it.
  return static_cast<int16_t>(TConstraint::CountValues() + (fActiveWhen->IsFormula() ? 1 : 0));
}

void TUICnstr::WriteValues(TTagWriter* writer) {
  if (fActiveWhen->IsFormula()) writer->WriteValue(*fActiveWhen);
  TConstraint::WriteValues(writer);
}

void TUICnstr::ReadValues(TTagReader* reader, int16_t count) {
  if (count > 0 && fActiveWhen->IsFormula()) {
    // The stored value is stepped over, not kept, and the base is told of one value fewer.
    reader->SkipValue();
    --count;
  }
  TConstraint::ReadValues(reader, count);
}

void TUICnstr::TellFrame(int16_t frame, THistoryCursor* cursor) {
  // Without a cursor there is no history to read from. With one, it must be moved past this value
  // before the base takes its own.
  if (cursor && fActiveWhen->IsFormula()) {
    fActiveWhen->StoreValue(HistoryReadValue(cursor));
    HistoryNextValue(cursor);
  }
  TConstraint::TellFrame(frame, cursor);
}

int16_t TUICnstr::ReadRecord(TTagReader* reader, int16_t tag) {
  int16_t own = GetTagUIConstraint();
  // A result of -1 means the kind has no record of its own. The own tag is tested first and so
  // takes precedence over the cases below.
  if (own != -1 && tag == own) {
    ReadOwnFields(reader);
    Invalidate();
    return 1;
  }
  switch (tag) {
    case kConstraintRecord: {
      int16_t count = reader->ReadShort();
      if (count < 0 || count > kMaxElementItems) reader->SignatureMismatch(1);
      // Has to be known before record 1310 arrives, because ReadElements uses it to tell the
      // user's elements from the generated ones. WriteRecords therefore writes this record
      // earlier.
      fUserElementCount = count;
      uint8_t flags = reader->ReadByte();
      // Bit 0 is fTrack and bit 1 is fTrail: flags of 2 give a trail without a track, and 3 gives
      // both.
      fTrack = flags & 1;
      fTrail = (flags >> 1) & 1;
      reader->SkipReserved(3);
      Invalidate();
      return 1;
    }
    case kElementCountRecord: {
      int16_t count = reader->ReadShort();
      if (count < 0 || count > kMaxElementItems) reader->SignatureMismatch(1);
      fUserElementCount = count;
      Invalidate();
      return 1;
    }
    default:
      return TConstraint::ReadRecord(reader, tag);
  }
}

// Keeps the user's elements and reads the rest only to get past them, saving their formula texts
// for PrepareElements. With a count of 3 and 1 user element, element 1 is filled and the texts of
// elements 2 and 3 land at index 0 and 1.
void TUICnstr::ReadElements(int16_t count, TTagReader* reader) {
  fReadLaws.clear();
  for (int16_t i = 1; i <= count; ++i) {
    if (i <= fUserElementCount) {
      ElementAt(i)->ReadFrom(reader);
    } else {
      gScratchElement->ReadFrom(reader);
      const TConstraintElement* e = gScratchElement;
      // A number is saved as an empty text, so that the indexes still line up with the generated
      // elements.
      fReadLaws.push_back(e->IsFormula() && e->GetTextPtr()
                              ? std::string(e->GetTextPtr(), static_cast<size_t>(e->GetTextLength()))
                              : std::string());
    }
  }
  // The generated elements in the list have not been filled from the record, so they must be built
  // before use.
  fElementsValid = 0;
}

void TUICnstr::WriteRecord(int16_t tag, TTagWriter* writer) {
  int16_t own = GetTagUIConstraint();
  if (own != -1 && tag == own) {
    WriteOwnFields(writer);
    return;
  }
  switch (tag) {
    case kConstraintRecord:
      writer->WriteShort(fUserElementCount);
      // Packs the two flags the way ReadRecord takes them apart.
      writer->WriteByte(static_cast<uint8_t>((fTrack ? 1 : 0) | (fTrail ? 2 : 0)));
      writer->WriteReserved(3);
      break;
    case kElementCountRecord:
      writer->WriteShort(fUserElementCount);
      break;
    default:
      TConstraint::WriteRecord(tag, writer);
  }
}

void TUICnstr::WriteRecords(TTagWriter* writer) {
  int16_t own = GetTagUIConstraint();
  if (own != -1) writer->WriteTag(own, this);
  writer->WriteTag(kConstraintRecord, this);
  TConstraint::WriteRecords(writer);
}

void ExitConstraintModule() { gScratchElement = ::FreeObject(gScratchElement); }

void RegisterConstraintKinds();  // constraint_kinds.cpp

void RegisterConstraintClasses() {
  RegisterConstraintKinds();
  gDefaultWidthBase = 32.0L;
  // Registering again keeps the existing scratch element instead of making a second one.
  if (!gScratchElement) gScratchElement = NewConstraintElement();
}
