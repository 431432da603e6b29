/*
 * Keeps up to eleven arrow entries per world thing and decides when each is built, drawn, saved
 * and freed. A menu command or a request from the world sets a flag for a kind, and ShowVector
 * then builds or drops its entry, which needs the world's vector handler. When a record is read
 * before that handler is known, the rebuild waits until LinkAdded finds it. Bodies also keep
 * gravity and custom forces in one of two slots each, single or pairwise, and move the entry and
 * its flags when the field changes form. The entries' values precede the thing's own in streams
 * and history frames.
 */
#include "world/vectorthing.h"

#include <new>

#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/drawworld.h"
#include "world/historycursor.h"
#include "world/forcefields.h"
#include "world/xworld.h"
#include "world/world_commands.h"

namespace {
// Kinds index the slot arrays directly, so 0 to 10 pass, while -1 and 11 are refused.
bool ValidKind(int16_t kind) { return kind >= 0 && kind < kVectorKinds; }
}  // namespace

// A null link, or one that is no VectorFieldSource, fails the cast and also counts as single, so
// callers may pass whatever link they found.
bool FieldIsSingle(TLink* field) {
  auto* f = dynamic_cast<VectorFieldSource*>(field);
  return !f || f->ActsOnSingleBodies() || !f->IsInEffect();
}

// ---- TVectorThing ----

TVectorThing::~TVectorThing() { RemoveAllVectors(false, true); }

// The slots are set to null without being freed, so this must run before the thing owns any entry.
void TVectorThing::Initialize() {
  fVectorHandler = nullptr;
  fVectorsOff = fVectorCount = fUsesFields = fFieldsSettled = fRebuildPending = fVectorValueCount = 0;
  for (int k = 0; k < kVectorKinds; ++k) {
    fVectors[k] = nullptr;
    fShown[k] = fRequested[k] = fRequestKept[k] = 0;
  }
  TVectorThingBase::Initialize();
}

int16_t TVectorThing::GetCommandState(int16_t command, int16_t* enabled, int16_t* checked) {
  // The three commands from cShowVelocity on map to kinds 0, 1 and 2 by subtraction, so their
  // numbers must stay consecutive and in kind order. The check mark shows the user's choice, not a
  // request by the world.
  if (command >= cShowVelocity && command <= cShowForce) {
    *enabled = 1;
    *checked = fShown[command - cShowVelocity];
    return 1;
  }
  if (command == cHideAllVectors) {
    *enabled = 1;
    *checked = 0;
    return 1;
  }
  return TVectorThingBase::GetCommandState(command, enabled, checked);
}

// The choice is stored before ShowVector runs, and a repeated command with the same state returns
// early, so no entry is rebuilt and no link is told twice. A body's built-in velocity broadcasts
// code 0, other kinds code 1.
void TVectorThing::DoObjectCommand(int16_t command, int16_t on) {
  if (command >= cShowVelocity && command <= cShowForce) {
    int16_t kind = static_cast<int16_t>(command - cShowVelocity);
    if (fShown[kind] == on) return;
    fShown[kind] = on;
    ShowVector(kind, on, 0, kind == 0 && VelocityIsBuiltIn() ? 0 : 1);
    return;
  }
  if (command == cHideAllVectors) {
    if (fVectorsOff) return;
    fVectorsOff = 1;
    // Clears the user's choices but keeps the entries the world requested, which hit testing and
    // dragging still need. DrawVectors is stopped by fVectorsOff until a kind is chosen again.
    RemoveAllVectors(true, false);
    BroadcastToLinks(1);
    return;
  }
  TVectorThingBase::DoObjectCommand(command, on);
}

// The handler is taken from the first drawing world linked. The fields are checked before the
// pending rebuild, because that check decides which slots the gravity and custom choices occupy.
void TVectorThing::LinkAdded(TLink* object) {
  TVectorThingBase::LinkAdded(object);
  if (!fVectorHandler && object->IsMember(TDrawWorld::kClassId)) {
    fVectorHandler = dynamic_cast<TGlobalVectorHandler*>(static_cast<TDrawWorld*>(object)->GetVectorHandler());
    if (fVectorHandler) {
      CheckFields();
      if (fRebuildPending) RebuildVectors();
    }
  }
  if (object->IsMember(TXWorld::kClassId)) {
    // The value starts at 0, so a world that leaves it untouched counts as not requesting
    // velocities.
    int16_t value = 0, enabled = 1;
    object->GetBooleanProperty(MakeFourCharCode("svv "), &value, &enabled);
    RequestVector(0, value);
  }
}

