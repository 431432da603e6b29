/*
 * Keeps the settings for drawing vectors in a world, finds the force fields those vectors depend
 * on, and draws and hit-tests the arrows. Property edits, scale changes and record reads end in
 * SettingsChanged, which passes the change to the world's bodies and points and then has the world
 * redraw. The link callbacks fill four cached field references, which the per-kind queries read
 * without searching. RegisterVectorHandler must run before arrows with component names are drawn,
 * because their suffixes come from the name table it loads. Arrows go through a TVectorCanvas, so
 * the same geometry works for the screen port and for other canvases.
 */
#include "world/vectorhandler.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "toolbox/fonts.h"
#include "toolbox/menus.h"
#include "toolbox/port.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"
#include "world/drawworld.h"
#include "world/property_table.h"
#include "world/unitcode.h"
#include "world/vectorthing.h"
#include "world/forcefields.h"

// Filled by RegisterVectorHandler and emptied by ExitVectorModule. Indexes 11 and 12 are the
// suffixes DrawArrow appends to a vector's name for its x and y components.
PString gVectorNames[13];
// Nonzero makes DrawVectorLabel ask for XOR drawing. It is module-wide state, so whoever sets it
// must put it back before ordinary labels are drawn.
int16_t gVectorXorMode = 0;

namespace {
constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }
int16_t H(SKPoint p) { return SKPointH(p); }
int16_t V(SKPoint p) { return SKPointV(p); }
int16_t S16(int32_t v) { return static_cast<int16_t>(v); }
}  // namespace

void RegisterVectorHandler() {
  // The factory allocates with nothrow, so running out of memory gives a null object here instead
  // of an exception.
  skRegisterClass(PString("TGlobalVectorHandler"), C("svgd"), TGlobalVectorHandler::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TGlobalVectorHandler(); },
                  sizeof(TGlobalVectorHandler));
  // The string list counts from 1 and the array from 0, hence the i - 1. The resource error is
  // checked after each string, so a failed load is reported before the next one can hide it.
  for (int i = 1; i <= 13; ++i) {
    skGetIndString(gVectorNames[i - 1], kVectorNameList, i);
    FailOnResourceError();
  }
}

void DrawVectorLabel(const PString& text, int16_t h, int16_t v) { skDrawLabel(text, h, v, gVectorXorMode != 0); }

void ExitVectorModule() {
  for (PString& name : gVectorNames) name = PString();
}

void TPortVectorCanvas::MoveTo(int16_t h, int16_t v) { skMoveTo(h, v); }
void TPortVectorCanvas::LineTo(int16_t h, int16_t v) { skLineTo(h, v); }
void TPortVectorCanvas::Line(int16_t dh, int16_t dv) { skLine(dh, dv); }
void TPortVectorCanvas::PaintOval(int16_t l, int16_t t, int16_t r, int16_t b) {
  SKRect rect{l, t, r, b};
  skPaintOval(&rect);
}
void TPortVectorCanvas::DrawLabel(const PString& text, int16_t h, int16_t v) { DrawVectorLabel(text, h, v); }

// Hook that builds the command for the two vector dialogs. While it is null, SetupMenus disables
// both items and DoMenuCommand hands their commands to the base class.
TCommand* (*gVectorDialogCommandMaker)(int16_t command, TLink* handler) = nullptr;

TCommand* TGlobalVectorHandler::DoMenuCommand(int16_t command, int16_t* out) {
  // The flag in *out is set here just when the hook takes the command; on the other path the base
  // class decides what it holds.
  if ((command == kVectorSettingsDialog || command == kVectorCompactDialog) && gVectorDialogCommandMaker) {
    *out = 1;
    return gVectorDialogCommandMaker(command, this);
  }
  return TVectorHandlerBase::DoMenuCommand(command, out);
}

void TGlobalVectorHandler::SetupMenus() {
  // The base class sets up its menus first, so the two states set below are the ones that remain.
  TVectorHandlerBase::SetupMenus();
  const int16_t on = gVectorDialogCommandMaker ? 1 : 0;
  EnableCommand(kVectorSettingsDialog, on);
  EnableCommand(kVectorCompactDialog, on);
}

