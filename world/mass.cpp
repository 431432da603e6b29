/*
 * Models a rigid body whose pose, velocity, mass and surface values are equations, and gives
 * property panels, records, frame history and input menus access to them. Derived data (area,
 * density, mass, moment, transforms, screen corners) is cached behind validity flags: Changed,
 * ShapeChanged, PoseChanged and ViewChanged clear the flags, and the getters compute again on
 * demand. fMassGiven decides whether density follows from mass or mass from density. PrepareScreen
 * has to run before the screen methods, which read the body-to-screen transform as it stands.
 */
#include "world/mass.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "toolbox/menus.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/historycursor.h"
#include "world/material.h"
#include "world/property_table.h"
#include "world/body_points.h"
#include "world/unitcode.h"
#include "world/world.h"
#include "world/xworld.h"
#include "world/world_commands.h"

namespace {
// The array size of five is four characters and the closing zero, so a code of any other length
// does not compile.
constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }
// Patterns run from 1 to this number; both the fill popup setter and ReadRecord hold fPattern to
// it.
constexpr int16_t kPatternCount = 24;
constexpr Extended kPi = std::numbers::pi_v<long double>;

TEquation* MakeValue() { return NewEquation(); }
// A null equation counts as not constant, so callers can read fValue right after this test.
bool IsConst(const TEquation* e) { return e && !e->IsFormula(); }

void ReadValueInto(TTagReader* reader, TEquation* value) { reader->ReadValue(value); }
}  // namespace

// A body is built in two steps: construction, then Initialize, which creates its equations.
// Allocation gives null instead of throwing, and that null goes to InitializeOrFree as well.
TMass* NewMass() {
  auto* m = new (std::nothrow) TMass();
  return InitializeOrFree(m, [](TMass& o) { o.Initialize(); });
}

// ---- lifetime ----

TMass::~TMass() {
  // The body owns these sixteen equations. The list has to match the one in Initialize, or a value
  // added there would be left behind here; EachValue needs the same addition.
  for (TEquation** v : {&fX, &fY, &fAngle, &fVX, &fVY, &fOmega, &fMassValue, &fMomentValue, &fCofMX,
                        &fCofMY, &fStaticFriction, &fKineticFriction, &fElasticity, &fCharge,
                        &fSpareValue1, &fSpareValue2})
    *v = ::FreeObject(*v);
}

void TMass::Initialize() {
  fInFrontM = nullptr;
  // With the flags at 0, the first request for a transform builds it from the pose.
  fBodyToWorldValid = fWorldToBodyValid = fBodyToScreenValid = fScreenToBodyValid = 0;
  fScreenCornersValid = fOriginValid = 0;
  fEngineWord = fAnchorMode = 0;
  fRadiusSquared = 0;
  fBox = kZeroRect;
  // These are starting numbers. CalcDensity keeps the density it finds when it cannot derive one,
  // so the field needs a number from the start.
  fArea = fDensity = 1.0L;
  fMaterial = 1;
  fMomentModel = kMomentPlanar;
  fMassGiven = fMomentGiven = 0;
  fAreaValid = fDensityValid = fMassValid = fMomentValid = 0;
  fPenWidth = 1;
  fFilled = 0;
  fPattern = 1;
  fFillColor = SKColor{65535, 65535, 65535};
  fShowCofM = 1;
  fShowCharge = 0;
  fTrackOutline = 0;
  fChargeSign = 1;
  // The base part runs before the equations exist, so an override it reaches must not use fX and
  // the others yet.
  TVectorMass::Initialize();
  // The equations have to exist before SetMaterial below, which writes friction, elasticity,
  // charge and mass into them.
  for (TEquation** v : {&fX, &fY, &fAngle, &fVX, &fVY, &fOmega, &fMassValue, &fMomentValue, &fCofMX,
                        &fCofMY, &fStaticFriction, &fKineticFriction, &fElasticity, &fCharge,
                        &fSpareValue1, &fSpareValue2})
    *v = MakeValue();
  // A new body has its material's values (material 0, mass given, when the library lacks it).
  SetMaterial(fMaterial);
  // Area, mass and moment follow once the shape is known.
  fAreaValid = fMassValid = fMomentValid = 0;
}

bool TMass::IsKindOfSignature(FourCharCode signature) {
  return signature == C("mass") || TVectorMass::IsKindOfSignature(signature);
}

// ---- properties ----