void TVectorThing::LinkChanged(TLink* sender, int16_t code) {
  TVectorThingBase::LinkChanged(sender, code);
  // Only the thing's own changes reach its entries; changes sent by other links stop at the base
  // class.
  if (sender == this)
    for (TVector* v : fVectors)
      if (v) v->ThingChanged();
}

// The order of reads must match WriteRecord: the hidden flag, three choices, the value count, an
// unused short and the reserved part. The count is kept because ReadValues needs it to find where
// the thing's own values start.
int16_t TVectorThing::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kThingVectorsRecord) return TVectorThingBase::ReadRecord(reader, tag);
  fVectorsOff = reader->ReadBoolean();
  for (int k = 0; k < 3; ++k) fShown[k] = reader->ReadBoolean();
  fVectorValueCount = reader->ReadShort();
  if (fVectorValueCount < 0) RaiseFailure(kBadBinaryData, 0);
  reader->ReadShort();
  reader->SkipReserved(3);
  VectorsRead(fShown[0] || fShown[1] || fShown[2]);
  return 1;
}

// A body can come through here once for each of its vector records. A second rebuild leaks
// nothing, since DoAddVector frees the entry it replaces.
void TVectorThing::VectorsRead(bool anyShown) {
  FindVectorHandler();
  CheckFields();
  if (!anyShown) return;
  // Without its handler yet (the handler's section comes later in a document) the vectors
  // are rebuilt once it is found.
  if (fVectorHandler)
    RebuildVectors();
  else
    fRebuildPending = 1;
  // A chosen kind overrides the hidden flag that was stored, so the rebuilt arrows can be drawn.
  fVectorsOff = 0;
}

void TVectorThing::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kThingVectorsRecord) return TVectorThingBase::WriteRecord(tag, writer);
  // The count is taken afresh just before writing, so that the record agrees with the entries that
  // exist now.
  fVectorValueCount = CountVectorValues();
  writer->WriteBoolean(fVectorsOff);
  for (int k = 0; k < 3; ++k) writer->WriteBoolean(fShown[k]);
  writer->WriteShort(fVectorValueCount);
  writer->WriteShort(0);
  writer->WriteReserved(3);
}

// The vector record goes out before the base class's records; TVectorMass puts its own record
// ahead of this one in the same way.
void TVectorThing::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kThingVectorsRecord, this);
  TVectorThingBase::WriteRecords(writer);
}

int16_t TVectorThing::CountVectorValues() {
  int16_t n = 0;
  for (TVector* v : fVectors)
    if (v) n = static_cast<int16_t>(n + v->CountValues());
  return n;
}

int16_t TVectorThing::CountValues() {
  return static_cast<int16_t>(CountVectorValues() + TVectorThingBase::CountValues());
}

// Entries write in kind order and the base class follows. ReadValues relies on this order when it
// skips the leading values.
void TVectorThing::WriteValues(TTagWriter* writer) {
  int16_t written = 0;
  for (TVector* v : fVectors) {
    if (!v) continue;
    int16_t n = 0;
    v->CountValues();  // builds the equations when they are not built
    v->WriteEquations(writer, &n);
    written = static_cast<int16_t>(written + n);
  }
  fVectorValueCount = written;
  TVectorThingBase::WriteValues(writer);
}