TGlobalVectorHandler* NewGlobalVectorHandler() {
  auto* h = new (std::nothrow) TGlobalVectorHandler();
  return InitializeOrFree(h, [](TGlobalVectorHandler& o) { o.Initialize(); });
}


// By default an arrow shows its magnitude and name but no components. A scale is arrow length per
// unit of value: at 0.2 a velocity of 10 gives an arrow of length 2. The members are set before
// the base class initializes, so code it calls already finds valid settings and null field
// references.
void TGlobalVectorHandler::Initialize() {
  fLinkedToWorld = fFieldsMissing = 0;
  fAirField = fElectricField = fGravityField = fCustomField = nullptr;
  fShowXComponent = 0;
  fShowYComponent = 0;
  fShowMagnitude = 1;
  fShowNames = 1;
  fVelocityColor = fAccelerationColor = fForceColor = SKColor{0, 0, 0};
  fVelocityScale = 0.2L;
  fAccelerationScale = 0.13L;
  fForceScale = 0.13L;
  fSumContactForces = fDrawFromObject = fVectorPenWidth = 1;
  TVectorHandlerBase::Initialize();
}

// ---- properties ----

namespace {

// Of the three components shown (x, y, magnitude) the last one cannot be switched off.
int16_t KeepsLastComponent(const TGlobalVectorHandler& h, int i) {
  const int16_t shown[3] = {h.fShowXComponent, h.fShowYComponent, h.fShowMagnitude};
  // Answers 0 (disabled) when component i is the sole one shown, otherwise -1 (enabled). The
  // modulo picks the other two: with x, y, magnitude = 0, 0, 1, index 2 looks at 0 and 1, finds
  // both off and gives 0, while index 0 gives -1 and x can still be switched on.
  return shown[i] && !shown[(i + 1) % 3] && !shown[(i + 2) % 3] ? 0 : -1;
}

// The vector settings: which parts of an arrow show, how contact forces sum and where the
// arrows start, the scale of each family, the pen and the colours. Any change is redrawn.
const TPropertyTable<TGlobalVectorHandler>& VectorProperties() {
  using H = TGlobalVectorHandler;
  using K = PropertyKind;
  constexpr auto settingsChanged = [](H& h) { h.SettingsChanged(0); };
  // The radio rows work in pairs on one member: d1 and d2 on fSumContactForces, d3 and d4 on
  // fDrawFromObject. Their setters ignore the number passed and store their own choice, so
  // selecting one button deselects its partner. A new setting needs a row here, a default in
  // Initialize and a place in both record methods.
  static constexpr TPropertyRow<H> kRows[] = {
      {.code = C("vdCx"), .kind = K::kBoolean, .number = &H::fShowXComponent,
       .enabledOf = [](H& h) { return KeepsLastComponent(h, 0); }, .changed = settingsChanged},
      {.code = C("vdCy"), .kind = K::kBoolean, .number = &H::fShowYComponent,
       .enabledOf = [](H& h) { return KeepsLastComponent(h, 1); }, .changed = settingsChanged},
      {.code = C("vdCm"), .kind = K::kBoolean, .number = &H::fShowMagnitude,
       .enabledOf = [](H& h) { return KeepsLastComponent(h, 2); }, .changed = settingsChanged},
      {.code = C("vdCn"), .kind = K::kBoolean, .number = &H::fShowNames, .changed = settingsChanged},

      {.code = C("d1  "), .kind = K::kRadio, .getNumber = [](H& h) -> int16_t { return h.fSumContactForces == 1; },
       .setNumber = [](H& h, int16_t) { h.fSumContactForces = 1; }, .changed = settingsChanged},
      {.code = C("d2  "), .kind = K::kRadio, .getNumber = [](H& h) -> int16_t { return h.fSumContactForces != 1; },
       .setNumber = [](H& h, int16_t) { h.fSumContactForces = 0; }, .changed = settingsChanged},
      {.code = C("d3  "), .kind = K::kRadio, .getNumber = [](H& h) -> int16_t { return h.fDrawFromObject == 1; },
       .setNumber = [](H& h, int16_t) { h.fDrawFromObject = 1; }, .changed = settingsChanged},
      {.code = C("d4  "), .kind = K::kRadio, .getNumber = [](H& h) -> int16_t { return h.fDrawFromObject != 1; },
       .setNumber = [](H& h, int16_t) { h.fDrawFromObject = 0; }, .changed = settingsChanged},

      {.code = C("vly "), .kind = K::kReal, .flags = kPropertyNonNegative, .unit = units::kPerLength,
       .real = &H::fVelocityScale, .changed = settingsChanged},
      {.code = C("acc "), .kind = K::kReal, .flags = kPropertyNonNegative, .unit = units::kPerLength,
       .real = &H::fAccelerationScale, .changed = settingsChanged},
      {.code = C("frc "), .kind = K::kReal, .flags = kPropertyNonNegative, .unit = units::kPerLength,
       .real = &H::fForceScale, .changed = settingsChanged},

      {.code = C("vd  "), .kind = K::kPopup, .number = &H::fVectorPenWidth, .changed = settingsChanged},

      {.code = C("Clrv"), .kind = K::kColor, .color = &H::fVelocityColor, .changed = settingsChanged},
      {.code = C("Clra"), .kind = K::kColor, .color = &H::fAccelerationColor, .changed = settingsChanged},
      {.code = C("Clrf"), .kind = K::kColor, .color = &H::fForceColor, .changed = settingsChanged},
  };
  static constexpr TPropertyTable<H> kTable{kRows};
  return kTable;
}

}  // namespace

