/*
 * Gives the concrete constraint classes (joints, pins, ropes, torques, pistons, forces) their
 * state, file format, dialog properties and engine elements. Initialize runs before an object is
 * used or read from a document; BuildElements then turns the fields into numbered elements, the
 * user's own first, and EngineSections and WriteElement shape what is written from them. Property
 * calls and ApplyInput change the fields and invalidate the object. A class tries its own property
 * codes or input items first and hands the rest to its base. Read and write pairs have to walk the
 * same fields in the same order, because the stream is sequential.
 */
#include "world/constraint_kinds.h"

#include <cmath>
#include <string>

#include "toolbox/menus.h"
#include "world/historycursor.h"
#include "world/property_table.h"
#include "world/unitcode.h"
#include "world/world_commands.h"

namespace {

// Takes exactly four characters and the terminating zero, so a literal of any other length does
// not compile. Being constexpr, it can fill the static property tables below.
constexpr FourCharCode Code(const char (&s)[5]) { return MakeFourCharCode(s); }

// Builds a code from byte values that cannot be typed as plain ASCII characters. The first
// argument lands in the lowest byte: Bytes(1, 2, 3, 4) gives 0x04030201.
FourCharCode Bytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return static_cast<FourCharCode>(a) | static_cast<FourCharCode>(b) << 8 |
         static_cast<FourCharCode>(c) << 16 | static_cast<FourCharCode>(d) << 24;
}

}  // namespace

// ---- TJointCnstr ----

void TJointCnstr::Initialize() {
  fLocked = 0;
  TUICnstr::Initialize();
}

// The flag is reduced to 0 or 1 before the comparison, so passing 5 to an already locked joint
// counts as no change and draws nothing. Unlike the property rows below, this does not align the
// points.
void TJointCnstr::SetLocked(int16_t on) {
  on = on ? 1 : 0;
  if (on == fLocked) return;
  fLocked = on;
  Invalidate();
}

void TJointCnstr::ReadOwnFields(TTagReader* reader) {
  // Stored as exactly 0 or 1, which the equality test in SetLocked relies on.
  fLocked = reader->ReadBoolean() ? 1 : 0;
  // The reserved amount has to equal the one in WriteOwnFields. Derived classes read on from this
  // position, so a difference here would shift every field after it.
  reader->SkipReserved(2);
}

void TJointCnstr::WriteOwnFields(TTagWriter* writer) {
  writer->WriteBoolean(fLocked);
  writer->WriteReserved(2);
}

namespace {

// A joint's lock: the check box, and the radio pair that shows it as "to the mass" or "pivot".
const TPropertyTable<TJointCnstr>& JointProperties() {
  using Row = TPropertyRow<TJointCnstr>;
  using K = PropertyKind;
  // Three codes present the single field fLocked. The two radio setters ignore the value passed
  // in, since selecting a radio button already says which state is wanted. The rows and the table
  // are static because the function returns a reference to the table.
  static constexpr Row kRows[] = {
      {.code = Code("loCk"), .kind = K::kBoolean, .flags = kPropertyEnabled, .number = &TJointCnstr::fLocked,
       .setNumber =
           [](TJointCnstr& j, int16_t v) {
             j.fLocked = v ? 1 : 0;
             j.Invalidate();
             j.AlignOnRequest();
           }},
      {.code = Code("toMa"), .kind = K::kRadio, .flags = kPropertyEnabled,
       .getNumber = [](TJointCnstr& j) -> int16_t { return j.fLocked != 0; },
       .setNumber =
           [](TJointCnstr& j, int16_t) {
             j.fLocked = 1;
             j.Invalidate();
             j.AlignOnRequest();
           }},
      {.code = Code("pivo"), .kind = K::kRadio, .flags = kPropertyEnabled,
       .getNumber = [](TJointCnstr& j) -> int16_t { return j.fLocked == 0; },
       .setNumber =
           [](TJointCnstr& j, int16_t) {
             // Unlocking through this button moves no points, so it redraws the scene directly;
             // the other two rows get their scene redraw from AlignOnRequest.
             j.fLocked = 0;
             j.Invalidate();
             j.InvalidateScene();
           }},
  };
  static constexpr TPropertyTable<TJointCnstr> kTable{kRows};
  return kTable;
}

}  // namespace

// GetNumber reports whether this class's table answered the code for the given kind. Passing the
// kind keeps a radio code from being answered as a check box.
int16_t TJointCnstr::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (JointProperties().GetNumber(*this, code, PropertyKind::kBoolean, value, enabled)) return 1;
  return TUICnstr::GetBooleanProperty(code, value, enabled);
}

void TJointCnstr::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (!JointProperties().SetNumber(*this, code, PropertyKind::kBoolean, value))
    TUICnstr::SetBooleanProperty(code, value);
}

int16_t TJointCnstr::GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) {
  if (JointProperties().GetNumber(*this, code, PropertyKind::kRadio, selected, enabled)) return 1;
  return TUICnstr::GetRadioProperty(code, selected, enabled);
}

void TJointCnstr::SelectRadioProperty(FourCharCode code) {
  // The 0 is only a placeholder: both radio rows discard the number.
  if (!JointProperties().SetNumber(*this, code, PropertyKind::kRadio, 0)) TUICnstr::SelectRadioProperty(code);
}

// Names the objects that a property change may affect besides the joint itself. Only the two codes
// whose setters can align the points qualify; "pivo" leaves the points where they are, so nothing
// is visited.
void TJointCnstr::EachObjectChangedWith(FourCharCode code, void (*routine)(TLink*, void*), void* data) {
  if (code != Code("loCk") && code != Code("toMa")) return;
  // The point list counts from 1. With no list the loop ends before its first pass.
  for (int32_t i = 1; fPoints && i <= fPoints->fCount; ++i) routine(static_cast<TLink*>(ListAt(i, fPoints)), data);
}

void TJointCnstr::AlignOnRequest() {
  // The flag is up only while AlignPoints runs, which marks the alignment as asked for by the
  // user. It is cleared in the failure handler as well as on the normal path, so a failed
  // alignment cannot leave it set for a later, unrelated one.
  fAlignRequested = 1;
  OnFailure([&] { AlignPoints(0, fCurrentPoint); }, [&](const Failure&) { fAlignRequested = 0; });
  fAlignRequested = 0;
  // A locked joint is drawn with its own icon in place of its points' marks.
  InvalidateScene();
}

// ---- TLRCnstr ----

