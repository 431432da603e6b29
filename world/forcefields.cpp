/*
 * Turns the settings of an environment force into formula text and writes that text into the
 * constraint elements generated for the field. The base class keeps a kind and two strengths and
 * looks up each property code in a table supplied by the concrete field; a code the table does not
 * know goes on to the parent class. A new kind or strength ends in Invalidate, and BuildElements
 * derives the laws again from the current settings. Gravity and custom fields also keep the mode
 * and reference of their group in step with the kind. The record readers take the settings in the
 * order in which the writers put them.
 */
#include "world/forcefields.h"

#include <cstring>
#include <new>
#include <string>

#include "toolbox/blocks.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "world/equation.h"
#include "world/property_table.h"
#include "world/unitcode.h"
#include "world/world.h"
#include "world/world_commands.h"

namespace {

// The parameter is an array of five, four characters and the terminator, so a literal of another
// length does not compile. Short codes are therefore padded with blanks, as in "aiV ".
constexpr FourCharCode Code(const char (&s)[5]) { return MakeFourCharCode(s); }

// Uses ExtendedToText so that the constant in a law reads back as the same number whatever the
// locale or display precision.
std::string Text(Extended x) {
  PString t;
  ExtendedToText(&x, &t);
  return std::string(t.c_str(), static_cast<size_t>(t.length()));
}

PString P(const std::string& s) { return PString(std::string_view(s)); }

// The field's kind is the index into this list: entry 1 serves the linear law and entry 2 the
// quadratic one.
constexpr int16_t kAirLawList = 1122;
// Each formula of a sample has a slot of this many bytes, of which at most 70 are taken as text.
constexpr int16_t kSampleTextSize = 71;
// Two bytes of kind and three formula slots: 2 + 3 * 71 = 215 bytes, the least a sample resource
// must hold.
constexpr int32_t kSampleSize = 2 + 3 * kSampleTextSize;
const FourCharCode kSampleType = MakeFourCharCode("cfS1");

// A field's radio codes choose its kind; a strength is edited while its kind is chosen, and a
// change to it makes the field build its law again.
constexpr void (*kSetKind)(TEnvCnstr&, int16_t) = [](TEnvCnstr& f, int16_t kind) { f.SetKind(kind); };
constexpr void (*kInvalidate)(TEnvCnstr&) = [](TEnvCnstr& f) { f.Invalidate(); };
// The kind is a template argument so that each instance is a plain function whose address fits
// into a row: KindIs<2> answers 1 while fFieldKind is 2.
template <int16_t kKind>
int16_t KindIs(TEnvCnstr& f) {
  return f.fFieldKind == kKind;
}

// The radio rows of a field share fFieldKind and differ in their choice. Setting goes through
// SetKind, not straight into the member, so that the group and the law follow the new kind.
constexpr TPropertyRow<TEnvCnstr> KindRow(FourCharCode code, int16_t kind) {
  return {.code = code, .kind = PropertyKind::kRadio, .flags = kPropertyEnabled, .choice = kind,
          .number = &TEnvCnstr::fFieldKind, .setNumber = kSetKind};
}

// The member pointer lets one form of row serve both strengths. Whether the row is enabled comes
// from enabledOf at the time of asking, so the flags carry only extra limits.
constexpr TPropertyRow<TEnvCnstr> StrengthRow(FourCharCode code, Extended TEnvCnstr::*strength, UnitCode unit,
                                              int16_t (*enabledOf)(TEnvCnstr&), uint16_t flags = 0) {
  return {.code = code, .kind = PropertyKind::kReal, .flags = flags, .unit = unit, .real = strength,
          .enabledOf = enabledOf, .changed = kInvalidate};
}


}  // namespace