const TPropertyTable<TMass>& TMass::Properties() {
  using Row = TPropertyRow<TMass>;
  using K = PropertyKind;
  // Surface values come from the material: giving one leaves it.
  constexpr auto leaveMaterial = [](TMass& m) { m.ClearMaterial(); };
  // Links are told after a setter has run, so one that asks for the mass or moment gets the new
  // one.
  constexpr auto touchLinks = [](TMass& m) { m.BroadcastToLinks(1); };
  // A row ties a code either to a field or to a getter and setter pair; the pair is used where
  // other state has to change along with the value. The property methods below look here first and
  // turn to the base class for codes the table does not hold.
  static constexpr Row kRows[] = {
      {.code = C("trkO"), .kind = K::kBoolean, .flags = kPropertyRedraws | kPropertyAppearance,
       .number = &TMass::fTrackOutline},
      {.code = C("shwG"), .kind = K::kBoolean, .flags = kPropertyRedraws | kPropertyAppearance,
       .number = &TMass::fShowCofM},
      {.code = C("shw "), .kind = K::kBoolean, .flags = kPropertyRedraws, .number = &TMass::fShowCharge},

      {.code = C("m___"), .kind = K::kValue, .flags = kPropertyNonNegative, .unit = units::kMass,
       .getValue = [](TMass& m) { return m.GetMassValue(); },
       .setValue =
           [](TMass& m, TEquation* v) {
             // Given before it is stored: the change notice must not compute the mass over it.
             m.fMassGiven = 1;
             m.SetMassValue(v);
             // Density now follows from the given mass: with mass 6 and area 2, the next
             // GetDensity goes through CalcDensity and gives 3. The moment depends on the mass
             // too, so it is computed again unless it was given.
             m.fDensityValid = m.fMomentValid = 0;
             m.ClearMaterial();
           },
       .changed = touchLinks},
      {.code = C("mome"), .kind = K::kValue, .flags = kPropertyNonNegative, .unit = units::kMomentOfInertia,
       .getValue = [](TMass& m) { return m.GetMomentValue(); },
       .setValue =
           [](TMass& m, TEquation* v) {
             m.SetMomentValue(v);
             // fMomentGiven keeps CalcMoment from writing a moment computed from the shape over
             // this one after the next shape change; the model is what the popup then shows.
             m.fMomentGiven = 1;
             m.fMomentModel = kMomentGiven;
           },
       .changed = touchLinks},
      {.code = C("elas"), .kind = K::kValue, .flags = kPropertyNonNegative, .value = &TMass::fElasticity,
       .changed = leaveMaterial},
      {.code = C("sfri"), .kind = K::kValue, .flags = kPropertyNonNegative, .value = &TMass::fStaticFriction,
       .changed = leaveMaterial},
      {.code = C("dfri"), .kind = K::kValue, .flags = kPropertyNonNegative, .value = &TMass::fKineticFriction,
       .changed = leaveMaterial},
      // One friction for both: it reads as the kinetic one and is given to both.
      {.code = C("fri "), .kind = K::kValue, .flags = kPropertyNonNegative, .value = &TMass::fKineticFriction,
       .setValue =
           [](TMass& m, TEquation* v) {
             SetValueFromObject(&m, m.fStaticFriction, v);
             SetValueFromObject(&m, m.fKineticFriction, v);
           },
       .changed = leaveMaterial},
      {.code = C("chrg"), .kind = K::kValue, .unit = units::kCharge, .value = &TMass::fCharge,
       .changed = leaveMaterial},
      {.code = C("pM_x"), .kind = K::kValue, .unit = units::kLength, .value = &TMass::fX},
      {.code = C("pM_y"), .kind = K::kValue, .unit = units::kLength, .value = &TMass::fY},
      {.code = C("pM_ "), .kind = K::kValue, .unit = units::kAngle, .value = &TMass::fAngle},
      {.code = C("v__x"), .kind = K::kValue, .unit = units::kVelocity, .value = &TMass::fVX},
      {.code = C("v__y"), .kind = K::kValue, .unit = units::kVelocity, .value = &TMass::fVY},
      {.code = C("v__ "), .kind = K::kValue, .unit = units::kAngularVelocity, .value = &TMass::fOmega},

      {.code = C("area"), .kind = K::kReal, .flags = kPropertyReadOnly, .unit = units::kArea,
       .getReal = [](TMass& m) { return m.GetArea(); }},
      // The density is offered as editable while the mass is a number: the mass then follows from it.
      {.code = C("dens"), .kind = K::kReal, .flags = kPropertyNonNegative, .unit = units::kMassPerArea,
       .getReal = [](TMass& m) { return m.GetDensity(); },
       .setReal =
           [](TMass& m, Extended v) {
             // Written as !(v >= 0) so that NaN is turned away together with negative numbers. A
             // mass that is a formula cannot follow from a density, so the call then does nothing.
             if (m.GetMassValue()->IsFormula() || !(v >= 0)) return;
             m.fMaterial = 0;
             // Clearing fMassGiven turns the dependency round: the mass is now area times density.
             // SetDensity marks the new density valid, so CalcDensity does not replace it.
             m.fMassGiven = 0;
             m.SetDensity(v);
             m.fMassValid = 0;
             m.fMomentValid = 0;
             // Computes the mass now, before links are told. With area 2 and a new density of 3
             // the mass becomes 6.
             m.GetMass();
             m.BroadcastToLinks(1);
           },
       .enabledOf = [](TMass& m) -> int16_t { return !m.GetMassValue()->IsFormula(); }},

      {.code = C("thik"), .kind = K::kPopup, .flags = kPropertyRedraws | kPropertyAppearance,
       .number = &TMass::fPenWidth},
      {.code = C(" Mat"), .kind = K::kPopup, .getNumber = [](TMass& m) { return m.GetMaterial(); },
       .setNumber =
           [](TMass& m, int16_t item) {
             // Stored first because SetMaterial returns at once while fMaterial is 0; without
             // this, choosing a material for a body that has none would have no effect.
             m.fMaterial = item;
             m.SetMaterial(item);
           },
       .changed = touchLinks},
      {.code = C(" Mom"), .kind = K::kPopup, .getNumber = [](TMass& m) { return m.GetMomentModel(); },
       .setNumber = [](TMass& m, int16_t item) { m.SetMomentModel(item); }, .changed = touchLinks},
      // Pattern 0 is no fill.
      {.code = C("fiPa"), .kind = K::kPopup, .flags = kPropertyRedraws,
       .getNumber = [](TMass& m) -> int16_t { return m.fFilled ? m.fPattern : 0; },
       .setNumber =
           [](TMass& m, int16_t item) {
             // Turning the fill off leaves fPattern alone, so the number survives in the record.
             // Items past the last pattern are brought down to it: 30 becomes 24.
             if (item <= 0) {
               m.fFilled = 0;
             } else {
               m.fPattern = std::min<int16_t>(item, kPatternCount);
               m.fFilled = 1;
             }
           }},

      {.code = C("fiCo"), .kind = K::kColor, .flags = kPropertyRedraws | kPropertyAppearance,
       .color = &TMass::fFillColor},
  };
  static constexpr TPropertyTable<TMass> kTable{kRows};
  return kTable;
}

// The table reports whether it holds the code for this kind of property. A code of another kind
// goes on to the base class like an unknown one.
int16_t TMass::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (Properties().GetNumber(*this, code, PropertyKind::kBoolean, value, enabled)) return 1;
  return TVectorMass::GetBooleanProperty(code, value, enabled);
}

void TMass::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (!Properties().SetNumber(*this, code, PropertyKind::kBoolean, value))
    TVectorMass::SetBooleanProperty(code, value);
}

TEquation* TMass::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                                   int16_t* enabled) {
  TEquation* own = nullptr;
  // The table is handed lower but not upper, so for a value of this class *upper stays as the
  // caller left it.
  if (Properties().GetValue(*this, code, &own, lower, unit, enabled)) return own;
  return TVectorMass::GetValueProperty(code, lower, upper, unit, enabled);
}

void TMass::SetValueProperty(FourCharCode code, TEquation* value) {
  if (!Properties().SetValue(*this, code, value)) TVectorMass::SetValueProperty(code, value);
}

int16_t TMass::GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                               UnitCode* unit, int16_t* enabled) {
  // The table's own result decides whether the base class is asked; answer is what goes back to
  // the caller, so a code can be known here and still be answered with 0.
  int16_t answer = 0;
  if (Properties().GetReal(*this, code, &answer, value, lower, upper, unit, enabled)) return answer;
  return TVectorMass::GetRealProperty(code, value, lower, upper, unit, enabled);
}

void TMass::SetRealProperty(FourCharCode code, Extended value) {
  if (!Properties().SetReal(*this, code, value)) TVectorMass::SetRealProperty(code, value);
}

int16_t TMass::GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) {
  if (Properties().GetNumber(*this, code, PropertyKind::kPopup, item, enabled)) return 1;
  return TVectorMass::GetPopupProperty(code, item, enabled);
}

void TMass::SetPopupProperty(FourCharCode code, int16_t item) {
  if (!Properties().SetNumber(*this, code, PropertyKind::kPopup, item)) TVectorMass::SetPopupProperty(code, item);
}

int16_t TMass::GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) {
  if (Properties().GetColor(*this, code, color, enabled)) return 1;
  return TVectorMass::GetColorProperty(code, color, enabled);
}

void TMass::SetColorProperty(FourCharCode code, const SKColor& color) {
  if (!Properties().SetColor(*this, code, color)) TVectorMass::SetColorProperty(code, color);
}

