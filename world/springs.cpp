/*
 * Turns the constant, rest length and exponent of springs and dampers into equation text that
 * refers to the constraint's own displacement or velocity. BuildElements lets the base class do
 * its part and then writes the law into the first element after the user's. The exponent shapes
 * the law and the unit of the linear constants, and it decides whether the rest length counts, so
 * changing it can reset that length. Define commands are translated to general items on their way
 * to the base class.
 */
#include "world/springs.h"

#include <string>

#include "toolbox/menus.h"
#include "world/unitcode.h"
#include "world/world_commands.h"

namespace {

PString Text(const std::string& s) { return PString(std::string_view(s)); }

}  // namespace

// With k 5, rest 2, id 7 and exponent 1 the text is "-(5) * (Constraint[7].dp.x - (2))"; exponent
// 2 adds "^2" and -1 adds "^(-1)". The brackets around k and rest keep a formula such as a+b
// together. A spring of exponent 0 does not come here, as its BuildElements handles that case.
void BuildSpringLaw(TEquation* e, const TEquation& k, const TEquation& rest, int16_t id,
                    int16_t exponent, bool rotary) {
  e->SetText(Text("-("));
  e->AppendEquation(k);
  e->AppendText(Text(") * (Constraint[" + std::to_string(id) +
                     (rotary ? "].dp.r - (" : "].dp.x - (")));
  e->AppendEquation(rest);
  if (exponent == 1)
    e->AppendText(Text("))"));
  else if (exponent > 1)
    e->AppendText(Text("))^" + std::to_string(exponent)));
  else
    e->AppendText(Text("))^(" + std::to_string(exponent) + ")"));
}

void BuildDamperLaw(TEquation* e, const TEquation& b, int16_t id, int16_t exponent, bool rotary) {
  if (exponent == 0) {
    e->CopyFrom(b);
    return;
  }
  // With b 3 and id 7, exponent 1 gives "-(3) * Constraint[7].dv.x". Exponent 2 appends "^2" and
  // -1 appends "^(-1)".
  e->SetText(Text("-("));
  e->AppendEquation(b);
  std::string tail = ") * Constraint[";
  tail += std::to_string(id);
  tail += rotary ? "].dv.r" : "].dv.x";
  if (exponent > 1) (tail += "^") += std::to_string(exponent);
  if (exponent < 0) ((tail += "^(") += std::to_string(exponent)) += ")";
  e->AppendText(Text(tail));
}

// ---- TXCnstr ----

void TXCnstr::Initialize() {
  fExponent = 1;
  TValuedCnstr::Initialize();
}

void TXCnstr::ReadOwnFields(TTagReader* reader) {
  TValuedCnstr::ReadOwnFields(reader);
  // The field is set directly and not through SetExponent, which in a spring could call
  // AdjustToPoints in the middle of reading.
  fExponent = reader->ReadShort();
  reader->SkipReserved(2);
}

void TXCnstr::WriteOwnFields(TTagWriter* writer) {
  TValuedCnstr::WriteOwnFields(writer);
  writer->WriteShort(fExponent);
  writer->WriteReserved(2);
}

int16_t TXCnstr::GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) {
  // The popup item is the exponent itself, so no table lies between the two. The code ends in a
  // blank that belongs to it.
  if (code == MakeFourCharCode("exp ")) {
    *item = fExponent;
    if (enabled) *enabled = 1;
    return 1;
  }
  return TValuedCnstr::GetPopupProperty(code, item, enabled);
}

void TXCnstr::SetPopupProperty(FourCharCode code, int16_t item) {
  if (code == MakeFourCharCode("exp ")) {
    SetExponent(item);
    Invalidate();
  } else {
    TValuedCnstr::SetPopupProperty(code, item);
  }
}

// ---- springs ----

TSpringCnstr::~TSpringCnstr() { ::FreeObject(fRestLength); }

void TSpringCnstr::Initialize() {
  // The pointer is cleared before the base Initialize runs, because the destructor frees it and
  // must not meet an unset value if that step fails.
  fRestLength = nullptr;
  TXCnstr::Initialize();
  fRestLength = NewEquation();
}