// The brackets keep the sign of the constant apart from the rest of the law when the strength is
// negative.
PString GravityLineLaw(Extended g) { return P("- self.mass * (" + Text(g) + ")"); }
PString GravityPlanetLaw(Extended G) {
  return P("-self.mass*(" + Text(G) + ")/sqr(self.p-other.p)*other.mass");
}
// There is no leading minus, unlike in the planet law: charges 2 and 3 give a positive product,
// while 2 and -3 give -6, the sign that gravity has.
PString ElectricLaw(Extended k) {
  return P("self.charge * (" + Text(k) + ")/sqr(self.p-other.p) * other.charge");
}
// The air's force opposes the body's velocity: its x and y components are the velocity's own,
// scaled by the law's magnitude over the speed (c r for the linear law, c r |v| for the
// quadratic one), so each is handed as its own component.
PString AirLinearLaw(Extended c, int16_t component) {
  return P(std::string("-self.v.") + (component == 0 ? "x" : "y") + "*section(self,self.v)*(" + Text(c) + ")");
}
// With a velocity of (3, 4) the speed is 5, so the two components carry the factors -15 and -20.
// Together they have the length 25, the square of the speed.
PString AirQuadraticLaw(Extended c, int16_t component) {
  return P(std::string("-|self.v|*self.v.") + (component == 0 ? "x" : "y") + "*section(self,self.v)*(" + Text(c) +
           ")");
}

// ---- TEnvCnstr ----

void TEnvCnstr::Initialize() {
  TUICnstr::Initialize();
  fKindTag = 0;
  fCommand = 0;
  fFieldKind = 0;
  fStrength = fStrength2 = 0;
}

// Shared by the gravity, air and custom records; the electric record holds a boolean and does not
// come through here.
int16_t TEnvCnstr::ReadKind(TTagReader* reader) {
  int16_t kind = reader->ReadByte();
  if (kind > 2) reader->SignatureMismatch(1);
  return kind;
}

// With kind 0 the value is dropped and both strengths stay as they were.
void TEnvCnstr::SetKindAndValue(int16_t kind, Extended value) {
  SetKind(kind);
  if (kind == 1) fStrength = value;
  if (kind == 2) fStrength2 = value;
  // SetKind returns early when the kind is already chosen, and otherwise runs before the strength
  // is stored, so the new strength needs an Invalidate of its own.
  Invalidate();
}

// The table of the concrete field is asked first, and a code it does not know goes to the parent
// class. The other getters and setters of properties below take the same path.
int16_t TEnvCnstr::GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) {
  if (FieldProperties().GetNumber(*this, code, PropertyKind::kRadio, selected, enabled)) return 1;
  return TUICnstr::GetRadioProperty(code, selected, enabled);
}

void TEnvCnstr::SelectRadioProperty(FourCharCode code) {
  if (!FieldProperties().SetNumber(*this, code, PropertyKind::kRadio, 0)) TUICnstr::SelectRadioProperty(code);
}

int16_t TEnvCnstr::GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                                   UnitCode* unit, int16_t* enabled) {
  // The table returns whether it knows the code, while this holds the property's own answer. A
  // known code can thus answer 0 without the parent class being asked.
  int16_t answer = 0;
  if (FieldProperties().GetReal(*this, code, &answer, value, lower, upper, unit, enabled)) return answer;
  return TUICnstr::GetRealProperty(code, value, lower, upper, unit, enabled);
}

void TEnvCnstr::SetRealProperty(FourCharCode code, Extended value) {
  if (!FieldProperties().SetReal(*this, code, value)) TUICnstr::SetRealProperty(code, value);
}

TEquation* TEnvCnstr::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                                       int16_t* enabled) {
  TEquation* own = nullptr;
  if (FieldProperties().GetValue(*this, code, &own, lower, unit, enabled)) return own;
  return TUICnstr::GetValueProperty(code, lower, upper, unit, enabled);
}

void TEnvCnstr::SetValueProperty(FourCharCode code, TEquation* value) {
  if (!FieldProperties().SetValue(*this, code, value)) TUICnstr::SetValueProperty(code, value);
}

int16_t TEnvCnstr::GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) {
  if (FieldProperties().GetNumber(*this, code, PropertyKind::kPopup, item, enabled)) return 1;
  return TUICnstr::GetPopupProperty(code, item, enabled);
}

void TEnvCnstr::SetPopupProperty(FourCharCode code, int16_t item) {
  if (!FieldProperties().SetNumber(*this, code, PropertyKind::kPopup, item)) TUICnstr::SetPopupProperty(code, item);
}