// The table is asked first, and a code it has no row for goes to the base class. The other
// property accessors follow the same pattern, so a code in the table hides the same code of that
// kind in the base class.
int16_t TGlobalVectorHandler::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (VectorProperties().GetNumber(*this, code, PropertyKind::kBoolean, value, enabled)) return 1;
  return TVectorHandlerBase::GetBooleanProperty(code, value, enabled);
}

void TGlobalVectorHandler::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (!VectorProperties().SetNumber(*this, code, PropertyKind::kBoolean, value))
    TVectorHandlerBase::SetBooleanProperty(code, value);
}

int16_t TGlobalVectorHandler::GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) {
  if (VectorProperties().GetNumber(*this, code, PropertyKind::kRadio, selected, enabled)) return 1;
  return TVectorHandlerBase::GetRadioProperty(code, selected, enabled);
}

void TGlobalVectorHandler::SelectRadioProperty(FourCharCode code) {
  // Selecting a button carries no value, so 0 is a filler that the radio setters ignore.
  if (!VectorProperties().SetNumber(*this, code, PropertyKind::kRadio, 0)) TVectorHandlerBase::SelectRadioProperty(code);
}

int16_t TGlobalVectorHandler::GetRealProperty(FourCharCode code, Extended* value, Extended* lower,
                                              Extended* upper, UnitCode* unit, int16_t* enabled) {
  int16_t answer = 0;
  // Two results come back: the bool tells whether the table has the code, and answer is what this
  // method must return for it. A code that is found therefore never reaches the base class, even
  // if its answer is 0.
  if (VectorProperties().GetReal(*this, code, &answer, value, lower, upper, unit, enabled)) return answer;
  return TVectorHandlerBase::GetRealProperty(code, value, lower, upper, unit, enabled);
}

void TGlobalVectorHandler::SetRealProperty(FourCharCode code, Extended value) {
  if (!VectorProperties().SetReal(*this, code, value)) TVectorHandlerBase::SetRealProperty(code, value);
}

int16_t TGlobalVectorHandler::GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) {
  if (VectorProperties().GetNumber(*this, code, PropertyKind::kPopup, item, enabled)) return 1;
  return TVectorHandlerBase::GetPopupProperty(code, item, enabled);
}

void TGlobalVectorHandler::SetPopupProperty(FourCharCode code, int16_t item) {
  if (!VectorProperties().SetNumber(*this, code, PropertyKind::kPopup, item))
    TVectorHandlerBase::SetPopupProperty(code, item);
}

int16_t TGlobalVectorHandler::GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) {
  if (VectorProperties().GetColor(*this, code, color, enabled)) return 1;
  return TVectorHandlerBase::GetColorProperty(code, color, enabled);
}