// The stored vector values are skipped and only the rest goes to the base class. With count 7 and
// fVectorValueCount 4, four are skipped and three passed on; with count 3, three are skipped and
// none remain. A negative count is reported as a mismatch and then treated as nothing to read.
void TVectorThing::ReadValues(TTagReader* reader, int16_t count) {
  reader->SignatureMismatch(count < 0 ? 1 : 0);
  int16_t drop = count < fVectorValueCount ? count : fVectorValueCount;
  if (drop < 0) drop = 0;
  // The entries make their equations again themselves.
  for (int16_t i = 0; i < drop; ++i) reader->SkipValue();
  int16_t rest = static_cast<int16_t>(count - drop);
  TVectorThingBase::ReadValues(reader, rest > 0 ? rest : 0);
}

// The entries must read first, and each one present must take its turn, because all of them
// advance the same cursor and the base class continues where they stop.
void TVectorThing::TellFrame(int16_t code, THistoryCursor* cursor) {
  for (TVector* v : fVectors)
    if (v) v->ReadFrameValues(code, cursor);
  TVectorThingBase::TellFrame(code, cursor);
}

// An entry can exist without being drawn: the world may have requested it while fShown is 0.
// Entries that need equations are also left out unless a frame is shown. Both anchors are read
// once, so all arrows start from the same place.
void TVectorThing::DrawVectors(TVectorCanvas* canvas, uint8_t flags, bool frameShown) {
  if (fVectorsOff || fVectorCount == 0 || (flags & 2) || !fVectorHandler) return;
  SKPoint anchorPoint = GetQDPos();
  ExtVector anchor = GetWorldPosition();
  for (int k = 0; k < kVectorKinds; ++k) {
    TVector* v = fVectors[k];
    if (v && fShown[k] && (frameShown || !v->NeedsEquations())) v->Draw(canvas, anchorPoint, anchor);
  }
}

// Ignores fShown, so a velocity held only by the world's request can be drawn here. The mode is
// global and is reset at once, or later labels would be combined with the window too.
void TVectorThing::DrawVectorXor(TVectorCanvas* canvas, int16_t kind) {
  if (!ValidKind(kind) || !fVectors[kind]) return;
  gVectorXorMode = 1;
  fVectors[kind]->DrawWithOptions(canvas, GetQDPos(), GetWorldPosition(), true, 0, 0, 1, 1);
  gVectorXorMode = 0;
}

bool TVectorThing::HitVectors(SKPoint, int16_t* part) {
  *part = 0;
  return false;
}

void TVectorThing::VectorSettingsChanged(int16_t) {
  if (fVectorCount <= 0) return;
  for (TVector* v : fVectors)
    if (v) v->ApplySettings();
  InvalidateScene();
}

PString TVectorThing::GetVectorEquation(int16_t, int16_t, int16_t* dependsOnField, int16_t* settled) {
  *dependsOnField = 0;
  *settled = 0;
  return PString();
}

// Returns false for an invalid kind, an empty slot or an entry that yields no arrow, so the vector
// should be used only after true.
bool TVectorThing::GetVectorArrow(int16_t kind, ExtVector* vector) {
  return ValidKind(kind) && fVectors[kind] && fVectors[kind]->GetScaledVelocity(kind, vector);
}

TVector* TVectorThing::GetVector(int16_t kind) { return ValidKind(kind) ? fVectors[kind] : nullptr; }

void TVectorThing::GetVelocityValues(TEquation* values[3]) { values[0] = values[1] = values[2] = nullptr; }

// Requests are tracked apart from the user's choices, and an entry stays while either wants it.
// Switching a request off therefore removes the entry only when fShown is 0. The flag is cleared
// first, because ShowVector keeps an entry whose kind is still requested.
void TVectorThing::RequestVector(int16_t kind, int16_t on) {
  if (!ValidKind(kind) || fRequested[kind] == on) return;
  fRequested[kind] = on;
  fRequestKept[kind] = on;
  if (on) {
    if (fVectorHandler && !fVectors[kind])
      ShowVector(kind, 1, 1, 1);
    else
      fRebuildPending = 1;
  } else if (!fShown[kind] && fVectors[kind]) {
    ShowVector(kind, 0, 1, 1);
  }
}

void TVectorThing::SetVectorFromArrow(int16_t kind, const ExtVector& vector) {
  if (ValidKind(kind) && fVectors[kind]) fVectors[kind]->SetFromDrag(kind, vector);
}