void TMass::DoToProperty(FourCharCode code, int16_t* handled, TagRoutine routine, void* data) {
  // The rows marked as appearance (outline tracking, centre mark, pen width, fill colour) are all
  // stored in the mass record, so handing that one record to the routine covers the change.
  if (Properties().Holds(code, kPropertyAppearance)) {
    // Appearance only: the recorded frames stay valid, so the flag is left as it was.
    routine(kMassRecord, data);
    return;
  }
  TVectorMass::DoToProperty(code, handled, routine, data);
}

// ---- links ----

void TMass::LinkAdded(TLink* object) {
  TVectorMass::LinkAdded(object);
  // A point linked a second time is not listed again, so a pose change reaches it once. The cast
  // relies on the class test just made.
  if (object->IsMember(kPointClass)) {
    auto* p = static_cast<TPoint*>(object);
    if (std::find(fPoints.begin(), fPoints.end(), p) == fPoints.end()) fPoints.push_back(p);
  }
}

// Drops the plain pointers held to the departing object: its entry in fPoints, the body in front
// and the picture gadget. One left behind would be used after the object is gone. A failed redraw
// request is caught, so the base class still does its part.
void TMass::LinkRemoved(TLink* object) {
  if (object->IsMember(kPointClass)) std::erase(fPoints, static_cast<TPoint*>(object));
  if (object == fInFrontM) fInFrontM = nullptr;
  if (object == fPictureGadget) {
    fPictureGadget = nullptr;
    CatchFailure([&] { RequestRedraw(); });
  }
  TVectorMass::LinkRemoved(object);
}

bool TMass::GoesWith(TLink* object) {
  // One point without a link to the object is enough to say no. A body without points leaves the
  // answer to the base class.
  for (TPoint* p : fPoints)
    if (!p->IsLinkedTo(object)) return false;
  return TVectorMass::GoesWith(object);
}

void TMass::NoteUser(FourCharCode code, TLink* user) {
  // A user of the position or angle is linked to what is attached to the body's points, and the
  // base class is not told. Other codes take the usual path.
  if (code == C("pM_x") || code == C("pM_y") || code == C("pM_ ")) {
    for (TPoint* p : fPoints)
      for (TLink* a : p->fAttached) TLink::LinkAdd(user, a);
    return;
  }
  TVectorMass::NoteUser(code, user);
}

void TMass::SetInFront(TDrawLink* object, int16_t redraw) {
  // An object that is not a mass, or null, casts to null and so clears the body in front.
  auto* body = dynamic_cast<TMass*>(object);
  if (body == fInFrontM) return;
  if (fInFrontM) {
    // Unlinking is switched off just around the removal. The former setting is put back rather
    // than a fixed 1, so a caller that had it off keeps it off.
    int16_t previous = SetUnlinkAllowed(0);
    TLink::LinkRemove(this, fInFrontM);
    SetUnlinkAllowed(previous);
  }
  fInFrontM = body;
  if (body) TLink::LinkAdd(this, body);
  if (redraw) InvalidateScene();
}

void TMass::EachPoint(void (*routine)(TPoint*, void*), void* data) {
  // Walks a copy, because a routine that links or unlinks a point changes fPoints through
  // LinkAdded or LinkRemoved and would invalidate the iterators.
  for (TPoint* p : std::vector<TPoint*>(fPoints)) routine(p, data);
}

void TMass::EachValue(ValueRoutine routine, void* data) {
  TVectorMass::EachValue(routine, data);
  // Hands out the equations as stored. The mass and moment are not brought up to date first, as
  // GetMassValue and GetMomentValue would do.
  for (TEquation* v : {fSpareValue1, fSpareValue2, fX, fY, fAngle, fVX, fVY, fOmega, fMassValue, fMomentValue,
                       fCofMX, fCofMY, fStaticFriction, fKineticFriction, fElasticity, fCharge})
    routine(v, data);
}

void TMass::Changed(TEquation* part) {
  if (part == fX || part == fY || part == fAngle) {
    // The cached transforms are dropped before links hear of the move, so one that asks for the
    // pose in LinkMoved gets the new one. A single call with fX covers a change of x, y and angle
    // together.
    PoseChanged();
    for (TLink* o : LinksSnapshot()) o->LinkMoved(this);
  } else if (part == fCharge) {
    UpdateChargeSign();
  } else if (part == fMassValue || part == fMomentValue) {
    // Called for its effect, not its result: a moment marked invalid is computed here, and with a
    // formula mass the model turns to given.
    GetMomentModel();
  }
  TVectorMass::Changed(part);
}

// ---- mass model ----

void TMass::ClearMaterial() {
  // Without a material the mass is held and the density follows. If a body of mass 6 then grows
  // from area 2 to 3, its mass stays 6 and its density goes from 3 to 2.
  fMaterial = 0;
  fMassGiven = 1;
}

namespace {

// A value computed from single-precision sizes: each size read may be half a unit of the last
// place off, and a mass or a moment multiplies up to four of them.
constexpr int kReadValueUlps = 8;

// NaN as the read value means that no number was read, and the computed one is used. Once the
// shape really changes, the computed value falls outside the tolerance and replaces the read one.
Extended AsRead(Extended computed, Extended read) {
  return !std::isnan(read) && SameInSinglePrecision(computed, read, kReadValueUlps) ? read : computed;
}

}  // namespace

// Takes density, surface values and mass from the library. It does not store number: callers put
// it in fMaterial first, and GetMaterial later compares against the material named there. A
// material the library lacks leaves the body with its mass given.
void TMass::SetMaterial(int16_t number) {
  if (fMaterial == 0) return;
  MaterialValues m;
  if (!LoadMaterial(number, &m)) {
    ClearMaterial();
    return;
  }
  fMassGiven = 0;
  SetDensity(m.density);
  fStaticFriction->SetValue(m.staticFriction);
  fKineticFriction->SetValue(m.kineticFriction);
  fElasticity->SetValue(m.elasticity);
  fCharge->SetValue(m.charge);
  UpdateChargeSign();
  // For density 2 and area 3 the mass becomes 6, unless the record held a number that equals it
  // within single precision. The moment depends on the mass, so it is marked for computing again.
  SetMass(AsRead(GetArea() * m.density, fReadMass));
  fMomentValid = 0;
}

// More than a plain read: the material stands while density, surface values and mass still agree
// with the library, and the first difference clears it for good. The comparison can be exact
// because SetMaterial copied these very numbers. A formula never matches, even when its present
// value does.
int16_t TMass::GetMaterial() {
  if (fMassGiven) return 0;
  MaterialValues m;
  if (!LoadMaterial(fMaterial, &m)) return 0;
  auto same = [](const TEquation* e, Extended v) { return IsConst(e) && e->fValue == v; };
  if (fDensity == m.density && IsConst(fMassValue) && same(fStaticFriction, m.staticFriction) &&
      same(fKineticFriction, m.kineticFriction) && same(fElasticity, m.elasticity) && same(fCharge, m.charge))
    return fMaterial;
  ClearMaterial();
  return 0;
}