// The tag is set by the Initialize of the concrete field, so its own record is recognised only
// after that has run.
int16_t TEnvCnstr::CanRead(int16_t tag) { return tag == fKindTag ? 1 : TUICnstr::CanRead(tag); }

// Null both when there is no group and when fGroup is an object of another type, so callers test
// the result.
TGroup* TEnvCnstr::Group() { return dynamic_cast<TGroup*>(fGroup); }

TLink* TEnvCnstr::ZeroMass() {
  TWorld* world = WorldOf(this);
  return world ? world->GetZeroMass() : nullptr;
}

// Without a world there is no ground: the group changes its mode but keeps its former reference,
// and the field's own reference body becomes null.
void TEnvCnstr::ActFromGround() {
  TLink* ground = ZeroMass();
  if (TGroup* g = Group()) {
    g->SetMode(0, 0);
    if (ground) g->SetReference(ground);
  }
  SetRefBody(ground);
}

void TEnvCnstr::ActBetweenBodies(int16_t mode, int16_t includeListed) {
  if (TGroup* g = Group()) g->SetMode(mode, includeListed);
  // Drops the zero mass that ActFromGround may have left as the reference body; forces between
  // bodies do not refer to the ground.
  SetRefBody(nullptr);
}

void TEnvCnstr::SetupMenus() {
  // THandlerLink is called by name, so an override in TUICnstr would not run for a field.
  THandlerLink::SetupMenus();
  EnableCommand(fCommand, IsMemoryLow() ? 0 : 1);
}

TCommand* TEnvCnstr::DoMenuCommand(int16_t command, int16_t* out) {
  // The test against 0 keeps a field that has no command of its own from claiming command 0.
  if (command == fCommand && fCommand != 0 && GetOwner()) {
    PrepareForEdit();
    *out = 1;
    return MakeObjectDialogCommand(fCommand, this);
  }
  return TUICnstr::DoMenuCommand(command, out);
}

// ---- gravity ----

void TGravCnstr::Initialize() {
  // The base comes first because it sets the tag and the command to 0; values assigned before this
  // call would be lost. The other fields follow the same order.
  TEnvCnstr::Initialize();
  fKindTag = kGravityFieldRecord;
  fCommand = cGravity;
}

void TGravCnstr::SetKind(int16_t kind) {
  // Choosing the present kind again leaves the group alone and causes no rebuild.
  if (kind == fFieldKind) return;
  fFieldKind = kind;
  // Without a group the kind is still stored, but the reference body stays as it was, since both
  // Act methods are reached only through this test.
  if (Group()) {
    if (kind == 1)
      ActFromGround();
    else if (kind == 2)
      ActBetweenBodies(1, 0);
    else
      ActBetweenBodies(2, 1);
  }
  Invalidate();
}

int16_t TGravCnstr::EngineReferenceId() {
  // Along a line the answer is the id of the reference body that ActFromGround set, or 0 when
  // there is none.
  if (fFieldKind == 1) return fRefBody ? fRefBody->fID : 0;
  return TEnvCnstr::EngineReferenceId();
}

void TGravCnstr::BuildElements() {
  TEnvCnstr::BuildElements();
  // The generated element comes right after the user's own: with two user elements it is number 3.
  TConstraintElement* e = ElementAt(static_cast<int16_t>(fUserElementCount + 1));
  if (!e) return;
  if (fFieldKind == 1) {
    // Component 1 is y, so a positive strength pulls towards negative y: mass 2 and strength 10
    // give -20.
    e->fComponent = 1;
    e->SetText(GravityLineLaw(fStrength));
  } else if (fFieldKind == 2) {
    e->fComponent = 0;
    e->SetText(GravityPlanetLaw(fStrength2));
  }
}