void TLRCnstr::Initialize() {
  // These fields are set before the base class is initialized. Rotational subclasses do the
  // reverse and set fRotational after calling this, because it would otherwise be cleared here.
  fRotational = 0;
  fGeometryValid = fScreenGeometryValid = 0;
  fWidthBase = gDefaultWidthBase;
  TJointCnstr::Initialize();
}

void TLRCnstr::ShapeChanged(int16_t flag) {
  // The cached geometry is dropped only for linear constraints; a rotational one keeps its valid
  // flags through a change of shape.
  if (!fRotational) fGeometryValid = fScreenGeometryValid = 0;
  TJointCnstr::ShapeChanged(flag);
}

// Adds the two rows that hold a locked joint, in the last two element slots. Components 0, 1 and 2
// are x, y and rotation. A linear constraint locks y and rotation, leaving x free for the rope or
// piston to act along; a rotational one locks y and x, leaving the rotation free.
void TLRCnstr::BuildElements() {
  if (!fLocked) return;
  // Elements count from 1. With one user element and a base count of 4, n is 5, so the lock takes
  // elements 4 and 5 and the subclass can use 2 and 3.
  int16_t n = static_cast<int16_t>(fUserElementCount + ElementBaseCount());
  TConstraintElement* a = ElementAt(static_cast<int16_t>(n - 1));
  TConstraintElement* b = ElementAt(n);
  // Both slots must exist before either is changed, so the lock is never half built.
  if (!a || !b) return;
  a->fKind = 1;
  a->fComponent = 1;
  b->fKind = 1;
  b->fComponent = fRotational ? 0 : 2;
}

int16_t TLRCnstr::EngineReferenceId() {
  // A rotational constraint with no reference body of its own is measured against the first of its
  // end bodies instead; with no such body the answer is 0.
  if (fRefBody || !fRotational) return TJointCnstr::EngineReferenceId();
  TLink* first = nullptr;
  TLink* second = nullptr;
  GetEndBodies(&first, &second);
  return first ? first->fID : 0;
}

int16_t TLRCnstr::GetRealProperty(FourCharCode code, Extended* value, Extended* lower,
                                  Extended* upper, UnitCode* unit, int16_t* enabled) {
  // The joint's present length and rotation, shown and not edited.
  static constexpr TPropertyRow<TLRCnstr> kRows[] = {
      {.code = Code("curL"), .kind = PropertyKind::kReal, .flags = kPropertyReadOnly, .unit = units::kLength,
       .getReal =
           [](TLRCnstr& c) {
             // Starting from 0 gives the dialog a defined number even if no length is written.
             Extended v = 0;
             c.GetCurrentLength(&v);
             return v;
           }},
      {.code = Code("curR"), .kind = PropertyKind::kReal, .flags = kPropertyReadOnly, .unit = units::kAngle,
       .getReal =
           [](TLRCnstr& c) {
             Extended v = 0;
             c.GetCurrentRotation(&v);
             return v;
           }},
  };
  static constexpr TPropertyTable<TLRCnstr> kTable{kRows};
  // Two results are kept apart here: GetReal tells whether the code belongs to this table, while
  // answer is what the caller gets back. A code found in the table is therefore not passed on to
  // the base even when answer is 0.
  int16_t answer = 0;
  if (kTable.GetReal(*this, code, &answer, value, lower, upper, unit, enabled)) return answer;
  return TJointCnstr::GetRealProperty(code, value, lower, upper, unit, enabled);
}

// ---- TPin ----

void TPin::Initialize() {
  TLRCnstr::Initialize();
  // Both fields are set after the base call, which clears them. A new pin thus starts as a
  // rotational constraint with its joint locked, so BuildElements holds x and y.
  fRotational = 1;
  fLocked = 1;
}

void TPin::ReadOwnFields(TTagReader* reader) {
  TLRCnstr::ReadOwnFields(reader);
  // This reserve comes on top of the one already read by the joint class. Each level of the
  // hierarchy that has one skips its own after its own fields.
  reader->SkipReserved(2);
}

void TPin::WriteOwnFields(TTagWriter* writer) {
  TLRCnstr::WriteOwnFields(writer);
  writer->WriteReserved(2);
}

int16_t TPin::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  // Goes past the joint's table straight to TUICnstr, so the lock check box is not answered from
  // the joint row for a pin.
  if (code == Code("loCk")) return TUICnstr::GetBooleanProperty(code, value, enabled);
  return TLRCnstr::GetBooleanProperty(code, value, enabled);
}

// ---- TValuedCnstr ----

TValuedCnstr::~TValuedCnstr() { ::FreeObject(fValue); }

void TValuedCnstr::Initialize() {
  // Null first, so the pointer has a defined value while the base class is being set up; the
  // equation is made only once that has succeeded.
  fValue = nullptr;
  TLRCnstr::Initialize();
  fValue = NewEquation();
}

void TValuedCnstr::ReadOwnFields(TTagReader* reader) {
  TLRCnstr::ReadOwnFields(reader);
  // Reads into the equation made by Initialize, which must therefore have run before the fields
  // are read.
  reader->ReadValue(fValue);
}

void TValuedCnstr::WriteOwnFields(TTagWriter* writer) {
  TLRCnstr::WriteOwnFields(writer);
  writer->WriteValue(*fValue);
}

void TValuedCnstr::EachValue(ValueRoutine routine, void* data) {
  // The destructor frees this same equation, so a routine may change it but must not free it or
  // keep the pointer longer than the constraint lives.
  routine(fValue, data);
  TLRCnstr::EachValue(routine, data);
}

namespace {

const TPropertyTable<TValuedCnstr>& ValuedProperties() {
  // The unit is asked of the object at each call instead of being fixed in the row, because
  // subclasses use the same value for different quantities.
  static constexpr TPropertyRow<TValuedCnstr> kRows[] = {
      {.code = Code("a___"), .kind = PropertyKind::kValue, .flags = kPropertyEnabled, .value = &TValuedCnstr::fValue,
       .unitOf = [](TValuedCnstr& c) { return c.ValueUnit(); }},
  };
  static constexpr TPropertyTable<TValuedCnstr> kTable{kRows};
  return kTable;
}

}  // namespace

TEquation* TValuedCnstr::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper,
                                          UnitCode* unit, int16_t* enabled) {
  TEquation* own = nullptr;
  // The table call receives lower but not upper, so upper stays as the caller set it when the
  // value is one of this class's own.
  if (ValuedProperties().GetValue(*this, code, &own, lower, unit, enabled)) return own;
  return TLRCnstr::GetValueProperty(code, lower, upper, unit, enabled);
}