// A given moment is valid as it stands, so the number held is kept. Any other model marks the
// moment invalid, and CalcMoment works it out from the shape when it is next asked for. The result
// is true for the given model.
bool TMass::SetMomentModel(int16_t model) {
  fMomentModel = model;
  fMomentValid = fMomentGiven = model == kMomentGiven;
  return model == kMomentGiven;
}

int16_t TMass::GetMomentModel() {
  // Computing comes first because CalcMoment can itself change the model to given, for example
  // when the mass is a formula.
  if (!fMomentValid) CalcMoment();
  return fMomentModel;
}

// The codes are 0 for negative, 1 for neutral and 2 for positive, as MarkIcon reads them. A
// formula counts as neutral here; TellFrame sets its sign from the recorded number.
void TMass::UpdateChargeSign() {
  if (fCharge->IsFormula()) fChargeSign = 1;
  else fChargeSign = fCharge->fValue > 0 ? 2 : fCharge->fValue < 0 ? 0 : 1;
}

// Divides only when the mass is given and constant: mass 6 over area 2 gives 3. In the other
// cases, and for an area of 0, the density already held is kept and marked valid.
void TMass::CalcDensity() {
  Extended d = fDensity;
  if (fMassGiven && IsConst(fMassValue)) {
    Extended a = GetArea();
    if (a != 0) d = fMassValue->fValue / a;
  }
  SetDensity(d);
}


// A given mass is left alone and just marked valid. Otherwise it is area times density, and
// GetDensity does not come back here, because CalcDensity derives from the mass only while
// fMassGiven is set.
void TMass::CalcMass() {
  if (fMassValue->IsFormula()) fMassGiven = 1;
  fMassValid = 1;  // before computing, so that the computation cannot re-enter itself
  if (!fMassGiven) SetMass(AsRead(GetArea() * GetDensity(), fReadMass));
}

// The moment is computed from the shape only if neither it nor the mass is a formula and it was
// not given. With a formula mass the moment held is kept and the model becomes given. A model
// number outside the three shape models is treated as given too.
void TMass::CalcMoment() {
  if (fMomentValue->IsFormula()) fMomentGiven = 1;
  if (fMassValue->IsFormula()) {
    fMomentModel = kMomentGiven;
  } else if (!fMomentGiven) {
    switch (fMomentModel) {
      case kMomentPlanar: fMomentValue->SetValue(AsRead(GetPlanarMoment(), fReadMoment)); break;
      case kMomentShell: fMomentValue->SetValue(AsRead(GetShellMoment(), fReadMoment)); break;
      case kMomentSolid: fMomentValue->SetValue(AsRead(Get3DSolidMoment(), fReadMoment)); break;
      default: fMomentGiven = 1; break;
    }
  }
  if (fMomentGiven) fMomentModel = kMomentGiven;
  fMomentValid = 1;
}

Extended TMass::GetArea() {
  if (!fAreaValid) CalcArea();
  return fArea;
}

Extended TMass::GetDensity() {
  if (!fDensityValid) CalcDensity();
  return fDensity;
}

// Use this rather than fMassValue where the number matters: after ShapeChanged the field can still
// hold the mass of the former shape.
TEquation* TMass::GetMassValue() {
  if (!fMassValid) CalcMass();
  return fMassValue;
}

Extended TMass::GetMass() { return GetMassValue()->fValue; }

TEquation* TMass::GetMomentValue() {
  if (!fMomentValid) CalcMoment();
  return fMomentValue;
}

// For a formula this is the number it holds at present.
Extended TMass::GetMoment() { return GetMomentValue()->fValue; }

// Marks the area valid along with storing it, so GetArea uses it until ShapeChanged clears the
// flag. SetDensity works the same way.
void TMass::SetArea(Extended area) {
  fArea = area;
  fAreaValid = 1;
}

void TMass::SetDensity(Extended density) {
  fDensity = density;
  fDensityValid = 1;
}

// Marks the mass valid but leaves fMassGiven alone. A caller whose mass must outlast a shape
// change has to set that flag itself, as the mass property and ApplyInput do.
void TMass::SetMassValue(TEquation* value) {
  SetValueFromObject(this, fMassValue, value);
  fMassValid = 1;
}

void TMass::SetMassFormula(const PString& text) {
  fMassValue->SetText(text);
  fMassValid = 1;
}

void TMass::SetMass(Extended mass) {
  fMassValue->SetValue(mass);
  fMassValid = 1;
}

void TMass::SetMomentValue(TEquation* value) {
  SetValueFromObject(this, fMomentValue, value);
  fMomentValid = 1;
}

// As with the mass setters, fMomentGiven is left to the caller; without it a later CalcMoment
// works from the model.
void TMass::SetMomentFormula(const PString& text) {
  fMomentValue->SetText(text);
  fMomentValid = 1;
}

void TMass::SetMoment(Extended moment) {
  fMomentValue->SetValue(moment);
  fMomentValid = 1;
}

// Area and moment both depend on the shape; of mass and density only the one that is derived is
// dropped. When the area grows from 2 to 3, a given mass of 6 brings the density from 3 to 2,
// while a density of 3 that is not derived brings the mass from 6 to 9. Links are told last, so
// what they ask for is computed from the new shape.
void TMass::ShapeChanged(int16_t flag) {
  if (!flag) return;
  fAreaValid = 0;
  fMomentValid = 0;
  if (fMassGiven)
    fDensityValid = 0;
  else
    fMassValid = 0;
  BroadcastToLinks(1);
}

// ---- records ----

namespace {
// Equal when rounded to single precision, or one single-precision step apart.
}  // namespace