// None, along a line, or between bodies (planets), and the strength of each.
const TPropertyTable<TEnvCnstr>& TGravCnstr::FieldProperties() {
  // The table is static because a reference to it is returned. One table can serve all gravity
  // fields, since its rows hold member pointers and the field is passed in with each request.
  static constexpr TPropertyRow<TEnvCnstr> kRows[] = {
      KindRow(Code("none"), 0),
      KindRow(Code("line"), 1),
      KindRow(Code("plan"), 2),
      StrengthRow(Code("grLi"), &TEnvCnstr::fStrength, units::kAcceleration, KindIs<1>),
      StrengthRow(Code("grPl"), &TEnvCnstr::fStrength2, units::kGravitation, KindIs<2>),
  };
  static constexpr TPropertyTable<TEnvCnstr> kTable{kRows};
  return kTable;
}

void TGravCnstr::ReadOwnFields(TTagReader* reader) {
  int16_t kind = ReadKind(reader);
  // Goes through SetKind so that the mode and reference of the group follow the kind just read.
  SetKind(kind);
  fStrength = reader->ReadExtended();
  fStrength2 = reader->ReadExtended();
}

// Both strengths are written whatever the kind, so the one not in use is still there when its kind
// is chosen after reading.
void TGravCnstr::WriteOwnFields(TTagWriter* writer) {
  writer->WriteByte(static_cast<uint8_t>(fFieldKind));
  writer->WriteExtended(fStrength);
  writer->WriteExtended(fStrength2);
}

// ---- air ----

void TAirCnstr::Initialize() {
  TEnvCnstr::Initialize();
  fKindTag = kAirFieldRecord;
  fCommand = cAirResistance;
}

// The group needs no change here: both kinds act on single bodies and differ only in their law.
void TAirCnstr::SetKind(int16_t kind) {
  if (kind == fFieldKind) return;
  fFieldKind = kind;
  Invalidate();
}

void TAirCnstr::BuildElements() {
  TEnvCnstr::BuildElements();
  // Matches ElementBaseCount, which asks for no generated element while the field is off.
  if (fFieldKind != 1 && fFieldKind != 2) return;
  // One element along x and one along y of the ground's fixed frame.
  for (int16_t c = 0; c < 2; ++c) {
    TConstraintElement* e = ElementAt(static_cast<int16_t>(fUserElementCount + 1 + c));
    if (!e) return;
    // The same c goes into the component and into the text below; if they differed, the velocity
    // along one axis would drive the force along the other.
    e->fComponent = c;
    e->SetText(fFieldKind == 1 ? AirLinearLaw(fStrength, c) : AirQuadraticLaw(fStrength2, c));
  }
}

// None, linear or quadratic in the speed, and the coefficient of each.
const TPropertyTable<TEnvCnstr>& TAirCnstr::FieldProperties() {
  // Both coefficients are flagged non-negative: below 0 the leading minus of the law would turn
  // drag into a push along the velocity.
  static constexpr TPropertyRow<TEnvCnstr> kRows[] = {
      KindRow(Code("airN"), 0),
      KindRow(Code("airV"), 1),
      KindRow(Code("air2"), 2),
      StrengthRow(Code("aiV "), &TEnvCnstr::fStrength, units::kViscosity, KindIs<1>, kPropertyNonNegative),
      StrengthRow(Code("aiV2"), &TEnvCnstr::fStrength2, units::kMassPerArea, KindIs<2>, kPropertyNonNegative),
  };
  static constexpr TPropertyTable<TEnvCnstr> kTable{kRows};
  return kTable;
}

int16_t TAirCnstr::GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) {
  if (code == Code("aST1")) {
    *value = PString();
    // With the air switched off the string stays empty, but the code still counts as answered.
    if (fFieldKind == 1 || fFieldKind == 2) skGetIndString(*value, kAirLawList, fFieldKind);
    if (enabled) *enabled = 1;
    return 1;
  }
  return TEnvCnstr::GetStringProperty(code, value, enabled);
}

void TAirCnstr::ReadOwnFields(TTagReader* reader) {
  int16_t kind = ReadKind(reader);
  fFieldKind = kind;
  fStrength = reader->ReadExtended();
  fStrength2 = reader->ReadExtended();
  // Must match the reserved part in WriteOwnFields, or whatever is read next would start at the
  // wrong place.
  reader->SkipReserved(2);
}