void TValuedCnstr::SetValueProperty(FourCharCode code, TEquation* value) {
  if (!ValuedProperties().SetValue(*this, code, value)) TLRCnstr::SetValueProperty(code, value);
}

// ---- TTorque ----

void TTorque::Initialize() {
  TValuedCnstr::Initialize();
  // Set last, since the base initialization clears it.
  fRotational = 1;
}

void TTorque::BuildElements() {
  TValuedCnstr::BuildElements();
  // The torque takes the first slot after the user's elements; the lock, if there is one, sits in
  // the last two. Component 2 makes it act on the rotation.
  TConstraintElement* e = ElementAt(static_cast<int16_t>(fUserElementCount + 1));
  if (!e) return;
  // The base call above does not set this slot's component for a torque, so it is given here
  // before the value is copied in.
  e->fComponent = 2;
  e->CopyFrom(*fValue);
}

void TTorque::ReadOwnFields(TTagReader* reader) {
  TValuedCnstr::ReadOwnFields(reader);
  reader->SkipReserved(1);
}

void TTorque::WriteOwnFields(TTagWriter* writer) {
  TValuedCnstr::WriteOwnFields(writer);
  writer->WriteReserved(1);
}

// ---- TRRope ----

TRRope::~TRRope() {
  ::FreeObject(fMaxRotation);
  ::FreeObject(fMinRotation);
}

void TRRope::Initialize() {
  // Both pointers are null while the base class is set up, as in TValuedCnstr.
  fMaxRotation = fMinRotation = nullptr;
  TLRCnstr::Initialize();
  fMaxRotation = NewEquation();
  fMinRotation = NewEquation();
  fRotational = 1;
}

// Turns the two limits into inequality rows on the rotation: sense 1 for the minimum, sense 2 for
// the maximum. They take the first two slots after the user's elements, the same places that
// EngineSections looks for.
void TRRope::BuildElements() {
  TLRCnstr::BuildElements();
  TConstraintElement* lo = ElementAt(static_cast<int16_t>(fUserElementCount + 1));
  TConstraintElement* hi = ElementAt(static_cast<int16_t>(fUserElementCount + 2));
  if (!lo || !hi) return;
  lo->fKind = 1;
  lo->fComponent = 2;
  lo->fSense = 1;
  lo->CopyFrom(*fMinRotation);
  hi->fKind = 1;
  hi->fComponent = 2;
  hi->fSense = 2;
  hi->CopyFrom(*fMaxRotation);
}

// Splits the elements so that each limit stands in a section of its own, apart from the rows that
// belong to the joint. With no user elements and four elements in all, the sections are {3, 4},
// {1} and {2}. The slot numbers must stay in step with BuildElements.
TConstraint::Sections TRRope::EngineSections() {
  Sections sections(3);
  int16_t u = fUserElementCount;
  for (int16_t i = 1; i <= ElementCount(); ++i) {
    if (i == u + 1)
      sections[1].push_back(i);
    else if (i == u + 2)
      sections[2].push_back(i);
    else
      sections[0].push_back(i);
  }
  return sections;
}

void TRRope::ReadOwnFields(TTagReader* reader) {
  TLRCnstr::ReadOwnFields(reader);
  // The minimum comes before the maximum in the file. Both are plain values, so swapping them on
  // one side only would go unnoticed by the reader.
  reader->ReadValue(fMinRotation);
  reader->ReadValue(fMaxRotation);
  reader->SkipReserved(2);
}

void TRRope::WriteOwnFields(TTagWriter* writer) {
  TLRCnstr::WriteOwnFields(writer);
  writer->WriteValue(*fMinRotation);
  writer->WriteValue(*fMaxRotation);
  writer->WriteReserved(2);
}

void TRRope::EachValue(ValueRoutine routine, void* data) {
  routine(fMinRotation, data);
  routine(fMaxRotation, data);
  TLRCnstr::EachValue(routine, data);
}

namespace {

// The rotation rope's limits.
const TPropertyTable<TRRope>& RotationRopeProperties() {
  // The unit is fixed as an angle here, as these limits always apply to the rotation.
  static constexpr TPropertyRow<TRRope> kRows[] = {
      {.code = Code("minR"), .kind = PropertyKind::kValue, .flags = kPropertyEnabled, .unit = units::kAngle,
       .value = &TRRope::fMinRotation},
      {.code = Code("maxR"), .kind = PropertyKind::kValue, .flags = kPropertyEnabled, .unit = units::kAngle,
       .value = &TRRope::fMaxRotation},
  };
  static constexpr TPropertyTable<TRRope> kTable{kRows};
  return kTable;
}

}  // namespace

TEquation* TRRope::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper,
                                    UnitCode* unit, int16_t* enabled) {
  TEquation* own = nullptr;
  if (RotationRopeProperties().GetValue(*this, code, &own, lower, unit, enabled)) return own;
  return TLRCnstr::GetValueProperty(code, lower, upper, unit, enabled);
}

void TRRope::SetValueProperty(FourCharCode code, TEquation* value) {
  if (!RotationRopeProperties().SetValue(*this, code, value)) TLRCnstr::SetValueProperty(code, value);
}

// ---- TLRope ----

void TLRope::Initialize() {
  fSlack = 1.0L;
  fRopeType = 0;
  TValuedCnstr::Initialize();
}

// Unlike TRRope, which needs two rows, one row is enough here, because a rope has a single length.
void TLRope::BuildElements() {
  TValuedCnstr::BuildElements();
  TConstraintElement* e = ElementAt(static_cast<int16_t>(fUserElementCount + 1));
  if (!e) return;
  e->fKind = 1;
  // The type number is used directly as the element's sense, so the popup's numbering 0 to 2
  // cannot be rearranged without changing what the engine is told.
  e->fSense = static_cast<uint16_t>(fRopeType);
  e->CopyFrom(*fValue);
}

void TLRope::ReadOwnFields(TTagReader* reader) {
  TValuedCnstr::ReadOwnFields(reader);
  int16_t type = reader->ReadByte();
  // The range matches the popup's 0 to 2. The check matters because the number later goes
  // unchanged into fSense.
  if (type < 0 || type > 2) reader->SignatureMismatch(1);
  fRopeType = type;
  reader->SkipReserved(2);
}

void TLRope::WriteOwnFields(TTagWriter* writer) {
  TValuedCnstr::WriteOwnFields(writer);
  writer->WriteByte(static_cast<uint8_t>(fRopeType));
  writer->WriteReserved(2);
}