void TGlobalVectorHandler::SetColorProperty(FourCharCode code, const SKColor& color) {
  if (!VectorProperties().SetColor(*this, code, color)) TVectorHandlerBase::SetColorProperty(code, color);
}

// ---- settings ----

void TGlobalVectorHandler::GetFamilyStyle(int16_t kind, SKColor* color, Extended* scale) const {
  // Kinds 0 and 1 have a style of their own, and any other kind counts as a force. ArrowToValue
  // splits its families the same way, so the two must stay in step.
  if (kind == 0) {
    *color = fVelocityColor;
    *scale = fVelocityScale;
  } else if (kind == 1) {
    *color = fAccelerationColor;
    *scale = fAccelerationScale;
  } else {
    *color = fForceColor;
    *scale = fForceScale;
  }
}

// Velocity and acceleration ignore the user's choices: their flags are fixed at 1. Kinds 9 and 10
// follow both settings, while the remaining kinds follow just the one for where the arrow starts
// and keep the sum flag at 1.
void TGlobalVectorHandler::GetKindFlags(int16_t kind, int16_t* sum, int16_t* tail) const {
  if (kind == 0 || kind == 1) {
    *sum = 1;
    *tail = 1;
  } else if (kind == 9 || kind == 10) {
    *sum = fSumContactForces;
    *tail = fDrawFromObject;
  } else {
    *sum = 1;
    *tail = fDrawFromObject;
  }
}

void TGlobalVectorHandler::GetComponents(int16_t* x, int16_t* y, int16_t* magnitude, int16_t* names) const {
  *x = fShowXComponent;
  *y = fShowYComponent;
  *magnitude = fShowMagnitude;
  *names = fShowNames;
}

// Stores the flags without telling anyone. A caller that wants the arrows redrawn must call
// SettingsChanged itself, unlike with SetScales.
void TGlobalVectorHandler::SetComponents(int16_t x, int16_t y, int16_t magnitude, int16_t names) {
  fShowXComponent = x;
  fShowYComponent = y;
  fShowMagnitude = magnitude;
  fShowNames = names;
}

void TGlobalVectorHandler::SetScales(Extended velocity, Extended acceleration, Extended force) {
  // Limits a scale to the range 0 to 1: -0.5 becomes 0 and 3 becomes 1. The record and property
  // paths do not go through this clamp.
  auto clamp = [](Extended s) { return s < 0 ? 0.0L : s > 1.0L ? 1.0L : s; };
  fVelocityScale = clamp(velocity);
  fAccelerationScale = clamp(acceleration);
  fForceScale = clamp(force);
  SettingsChanged(0);
}

// Turns a drawn arrow back into a physical value by dividing by the family's scale: with a
// velocity scale of 0.2, an arrow of (2, 1) means (10, 5).
void TGlobalVectorHandler::ArrowToValue(int16_t family, const ExtVector& arrow, ExtVector* value) const {
  Extended scale = family == 0 ? fVelocityScale : family == 1 ? fAccelerationScale : fForceScale;
  *value = arrow;
  // A scale of 0 draws no length that could be converted back, so the arrow is returned unchanged
  // instead of dividing by zero.
  if (scale != 0) {
    value->x /= scale;
    value->y /= scale;
  }
}

// Calls f for the world's bodies and points that are vector things and skips other objects. If the
// owner is not a world, nothing happens, so callers need no check of their own.
template <class F>
void TGlobalVectorHandler::EachBodyAndPoint(F&& f) {
  auto* world = dynamic_cast<TDrawWorld*>(GetOwner());
  if (!world) return;
  // The iterator takes a plain function and a data pointer, so the lambda cannot capture f; its
  // address travels as data and is cast back. The reference is stripped from F because a pointer
  // to a reference is not a legal type. f must stay alive until the iteration returns.
  world->EachBodyAndPointDo(
      [](TLink* o, void* data) {
        if (auto* thing = dynamic_cast<TVectorThing*>(o)) (*static_cast<std::remove_reference_t<F>*>(data))(thing);
      },
      &f);
}