void TAirCnstr::WriteOwnFields(TTagWriter* writer) {
  writer->WriteByte(static_cast<uint8_t>(fFieldKind));
  writer->WriteExtended(fStrength);
  writer->WriteExtended(fStrength2);
  writer->WriteReserved(2);
}

// ---- electric ----

void TElectCnstr::Initialize() {
  TEnvCnstr::Initialize();
  fKindTag = kElectricFieldRecord;
  fCommand = cElectricForce;
}

void TElectCnstr::SetOn(int16_t on) {
  // Reduces the argument to 0 or 1 before the comparison, so that a 2 sent to a field already on
  // counts as no change.
  on = on ? 1 : 0;
  if (on == fFieldKind) return;
  fFieldKind = on;
  Invalidate();
}

void TElectCnstr::BuildElements() {
  TEnvCnstr::BuildElements();
  TConstraintElement* e = ElementAt(static_cast<int16_t>(fUserElementCount + 1));
  // The law uses fStrength, where SetKindAndValue puts the value of kind 1. The second strength
  // takes no part and is not in the record either.
  if (e && fFieldKind) e->SetText(ElectricLaw(fStrength));
}

// Off or on, and the electric constant.
const TPropertyTable<TEnvCnstr>& TElectCnstr::FieldProperties() {
  static constexpr TPropertyRow<TEnvCnstr> kRows[] = {
      KindRow(Code("elof"), 0),
      KindRow(Code("elon"), 1),
      StrengthRow(Code("elEt"), &TEnvCnstr::fStrength, units::kElectricConstant,
                  [](TEnvCnstr& f) -> int16_t { return f.fFieldKind != 0; }),
  };
  static constexpr TPropertyTable<TEnvCnstr> kTable{kRows};
  return kTable;
}

void TElectCnstr::ReadOwnFields(TTagReader* reader) {
  // Held as 0 or 1, the form that SetOn compares against.
  fFieldKind = reader->ReadBoolean() ? 1 : 0;
  fStrength = reader->ReadExtended();
  reader->SkipReserved(2);
}

void TElectCnstr::WriteOwnFields(TTagWriter* writer) {
  writer->WriteBoolean(fFieldKind);
  writer->WriteExtended(fStrength);
  writer->WriteReserved(2);
}

// ---- custom ----

TCustomCnstr::~TCustomCnstr() {
  ::FreeObject(fForceX);
  ::FreeObject(fForceY);
  ::FreeObject(fTorque);
}

void TCustomCnstr::Initialize() {
  fForceX = fForceY = fTorque = nullptr;
  TEnvCnstr::Initialize();
  fKindTag = kCustomFieldRecord;
  fCommand = cCustomForce;
  fFieldKind = 0;
  // Sample 1 stands for no sample: LoadSample and CurrentSample look up no resource for it.
  fSample = 1;
  // The field owns these three equations until its destructor frees them. They start as the number
  // 0, not as empty formulas.
  fForceX = NewEquation();
  fForceY = NewEquation();
  fTorque = NewEquation();
}

namespace {
// A plain number counts as a value even when it is 0; only an empty formula counts as none. A new
// field that is switched on therefore asks for three elements.
bool HasText(const TEquation* v) { return v->IsFormula() ? v->GetTextLength() > 0 : true; }
}  // namespace

// Adds the three tests as 0 or 1: a formula for x, an empty y and a torque of 0 give 2.
// BuildElements skips by the same test, so count and elements agree.
int16_t TCustomCnstr::ElementBaseCount() {
  if (fFieldKind == 0) return 0;
  return static_cast<int16_t>(HasText(fForceX) + HasText(fForceY) + HasText(fTorque));
}

void TCustomCnstr::BuildElements() {
  TEnvCnstr::BuildElements();
  int16_t next = static_cast<int16_t>(fUserElementCount + 1);
  TEquation* values[3] = {fForceX, fForceY, fTorque};
  // An empty value uses up no element. If only y is empty, x goes into the first generated element
  // as component 0 and the torque into the second as component 2.
  for (uint16_t c = 0; c < 3; ++c) {
    if (!HasText(values[c])) continue;
    TConstraintElement* e = ElementAt(next++);
    if (!e) return;
    e->fComponent = c;
    // Copies the equation as a whole and not its text, since a component may be a number.
    e->CopyFrom(*values[c]);
  }
}