// The count, WriteValues, ReadValues and TellFrame all test RecordsLength and all put the rope's
// length before the base class's values. Changing the test or the order in one of them would make
// the values that follow be taken for the wrong ones.
int16_t TLRope::CountValues() {
  return static_cast<int16_t>(TValuedCnstr::CountValues() + (RecordsLength() ? 1 : 0));
}

void TLRope::WriteValues(TTagWriter* writer) {
  if (RecordsLength()) writer->WriteValue(*fValue);
  TValuedCnstr::WriteValues(writer);
}

void TLRope::ReadValues(TTagReader* reader, int16_t count) {
  // The count limits how many values may be taken from the stream. One is used up here, so the
  // base class sees only what is left for it.
  if (count > 0 && RecordsLength()) {
    reader->ReadValue(fValue);
    --count;
  }
  TValuedCnstr::ReadValues(reader, count);
}

void TLRope::TellFrame(int16_t frame, THistoryCursor* cursor) {
  // The length is taken first and the cursor moved on by one, so that the base class finds its own
  // values next. The shape is marked as changed because the new length alters what is drawn.
  if (cursor && RecordsLength()) {
    fValue->StoreValue(HistoryReadValue(cursor));
    HistoryNextValue(cursor);
    ShapeChanged(0);
  }
  TValuedCnstr::TellFrame(frame, cursor);
}

void TLRope::SetupMenus() {
  // Starts from THandlerLink's menu setup. A command of 0 means there is no dialog to enable, and
  // an unselected rope turns its command off instead of leaving it alone.
  THandlerLink::SetupMenus();
  if (GetDialogCommand() != 0) EnableCommand(GetDialogCommand(), IsSelected() ? 1 : 0);
}

namespace {

// The rope's type (0 rigid, 1 rope, 2 rod) and, for the two that stretch, its elasticity, which
// is shown here and given through the rope's own input.
const TPropertyTable<TLRope>& RopeProperties() {
  static constexpr TPropertyRow<TLRope> kRows[] = {
      {.code = Code("tyRo"), .kind = PropertyKind::kPopup, .flags = kPropertyEnabled | kPropertyRanged, .low = 0,
       .high = 2, .number = &TLRope::fRopeType, .changed = [](TLRope& r) { r.Invalidate(); }},
      {.code = Code("eLas"), .kind = PropertyKind::kValue,
       .flags = kPropertyEnabled | kPropertyNonNegative | kPropertyGetOnly, .value = &TLRope::fElasticity,
       .available = [](TLRope& r) { return r.fRopeType != 0; }},
  };
  static constexpr TPropertyTable<TLRope> kTable{kRows};
  return kTable;
}

}  // namespace

int16_t TLRope::GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) {
  if (RopeProperties().GetNumber(*this, code, PropertyKind::kPopup, item, enabled)) return 1;
  return TValuedCnstr::GetPopupProperty(code, item, enabled);
}

void TLRope::SetPopupProperty(FourCharCode code, int16_t item) {
  if (!RopeProperties().SetNumber(*this, code, PropertyKind::kPopup, item)) TValuedCnstr::SetPopupProperty(code, item);
}

TEquation* TLRope::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper,
                                    UnitCode* unit, int16_t* enabled) {
  TEquation* own = nullptr;
  if (RopeProperties().GetValue(*this, code, &own, lower, unit, enabled)) return own;
  // The length a rope or rod has now bounds its length: a rope's from above, a rod's from below.
  TEquation* v = TValuedCnstr::GetValueProperty(code, lower, upper, unit, enabled);
  // Checks both the equation and the code, so the limits are applied to the rope's length and to
  // no other value that the base may return. With a present length of 2.5, type 1 sets upper to
  // 2.5, type 2 sets lower to 2.5, and type 0 sets neither and disables the value.
  if (v == fValue && code == Code("a___")) {
    Extended length = 0;
    GetCurrentLength(&length);
    if (enabled) *enabled = fRopeType != 0;
    if (fRopeType == 1 && upper) *upper = length;
    if (fRopeType == 2 && lower) *lower = length;
  }
  return v;
}

// ---- TPiston ----

TPiston::~TPiston() { ::FreeObject(fLimit); }

void TPiston::Initialize() {
  // A new piston is driven by a force (kind 0) and limited in velocity (kind 2), going by the
  // tables in DriveUnit.
  fDriveKind = 0;
  fLimited = 1;
  fLimitKind = 2;
  fLimit = nullptr;
  TValuedCnstr::Initialize();
  fLimit = NewEquation();
}

// Defines the numbering shared by drive and limit: 0 force or torque, 1 length or angle, 2
// velocity, 3 acceleration, 4 power. The popup rows, the range check on reading and WriteElement
// all depend on this order. A kind outside 0 to 4 gives 0 and never indexes the tables.
UnitCode TPiston::DriveUnit(int16_t kind) {
  static const UnitCode linear[5] = {units::kForce, units::kLength, units::kVelocity, units::kAcceleration, units::kPower};
  static const UnitCode rotary[5] = {units::kTorque, units::kAngle, units::kAngularVelocity, units::kAngularAcceleration, units::kPower};
  if (kind < 0 || kind > 4) return 0;
  return fRotational ? rotary[kind] : linear[kind];
}

// Fills the drive slot and, if limited, the limit slot just after it with the plain kinds and
// values. Kinds that need another form are rewritten only as they go to the engine, so the
// elements here still show what the user chose.
void TPiston::BuildElements() {
  TValuedCnstr::BuildElements();
  TConstraintElement* drive = ElementAt(static_cast<int16_t>(fUserElementCount + 1));
  if (!drive) return;
  drive->fKind = static_cast<uint16_t>(fDriveKind);
  if (fRotational) drive->fComponent = 2;
  drive->CopyFrom(*fValue);
  if (!fLimited) return;
  TConstraintElement* limit = ElementAt(static_cast<int16_t>(fUserElementCount + 2));
  if (!limit) return;
  limit->fKind = static_cast<uint16_t>(fLimitKind);
  if (fRotational) limit->fComponent = 2;
  // Sense 2 makes the limit an upper bound.
  limit->fSense = 2;
  limit->CopyFrom(*fLimit);
}

// Tells whether the limit goes to the engine as a row of its own. A length or angle limit does
// with any drive; velocity and acceleration limits do only with a drive that gives a force. Kinds
// 0 and 4 do not, as WriteElement folds them into such a drive's formula.
bool TPiston::LimitHasOwnElement() const {
  return fLimitKind == 1 || (DrivesForce() && (fLimitKind == 2 || fLimitKind == 3));
}