template <class T>
static TVector* MakeEntry(int16_t kind, TVectorThing* thing, TGlobalVectorHandler* handler) {
  // The caller owns the returned entry and normally hands it to DoAddVector. If InitVector fails,
  // the half-made entry is freed here.
  auto* e = new (std::nothrow) T();
  FailIfNull(e);
  OnFailure([&] { e->InitVector(kind, thing, handler); }, [&](const Failure&) { e->Free(); });
  return e;
}

TVector* TVectorThing::NewEquationVector(int16_t kind) { return MakeEntry<TEquationVector>(kind, this, fVectorHandler); }
TVector* TVectorThing::NewContactVector(int16_t kind) { return MakeEntry<TContactVector>(kind, this, fVectorHandler); }
TVector* TVectorThing::NewPairVector(int16_t kind) { return MakeEntry<TPairVector>(kind, this, fVectorHandler); }
TVector* TVectorThing::NewVelocityVector(int16_t kind) { return MakeEntry<TVector>(kind, this, fVectorHandler); }

// Handles kinds 0 to 2 only; the force kinds are added by TVectorMass, and for other things they
// raise a failure. Velocity goes through its own virtual maker so that points can use an equation
// entry for it.
TVector* TVectorThing::NewVectorFor(int16_t kind) {
  if (!fVectorHandler) RaiseFailure(kMemFullErr, 0);
  if (kind == 0) return NewVelocityVector(kind);
  if (kind == 1 || kind == 2) return NewEquationVector(kind);
  RaiseFailure(kNoVectorClass, 0);
}

// Builds an entry for each kind that is chosen or requested, replacing entries already there.
// Without a handler it returns with fRebuildPending unchanged, so the work is not lost.
void TVectorThing::RebuildVectors() {
  if (!fVectorHandler) return;
  for (int16_t k = 0; k < kVectorKinds; ++k)
    if (fShown[k] || fRequested[k]) DoAddVector(k, NewVectorFor(k));
  fRebuildPending = 0;
}

// Switching on needs the handler and raises a failure without it. Switching off keeps an entry the
// world still requests. Links are told only after the slots have changed, so they see the new
// state.
void TVectorThing::ShowVector(int16_t kind, int16_t on, int16_t byRequest, int16_t code) {
  if (on) {
    FindVectorHandler();
    if (!fVectorHandler) RaiseFailure(kMemFullErr, 0);
    if (fRequestKept[kind] == 0) fRequestKept[kind] = byRequest;
    int16_t ignored;
    // The answer is not used; the call matters because it refreshes the single or pairwise flags
    // that MapFieldVector reads next. A gravity kind 3 becomes 6 here when the field acts between
    // pairs.
    IsVectorAvailable(kind, &ignored);
    MapFieldVector(&kind, &ignored);
    DoAddVector(kind, NewVectorFor(kind));
    if (byRequest == 0) fVectorsOff = 0;
  } else if (!fRequested[kind]) {
    RemoveVector(kind);
  }
  BroadcastToLinks(code);
  InvalidateScene();
}

// Takes ownership of the entry. fVectorCount equals the number of filled slots: replacing one of
// three entries takes it to 2 and back to 3.
void TVectorThing::DoAddVector(int16_t kind, TVector* entry) {
  if (!entry || !ValidKind(kind)) return;
  if (fVectors[kind]) {
    fVectors[kind]->Free();
    --fVectorCount;
  }
  fVectors[kind] = entry;
  ++fVectorCount;
}

void TVectorThing::RemoveVector(int16_t kind) {
  if (!ValidKind(kind) || !fVectors[kind]) return;
  fVectors[kind] = ::FreeObject(fVectors[kind]);
  --fVectorCount;
}

// The two arguments are independent: one clears the user's choices, the other decides whether
// requested entries go too. The request flags themselves are left alone.
void TVectorThing::RemoveAllVectors(bool clearChoices, bool alsoRequested) {
  for (int16_t k = 0; k < kVectorKinds; ++k)
    if (alsoRequested || !fRequested[k]) RemoveVector(k);
  if (clearChoices)
    for (int16_t& s : fShown) s = 0;
}