void TSpringCnstr::BuildElements() {
  TXCnstr::BuildElements();
  TConstraintElement* e = ElementAt(static_cast<int16_t>(fUserElementCount + 1));
  if (!e) return;
  // Component 2 goes with the "dp.r" that BuildSpringLaw writes for a rotary spring; the two have
  // to agree.
  if (fRotational) e->fComponent = 2;
  if (fExponent == 0) {
    // The force is -k, whether k is a number or a formula.
    e->SetText(Text("-("));
    e->AppendEquation(*fValue);
    e->AppendText(Text(")"));
    // The rest length plays no part at exponent 0, so the general law is passed over.
    return;
  }
  BuildSpringLaw(e, *fValue, *fRestLength, fID, fExponent, fRotational != 0);
}

void TSpringCnstr::SetExponent(int16_t e) {
  int16_t old = fExponent;
  TXCnstr::SetExponent(e);
  // The rest length is set anew only when the kind of law changes: 0 to 1 and 2 to -1 do so, while
  // 1 to 2 keeps the user's value. The new exponent is stored first because AdjustToPoints chooses
  // by it.
  if (e != 0 && (old == 0 || (e > 0) != (old > 0))) AdjustToPoints();
}

void TSpringCnstr::ReadOwnFields(TTagReader* reader) {
  TXCnstr::ReadOwnFields(reader);
  reader->ReadValue(fRestLength);
  reader->SkipReserved(2);
}

void TSpringCnstr::WriteOwnFields(TTagWriter* writer) {
  TXCnstr::WriteOwnFields(writer);
  writer->WriteValue(*fRestLength);
  writer->WriteReserved(2);
}

void TSpringCnstr::EachValue(ValueRoutine routine, void* data) {
  // The rest length belongs to this class, so it is visited here; the base class passes on its own
  // values.
  routine(fRestLength, data);
  TXCnstr::EachValue(routine, data);
}

TEquation* TSpringCnstr::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper,
                                          UnitCode* unit, int16_t* enabled) {
  if (code == MakeFourCharCode("b___")) {
    if (unit) *unit = fRotational ? units::kAngle : units::kLength;
    if (enabled) *enabled = fExponent >= 1;
    return fRestLength;
  }
  return TXCnstr::GetValueProperty(code, lower, upper, unit, enabled);
}

void TSpringCnstr::SetValueProperty(FourCharCode code, TEquation* value) {
  if (code == MakeFourCharCode("b___")) {
    // This matches the enabled flag in GetValueProperty: at exponent 0 or below a new rest length
    // is ignored.
    if (fExponent > 0) SetValueFromObject(this, fRestLength, value);
  } else {
    TXCnstr::SetValueProperty(code, value);
  }
}

void TLSpring::AdjustToPoints() {
  // A rest length given as a formula is never overwritten with a number.
  if (fRestLength->IsFormula() || fExponent == 0) return;
  if (fExponent >= 1) {
    Extended length = 0;
    // The present length becomes the rest length, so the displacement term starts at zero. A
    // negative exponent uses 0 instead, which makes the law depend on the plain displacement.
    GetCurrentLength(&length);
    fRestLength->SetValue(length);
  } else {
    fRestLength->SetValue(0);
  }
  Invalidate();
}

UnitCode TLSpring::ValueUnit() {
  // The unit times length to the exponent must come out as a force. Exponent 1 leaves force per
  // length, 2 gives force per length squared, and 0 gives a plain force.
  return CombineDimensions(units::kForcePerLength, PowerDimension(units::kLength, static_cast<int16_t>(1 - fExponent)));
}

void TRSpring::Initialize() {
  TSpringCnstr::Initialize();
  // The flag selects the angular term and component in BuildElements and the angle unit for the
  // rest value.
  fRotational = 1;
}

UnitCode TRSpring::ValueUnit() { return PowerDimension(units::kEnergy, fExponent); }

// ---- dampers ----

void TDamperCnstr::BuildElements() {
  TXCnstr::BuildElements();
  TConstraintElement* e = ElementAt(static_cast<int16_t>(fUserElementCount + 1));
  if (!e) return;
  // As with springs, the component must match the "dv.r" in the law's text.
  if (fRotational) e->fComponent = 2;
  BuildDamperLaw(e, *fValue, fID, fExponent, fRotational != 0);
}