TConstraint::Sections TPiston::EngineSections() {
  Sections sections(2);
  // Without a limit the number is -1, which no element has, so everything goes into section 0.
  int16_t limit = fLimited ? static_cast<int16_t>(fUserElementCount + 2) : int16_t(-1);
  for (int16_t i = 1; i <= ElementCount(); ++i) {
    if (i != limit)
      sections[0].push_back(i);
    else if (LimitHasOwnElement())
      sections[1].push_back(i);
  }
  return sections;
}

namespace {

// Below this speed (m/s, or rad/s for a motor) a power drive gives the force of this speed:
// P / v has no bound when the piston starts from rest.
constexpr const char* kPowerStallSpeed = "0.1";
// A velocity limit lets the acceleration bring the speed back to the limit within this time
// (s); integration steps up to twice this long keep the return stable.
constexpr const char* kSpeedLimitTime = "0.05";

PString Text(const std::string& s) { return PString(std::string_view(s)); }

}  // namespace

// Writes an element either as it stands or, for the engine, as a formula in terms the engine can
// solve. Power becomes force, force and power limits become a min() around the drive, and a
// velocity limit becomes an acceleration limit. Other elements, such as the lock's, go to the base
// class.
void TPiston::WriteElement(int16_t index, TTagWriter* writer) {
  const int16_t drive = static_cast<int16_t>(fUserElementCount + 1);
  const int16_t limit = fLimited ? static_cast<int16_t>(fUserElementCount + 2) : int16_t(-1);
  const bool foldsLimit = fLimited && DrivesForce() && (fLimitKind == 0 || fLimitKind == 4);
  const bool rewritesDrive = index == drive && (fDriveKind == 4 || foldsLimit);
  const bool rewritesLimit = index == limit && DrivesForce() && fLimitKind == 2;
  // A document gets the unchanged element, so saving keeps the user's kind and value and not the
  // derived formula.
  if (writer->fDocument || !(rewritesDrive || rewritesLimit)) {
    TValuedCnstr::WriteElement(index, writer);
    return;
  }
  // The rate of the piston's length or angle, as the engine measures it.
  const std::string rate = "Constraint[" + std::to_string(fID) + (fRotational ? "].dv.r" : "].dv.x");
  // The formula goes into a temporary element, so the piston's own elements keep their plain
  // values. It is freed on both the failure path and the normal one.
  TConstraintElement* out = NewConstraintElement();
  OnFailure(
      [&] {
        TConstraintElement* source = ElementAt(index);
        // Only the component is carried over; kind, sense and text are set anew below.
        out->fComponent = source->fComponent;
        if (rewritesLimit) {
          // a <= (vmax - v) / T: the speed never passes vmax.
          out->fKind = 3;
          out->fSense = 2;
          // With a limit of 2 and a rate of 1.5 the allowed acceleration is (2 - 1.5) / 0.05 = 10.
          // At a rate of 2.5 it is -10, which forces the piston to slow down.
          out->SetText(Text("(("));
          out->AppendEquation(*fLimit);
          out->AppendText(Text(") - " + rate + ") / " + kSpeedLimitTime));
        } else {
          // Kind 0: whatever the user chose, the rewritten drive is a force, or a torque for a
          // motor.
          out->fKind = 0;
          if (foldsLimit) out->SetText(Text("min("));
          else out->SetText(Text(""));
          if (fDriveKind == 4) {
            // The force that delivers the power P at the present rate, pushing the way of P.
            out->AppendText(Text("("));
            // Equations are wrapped in parentheses because they may be whole expressions: a power
            // of 1+2 divided without them would divide only the 2. For P = -200 and a rate of -4
            // the result is -200 / max(4, 0.1) = -50; at rest it is -200 / 0.1 = -2000.
            out->AppendEquation(*fValue);
            out->AppendText(Text(") / max(sign("));
            out->AppendEquation(*fValue);
            out->AppendText(Text(") * " + rate + ", " + kPowerStallSpeed + ")"));
          } else {
            out->AppendText(Text("("));
            out->AppendEquation(*fValue);
            out->AppendText(Text(")"));
          }
          // Closes the min() opened above, so the two tests of foldsLimit belong together. For
          // constraint 7 with a force of 100 and a power limit of 50 the text is "min((100), (50)
          // / max(Constraint[7].dv.x, 0.1))".
          if (foldsLimit) {
            out->AppendText(Text(", ("));
            out->AppendEquation(*fLimit);
            if (fLimitKind == 4)
              out->AppendText(Text(") / max(" + rate + ", " + kPowerStallSpeed + "))"));
            else
              out->AppendText(Text("))"));
          }
        }
        out->WriteTo(writer);
      },
      [&](const Failure&) { out->Free(); });
  out->Free();
}

void TPiston::ReadOwnFields(TTagReader* reader) {
  TValuedCnstr::ReadOwnFields(reader);
  int16_t drive = reader->ReadByte();
  fLimited = reader->ReadBoolean() ? 1 : 0;
  // The limit's value is in the file even when the piston is not limited, so it has to be read
  // whatever fLimited says.
  reader->ReadValue(fLimit);
  int16_t limit = reader->ReadByte();
  // Both numbers index the five-entry unit tables, hence the upper bound of 4.
  if (drive > 4 || limit > 4) reader->SignatureMismatch(1);
  fDriveKind = drive;
  fLimitKind = limit;
  reader->SkipReserved(1);
}

void TPiston::WriteOwnFields(TTagWriter* writer) {
  TValuedCnstr::WriteOwnFields(writer);
  writer->WriteByte(static_cast<uint8_t>(fDriveKind));
  writer->WriteBoolean(fLimited);
  writer->WriteValue(*fLimit);
  writer->WriteByte(static_cast<uint8_t>(fLimitKind));
  writer->WriteReserved(1);
}

// Visits the limit even while it is switched off, since the equation exists all the same.
void TPiston::EachValue(ValueRoutine routine, void* data) {
  routine(fLimit, data);
  TValuedCnstr::EachValue(routine, data);
}