// A handler already found is kept. The owner may be absent or no drawing world, in which case the
// pointer stays null and callers must test it.
void TVectorThing::FindVectorHandler() {
  TLink* owner = GetOwner();
  if (!fVectorHandler && owner && owner != this && owner->IsMember(TDrawWorld::kClassId))
    fVectorHandler = dynamic_cast<TGlobalVectorHandler*>(static_cast<TDrawWorld*>(owner)->GetVectorHandler());
}

void TVectorThing::CheckFields() {
  fUsesFields = 0;
  fFieldsSettled = 0;
}

bool TVectorThing::HasVector(int16_t kind) { return ValidKind(kind) && fVectors[kind]; }

ExtVector TVectorThing::GetWorldPosition() {
  ExtTriple p;
  GetWorldPose(&p, 0);
  return {p.x, p.y};
}

SKPoint TVectorThing::WorldToScreen(const ExtVector& v) {
  SKPoint p;
  WorldToQD(v, &p);
  return p;
}

// ---- TVectorMass ----

void TVectorMass::Initialize() {
  // Both fields start in single form, which selects slots 3 and 5 until a field says otherwise.
  fGravityShown = fCustomShown = 0;
  fGravitySingle = fCustomSingle = 1;
  TVectorThing::Initialize();
}

int16_t TVectorMass::GetCommandState(int16_t command, int16_t* enabled, int16_t* checked) {
  switch (command) {
    // Gravity and custom forces each have two possible slots, so either one being shown checks the
    // command.
    case cShowGravityForce: *checked = fShown[3] || fShown[6]; break;
    case cShowElectricForce: *checked = fShown[7]; break;
    case cShowAirResistance: *checked = fShown[4]; break;
    case cShowCustomForce: *checked = fShown[5] || fShown[8]; break;
    case cShowNormalForce: *checked = fShown[9]; break;
    case cShowFriction: *checked = fShown[10]; break;
    default: return TVectorThing::GetCommandState(command, enabled, checked);
  }
  *enabled = 1;
  return 1;
}

void TVectorMass::DoObjectCommand(int16_t command, int16_t on) {
  auto plain = [&](int16_t kind) {
    if (fShown[kind] == on) return;
    fShown[kind] = on;
    ShowVector(kind, on, 0, 1);
  };
  switch (command) {
    case cShowGravityForce: {
      // The choice is compared with fGravityShown instead of a slot's flag, because the slot
      // depends on the field's form and the choice must survive a move between 3 and 6.
      if (on == fGravityShown) return;
      fGravityShown = on;
      int16_t k = fGravitySingle ? 3 : 6;
      fShown[k] = on;
      ShowVector(k, on, 0, 1);
      return;
    }
    case cShowCustomForce: {
      if (on == fCustomShown) return;
      fCustomShown = on;
      int16_t k = fCustomSingle ? 5 : 8;
      fShown[k] = on;
      ShowVector(k, on, 0, 1);
      return;
    }
    case cShowElectricForce: return plain(7);
    case cShowAirResistance: return plain(4);
    case cShowNormalForce: return plain(9);
    case cShowFriction: return plain(10);
    default: TVectorThing::DoObjectCommand(command, on);
  }
}

// Gravity and custom choices are stored without their form, since that depends on the fields of
// the world being read. CheckFields picks the slots afterwards.
int16_t TVectorMass::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kMassVectorsRecord) return TVectorThing::ReadRecord(reader, tag);
  fGravityShown = reader->ReadBoolean();
  fShown[7] = reader->ReadBoolean();
  fShown[4] = reader->ReadBoolean();
  fCustomShown = reader->ReadBoolean();
  fShown[9] = reader->ReadBoolean();
  fShown[10] = reader->ReadBoolean();
  reader->SkipReserved(4);
  VectorsRead(fGravityShown || fShown[7] || fShown[4] || fCustomShown || fShown[9] || fShown[10]);
  return 1;
}