// Without a world as owner this does nothing, so ReadRecord can call it on a handler that has not
// been attached yet.
void TGlobalVectorHandler::SettingsChanged(int16_t code) {
  auto* world = dynamic_cast<TDrawWorld*>(GetOwner());
  if (!world) return;
  // The things take over the new settings before the world is told that the display changed; the
  // other order could redraw arrows with the old colours and scales.
  EachBodyAndPoint([&](TVectorThing* t) { t->VectorSettingsChanged(code); });
  world->VectorDisplayChanged();
}

// ---- fields ----

TLink* TGlobalVectorHandler::FindField(TLink** reference, int16_t classId) {
  // Looks among the owner's links, which count from 1, and caches the first one of the class. A
  // reference that is already set is returned without a search, and an owner that is the handler
  // itself is not searched.
  TLink* owner = GetOwner();
  if (!*reference && owner && owner != this) {
    for (int32_t i = 1; i <= owner->CountLinks(); ++i) {
      TLink* o = owner->LinkedAt(i);
      if (o->IsMember(classId)) {
        *reference = o;
        break;
      }
    }
  }
  // Remembers that a lookup failed. LinkAdded tests this flag to decide whether the vector things
  // must be told when a field turns up later.
  if (!*reference) fFieldsMissing = 1;
  return *reference;
}

TLink* TGlobalVectorHandler::FindAirField() { return FindField(&fAirField, TAirCnstr::kClassId); }
TLink* TGlobalVectorHandler::FindCustomField() { return FindField(&fCustomField, TCustomCnstr::kClassId); }
TLink* TGlobalVectorHandler::FindElectricField() { return FindField(&fElectricField, TElectCnstr::kClassId); }
TLink* TGlobalVectorHandler::FindGravityField() { return FindField(&fGravityField, TGravCnstr::kClassId); }

// Several kinds can share one field: 3 and 6 use gravity, 5 and 8 the custom field. This reads the
// cached reference and never searches, so the result is null both for a kind without a field and
// for a field not found yet.
TLink* TGlobalVectorHandler::FieldOfKind(int16_t kind) const {
  switch (kind) {
    case 4: return fAirField;
    case 5:
    case 8: return fCustomField;
    case 7: return fElectricField;
    case 3:
    case 6: return fGravityField;
    default: return nullptr;
  }
}

int16_t TGlobalVectorHandler::GetFieldNumber(int16_t kind) const {
  // dynamic_cast of a null pointer gives null, so a missing field needs no separate test: the
  // number is then 0, and in IsFieldOn the answer is false.
  auto* field = dynamic_cast<VectorFieldSource*>(FieldOfKind(kind));
  return field ? field->GetFieldID() : 0;
}

bool TGlobalVectorHandler::IsFieldOn(int16_t kind) const {
  auto* field = dynamic_cast<VectorFieldSource*>(FieldOfKind(kind));
  return field && field->IsInEffect();
}

void TGlobalVectorHandler::LinkAdded(TLink* object) {
  TVectorHandlerBase::LinkAdded(object);
  // The flag makes this happen once, for the first world linked. The handler registers with that
  // world and then looks for fields that were there before it.
  if (object->IsMember(TDrawWorld::kClassId) && !fLinkedToWorld) {
    static_cast<TDrawWorld*>(object)->SetVectorHandler(this);
    fLinkedToWorld = 1;
    if (!fAirField) FindAirField();
    if (!fElectricField) FindElectricField();
    if (!fGravityField) FindGravityField();
    if (!fCustomField) FindCustomField();
    // A null argument tells the things that no particular field was added, since at least one
    // lookup, now or earlier, came up empty.
    if (fFieldsMissing) EachBodyAndPoint([](TVectorThing* t) { t->FieldAdded(nullptr); });
  }
  bool stored = false;
  const struct {
    TLink** reference;
    int16_t classId;
  } fields[4] = {{&fAirField, TAirCnstr::kClassId}, {&fElectricField, TElectCnstr::kClassId},
                 {&fGravityField, TGravCnstr::kClassId}, {&fCustomField, TCustomCnstr::kClassId}};
  for (const auto& f : fields) {
    // The first field of a class keeps its place; a second one of the same class does not replace
    // it and triggers no notice.
    if (object->IsMember(f.classId) && !*f.reference) {
      *f.reference = object;
      stored = true;
    }
  }
  // The things hear of a new field only if an earlier lookup had failed. The reference is stored
  // before the call, so they can already query the field by kind.
  if (stored && fFieldsMissing) EachBodyAndPoint([&](TVectorThing* t) { t->FieldAdded(object); });
}