int16_t TCustomCnstr::EngineReferenceId() {
  // Here the ground belongs to kind 2, whereas for gravity it belongs to kind 1.
  if (fFieldKind == 2) return fRefBody ? fRefBody->fID : 0;
  return TEnvCnstr::EngineReferenceId();
}

void TCustomCnstr::SetKind(int16_t kind, int16_t invalidate) {
  if (kind == fFieldKind) return;
  fFieldKind = kind;
  if (Group()) {
    if (kind == 1) ActBetweenBodies(1, 0);
    if (kind == 2) ActFromGround();
  }
  // Switching the field off empties the formulas for good; switching it on again starts without
  // elements until a value is entered or a sample loaded.
  if (kind == 0) {
    fForceX->SetText(PString());
    fForceY->SetText(PString());
    fTorque->SetText(PString());
  }
  // LoadSample passes 0 here to put off the rebuild until its formulas are in place.
  if (invalidate) Invalidate();
}

void TCustomCnstr::LoadSample(int16_t n) {
  fSample = n;
  // Sample 1 is only remembered; the kind and the formulas stay as they are.
  if (n == 1) return;
  Handle h = skGetResource(kSampleType, n);
  FailIfZero(h != nullptr);
  // The destructor gives the resource back on each way out of the method, also when a later step
  // fails.
  struct Release {
    Handle h;
    ~Release() { skReleaseResource(h); }
  } release{h};
  // Checked before a byte is read, because the offsets below rely on the full 215 bytes. A larger
  // resource is accepted.
  if (GetHandleSize(h) < static_cast<uint32_t>(kSampleSize)) FailOnError(kBadWorldResource);
  const uint8_t* bytes = static_cast<const uint8_t*>(LockHandle(h));
  // The low byte comes first: bytes 2 and 0 make kind 2.
  int16_t kind = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
  PString texts[3];
  for (int i = 0; i < 3; ++i) {
    // The slots begin at bytes 2, 73 and 144.
    const char* field = reinterpret_cast<const char*>(bytes + 2 + i * kSampleTextSize);
    // The search for the terminator stops after 70 characters, so a slot without one does not run
    // on into the next.
    texts[i] = PString(std::string_view(field, strnlen(field, kSampleTextSize - 1)));
  }
  UnlockHandle(h);
  // The kind goes first, because a change to kind 0 empties the formulas and would wipe out texts
  // set before it.
  SetKind(kind, 0);
  fForceX->SetText(texts[0]);
  fForceY->SetText(texts[1]);
  fTorque->SetText(texts[2]);
  Invalidate();
}

// Answers with the remembered sample only while the kind and all three texts still equal those of
// its resource, and with 1 otherwise.
int16_t TCustomCnstr::CurrentSample() {
  int16_t sample = 1;
  if (fSample != 1) {
    Handle h = skGetResource(kSampleType, fSample);
    if (h && GetHandleSize(h) >= static_cast<uint32_t>(kSampleSize)) {
      const uint8_t* bytes = static_cast<const uint8_t*>(LockHandle(h));
      bool same = static_cast<int16_t>(bytes[0] | bytes[1] << 8) == fFieldKind;
      TEquation* values[3] = {fForceX, fForceY, fTorque};
      // The loop ends at the first difference, and a different kind keeps it from starting.
      for (int i = 0; i < 3 && same; ++i) {
        const char* field = reinterpret_cast<const char*>(bytes + 2 + i * kSampleTextSize);
        PString mine;
        values[i]->GetText(&mine);
        PString theirs(std::string_view(field, strnlen(field, kSampleTextSize - 1)));
        same = mine == theirs;
      }
      UnlockHandle(h);
      if (same) sample = fSample;
    }
    // Also reached when the resource was too small to compare.
    if (h) skReleaseResource(h);
  }
  // The answer is stored too, so after a mismatch the sample is forgotten, and restoring the old
  // formulas by hand does not bring it back.
  fSample = sample;
  return sample;
}