void TVectorMass::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kMassVectorsRecord) return TVectorThing::WriteRecord(tag, writer);
  writer->WriteBoolean(fGravityShown);
  writer->WriteBoolean(fShown[7]);
  writer->WriteBoolean(fShown[4]);
  writer->WriteBoolean(fCustomShown);
  writer->WriteBoolean(fShown[9]);
  writer->WriteBoolean(fShown[10]);
  writer->WriteReserved(4);
}

void TVectorMass::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kMassVectorsRecord, this);
  TVectorThing::WriteRecords(writer);
}

bool TVectorMass::HitVectors(SKPoint mouse, int16_t* part) {
  *part = 0;
  // Only while the world shows velocities, and for a selected body or one whose own velocity
  // is chosen.
  if (!fRequested[0] || !(IsSelected() || fShown[0])) return false;
  ExtVector v{0, 0};
  TVector* entry = fVectors[0];
  if (!entry || !entry->GetScaledVelocity(0, &v) || (v.x == 0 && v.y == 0)) {
    SKPoint p = GetQDPos();
    int h = SKPointH(mouse) - SKPointH(p), d = SKPointV(mouse) - SKPointV(p);
    // A body with no velocity arrow is grabbed at its own position. The square is half open:
    // offsets from -3 to 2 hit and 3 misses, in both directions.
    if (h >= -3 && h < 3 && d >= -3 && d < 3) {
      *part = 1;
      return true;
    }
    return false;
  }
  return entry->HitTest(mouse, GetQDPos(), GetWorldPosition(), part);
}

TCommand* TVectorMass::MakeVectorTracker(void* view, TLink* world, int16_t part, const TrackerPress& press) {
  // The maker is installed elsewhere and may be null, in which case nothing is dragged. The 0
  // passed on is the velocity kind.
  auto make = WorldTrackerMakers().vectorDrag;
  if (!make || part < 1 || part > 4) return nullptr;
  return make(view, world, this, 0, part, press);
}

// Builds the formula text for one component, where 0 is x and any other value is y. With reference
// text R, kind 2 gives "R.mass * R.a.x". For field number 4 and body number 7, kind 3 gives
// "constraintforce(4,7).x". Kinds without a formula return empty text.
PString TVectorMass::GetVectorEquation(int16_t kind, int16_t component, int16_t* dependsOnField,
                                       int16_t* settled) {
  PString text;
  PString r = GetReferenceText();
  if (kind == 1) {
    PStrConcat(text, r, PString(".a."));
  } else if (kind == 2) {
    PStrConcat(text, r, PString(".mass * "), r, PString(".a."));
  } else if (kind >= 3 && kind <= 5) {
    fUsesFields = 1;
    fFieldsSettled = 0;
    if (!fVectorHandler || !fVectorHandler->IsFieldOn(kind)) {
      // A field that is off gives empty text but counts as settled. A field that is on but has
      // number 0 leaves the flag at 0, so the equation is still open.
      fFieldsSettled = 1;
    } else if (int16_t n = fVectorHandler->GetFieldNumber(kind); n != 0) {
      text = PString("constraintforce(^1,^0).");
      ReplacePlaceholder(text, "^1", DecimalText(n));
      ReplacePlaceholder(text, "^0", DecimalText(GetIDForVectors()));
      fFieldsSettled = 1;
    }
  }
  if (!text.empty()) PStrAppend(text, PString(component == 0 ? "x" : "y"));
  *dependsOnField = fUsesFields;
  *settled = fFieldsSettled;
  return text;
}

// Kinds 3 to 5 are single forces computed by equations, 6 to 8 act between pairs, and 9 and 10 are
// contact forces. Kinds 0 to 2 go to the base class.
TVector* TVectorMass::NewVectorFor(int16_t kind) {
  TVector* e = nullptr;
  if (kind >= 3 && kind <= 5)
    e = NewEquationVector(kind);
  else if (kind >= 6 && kind <= 8)
    e = NewPairVector(kind);
  else if (kind == 9 || kind == 10)
    e = NewContactVector(kind);
  else
    e = TVectorThing::NewVectorFor(kind);
  if (!e) RaiseFailure(kNoVectorClass, 0);
  return e;
}