// Fields are read in the order WriteRecord writes them, and the reserved counts have to match too,
// or everything after them is read from the wrong place. The result 1 says the record was dealt
// with here.
int16_t TMass::ReadRecord(TTagReader* reader, int16_t tag) {
  switch (tag) {
    case kBodyRecord: {
      ReadValueInto(reader, fX);
      ReadValueInto(reader, fY);
      ReadValueInto(reader, fAngle);
      Changed(fX);
      ReadValueInto(reader, fVX);
      ReadValueInto(reader, fVY);
      ReadValueInto(reader, fOmega);
      Changed(fVX);
      // Setting the mass asks for the moment model, which reads the moment: the moment read
      // here is in place first, so that a live body read again (Undo) is not judged by the
      // moment it held before (a formula there would make its moment given).
      TEquation* mass = NewEquation();
      TEquation* moment = nullptr;
      // If the second equation cannot be made, the first is freed. After that, the handler below
      // frees both on failure, and the lines following it free both on success.
      OnFailure([&] { moment = NewEquation(); }, [&](const Failure&) { mass->Free(); });
      OnFailure(
          [&] {
            // A formula keeps the number it holds: the body's own, unless the stream carries
            // one (undo data does); copying a formula takes its text only, so it is held after.
            mass->HoldValue(fMassValue->HeldValue());
            moment->HoldValue(fMomentValue->HeldValue());
            reader->ReadValue(mass);
            reader->ReadValue(moment);
            fMomentValue->CopyFrom(*moment);
            SetMassValue(mass);
            SetMomentValue(moment);
            // What the shape computes later is judged against these (see fReadMass).
            constexpr Extended kNone = std::numeric_limits<Extended>::quiet_NaN();
            // NaN stands for a formula, which leaves AsRead no number to prefer over the computed
            // one.
            fReadMass = IsConst(mass) ? mass->fValue : kNone;
            fReadMoment = IsConst(moment) ? moment->fValue : kNone;
            if (mass->IsFormula()) fMassValue->HoldValue(mass->HeldValue());
            if (moment->IsFormula()) fMomentValue->HoldValue(moment->HeldValue());
          },
          [&](const Failure&) {
            mass->Free();
            moment->Free();
          });
      mass->Free();
      moment->Free();
      ReadValueInto(reader, fCofMX);
      ReadValueInto(reader, fCofMY);
      Changed(fCofMX);
      for (TEquation* v : {fStaticFriction, fKineticFriction, fElasticity, fCharge, fSpareValue1, fSpareValue2}) {
        ReadValueInto(reader, v);
        // For fCharge this also works out the charge sign again.
        Changed(v);
      }
      fEngineWord = reader->ReadShort();
      SetAnchorMode(reader->ReadShort());
      reader->SkipReserved(3);
      // Links already heard of the pose above, when the centre of mass and anchor mode were still
      // the former ones; they are told once more now that the whole record is in place.
      for (TLink* o : LinksSnapshot()) o->LinkMoved(this);
      return 1;
    }
    case kMassRecord: {
      fPenWidth = reader->ReadShort();
      fFilled = reader->ReadBoolean();
      int16_t pattern = reader->ReadShort();
      // Whether there is a fill is kept in fFilled, so the pattern itself has no zero: a stored 0
      // becomes 1 and a stored 30 becomes 24.
      fPattern = std::clamp<int16_t>(pattern, 1, kPatternCount);
      fFillColor = reader->ReadColor();
      fShowCharge = reader->ReadBoolean();
      fShowCofM = reader->ReadBoolean();
      uint8_t flags = reader->ReadByte();
      // Bit 0 is the outline, bit 1 the trail and bit 2 the track: a byte of 5 turns outline and
      // track on and trail off.
      fTrackOutline = flags & 1;
      fTrail = (flags >> 1) & 1;
      fTrack = (flags >> 2) & 1;
      fMaterial = reader->ReadShort();
      // Without a material there is no library density to derive the mass from, so the mass in the
      // body record has to stand.
      if (fMaterial == 0) fMassGiven = 1;
      // Through SetMomentModel, so that a live body read again (undo) drops a stale given moment.
      int16_t model = reader->ReadShort();
      // A stored model of 0 is taken as a given moment.
      SetMomentModel(model == 0 ? int16_t(kMomentGiven) : model);
      reader->SkipReserved(1);
      return 1;
    }
    case kPositionRecord:
      ReadValueInto(reader, fX);
      ReadValueInto(reader, fY);
      ReadValueInto(reader, fAngle);
      reader->SkipReserved(1);
      Changed(fX);
      return 1;
    case kVelocityRecord:
      ReadValueInto(reader, fVX);
      ReadValueInto(reader, fVY);
      ReadValueInto(reader, fOmega);
      reader->SkipReserved(1);
      Changed(fVX);
      return 1;
    case kShapeUndoRecord:
      // Nothing is taken from the stream here. The radius comes from fBox as it stands, so the box
      // must already have its restored size; then the mass model and the window caches are marked
      // for computing again.
      CalcRadius();
      ShapeChanged(1);
      ViewChanged();
      return 1;
    default:
      return TVectorMass::ReadRecord(reader, tag);
  }
}

void TMass::EndRead(TTagReader* reader) {
  TVectorMass::EndRead(reader);
  // A material holds only while the values it sets are its own: a document whose friction,
  // elasticity or charge was changed keeps them (a formula is never replaced by a constant).
  if (fMaterial != 0) {
    MaterialValues m;
    auto same = [](const TEquation* e, Extended v) { return IsConst(e) && e->fValue == v; };
    // Density is not compared because the records do not carry it; SetMaterial below takes it from
    // the library. That call does nothing once the material has been cleared, so the mass read is
    // then kept.
    if (LoadMaterial(fMaterial, &m) &&
        !(same(fStaticFriction, m.staticFriction) && same(fKineticFriction, m.kineticFriction) &&
          same(fElasticity, m.elasticity) && same(fCharge, m.charge) && IsConst(fMassValue)))
      ClearMaterial();
  }
  // The mass and the moment that follow from the shape are computed again from the values
  // read: where the stream held them in single precision, the computation from single-precision
  // sizes can differ from them in their last bits, and the values the record held stand.
  SetMaterial(fMaterial);
  // Marks the moment for computing on demand, unless the model says it was given.
  SetMomentModel(fMomentModel);
}

void TMass::WriteRecord(int16_t tag, TTagWriter* writer) {
  switch (tag) {
    case kBodyRecord:
      for (TEquation* v : {fX, fY, fAngle, fVX, fVY, fOmega}) writer->WriteValue(*v);
      // Mass and moment go through their getters, since they may be waiting to be computed after a
      // shape change; the other values are stored ready to write.
      writer->WriteValue(*GetMassValue());
      writer->WriteValue(*GetMomentValue());
      for (TEquation* v : {fCofMX, fCofMY, fStaticFriction, fKineticFriction, fElasticity, fCharge,
                           fSpareValue1, fSpareValue2})
        writer->WriteValue(*v);
      writer->WriteShort(fEngineWord);
      writer->WriteShort(fAnchorMode);
      writer->WriteReserved(3);
      break;
    case kMassRecord:
      writer->WriteShort(fPenWidth);
      writer->WriteBoolean(fFilled);
      writer->WriteShort(fPattern);
      writer->WriteColor(fFillColor);
      writer->WriteBoolean(fShowCharge);
      writer->WriteBoolean(fShowCofM);
      // The same bits ReadRecord takes apart: outline and track without trail give 1 + 4 = 5.
      writer->WriteByte(static_cast<uint8_t>((fTrackOutline ? 1 : 0) | (fTrail ? 2 : 0) | (fTrack ? 4 : 0)));
      writer->WriteShort(fMaterial);
      writer->WriteShort(fMomentModel);
      writer->WriteReserved(1);
      break;
    case kPositionRecord:
      for (TEquation* v : {fX, fY, fAngle}) writer->WriteValue(*v);
      writer->WriteReserved(1);
      break;
    case kVelocityRecord:
      for (TEquation* v : {fVX, fVY, fOmega}) writer->WriteValue(*v);
      writer->WriteReserved(1);
      break;
    default:
      TVectorMass::WriteRecord(tag, writer);
  }
}