void TGlobalVectorHandler::LinkChanged(TLink* sender, int16_t code) {
  TVectorHandlerBase::LinkChanged(sender, code);
  TLink** fields[4] = {&fAirField, &fElectricField, &fGravityField, &fCustomField};
  const int16_t classes[4] = {TAirCnstr::kClassId, TElectCnstr::kClassId, TGravCnstr::kClassId, TCustomCnstr::kClassId};
  for (int i = 0; i < 4; ++i) {
    if (!sender->IsMember(classes[i])) continue;
    // A field can report a change before it was ever found, and it is then adopted here.
    if (!*fields[i]) *fields[i] = sender;
    // The things are told about the cached field, which can differ from the sender when the owner
    // holds two fields of one class.
    TLink* note = *fields[i];
    TLink* owner = GetOwner();
    // Without a world there is nobody to tell. The flag keeps the event for later: when the world
    // is linked, LinkAdded sees it and notifies the things.
    if (owner && owner != this && owner->IsMember(TDrawWorld::kClassId))
      EachBodyAndPoint([&](TVectorThing* t) { t->FieldChanged(note); });
    else
      fFieldsMissing = 1;
    // A sender is handled as the first class it matches, and the remaining classes are not tried.
    return;
  }
}

void TGlobalVectorHandler::LinkRemoved(TLink* object) {
  TLink** fields[4] = {&fAirField, &fElectricField, &fGravityField, &fCustomField};
  const int16_t classes[4] = {TAirCnstr::kClassId, TElectCnstr::kClassId, TGravCnstr::kClassId, TCustomCnstr::kClassId};
  TLink* note = nullptr;
  for (int i = 0; i < 4; ++i)
    if (object->IsMember(classes[i]) && *fields[i]) note = *fields[i];
  if (note) {
    // The things are told while the references are still set, so their queries by kind still find
    // the field. The call goes through CatchFailure because the references below must be cleared
    // even if a thing fails.
    CatchFailure([&] { EachBodyAndPoint([&](TVectorThing* t) { t->FieldRemoved(note); }); });
  }
  // A reference never outlives its field: the next lookup finds another field of the class.
  for (TLink** f : fields)
    if (*f == object) *f = nullptr;
  // The base class comes last here, whereas LinkAdded and LinkChanged call it first, so the
  // handler has let go of the object before the base class processes the removal.
  TVectorHandlerBase::LinkRemoved(object);
}

// ---- records ----

int16_t TGlobalVectorHandler::CanRead(int16_t tag) {
  return tag == kVectorSettingsRecord ? 1 : TVectorHandlerBase::CanRead(tag);
}

// The values are read in exactly the order WriteRecord writes them, and the three reserved entries
// must match too. A value added to one side alone would shift everything after it.
int16_t TGlobalVectorHandler::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kVectorSettingsRecord) return TVectorHandlerBase::ReadRecord(reader, tag);
  fShowXComponent = reader->ReadBoolean();
  fShowYComponent = reader->ReadBoolean();
  fShowMagnitude = reader->ReadBoolean();
  fShowNames = reader->ReadBoolean();
  fSumContactForces = reader->ReadBoolean();
  fDrawFromObject = reader->ReadBoolean();
  fVelocityColor = reader->ReadColor();
  fAccelerationColor = reader->ReadColor();
  fForceColor = reader->ReadColor();
  fVelocityScale = reader->ReadExtended();
  fAccelerationScale = reader->ReadExtended();
  fForceScale = reader->ReadExtended();
  fVectorPenWidth = reader->ReadShort();
  // A stored pen width of 0 is replaced by 2, so the setting is never 0 after a read.
  if (fVectorPenWidth == 0) fVectorPenWidth = 2;
  reader->SkipReserved(3);
  SettingsChanged(0);
  return 1;
}