namespace {

// The drive's kind, the limit's kind (-1 for no limit) and the limit, there while it is limited.
const TPropertyTable<TPiston>& PistonProperties() {
  using Row = TPropertyRow<TPiston>;
  using K = PropertyKind;
  constexpr auto invalidate = [](TPiston& p) { p.Invalidate(); };
  static constexpr Row kRows[] = {
      {.code = Code("kres"), .kind = K::kPopup, .flags = kPropertyEnabled | kPropertyRanged, .low = 0, .high = 4,
       .number = &TPiston::fDriveKind, .changed = invalidate},
      {.code = Code("lres"), .kind = K::kPopup, .flags = kPropertyEnabled | kPropertyRanged, .low = -1, .high = 4,
       .getNumber = [](TPiston& p) { return p.fLimited ? p.fLimitKind : static_cast<int16_t>(-1); },
       .setNumber =
           [](TPiston& p, int16_t item) {
             // Choosing "no limit" clears only the flag. The kind and the equation stay, so the
             // old value is there again when a limit is chosen later.
             if (item == -1) {
               p.fLimited = 0;
             } else {
               p.fLimited = 1;
               p.fLimitKind = item;
             }
           },
       .changed = invalidate},
      {.code = Code("limi"), .kind = K::kValue, .flags = kPropertyEnabled, .value = &TPiston::fLimit,
       .available = [](TPiston& p) { return p.fLimited != 0; },
       .unitOf = [](TPiston& p) { return p.DriveUnit(p.fLimitKind); }},
  };
  static constexpr TPropertyTable<TPiston> kTable{kRows};
  return kTable;
}

}  // namespace

int16_t TPiston::GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) {
  if (PistonProperties().GetNumber(*this, code, PropertyKind::kPopup, item, enabled)) return 1;
  return TValuedCnstr::GetPopupProperty(code, item, enabled);
}

void TPiston::SetPopupProperty(FourCharCode code, int16_t item) {
  if (!PistonProperties().SetNumber(*this, code, PropertyKind::kPopup, item))
    TValuedCnstr::SetPopupProperty(code, item);
}

TEquation* TPiston::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper,
                                     UnitCode* unit, int16_t* enabled) {
  TEquation* own = nullptr;
  if (PistonProperties().GetValue(*this, code, &own, lower, unit, enabled)) return own;
  return TValuedCnstr::GetValueProperty(code, lower, upper, unit, enabled);
}

void TPiston::SetValueProperty(FourCharCode code, TEquation* value) {
  if (!PistonProperties().SetValue(*this, code, value)) TValuedCnstr::SetValueProperty(code, value);
}

void TRPiston::Initialize() {
  TPiston::Initialize();
  // Has to follow the base call, which clears it. This one field turns the piston into a motor:
  // units, components and the measured rate all depend on it.
  fRotational = 1;
}

void TRPiston::ReadOwnFields(TTagReader* reader) {
  TPiston::ReadOwnFields(reader);
  reader->SkipReserved(2);
}

void TRPiston::WriteOwnFields(TTagWriter* writer) {
  TPiston::WriteOwnFields(writer);
  writer->WriteReserved(2);
}

// ---- TForce ----

TForce::~TForce() {
  ::FreeObject(fFx);
  ::FreeObject(fFy);
  ::FreeObject(fMagnitude);
  ::FreeObject(fDirection);
}

// All four equations exist for the whole life of the force, whichever form is chosen, so switching
// forms never has to create or free one.
void TForce::Initialize() {
  fPolar = 0;
  fFx = fFy = fMagnitude = fDirection = nullptr;
  fScale = 1.0L;
  fArrowLength = 0;
  fLegacyBody = nullptr;
  TForceBase::Initialize();
  fFx = NewEquation();
  fFy = NewEquation();
  fMagnitude = NewEquation();
  fDirection = NewEquation();
}

// With no reference body the id is 0.
int16_t TForce::EngineReferenceId() { return fRefBody ? fRefBody->fID : 0; }

// In polar form one element carries the magnitude and the constraint's rotation carries the
// direction. In components the rotation is 0 and two elements carry x and y. BuildElements also
// settles the reference body, which EngineReferenceId then reports.
void TForce::BuildElements() {
  TForceBase::BuildElements();
  // A locked force with a current point turns with that point's body. Otherwise the body linked
  // from the file is used, which may be null.
  TLink* body = (fLocked && fCurrentPoint) ? PointBody(fCurrentPoint) : fLegacyBody;
  SetRefBody(body);
  TConstraintElement* first = ElementAt(static_cast<int16_t>(fUserElementCount + 1));
  if (!first) return;
  if (fPolar) {
    fRotation->CopyFrom(*fDirection);
    first->CopyFrom(*fMagnitude);
  } else {
    // Clears a direction left from the polar form, which would otherwise turn both components.
    fRotation->SetValue(0);
    first->CopyFrom(*fFx);
    TConstraintElement* second = ElementAt(static_cast<int16_t>(fUserElementCount + 2));
    if (!second) return;
    second->fComponent = 1;
    second->CopyFrom(*fFy);
  }
}

// Converts the present numbers so that the force stays the same: x = 3 and y = 4 become magnitude
// 5 and direction about 0.927 rad, and back. It works from fValue, so a formula passes on its
// current result, not its text. Asking for the form already chosen changes nothing.
void TForce::SetPolar(int16_t on) {
  on = on ? 1 : 0;
  if (on == fPolar) return;
  if (on) {
    Extended x = fFx->fValue, y = fFy->fValue;
    fMagnitude->SetValue(std::hypot(x, y));
    // A zero force has no direction, so it is given 0.
    fDirection->SetValue((x == 0 && y == 0) ? 0 : std::atan2(y, x));
  } else {
    Extended m = fMagnitude->fValue, a = fDirection->fValue;
    fFx->SetValue(m * std::cos(a));
    fFy->SetValue(m * std::sin(a));
  }
  fPolar = on;
  Invalidate();
}

void TForce::ReadOwnFields(TTagReader* reader) {
  TForceBase::ReadOwnFields(reader);
  fPolar = reader->ReadBoolean() ? 1 : 0;
  // The form is read first because it decides which pair the next two values belong to. The file
  // has magnitude before direction, the opposite of the order used for recorded values below.
  reader->ReadValue(fPolar ? fMagnitude : fFx);
  reader->ReadValue(fPolar ? fDirection : fFy);
  fScale = reader->ReadExtended();
  reader->NoteLink(4, this);
  Extended width = reader->ReadExtended();
  // A stored width of 0 means none was given, and the present one is kept.
  if (width != 0) fWidthBase = width;
  reader->SkipReserved(1);
}

void TForce::WriteOwnFields(TTagWriter* writer) {
  TForceBase::WriteOwnFields(writer);
  writer->WriteBoolean(fPolar);
  writer->WriteValue(*(fPolar ? fMagnitude : fFx));
  writer->WriteValue(*(fPolar ? fDirection : fFy));
  writer->WriteExtended(fScale);
  // Stands in the place where ReadOwnFields calls NoteLink. A 0 is written, so the legacy body is
  // not saved as a link here.
  writer->WriteShort(0);
  writer->WriteExtended(fWidthBase);
  writer->WriteReserved(1);
}