UnitCode TLDamper::ValueUnit() {
  // Exponent 1 leaves mass per time. Exponent 2 divides by a velocity, giving mass per length, so
  // that the constant times velocity squared is a force.
  return CombineDimensions(units::kMassPerTime, PowerDimension(units::kVelocity, static_cast<int16_t>(1 - fExponent)));
}

void TRDamper::Initialize() {
  TDamperCnstr::Initialize();
  fRotational = 1;
}

UnitCode TRDamper::ValueUnit() {
  return CombineDimensions(units::kMomentum, PowerDimension(units::kVelocity, static_cast<int16_t>(1 - fExponent)));
}

void RegisterSpringKindsInConstraintModule() { RegisterClassOf<TXCnstr>("TXCnstr", MakeFourCharCode("expC")); }

void TLSpring::SetupMenus() {
  // The call goes straight to THandlerLink and passes over the classes in between. The dialog
  // command is then enabled only while this spring is selected.
  THandlerLink::SetupMenus();
  EnableCommand(GetDialogCommand(), IsSelected() ? 1 : 0);
}

void TLDamper::SetupMenus() {
  THandlerLink::SetupMenus();
  EnableCommand(GetDialogCommand(), IsSelected() ? 1 : 0);
}

void RegisterSpringClasses() {
  RegisterClassOf<TLSpring>("TLSpring", MakeFourCharCode("spng"));
  RegisterClassOf<TRSpring>("TRSpring", MakeFourCharCode("spnR"));
  RegisterClassOf<TLDamper>("TLDamper", MakeFourCharCode("damp"));
  RegisterClassOf<TRDamper>("TRDamper", MakeFourCharCode("damR"));
}

// ---- Define commands ----

bool TSpringCnstr::ApplyInput(int16_t item, const PString& name1, const PString& name2,
                              Extended* old1, Extended* old2, int32_t reserved, Extended* low1,
                              Extended* high1, Extended* low2, Extended* high2) {
  switch (item) {
    case cDefineSpringActiveWhen:
      item = cDefineActiveWhen;
      break;
    case cDefineSpringConstant: {
      // The general item stores the constant. A range is proposed only if that succeeded and the
      // caller gave all three pointers: a former constant of 50 gives 0.5 to 50.
      bool handled = TXCnstr::ApplyInput(cDefineConstraintValue, name1, name2, old1, old2, reserved, low1, high1,
                                         low2, high2);
      // The input's range: from a hundredth of the former constant up to it.
      if (handled && old1 && low1 && high1) {
        *low1 = *old1 / 100;
        *high1 = *old1;
      }
      return handled;
    }
    case cDefineRestLength:
      SetValueFormula(fRestLength, name1, old1);
      Invalidate();
      return true;
    default:
      break;
  }
  return TXCnstr::ApplyInput(item, name1, name2, old1, old2, reserved, low1, high1, low2, high2);
}

bool TRSpring::ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                          Extended* old2, int32_t reserved, Extended* low1, Extended* high1,
                          Extended* low2, Extended* high2) {
  // No range is proposed for the constant of a rotary spring.
  if (item == cDefineRotarySpringActiveWhen) item = cDefineActiveWhen;
  // Mapping to the general item, not to cDefineSpringConstant, is what keeps the range code in
  // TSpringCnstr from running.
  if (item == cDefineRotarySpringConstant) item = cDefineConstraintValue;
  // The rest angle is held in fRestLength, so the spring's case for the rest length serves both.
  if (item == cDefineRestAngle) item = cDefineRestLength;
  return TSpringCnstr::ApplyInput(item, name1, name2, old1, old2, reserved, low1, high1, low2, high2);
}

bool TDamperCnstr::ApplyInput(int16_t item, const PString& name1, const PString& name2,
                              Extended* old1, Extended* old2, int32_t reserved, Extended* low1,
                              Extended* high1, Extended* low2, Extended* high2) {
  // Both damper items become general ones and go to TXCnstr, so no range is set at this level.
  if (item == cDefineDamperActiveWhen) item = cDefineActiveWhen;
  if (item == cDefineDampingCoefficient) item = cDefineConstraintValue;
  return TXCnstr::ApplyInput(item, name1, name2, old1, old2, reserved, low1, high1, low2, high2);
}