void TGlobalVectorHandler::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kVectorSettingsRecord) return TVectorHandlerBase::WriteRecord(tag, writer);
  writer->WriteBoolean(fShowXComponent);
  writer->WriteBoolean(fShowYComponent);
  writer->WriteBoolean(fShowMagnitude);
  writer->WriteBoolean(fShowNames);
  writer->WriteBoolean(fSumContactForces);
  writer->WriteBoolean(fDrawFromObject);
  writer->WriteColor(fVelocityColor);
  writer->WriteColor(fAccelerationColor);
  writer->WriteColor(fForceColor);
  writer->WriteExtended(fVelocityScale);
  writer->WriteExtended(fAccelerationScale);
  writer->WriteExtended(fForceScale);
  writer->WriteShort(fVectorPenWidth);
  writer->WriteReserved(3);
}

void TGlobalVectorHandler::WriteObject(TTagWriter* writer, int16_t byReference) {
  auto* world = dynamic_cast<TDrawWorld*>(GetOwner());
  // When the handler is the world's own and the world has already been written, it is just marked
  // as written and adds no data. A handler the world does not use, a reference, or a world not
  // written yet takes the normal path.
  if (!byReference && world && world->GetVectorHandler() == this && writer->fWritten.count(world)) {
    writer->MarkWritten(this);
    return;
  }
  TVectorHandlerBase::WriteObject(writer, byReference);
}

void TGlobalVectorHandler::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kVectorSettingsRecord, this);
  TVectorHandlerBase::WriteRecords(writer);
}

// ---- drawing ----

void TGlobalVectorHandler::DrawVector(TVectorCanvas* canvas, SKPoint a, SKPoint b, const PString& name,
                                      bool marksZero) const {
  DrawArrow(canvas, a, b, name, true, fShowXComponent, fShowYComponent, fShowMagnitude, fShowNames,
            marksZero);
}

bool TGlobalVectorHandler::IsTooShort(SKPoint a, SKPoint b) {
  // Both distances must be 5 or less: an arrow of (5, 5) is too short, one of (6, 0) is not. The
  // strokes of an arrowhead are about as long as that and would cover such an arrow.
  return std::abs(H(b) - H(a)) <= 5 && std::abs(V(b) - V(a)) <= 5;
}

void TGlobalVectorHandler::DrawZeroMark(TVectorCanvas* canvas, SKPoint p) const {
  canvas->PaintOval(S16(H(p) - 2), S16(V(p) - 2), S16(H(p) + 2), S16(V(p) + 2));
}

void TGlobalVectorHandler::DrawArrow(TVectorCanvas* canvas, SKPoint a, SKPoint b, const PString& name,
                                     bool useSettings, int16_t showX, int16_t showY,
                                     int16_t showMagnitude, int16_t showNames, bool marksZero) const {
  // With useSettings the four show arguments are overwritten, so whatever the caller passed for
  // them does not matter.
  if (useSettings) GetComponents(&showX, &showY, &showMagnitude, &showNames);
  if (IsTooShort(a, b)) {
    // A vector too short for an arrow leaves a small dot at its start if the caller wants zero
    // marked, and otherwise nothing.
    if (marksZero) DrawZeroMark(canvas, a);
    return;
  }
  if (fVectorPenWidth >= 2) {
    // Moves both ends up and left by half the pen width, rounded down: widths 2 and 3 shift by 1,
    // width 4 by 2. Since both ends move alike, length and direction stay the same.
    int16_t d = static_cast<int16_t>(fVectorPenWidth / 2);
    a = MakeSKPoint(S16(H(a) - d), S16(V(a) - d));
    b = MakeSKPoint(S16(H(b) - d), S16(V(b) - d));
  }
  auto label = [&](const PString& text, int32_t h, int32_t v) {
    canvas->MoveTo(S16(h), S16(v));
    canvas->DrawLabel(text, S16(h), S16(v));
  };
  auto withSuffix = [&](int suffix) {
    // Works on a copy, so the x suffix does not end up in the y label or in the plain name used
    // for the magnitude.
    PString text = name;
    PStrAppend(text, gVectorNames[suffix]);
    return text;
  };
  if (showX) {
    // The x component runs level from the start to the head's horizontal position. The line must
    // end at its tip, because DrawArrowHead draws its first stroke from wherever the pen is.
    canvas->MoveTo(H(a), V(a));
    canvas->LineTo(H(b), V(a));
    DrawArrowHead(canvas, a, b, 0);
    if (showNames) label(withSuffix(11), H(b) + 3, V(a) + 12);
  }
  if (showY) {
    canvas->MoveTo(H(a), V(a));
    canvas->LineTo(H(a), V(b));
    DrawArrowHead(canvas, a, b, 1);
    if (showNames) label(withSuffix(12), H(a) + 3, V(b) - 3);
  }
  if (showMagnitude) {
    canvas->MoveTo(H(a), V(a));
    canvas->LineTo(H(b), V(b));
    DrawArrowHead(canvas, a, b, 2);
    if (showNames) label(name, H(b) + 3, V(b) - 3);
  }
}