void TForce::ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                              TStreamObject* found) {
  if (tag == kForceRecord && recordType == 4) {
    auto* body = dynamic_cast<TLink*>(found);
    // An unchanged body returns at once, which avoids linking to it a second time.
    if (body == fLegacyBody) return;
    // The old link is taken away only if the reference body is a different object; otherwise that
    // link is still needed for fRefBody.
    if (fLegacyBody && fLegacyBody != fRefBody) ReplaceLink(this, fLegacyBody, nullptr);
    // A body with id 0 counts as none, as does an object that is not a TLink.
    fLegacyBody = body && body->fID != 0 ? body : nullptr;
    if (fLegacyBody) LinkAdd(this, fLegacyBody);
    return;
  }
  TForceBase::ReadLinkedObject(reader, tag, recordType, found);
}

void TForce::LinkRemoved(TLink* object) {
  // Dropped before the base class reacts, so no dangling pointer is left for BuildElements to use.
  if (object == fLegacyBody) fLegacyBody = nullptr;
  TForceBase::LinkRemoved(object);
}

// Only formulas are recorded, as constants do not change from frame to frame. In polar form with a
// formula for the direction and a constant magnitude, one value is added.
int16_t TForce::CountValues() {
  int16_t n = TForceBase::CountValues();
  if (fPolar)
    n = static_cast<int16_t>(n + fDirection->IsFormula() + fMagnitude->IsFormula());
  else
    n = static_cast<int16_t>(n + fFx->IsFormula() + fFy->IsFormula());
  return n;
}

void TForce::WriteValues(TTagWriter* writer) {
  // Recorded order is direction then magnitude, or x then y. ReadValues and TellFrame use the same
  // order and the same IsFormula test, and all three have to change together.
  TEquation* a = fPolar ? fDirection : fFx;
  TEquation* b = fPolar ? fMagnitude : fFy;
  if (a->IsFormula()) writer->WriteValue(*a);
  if (b->IsFormula()) writer->WriteValue(*b);
  TForceBase::WriteValues(writer);
}

void TForce::ReadValues(TTagReader* reader, int16_t count) {
  TEquation* a = fPolar ? fDirection : fFx;
  TEquation* b = fPolar ? fMagnitude : fFy;
  for (TEquation* v : {a, b}) {
    if (count > 0 && v->IsFormula()) {
      // The recorded number is passed over, not stored, but it still uses up one of the count so
      // that the base class begins at its own first value.
      reader->SkipValue();
      --count;
    }
  }
  TForceBase::ReadValues(reader, count);
}

// Visits the equations of both forms, the unused one too, unlike the recording methods, which look
// only at the chosen form.
void TForce::EachValue(ValueRoutine routine, void* data) {
  routine(fFx, data);
  routine(fFy, data);
  routine(fMagnitude, data);
  routine(fDirection, data);
  TForceBase::EachValue(routine, data);
}

void TForce::TellFrame(int16_t frame, THistoryCursor* cursor) {
  if (cursor) {
    for (TEquation* v : {fPolar ? fDirection : fFx, fPolar ? fMagnitude : fFy}) {
      // Constants have no place in the history. Moving the cursor for one would shift the values
      // that follow.
      if (!v->IsFormula()) continue;
      v->StoreValue(HistoryReadValue(cursor));
      HistoryNextValue(cursor);
    }
    ShapeChanged(0);
  }
  TForceBase::TellFrame(frame, cursor);
}

namespace {

// The force as components or as magnitude and direction: the radio pair, and the values that
// are there in the chosen form.
const TPropertyTable<TForce>& ForceProperties() {
  using Row = TPropertyRow<TForce>;
  using K = PropertyKind;
  constexpr auto cartesian = [](TForce& f) { return f.fPolar == 0; };
  constexpr auto polar = [](TForce& f) { return f.fPolar != 0; };
  // The radio rows go through SetPolar instead of setting fPolar, so the numbers are converted
  // along with the form. The value rows are available only in their own form, which keeps the
  // dialog from editing a pair that the force is not using.
  static constexpr Row kRows[] = {
      {.code = Code("polr"), .kind = K::kRadio, .flags = kPropertyEnabled,
       .getNumber = [](TForce& f) -> int16_t { return f.fPolar != 0; },
       .setNumber = [](TForce& f, int16_t) { f.SetPolar(1); }},
      {.code = Code("cart"), .kind = K::kRadio, .flags = kPropertyEnabled,
       .getNumber = [](TForce& f) -> int16_t { return f.fPolar == 0; },
       .setNumber = [](TForce& f, int16_t) { f.SetPolar(0); }},
      {.code = Code("Fx__"), .kind = K::kValue, .flags = kPropertyEnabled, .unit = units::kForce,
       .value = &TForce::fFx, .available = cartesian},
      {.code = Code("Fy__"), .kind = K::kValue, .flags = kPropertyEnabled, .unit = units::kForce,
       .value = &TForce::fFy, .available = cartesian},
      {.code = Code("Fl__"), .kind = K::kValue, .flags = kPropertyEnabled, .unit = units::kForce,
       .value = &TForce::fMagnitude, .available = polar},
      {.code = Code("F __"), .kind = K::kValue, .flags = kPropertyEnabled, .unit = units::kAngle,
       .value = &TForce::fDirection, .available = polar},
  };
  static constexpr TPropertyTable<TForce> kTable{kRows};
  return kTable;
}

}  // namespace

int16_t TForce::GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) {
  if (ForceProperties().GetNumber(*this, code, PropertyKind::kRadio, selected, enabled)) return 1;
  return TForceBase::GetRadioProperty(code, selected, enabled);
}

void TForce::SelectRadioProperty(FourCharCode code) {
  if (!ForceProperties().SetNumber(*this, code, PropertyKind::kRadio, 0)) TForceBase::SelectRadioProperty(code);
}

TEquation* TForce::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper,
                                    UnitCode* unit, int16_t* enabled) {
  TEquation* own = nullptr;
  if (ForceProperties().GetValue(*this, code, &own, lower, unit, enabled)) return own;
  return TForceBase::GetValueProperty(code, lower, upper, unit, enabled);
}

void TForce::SetValueProperty(FourCharCode code, TEquation* value) {
  if (!ForceProperties().SetValue(*this, code, value)) TForceBase::SetValueProperty(code, value);
}

// ---- registration ----

class TXCnstr;
void RegisterSpringKindsInConstraintModule();  // springs.cpp: "TXCnstr"