// None, between bodies or from the ground, the force's components and torque as formulas, and
// the sample they were loaded from.
const TPropertyTable<TEnvCnstr>& TCustomCnstr::FieldProperties() {
  using K = PropertyKind;
  using C = TCustomCnstr;
  // The casts to TCustomCnstr hold because this table is handed out by a custom field for itself.
  // Reading the sample row calls CurrentSample and so may change fSample.
  static constexpr TPropertyRow<TEnvCnstr> kRows[] = {
      KindRow(Code("cuRN"), 0),
      KindRow(Code("cuRP"), 1),
      KindRow(Code("cuRF"), 2),
      {.code = Code("smFx"), .kind = K::kValue, .flags = kPropertyEnabled, .unit = units::kForce,
       .getValue = [](TEnvCnstr& f) { return static_cast<C&>(f).fForceX; }},
      {.code = Code("smFy"), .kind = K::kValue, .flags = kPropertyEnabled, .unit = units::kForce,
       .getValue = [](TEnvCnstr& f) { return static_cast<C&>(f).fForceY; }},
      {.code = Code("smT "), .kind = K::kValue, .flags = kPropertyEnabled, .unit = units::kTorque,
       .getValue = [](TEnvCnstr& f) { return static_cast<C&>(f).fTorque; }},
      {.code = Code(" Smp"), .kind = K::kPopup, .flags = kPropertyEnabled,
       .getNumber = [](TEnvCnstr& f) { return static_cast<C&>(f).CurrentSample(); },
       .setNumber = [](TEnvCnstr& f, int16_t item) { static_cast<C&>(f).LoadSample(item); }},
  };
  static constexpr TPropertyTable<TEnvCnstr> kTable{kRows};
  return kTable;
}

// The base class does not know these three equations, so a walk over the field's values reaches
// them only through here.
void TCustomCnstr::EachValue(ValueRoutine routine, void* data) {
  routine(fForceX, data);
  routine(fForceY, data);
  routine(fTorque, data);
  TEnvCnstr::EachValue(routine, data);
}

void TCustomCnstr::ReadOwnFields(TTagReader* reader) {
  int16_t kind = ReadKind(reader);
  // Stored directly and not through SetKind, so reading a record neither touches the group nor
  // empties the formulas.
  fFieldKind = kind;
  fSample = reader->ReadShort();
  reader->ReadValue(fForceX);
  reader->ReadValue(fForceY);
  reader->ReadValue(fTorque);
  reader->SkipReserved(2);
}

void TCustomCnstr::WriteOwnFields(TTagWriter* writer) {
  writer->WriteByte(static_cast<uint8_t>(fFieldKind));
  // Goes out as stored, without a comparison; the next call of CurrentSample checks it against the
  // formulas.
  writer->WriteShort(fSample);
  writer->WriteValue(*fForceX);
  writer->WriteValue(*fForceY);
  writer->WriteValue(*fTorque);
  writer->WriteReserved(2);
}

// ---- registration ----

void RegisterEnvClasses() {
  // The blanks in codes such as "e g " are part of the code and must be kept.
  RegisterClassOf<TCollisionGroup>("TCollisionGroup", Code("colg"));
  RegisterClassOf<TGravGroup>("TGravGroup", Code("grvg"));
  RegisterClassOf<TAirGroup>("TAirGroup", Code("airg"));
  RegisterClassOf<TElectGroup>("TElectGroup", Code("e g "));
  RegisterClassOf<TCustomGroup>("TCustomGroup", Code("cusg"));
  RegisterClassOf<TGravCnstr>("TGravCnstr", Code("grvC"));
  RegisterClassOf<TAirCnstr>("TAirCnstr", Code("airC"));
  RegisterClassOf<TElectCnstr>("TElectCnstr", Code("e C "));
  RegisterClassOf<TCustomCnstr>("TCustomCnstr", Code("cusC"));
}