// Draws the two strokes of a head for part 0 (x), 1 (y) or 2 (the whole arrow). The first starts
// at the current pen position, so the caller must have just drawn the line to that tip; the pen
// then returns to the tip for the second.
void TGlobalVectorHandler::DrawArrowHead(TVectorCanvas* canvas, SKPoint a, SKPoint b, int16_t part) const {
  if (part == 0) {
    int16_t tipH = H(b), tipV = V(a);
    // The strokes lean back towards the start: left for an arrow pointing right, right otherwise.
    int16_t s = H(a) < H(b) ? -4 : 4;
    canvas->Line(s, -4);
    canvas->MoveTo(tipH, tipV);
    canvas->Line(s, 4);
  } else if (part == 1) {
    int16_t tipH = H(a), tipV = V(b);
    if (V(a) < V(b)) {
      canvas->Line(-4, -4);
      canvas->MoveTo(tipH, tipV);
      canvas->Line(4, -4);
    } else {
      canvas->Line(-4, 4);
      canvas->MoveTo(tipH, tipV);
      canvas->Line(4, 4);
    }
  } else {
    int32_t dh = H(b) - H(a), dv = V(b) - V(a);
    int32_t ra, rb;
    // A nearly vertical arrow gets fixed strokes of 4 by 4. Pointing down they are (4, -4) and
    // (-4, -4), both going up from the tip.
    if (std::abs(dh) < 2) {
      ra = dv > 0 ? 4 : -4;
      rb = dv > 0 ? -4 : 4;
    } else {
      // Turns the reversed direction by 45 degrees and scales it to about 6 pixels. For (30, 0),
      // ra and rb are both -30 and n is 42, so both become -180 / 42 = -4. The strokes are then
      // (-4, -4) and (-4, 4), a head pointing right.
      ra = dv - dh;
      rb = -dh - dv;
      // The squares are summed as doubles because they can exceed 32 bits: distances between
      // 16-bit coordinates can bring ra to 131070.
      int32_t n = static_cast<int32_t>(std::sqrt(static_cast<double>(ra) * ra + static_cast<double>(rb) * rb));
      if (n != 0) {
        ra = 6 * ra / n;
        rb = 6 * rb / n;
      }
    }
    canvas->Line(S16(ra), S16(rb));
    canvas->MoveTo(H(b), V(b));
    // (rb, -ra) is the first stroke turned by a right angle, so the head keeps the same opening
    // whatever the arrow's direction.
    canvas->Line(S16(rb), S16(-ra));
  }
}

// Tests the tips, not the shafts, and just those of components that are shown. On a miss *part is
// left untouched, so the caller must look at the return value first.
bool TGlobalVectorHandler::HitArrow(SKPoint mouse, SKPoint a, SKPoint b, int16_t* part) const {
  auto near = [&](int32_t h, int32_t v) {
    // A square of 10 pixels around the tip, open at the far side: for a tip at 100, positions 95
    // to 104 count.
    return H(mouse) >= h - 5 && H(mouse) < h + 5 && V(mouse) >= v - 5 && V(mouse) < v + 5;
  };
  // The order decides when tips overlap. On a level arrow the x tip and the magnitude tip
  // coincide, and if both are shown the x component is the one grabbed.
  if (fShowXComponent && near(H(b), V(a))) {
    *part = 3;
    return true;
  }
  if (fShowYComponent && near(H(a), V(b))) {
    *part = 4;
    return true;
  }
  if (fShowMagnitude && near(H(b), V(b))) {
    *part = 2;
    return true;
  }
  return false;
}