// Ties each class to the name and four-byte code it is registered under. Both are keys: changing
// either, even the space at the end of "TPin ", registers the class as something else.
void RegisterConstraintKinds() {
  RegisterClassOf<TCustomConstraint>("TCustomConstraint", Bytes(0xFC, 0xEB, 0xE4, 0xEF));
  RegisterClassOf<TUICnstr>("TUICnstr", Code("UICn"));
  RegisterSpringKindsInConstraintModule();
  RegisterClassOf<TPin>("TPin ", Code("pin_"));
  RegisterClassOf<TLRope>("TLRope", Code("rope"));
  RegisterClassOf<TPiston>("TPiston", Bytes(0xE5, 0x63, 0x74, 0xFB));
  RegisterClassOf<TLPiston>("TLPiston", Code("pist"));
  RegisterClassOf<TRPiston>("TRPiston", Code("pisR"));
  RegisterClassOf<TForce>("TForce", Code("forc"));
  RegisterClassOf<TTorque>("TTorque", Code("torq"));
  RegisterClassOf<TRRope>("TRRope", Code("lckR"));
}

// ---- Define commands ----

#define SK_INPUT_ARGS                                                                        \
  int16_t item, const PString &name1, const PString &name2, Extended *old1, Extended *old2, \
      int32_t reserved, Extended *low1, Extended *high1, Extended *low2, Extended *high2
// Has to list the parameters of SK_INPUT_ARGS in the same order. It passes the variables as they
// are at that moment, so an override may change item before handing the call on, as TRPiston does.
#define SK_INPUT_PASS item, name1, name2, old1, old2, reserved, low1, high1, low2, high2

namespace {
// Gives the value its input formula, redraws, and returns true so that a caller can report the
// item as handled in one statement.
bool Drive(TUICnstr* c, TEquation* value, const PString& name, Extended* old) {
  c->SetValueFormula(value, name, old);
  c->Invalidate();
  return true;
}
}  // namespace

bool TValuedCnstr::ApplyInput(SK_INPUT_ARGS) {
  if (item == cDefineConstraintValue) return Drive(this, fValue, name1, old1);
  return TLRCnstr::ApplyInput(SK_INPUT_PASS);
}

bool TPin::ApplyInput(SK_INPUT_ARGS) {
  if (item == cDefineJointActiveWhen) return Drive(this, fActiveWhen, name1, old1);
  return TLRCnstr::ApplyInput(SK_INPUT_PASS);
}

bool TTorque::ApplyInput(SK_INPUT_ARGS) {
  if (item == cDefineTorqueActiveWhen) return Drive(this, fActiveWhen, name1, old1);
  // Sets the same equation as cDefineConstraintValue, which still works for a torque through the
  // base class.
  if (item == cDefineTorque) return Drive(this, fValue, name1, old1);
  return TValuedCnstr::ApplyInput(SK_INPUT_PASS);
}

bool TForce::ApplyInput(SK_INPUT_ARGS) {
  switch (item) {
    case cDefineForceActiveWhen:
      return Drive(this, fActiveWhen, name1, old1);
    case cDefineForce:
      // The form is switched before the formulas are set, since SetPolar overwrites the values of
      // the form it switches to and would undo them.
      SetPolar(0);
      // The first of two values is set directly and the second through Drive, so the force is
      // invalidated once both are in place.
      SetValueFormula(fFx, name1, old1);
      return Drive(this, fFy, name2, old2);
    case cDefineForceX:
    case cDefineForceY:
      // Switching first also keeps the other component meaningful: a polar force with x = 3 and y
      // = 4 that gets a new x input still has y = 4.
      SetPolar(0);
      return Drive(this, item == cDefineForceX ? fFx : fFy, name1, old1);
    case cDefineForceByMagnitude:
      SetPolar(1);
      SetValueFormula(fMagnitude, name1, old1);
      return Drive(this, fDirection, name2, old2);
    default:
      return TForceBase::ApplyInput(SK_INPUT_PASS);
  }
}

bool TLRope::ApplyInput(SK_INPUT_ARGS) {
  switch (item) {
    case cDefineRopeActiveWhen: return Drive(this, fActiveWhen, name1, old1);
    case cDefineRopeLength: return Drive(this, fValue, name1, old1);
    // This is the way to set the elasticity, which the property table marks as read-only.
    case cDefineRopeElasticity: return Drive(this, fElasticity, name1, old1);
    default: return TValuedCnstr::ApplyInput(SK_INPUT_PASS);
  }
}

bool TRRope::ApplyInput(SK_INPUT_ARGS) {
  switch (item) {
    case cDefineLimitActiveWhen: return Drive(this, fActiveWhen, name1, old1);
    case cDefineMaximumAngle: return Drive(this, fMaxRotation, name1, old1);
    case cDefineLimitElasticity: return Drive(this, fElasticity, name1, old1);
    default: return TLRCnstr::ApplyInput(SK_INPUT_PASS);
  }
}

bool TPiston::ApplyInput(SK_INPUT_ARGS) {
  // The commands list power first, while the drive kinds have it last. The third command, at
  // offset 2, gives kind 1, a length or angle. The command range must not grow beyond five items
  // without a matching entry here.
  static const int16_t kDriveOfItem[5] = {4, 0, 1, 2, 3};
  if (item == cDefineMotorActiveWhen) return Drive(this, fActiveWhen, name1, old1);
  if (item >= cFirstDefineMotorDrive && item <= cLastDefineMotorDrive) {
    fDriveKind = kDriveOfItem[item - cFirstDefineMotorDrive];
    return Drive(this, fValue, name1, old1);
  }
  // Sets only the limit's value. Its kind, and whether there is a limit at all, stay as chosen
  // through the "lres" property.
  if (item >= cFirstDefineMotorLimit && item <= cLastDefineMotorLimit) return Drive(this, fLimit, name1, old1);
  return TValuedCnstr::ApplyInput(SK_INPUT_PASS);
}

bool TRPiston::ApplyInput(SK_INPUT_ARGS) {
  // Moves the rotary commands onto the linear ones by their offset: the fourth rotary item becomes
  // cDefineMotorActiveWhen + 3. This works only while both groups keep the same order.
  if (item >= cFirstDefineRotaryMotor && item <= cLastDefineRotaryMotor)
    item = static_cast<int16_t>(item + cDefineMotorActiveWhen - cFirstDefineRotaryMotor);
  return TPiston::ApplyInput(SK_INPUT_PASS);
}

#undef SK_INPUT_ARGS
#undef SK_INPUT_PASS