void TMass::WriteRecords(TTagWriter* writer) {
  // Outside a document, bodies that are not in the engine are left out altogether, the base class
  // records included.
  if (!writer->fDocument && !IsEngineBody()) return;
  // The mass record goes first, so on reading the material and moment model are known before the
  // body record brings the mass and moment. The other way round, SetMomentModel would mark the
  // moment just read as invalid.
  writer->WriteTag(kMassRecord, this);
  writer->WriteTag(kBodyRecord, this);
  TVectorMass::WriteRecords(writer);
}

// CountValues, WriteValues, ReadValues and TellFrame have to agree: the charge takes one place,
// ahead of the base class values, and only while it is a formula. If one of them differed, the
// values after it would be shifted.
int16_t TMass::CountValues() {
  return static_cast<int16_t>(TVectorMass::CountValues() + (fCharge->IsFormula() ? 1 : 0));
}

void TMass::WriteValues(TTagWriter* writer) {
  if (fCharge->IsFormula()) {
    PString text = GetReferenceText();
    PStrAppend(text, PString(".charge"));
    writer->WriteValueText(text);
  }
  TVectorMass::WriteValues(writer);
}

void TMass::ReadValues(TTagReader* reader, int16_t count) {
  // The charge's own entry is passed over and taken off the count, so the base class gets just the
  // values that are its own. A count of 0 reads nothing here.
  if (fCharge->IsFormula() && count > 0) {
    reader->SkipValue();
    --count;
  }
  TVectorMass::ReadValues(reader, count);
}

void TMass::TellFrame(int16_t code, THistoryCursor* cursor) {
  if (fCharge->IsFormula() && cursor) {
    // Read first, then advance, so the base class finds the cursor at its own first value. The
    // sign is taken from the recorded number because UpdateChargeSign calls any formula neutral.
    // Without a cursor the charge stays as it is.
    Extended q = HistoryReadValue(cursor);
    fCharge->StoreValue(q);
    fChargeSign = q > 0 ? 2 : q < 0 ? 0 : 1;
    HistoryNextValue(cursor);
  }
  TVectorMass::TellFrame(code, cursor);
}

// ---- vector things ----

void TMass::GetVelocityValues(TEquation* values[3]) {
  // These are the body's own equations, not copies: the body keeps ownership and frees them in its
  // destructor.
  values[0] = fVX;
  values[1] = fVY;
  values[2] = fOmega;
}

void TMass::SetVelocity(const ExtVector& v) {
  fVX->SetValue(v.x);
  fVY->SetValue(v.y);
  // One notice covers both components; the angular velocity is left as it is.
  Changed(fVX);
}

// ---- pose and geometry ----

void TMass::SetFrameState(const ExtTriple& pose, const ExtTriple& velocity, Extended cosine, Extended sine) {
  // Clears the caches before the transform is written: PoseChanged at the end would throw away the
  // transform just stored. The cosine and sine have to belong to the angle in pose.third, since
  // nothing here derives them from it.
  PoseChanged();
  fBodyToWorld = TransformRecord{cosine, sine, pose.x, pose.y, pose.third, 1, 0};
  fX->StoreValue(pose.x);
  fY->StoreValue(pose.y);
  fAngle->StoreValue(pose.third);
  fVX->StoreValue(velocity.x);
  fVY->StoreValue(velocity.y);
  fOmega->StoreValue(velocity.third);
  fBodyToWorldValid = 1;
}

void TMass::BuildBodyToWorld() {
  // The transform comes from the numbers in fX, fY and fAngle, so code that stores into these has
  // to call PoseChanged, or the former transform goes on being used.
  if (fBodyToWorldValid) return;
  TransformFromPose(ExtTriple{fX->fValue, fY->fValue, fAngle->fValue}, &fBodyToWorld);
  fBodyToWorldValid = 1;
}

void TMass::GetBodyToWorld(TransformRecord* out) {
  BuildBodyToWorld();
  *out = fBodyToWorld;
}

void TMass::BuildWorldToBody() {
  // The inverse counts only while the transform it was made from is valid as well.
  if (fWorldToBodyValid && fBodyToWorldValid) return;
  TransformRecord t;
  GetBodyToWorld(&t);
  TransformInvert(t, &fWorldToBody);
  fWorldToBodyValid = 1;
}

void TMass::GetWorldToBody(TransformRecord* out) {
  BuildWorldToBody();
  *out = fWorldToBody;
}

void TMass::PrepareScreen(const TransformRecord& view) {
  // A transform already made is kept even if view differs from the one it was made with, so a
  // change of view takes effect only after ViewChanged. BuildScreenToBody, GetScreenCorners,
  // CalcOriginQDPos and LocalToQD do not check this flag and rely on this call having come first.
  if (fBodyToScreenValid) return;
  TWorld* w = WorldOf(this);
  // The world may supply the transform itself; without a world, or when it supplies none, the view
  // is applied after the body's own transform.
  if (!w || !w->GetFollowedTransform(this, &fBodyToScreen)) {
    TransformRecord bodyToWorld;
    GetBodyToWorld(&bodyToWorld);
    TransformCompose(view, bodyToWorld, &fBodyToScreen);
  }
  fBodyToScreenValid = 1;
}

void TMass::BuildScreenToBody() {
  if (fScreenToBodyValid) return;
  TransformInvert(fBodyToScreen, &fScreenToBody);
  fScreenToBodyValid = 1;
}

void TMass::GetScreenToBody(TransformRecord* out) {
  BuildScreenToBody();
  *out = fScreenToBody;
}

void TMass::GetWorldPose(ExtTriple* out, int16_t withAngle) {
  TransformRecord t;
  GetBodyToWorld(&t);
  ExtTriple pose;
  TransformGetPose(t, &pose);
  out->x = pose.x;
  out->y = pose.y;
  // Without withAngle, out->third keeps what the caller had there.
  if (withAngle) out->third = pose.third;
}

void TMass::LocalToWorld(ExtTriple* v, int16_t withAngle) {
  // Without the angle, v is moved as a point and its third part is untouched; with it, the whole
  // pose is transformed. The result replaces v in both cases, and WorldToLocal mirrors this.
  if (!withAngle) {
    ExtVector p{v->x, v->y};
    LocalToWorldPoint(&p);
    v->x = p.x;
    v->y = p.y;
    return;
  }
  TransformRecord t;
  GetBodyToWorld(&t);
  TransformPose(t, *v, v);
}

void TMass::WorldToLocal(ExtTriple* v, int16_t withAngle) {
  if (!withAngle) {
    ExtVector p{v->x, v->y};
    WorldToLocalPoint(&p);
    v->x = p.x;
    v->y = p.y;
    return;
  }
  TransformRecord t;
  GetWorldToBody(&t);
  TransformPose(t, *v, v);
}

void TMass::LocalToWorldPoint(ExtVector* v) {
  TransformRecord t;
  GetBodyToWorld(&t);
  TransformPoint(t, *v, v);
}