void TVectorMass::RemoveAllVectors(bool clearChoices, bool alsoRequested) {
  TVectorThing::RemoveAllVectors(clearChoices, alsoRequested);
  // The gravity and custom choices live outside fShown, so they must be cleared here as well, or a
  // later field change would bring the arrows back.
  if (clearChoices) fGravityShown = fCustomShown = 0;
}

// Does more than answer: for gravity and custom kinds it also updates the single flag from the
// field found, so it must run before MapFieldVector. A missing field makes a kind unavailable only
// when the user chose that kind.
void TVectorMass::IsVectorAvailable(int16_t kind, int16_t* available) {
  *available = 1;
  if (!fVectorHandler || kind < 3 || kind > 8) return;
  switch (kind) {
    case 4:
      if (fShown[4]) *available = fVectorHandler->HasAirField();
      break;
    case 5:
    case 8:
      if (TLink* q = fVectorHandler->FindCustomField())
        fCustomSingle = FieldIsSingle(q);
      else if (fCustomShown)
        *available = 0;
      break;
    case 7:
      if (fShown[7]) *available = fVectorHandler->HasElectricField();
      break;
    case 3:
    case 6:
      if (TLink* q = fVectorHandler->FindGravityField())
        fGravitySingle = FieldIsSingle(q);
      else if (fGravityShown)
        *available = 0;
      break;
    default: break;
  }
  if (!fUsesFields) fUsesFields = 1;
}

// Swaps a kind for its partner three places away when the field's form differs. With fCustomSingle
// 0, kind 5 becomes 8 and changed is 1; kinds 4 and 7 have no partner and stay as they are.
void TVectorMass::MapFieldVector(int16_t* kind, int16_t* changed) {
  int16_t k = *kind;
  if (k == 3 && !fGravitySingle) k = 6;
  else if (k == 5 && !fCustomSingle) k = 8;
  else if (k == 6 && fGravitySingle) k = 3;
  else if (k == 8 && fCustomSingle) k = 5;
  *changed = k != *kind;
  *kind = k;
}

// The flags and the presence of an entry are read first, because the next steps clear them. A kind
// with flags but no entry moves only its flags, and a later rebuild makes the entry.
void TVectorMass::MoveVector(int16_t from, int16_t to, int16_t chosen) {
  int16_t keep = fRequestKept[from], req = fRequested[from];
  bool had = fVectors[from] || fVectors[to];
  RemoveVector(from);
  fShown[from] = fRequested[from] = fRequestKept[from] = 0;
  if (had) DoAddVector(to, NewVectorFor(to));
  fShown[to] = chosen;
  fRequestKept[to] = keep;
  fRequested[to] = req;
}

// For each of custom and gravity the availability call comes first, as it sets the form that
// decides about the move. The fields are settled only when all four answers are nonzero.
void TVectorMass::CheckFields() {
  fUsesFields = fGravityShown || fShown[7] || fShown[4] || fCustomShown;
  FindVectorHandler();
  if (fVectorHandler) {
    int16_t a4, a7, a5, a3, kind, changed;
    IsVectorAvailable(4, &a4);
    IsVectorAvailable(7, &a7);
    IsVectorAvailable(5, &a5);
    kind = 5;
    MapFieldVector(&kind, &changed);
    if (changed) MoveVector(5, 8, fCustomShown);
    IsVectorAvailable(3, &a3);
    kind = 3;
    MapFieldVector(&kind, &changed);
    if (changed) MoveVector(3, 6, fGravityShown);
    fFieldsSettled = a4 && a7 && a5 && a3;
  } else {
    // Without a handler the form is unknown, so the choices are put into the single slots, where
    // the pending rebuild will find them.
    fFieldsSettled = 0;
    MoveVector(6, 3, fGravityShown);
    MoveVector(8, 5, fCustomShown);
    fGravitySingle = fCustomSingle = 1;
  }
}

// Flags count as well as entries, so a choice whose entry is not built yet still follows the
// field's form.
bool TVectorMass::KindInUse(int16_t kind) const {
  return fVectors[kind] || fShown[kind] || fRequested[kind] || fRequestKept[kind];
}