void TMass::WorldToLocalPoint(ExtVector* v) {
  TransformRecord t;
  GetWorldToBody(&t);
  TransformPoint(t, *v, v);
}

void TMass::ScreenToLocal(SKPoint p, ExtTriple* out, int16_t withAngle) {
  BuildScreenToBody();
  ExtVector v;
  TransformShortPoint(fScreenToBody, p, &v);
  out->x = v.x;
  out->y = v.y;
  // This is the rotation of the screen-to-body transform itself, since a screen point has no angle
  // of its own.
  if (withAngle) out->third = fScreenToBody.angle;
}

void TMass::LocalToQD(const ExtVector& v, SKPoint* out) { TransformToIntPoint(fBodyToScreen, v, out); }

void TMass::SetWorldPose(const ExtTriple& pose) {
  fX->StoreValue(pose.x);
  fY->StoreValue(pose.y);
  fAngle->StoreValue(pose.third);
  // Drops the caches of the body and its points, but does not go through Changed, so links get no
  // LinkMoved from here.
  PoseChanged();
}

void TMass::MoveWorldBy(const ExtVector& d) {
  const Extended dx = d.x, dy = d.y;
  fX->StoreValue(fX->fValue + dx);
  fY->StoreValue(fY->fValue + dy);
  // A move leaves the rotation alone, so adding d gives the same transform as building it from the
  // new position, without working out the sine and cosine again.
  if (fBodyToWorldValid) {
    // Translated in place; the inverse and the window caches are rebuilt from it when asked.
    fBodyToWorld.tx += dx;
    fBodyToWorld.ty += dy;
    fWorldToBodyValid = 0;
    ViewChanged();
    // The points are told separately because ViewChanged reaches them only if the screen transform
    // was valid.
    for (TPoint* p : std::vector<TPoint*>(fPoints)) p->PoseChanged();
  } else {
    PoseChanged();
  }
}

void TMass::SetAngle(Extended angle) {
  fAngle->StoreValue(angle);
  PoseChanged();
}

Extended TMass::GetAngle() { return fAngle->fValue; }

// Call after storing into fX, fY or fAngle. Points are told whether or not anything was cached, as
// their positions depend on the body's pose.
void TMass::PoseChanged() {
  fBodyToWorldValid = 0;
  fWorldToBodyValid = 0;
  ViewChanged();
  for (TPoint* p : std::vector<TPoint*>(fPoints)) p->PoseChanged();
}

void TMass::ViewChanged() {
  fOriginValid = 0;
  // Corners and the inverse are made from the screen transform, so if that is already invalid they
  // are too, and the points have been told before. This keeps repeated moves between two redraws
  // cheap.
  if (fBodyToScreenValid) {
    fBodyToScreenValid = 0;
    fScreenToBodyValid = 0;
    fScreenCornersValid = 0;
    for (TPoint* p : std::vector<TPoint*>(fPoints)) p->ViewChanged();
  }
}

void TMass::GetScreenCorners(SKPoint corners[4]) {
  if (!fScreenCornersValid) {
    // Opposite corners come first: left top, right bottom, right top, left bottom. HitHandle and
    // IsTinyOnScreen depend on this order.
    const ExtVector box[4] = {{fBox.left, fBox.top}, {fBox.right, fBox.bottom}, {fBox.right, fBox.top},
                              {fBox.left, fBox.bottom}};
    for (int i = 0; i < 4; ++i) TransformToIntPoint(fBodyToScreen, box[i], &fScreenCorners[i]);
    fScreenCornersValid = 1;
  }
  for (int i = 0; i < 4; ++i) corners[i] = fScreenCorners[i];
}

void TMass::CalcOriginQDPos() {
  if (fOriginValid) return;
  // The position is kept both as a vector and as a window point, for GetOriginScreen and GetQDPos.
  TransformGetTranslation(fBodyToScreen, &fOriginScreen);
  fOriginQDPos = VectorToPoint(fOriginScreen);
  fOriginValid = 1;
}

SKPoint TMass::GetQDPos() {
  CalcOriginQDPos();
  return fOriginQDPos;
}

ExtVector TMass::GetOriginScreen() {
  CalcOriginQDPos();
  return fOriginScreen;
}

void TMass::CalcRadius() {
  // The reach is taken along the axes, not to a corner: a box from -3 to 3 across and -2 to 2 up
  // gives 3, and 9 is stored. It has to be called again whenever fBox changes.
  Extended r = std::max({fBox.top, -fBox.bottom, -fBox.left, fBox.right});
  fRadiusSquared = r * r;
}

void TMass::GetWorldBounds(ExtVector* first, ExtVector* second) {
  // A square about the body's origin, wide enough for its farthest side; the angle plays no part.
  // With the origin at (10, 5) and a reach of 3, first is (7, 8), the top left, and second is (13,
  // 2), the bottom right.
  Extended r = std::max({std::fabs(fBox.left), std::fabs(fBox.top), std::fabs(fBox.right), std::fabs(fBox.bottom)});
  ExtTriple pose;
  GetWorldPose(&pose, 0);
  *first = {pose.x - r, pose.y + r};
  *second = {pose.x + r, pose.y - r};
}

ExtVector TMass::GetBoxSize() { return {std::fabs(fBox.right - fBox.left), std::fabs(fBox.bottom - fBox.top)}; }

ExtVector TMass::GetLocalCofM() { return {fCofMX->fValue, fCofMY->fValue}; }

ExtVector TMass::GetWorldCofM() {
  ExtVector c = GetLocalCofM();
  LocalToWorldPoint(&c);
  return c;
}

bool TMass::Vect2Inside(const ExtVector& p) { return VectorInRect(p, fBox); }

bool TMass::HitTest(SKPoint p) {
  // The point is then taken into body coordinates, where the box is upright however the body is
  // turned. This needs the screen transform from PrepareScreen.
  if (!MayContain(p)) return false;
  ExtTriple local{};
  ScreenToLocal(p, &local, 0);
  return Vect2Inside({local.x, local.y});
}

bool TMass::HitHandle(SKPoint p, int16_t* handle) {
  SKPoint corners[4];
  GetScreenCorners(corners);
  // Turns the corner order of GetScreenCorners into handle numbers: left top 0, right top 1, left
  // bottom 2, right bottom 3.
  static const int16_t kHandleOfCorner[4] = {0, 3, 1, 2};
  for (int i = 0; i < 4; ++i) {
    int dh = SKPointH(p) - SKPointH(corners[i]), dv = SKPointV(p) - SKPointV(corners[i]);
    // Accepts a square of 7 by 7 pixels about a corner. Where handles overlap the first in corner
    // order wins, and on a miss *handle is left unset.
    if (dh >= -3 && dh <= 3 && dv >= -3 && dv <= 3) {
      *handle = kHandleOfCorner[i];
      return true;
    }
  }
  return false;
}