// s is the single slot and p the pairwise one. If the slot in use already fits the form, its entry
// is only told of the change; otherwise it moves. For gravity turning pairwise, slot 3 is emptied
// and slot 6 filled.
void TVectorMass::SwitchFieldVector(int16_t single, int16_t s, int16_t p, int16_t chosen) {
  if (KindInUse(s)) {
    if (!single)
      MoveVector(s, p, chosen);
    else if (fVectors[s])
      fVectors[s]->FieldChanged();
  } else if (KindInUse(p)) {
    if (single)
      MoveVector(p, s, chosen);
    else if (fVectors[p])
      fVectors[p]->FieldChanged();
  }
}

// Custom and gravity fields may change the form, so the slots are switched before the entries are
// told. The entries hear of the new field only while some field they depend on is unsettled.
void TVectorMass::FieldAdded(TLink* field) {
  if (field && field->IsMember(TCustomCnstr::kClassId)) {
    fCustomSingle = FieldIsSingle(field);
    SwitchFieldVector(fCustomSingle, 5, 8, fCustomShown);
  } else if (field && field->IsMember(TGravCnstr::kClassId)) {
    fGravitySingle = FieldIsSingle(field);
    SwitchFieldVector(fGravitySingle, 3, 6, fGravityShown);
  }
  if (fUsesFields && !fFieldsSettled)
    for (TVector* v : fVectors)
      if (v) v->FieldAdded();
}

// The removed field is not examined: every entry is told and has to work out for itself whether it
// is affected.
void TVectorMass::FieldRemoved(TLink*) {
  if (!fUsesFields) return;
  for (TVector* v : fVectors)
    if (v) v->FieldRemoved();
}

// Air and electric fields have one slot each and only notify it. Custom and gravity fields may
// have changed form, so they go through SwitchFieldVector, which moves or notifies.
void TVectorMass::FieldChanged(TLink* field) {
  if (!field || !fUsesFields || !fVectorHandler) return;
  if (field->IsMember(TAirCnstr::kClassId)) {
    if (fVectors[4]) fVectors[4]->FieldChanged();
  } else if (field->IsMember(TElectCnstr::kClassId)) {
    if (fVectors[7]) fVectors[7]->FieldChanged();
  } else if (field->IsMember(TCustomCnstr::kClassId)) {
    fCustomSingle = FieldIsSingle(field);
    SwitchFieldVector(fCustomSingle, 5, 8, fCustomShown);
  } else if (field->IsMember(TGravCnstr::kClassId)) {
    fGravitySingle = FieldIsSingle(field);
    SwitchFieldVector(fGravitySingle, 3, 6, fGravityShown);
  }
}

// ---- TVectorPoint ----

int16_t TVectorPoint::ReadRecord(TTagReader* reader, int16_t tag) {
  // The point record has a tag but no contents, so it is accepted without reading anything;
  // WriteRecord likewise writes nothing for it.
  if (tag == kPointVectorsRecord) return 1;
  return TVectorThing::ReadRecord(reader, tag);
}

void TVectorPoint::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == kPointVectorsRecord) return;
  TVectorThing::WriteRecord(tag, writer);
}

void TVectorPoint::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kPointVectorsRecord, this);
  TVectorThing::WriteRecords(writer);
}

// Unlike a body, a point also has a formula for its velocity, because its kind 0 entry is an
// equation entry. With reference text R, kind 0 gives "R.v.x" and kind 2 "constraintforce(R).x".
// No point formula depends on a field.
PString TVectorPoint::GetVectorEquation(int16_t kind, int16_t component, int16_t* dependsOnField,
                                        int16_t* settled) {
  *dependsOnField = 0;
  *settled = 0;
  PString r = GetReferenceText(), text;
  if (kind == 0)
    PStrConcat(text, r, PString(".v."));
  else if (kind == 1)
    PStrConcat(text, r, PString(".a."));
  else if (kind == 2) {
    text = PString("constraintforce(^0).");
    ReplacePlaceholder(text, "^0", r);
  }
  if (!text.empty()) PStrAppend(text, PString(component == 0 ? "x" : "y"));
  return text;
}