bool TMass::IsTinyOnScreen() {
  SKPoint c[4];
  GetScreenCorners(c);
  auto small = [](SKPoint a, SKPoint b) {
    return std::abs(SKPointH(a) - SKPointH(b)) < 9 && std::abs(SKPointV(a) - SKPointV(b)) < 9;
  };
  // Compares the left top corner with the opposite one and with the right top one. A distance of 8
  // pixels in both directions still counts as tiny, 9 in either does not.
  return small(c[0], c[1]) && small(c[0], c[2]);
}

const char* TMass::MarkIcon() const {
  // A charge sign takes precedence over the centre mark. A neutral charge falls through to it, and
  // null means no mark at all.
  if (fShowCharge && fChargeSign == 0) return "MinusIcon";
  if (fShowCharge && fChargeSign == 2) return "PlusIcon";
  return fShowCofM ? "COMIcon" : nullptr;
}

// ---- input menus ----

ExtRect TMass::GetWorldExtent() {
  ExtRect extent{};
  bool any = false;
  auto add = [&](TMass* m) {
    ExtVector a, b;
    m->GetWorldBounds(&a, &b);
    ExtRect r{a.x, a.y, b.x, b.y};
    // The first body replaces the zero rectangle instead of being merged with it; otherwise bodies
    // lying between 5 and 7 would give an extent from 0 to 7.
    if (!any) {
      extent = r;
      any = true;
      return;
    }
    extent.left = std::min(extent.left, r.left);
    extent.right = std::max(extent.right, r.right);
    extent.bottom = std::min(extent.bottom, r.bottom);
    extent.top = std::max(extent.top, r.top);
  };
  TLink* owner = GetOwner();
  // Takes in the owner's bodies with a nonzero id. When there is no separate owner, or none of its
  // bodies qualifies, the extent is this body's own.
  if (owner && owner != this) {
    for (TLink* o : owner->LinksSnapshot())
      if (auto* m = dynamic_cast<TMass*>(o); m && m->fID != 0) add(m);
  }
  if (!any) add(this);
  return extent;
}

void TMass::SetupMenus() {
  TVectorMass::SetupMenus();
  // Every body of the world passes here: the commands go by whether any body is selected, not
  // by which body came last.
  bool on = IsSelected();
  // If the owner is not a TXWorld the cast gives null, and this body's own selection decides
  // alone.
  if (auto* world = dynamic_cast<TXWorld*>(fOwner); world && !on)
    for (TDrawLink* o : world->Selection()) on = on || o->IsMember(kMassClass);
  for (int16_t command : {cBodyDialog, cBodyMotionDialog, cBodyInertiaDialog}) EnableCommand(command, on ? 1 : 0);
}

bool TMass::ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                       Extended* old2, int32_t, Extended* low1, Extended* high1, Extended* low2,
                       Extended* high2) {
  // Ranges from a former value are ordered, so that a negative value gives a proper range.
  auto fromOld = [&](Extended old) {
    *low1 = std::min(old / 100, old);
    *high1 = std::max(old / 100, old);
  };
  // A case that handles the command replaces the body's value with a formula, hands back the
  // former value and returns true. Cases that suggest no range leave the range arguments as the
  // caller set them.
  switch (item) {
    case cDefineX: {
      SetValueFormula(fX, name1, old1);
      // The range covers at least -6 to 6 and widens to take in the bodies: an extent from -9 to 4
      // gives -9 to 6.
      ExtRect e = GetWorldExtent();
      *low1 = std::min(e.left, -6.0L);
      *high1 = std::max(e.right, 6.0L);
      return true;
    }
    case cDefineY: {
      SetValueFormula(fY, name1, old1);
      ExtRect e = GetWorldExtent();
      *low1 = std::min(e.bottom, -6.0L);
      *high1 = std::max(e.top, 6.0L);
      return true;
    }
    case cDefineAngle:
      SetValueFormula(fAngle, name1, old1);
      *low1 = 0;
      *high1 = 2 * kPi;
      return true;
    case cDefineVelocity:
      SetValueFormula(fVX, name1, old1);
      SetValueFormula(fVY, name2, old2);
      return true;
    case cDefineSpeedAndDirection: {
      ExtVector v = GetWorldPosition();  // a component already a formula keeps the position
      PString fx = name1, fy = name1;
      // With the names a and b the components become "a * cos(b)" and "a * sin(b)", so both inputs
      // drive both components.
      PStrConcat(fx, PString(" * cos("), name2, PString(")"));
      PStrConcat(fy, PString(" * sin("), name2, PString(")"));
      SetValueFormula(fVX, fx, &v.x);
      SetValueFormula(fVY, fy, &v.y);
      // The former components are turned into speed and direction to match the two inputs: 3 and 4
      // give a speed of 5.
      VectorToPolar(&v);
      *old1 = v.x;
      *old2 = v.y;
      *low1 = 0;
      *high1 = 10;
      *low2 = 0;
      *high2 = kPi / 2;
      return true;
    }
    case cDefineVX:
    case cDefineVY: {
      TEquation* field = item == cDefineVX ? fVX : fVY;
      // Taken before the formula replaces it, so that the range can include the former value: 25
      // gives -10 to 25.
      Extended v = field->fValue;
      SetValueFormula(field, name1, old1);
      *low1 = std::min(v, -10.0L);
      *high1 = std::max(v, 10.0L);
      return true;
    }
    case cDefineAngularVelocity:
      SetValueFormula(fOmega, name1, old1);
      *low1 = -2 * kPi;
      *high1 = 2 * kPi;
      return true;
    case cDefineMass:
    case cDefineMoment: {
      bool mass = item == cDefineMass;
      *old1 = mass ? GetMass() : GetMoment();
      // The former number was fetched above through the getter, which needs the old equation still
      // in place. The given flags are set before Changed, which may lead to CalcMoment; without
      // them a moment from the shape could be written over the formula.
      if (mass) {
        SetMassFormula(name1);
        fMassGiven = 1;
      } else {
        SetMomentFormula(name1);
        fMomentGiven = 1;
      }
      ClearMaterial();
      // Set for a mass input too, since CalcMoment does not compute a moment from the shape while
      // the mass is a formula.
      fMomentModel = kMomentGiven;
      Changed(mass ? fMassValue : fMomentValue);
      // A former mass of 50 gives a range from 0.5 to 50.
      fromOld(*old1);
      return true;
    }
    case cDefineStaticFriction:
    case cDefineKineticFriction:
    case cDefineElasticity:
    case cDefineCharge: {
      // A material no longer holds once a value it set follows an input.
      TEquation* field = item == cDefineStaticFriction ? fStaticFriction
                         : item == cDefineKineticFriction ? fKineticFriction
                         : item == cDefineElasticity ? fElasticity
                                        : fCharge;
      SetValueFormula(field, name1, old1);
      ClearMaterial();
      // Only the charge gets a range from its former value: -50 gives -50 to -0.5. Frictions and
      // elasticity keep the caller's range.
      if (item == cDefineCharge) fromOld(*old1);
      return true;
    }
    default:
      return false;
  }
}
