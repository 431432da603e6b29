/*
 * Implements points that ride on a body, with the anchor and the centre of mass point built on
 * them. A point keeps its pose as three equations in the coordinates of fMass, or in world
 * coordinates when it has no body, and world and screen places are derived from them. Changing the
 * body goes through the link calls: LinkAdded and LinkRemoved convert the pose so that the point
 * stays where it is. PoseChanged drops the cached screen place and tells the attached objects. The
 * body with id 0 is the ground, which the inside test and the anchor modes leave out.
 */
#include "world/body_points.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/constraint.h"
#include "world/unitcode.h"
#include "world/world.h"
#include "world/xworld.h"
#include "world/world_commands.h"

namespace {
constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }
}  // namespace

TPoint* NewPoint() {
  // When memory runs out this form of new gives null in place of throwing, and InitializeOrFree
  // receives that null.
  auto* p = new (std::nothrow) TPoint();
  return InitializeOrFree(p, [](TPoint& o) { o.Initialize(); });
}
TAnchor* NewAnchor() {
  auto* p = new (std::nothrow) TAnchor();
  return InitializeOrFree(p, [](TAnchor& o) { o.Initialize(); });
}
TCOMPoint* NewCOMPoint() {
  auto* p = new (std::nothrow) TCOMPoint();
  return InitializeOrFree(p, [](TCOMPoint& o) { o.Initialize(); });
}

// ---- TPoint ----

TPoint::~TPoint() {
  fLocalX = ::FreeObject(fLocalX);
  fLocalY = ::FreeObject(fLocalY);
  fLocalAngle = ::FreeObject(fLocalAngle);
}

// The three equations exist from here on; the pose methods read them without a test, so they need
// an initialized point.
void TPoint::Initialize() {
  fMass = nullptr;
  fOutside = 0;
  fAttached.clear();
  fScreenValid = 0;
  TVectorPoint::Initialize();
  fLocalX = NewEquation();
  fLocalY = NewEquation();
  fLocalAngle = NewEquation();
}

int16_t TPoint::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (code != C(" Tt ")) return TVectorPoint::GetBooleanProperty(code, value, enabled);
  *value = fShown[2];
  *enabled = !fAttached.empty();
  return 1;
}

TEquation* TPoint::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                                    int16_t* enabled) {
  // Answers the point's own equation, not a copy. lower, upper and enabled keep what the caller
  // put in them.
  if (code == C("p__x") || code == C("p__y")) {
    *unit = units::kLength;
    return code == C("p__x") ? fLocalX : fLocalY;
  }
  if (code == C("p__ ")) {
    *unit = units::kAngle;
    return fLocalAngle;
  }
  return TVectorPoint::GetValueProperty(code, lower, upper, unit, enabled);
}

void TPoint::SetValueProperty(FourCharCode code, TEquation* value) {
  if (code == C("p__x") || code == C("p__y") || code == C("p__ ")) {
    TEquation* field = code == C("p__x") ? fLocalX : code == C("p__y") ? fLocalY : fLocalAngle;
    SetValueFromObject(this, field, value);
    // Turning the point does not move it, so the angle needs no check of the connection.
    if (field != fLocalAngle)
      if (TWorld* w = WorldOf(this)) w->CheckPointConnection(this, 1);
    return;
  }
  TVectorPoint::SetValueProperty(code, value);
}

// Moves the point to a new body without moving it in the world. The world pose is taken while
// fMass is still the former body, then turned into the new one's coordinates: a point at world (5,
// 2) on an unrotated body at (3, 0) gets (2, 2).
void TPoint::LinkAdded(TLink* object) {
  TVectorPoint::LinkAdded(object);
  auto* mass = dynamic_cast<TMass*>(object);
  if (!mass || mass == fMass) return;
  ExtTriple pose;
  GetWorldPose(&pose, 1);
  TMass* former = fMass;
  // Set before the former link goes, so that LinkRemoved finds another body in fMass and does not
  // rewrite the pose as a loose point's.
  fMass = mass;
  if (former) TLink::LinkRemove(this, former);
  if (fKeepLocal) return;  // the record's body coordinates are put back by the reader
  mass->WorldToLocal(&pose, 1);
  SetLocalPose(pose.x, pose.y, pose.third);
}

void TPoint::LinkRemoved(TLink* object) {
  std::erase(fAttached, object);
  if (object == fMass) {
    // A loose point's local pose is its world pose, so the world values are stored while fMass can
    // still convert them. A failure here is dropped, so that fMass is cleared in any case.
    auto kept = CatchFailure([&] {
      ExtTriple pose;
      GetWorldPose(&pose, 1);
      fLocalX->StoreValue(pose.x);
      fLocalY->StoreValue(pose.y);
      fLocalAngle->StoreValue(pose.third);
      fOutside = 0;
    });
    (void)kept;
    fMass = nullptr;
    fScreenValid = 0;
  }
  TVectorPoint::LinkRemoved(object);
}

void TPoint::EachValue(ValueRoutine routine, void* data) {
  TVectorPoint::EachValue(routine, data);
  routine(fLocalX, data);
  routine(fLocalY, data);
  routine(fLocalAngle, data);
}

// A change of one of the pose equations reaches the attached objects through PoseChanged and then
// the links. The loop runs over a snapshot because LinkMoved may change the links.
void TPoint::Changed(TEquation* part) {
  if (part == fLocalX || part == fLocalY || part == fLocalAngle) {
    PoseChanged();
    for (TLink* o : LinksSnapshot()) o->LinkMoved(this);
  }
  TVectorPoint::Changed(part);
}

// The point goes along when its body and the attached objects are linked to the object too. The
// ground is not asked for.
bool TPoint::GoesWith(TLink* object) {
  if (fMass && fMass->fID != 0 && !fMass->IsLinkedTo(object)) return false;
  for (TLink* a : fAttached)
    if (!a->IsLinkedTo(object)) return false;
  return TVectorPoint::GoesWith(object);
}

// ---- records ----

int16_t TPoint::ReadRecord(TTagReader* reader, int16_t tag) {
  switch (tag) {
    case kPointRecord:
      // The body id is noted here; the attaching happens later in ReadLinkedObject, when the
      // object can be looked up.
      reader->NoteLink(kPointRecord, this);
      if (dynamic_cast<IdMatchingReader*>(reader) && reader->fNewLinks.back().id == -1) {
        // Undo and redo give a point that was loose (its body gone) back loose, in the world
        // coordinates its record holds; a document's point always names a body.
        reader->fNewLinks.pop_back();
        if (fMass) TLink::LinkRemove(this, fMass);
      }
      reader->ReadValue(fLocalX);
      reader->ReadValue(fLocalY);
      reader->ReadValue(fLocalAngle);
      // One call serves for the three values, since Changed treats them alike.
      Changed(fLocalX);
      reader->SkipReserved(2);
      return 1;
    case kPointDocumentRecord:
      {
        // Bit 0 is the trail and bit 1 the tracking: a byte of 3 sets both, 2 the tracking alone.
        uint8_t flags = reader->ReadByte();
        fTrail = flags & 1;
        fTrack = (flags >> 1) & 1;
      }
      reader->SkipReserved(3);
      return 1;
    case kPositionRecord:
      reader->ReadValue(fLocalX);
      reader->ReadValue(fLocalY);
      reader->ReadValue(fLocalAngle);
      Changed(fLocalX);
      // In this record the body id follows the values, where kPointRecord has it first;
      // WriteRecord keeps the same two orders.
      reader->NoteLink(kPositionRecord, this);
      return 1;
    default:
      return TVectorPoint::ReadRecord(reader, tag);
  }
}

void TPoint::ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType, TStreamObject* found) {
  if (recordType != kPointRecord && recordType != kPositionRecord)
    return TVectorPoint::ReadLinkedObject(reader, tag, recordType, found);
  auto* mass = dynamic_cast<TMass*>(found);
  // A body id that names no body attaches the point to the ground.
  if (!mass) mass = dynamic_cast<TMass*>(reader->FindObjectById(0));
  if (!mass) RaiseFailure(kBadBinaryData, 0);
  // The values just read are already in body coordinates. They are kept aside because letting go
  // of a former body can overwrite them in LinkRemoved.
  Extended x = fLocalX->fValue, y = fLocalY->fValue, a = fLocalAngle->fValue;
  fKeepLocal = true;
  // The failure is caught and raised again below so that fKeepLocal is cleared first; left set, it
  // would stop later attachments from converting the pose.
  auto failed = CatchFailure([&] { AttachToMass(mass); });
  fKeepLocal = false;
  if (failed) RaiseFailure(failed->code, failed->message);
  fLocalX->StoreValue(x);
  fLocalY->StoreValue(y);
  fLocalAngle->StoreValue(a);
  PoseChanged();
}

void TPoint::EndRead(TTagReader* reader) {
  TVectorPoint::EndRead(reader);
  // Done at the end of reading, when the body's own records are in. Vect2Inside takes body
  // coordinates, so the local values go in as they are.
  if (fMass && fMass->fID != 0) SetOutside(!fMass->Vect2Inside({fLocalX->fValue, fLocalY->fValue}));
}

void TPoint::WriteRecord(int16_t tag, TTagWriter* writer) {
  switch (tag) {
    case kPointRecord:
      // -1 stands for no body and 0 for the ground, so a loose point and one on the ground stay
      // apart when read back.
      writer->WriteShort(fMass ? fMass->fID : -1);
      writer->WriteValue(*fLocalX);
      writer->WriteValue(*fLocalY);
      writer->WriteValue(*fLocalAngle);
      writer->WriteReserved(2);
      break;
    case kPointDocumentRecord:
      writer->WriteByte(static_cast<uint8_t>((fTrail ? 1 : 0) | (fTrack ? 2 : 0)));
      writer->WriteReserved(3);
      break;
    case kPositionRecord:
      writer->WriteValue(*fLocalX);
      writer->WriteValue(*fLocalY);
      writer->WriteValue(*fLocalAngle);
      writer->WriteShort(fMass ? fMass->fID : -1);
      break;
    default:
      TVectorPoint::WriteRecord(tag, writer);
  }
}

void TPoint::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kPointRecord, this);
  writer->WriteTag(kPointDocumentRecord, this);
  TVectorPoint::WriteRecords(writer);
}

// ---- pose ----

void TPoint::GetLocalPose(ExtTriple* out) { *out = {fLocalX->fValue, fLocalY->fValue, fLocalAngle->fValue}; }

// The three values are stored before anyone is told, so the attached objects do not see a half set
// pose.
void TPoint::SetLocalPose(Extended x, Extended y, Extended angle) {
  fLocalX->StoreValue(x);
  fLocalY->StoreValue(y);
  fLocalAngle->StoreValue(angle);
  PoseChanged();
}

// Without withAngle, out->third is left as it was.
void TPoint::GetWorldPose(ExtTriple* out, int16_t withAngle) {
  ExtTriple pose;
  GetLocalPose(&pose);
  if (fMass) fMass->LocalToWorld(&pose, withAngle);
  out->x = pose.x;
  out->y = pose.y;
  if (withAngle) out->third = pose.third;
}

void TPoint::LocalToWorld(ExtTriple* v, int16_t withAngle) {
  if (fMass) fMass->LocalToWorld(v, withAngle);
}

void TPoint::WorldToLocal(ExtTriple* v, int16_t withAngle) {
  if (fMass) fMass->WorldToLocal(v, withAngle);
}

TCommand* TPoint::MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) {
  auto make = WorldTrackerMakers().pointCreate;
  return make ? make(tool, view, world, reader, this, IsMember(TAnchor::kClassId) ? 1 : 0) : nullptr;
}

void TPoint::SetWorldPose(const ExtTriple& world) {
  ExtTriple pose = world;
  WorldToLocal(&pose, 1);
  SetLocalPose(pose.x, pose.y, pose.third);
}

void TPoint::MoveWorldBy(const ExtVector& d) {
  ExtTriple pose;
  GetWorldPose(&pose, 1);
  // SetWorldPose stores the angle too, so the present one is fetched and handed back.
  SetWorldPose(ExtTriple{pose.x + d.x, pose.y + d.y, pose.third});
}

void TPoint::SetWorldPoseChecked(const ExtTriple& pose) {
  SetWorldPose(pose);
  if ((fLocalX->IsFormula() || fLocalY->IsFormula()) && fMass && fMass->fID != 0)
    SetOutside(!fMass->Vect2Inside({fLocalX->fValue, fLocalY->fValue}));
  for (TLink* a : std::vector<TLink*>(fAttached)) a->LinkMoved(this);
}

// The point's frame lies within the body's, so its local transform is composed with the body's;
// with no body the local one already leads to the world.
void TPoint::GetBodyToWorld(TransformRecord* out) {
  TransformRecord local;
  TransformFromPose(ExtTriple{fLocalX->fValue, fLocalY->fValue, fLocalAngle->fValue}, &local);
  if (!fMass) {
    *out = local;
    return;
  }
  TransformRecord body;
  fMass->GetBodyToWorld(&body);
  TransformCompose(body, local, out);
}

void TPoint::GetWorldToBody(TransformRecord* out) {
  TransformRecord t;
  GetBodyToWorld(&t);
  TransformInvert(t, out);
}

// The screen place is dropped first, so an attached object that asks for it from LinkMoved gets a
// new one. The list is copied because LinkMoved may change it.
void TPoint::PoseChanged() {
  ViewChanged();
  for (TLink* a : std::vector<TLink*>(fAttached)) a->LinkMoved(this);
}

void TPoint::ViewChanged() { fScreenValid = 0; }

void TPoint::SetAngle(Extended angle) {
  fLocalAngle->StoreValue(angle);
  ViewChanged();
}

Extended TPoint::GetAngle() { return fLocalAngle->fValue + (fMass ? fMass->GetAngle() : 0); }

// Works out the screen place on demand and keeps it until ViewChanged. A body that moves or a view
// that scrolls must therefore lead to ViewChanged.
void TPoint::CalcScreen() {
  if (fScreenValid || !fMass) return;
  TransformRecord t;
  fMass->GetBodyToScreen(&t);
  TransformPoint(t, {fLocalX->fValue, fLocalY->fValue}, &fScreen);
  fQDPos = VectorToPoint(fScreen);
  fScreenValid = 1;
}

SKPoint TPoint::GetQDPos() {
  CalcScreen();
  return fQDPos;
}

ExtVector TPoint::GetOriginScreen() {
  CalcScreen();
  return fScreen;
}

// A square of 7 by 7 pixels: a point at h 100 is hit from 97 to 103.
bool TPoint::HitTest(SKPoint p) {
  SKPoint q = GetQDPos();
  return std::abs(SKPointH(p) - SKPointH(q)) <= 3 && std::abs(SKPointV(p) - SKPointV(q)) <= 3;
}

// ---- attachment ----

void TPoint::AttachToMass(TMass* mass) { TLink::ReplaceLink(this, fMass, mass); }

void TPoint::AddAttached(TLink* object) {
  // Linked first, so a failure leaves fAttached without the object. An object attached twice is
  // listed once.
  TLink::LinkAdd(this, object);
  if (std::find(fAttached.begin(), fAttached.end(), object) == fAttached.end()) fAttached.push_back(object);
}

bool TPoint::ReportAttachPlace(ExtTriple* place) {
  if (IsAttachable() != 1) return false;
  GetWorldPose(place, 1);
  return true;
}

// True when an attached constraint has another of its points on that body already, so that joining
// this one would put both on the same body.
bool TPoint::ExcludesBody(TLink* body) {
  for (TLink* a : fAttached) {
    auto* c = dynamic_cast<TConstraint*>(a);
    if (!c || !c->fPoints) continue;
    for (int32_t i = 1; i <= c->fPoints->fCount; ++i) {
      auto* other = dynamic_cast<TPoint*>(static_cast<TLink*>(ListAt(i, c->fPoints)));
      if (other && other != this && other->fMass == body) return true;
    }
  }
  return false;
}

TLink* TPoint::AttachedBody() { return fMass; }

void TPoint::EachAttached(LinkRoutine routine, void* data) {
  for (TLink* a : std::vector<TLink*>(fAttached)) routine(a, data);
}

// One constraint that refuses the drag is enough for false, and so is having nothing attached.
// Attached objects that are no constraints do not object.
bool TPoint::AllAttachedAgree() {
  if (!CanBeDragged() || fAttached.empty()) return false;
  for (TLink* a : fAttached)
    if (auto* c = dynamic_cast<TConstraint*>(a); c && !c->AllowsPointDrag(this)) return false;
  return true;
}

void TPoint::MoveToViaOwner(const ExtTriple& pose) {
  if (TWorld* world = WorldOf(this))
    world->MoveThingTo(this, pose);
  else
    SetWorldPose(pose);
}

void TPoint::RelayToDependents(TLink* sender, TLink* first, TLink* second, TLinkChangeRecorder* command) {
  TVectorPoint::RelayToDependents(sender, first, second, command);
  // A change that comes from the body can alter the point's body coordinates, so its record goes
  // to the recorder.
  if (sender && sender == fMass && command) command->RecordTag(this, kPointRecord);
  if (!sender || std::find(fAttached.begin(), fAttached.end(), sender) == fAttached.end()) return;
  // A change from one attached object is passed to the others. The qualified call runs TLink's
  // version even where the other object overrides it.
  for (TLink* other : std::vector<TLink*>(fAttached))
    if (other != sender) other->TLink::RelayToDependents(sender, first, second, command);
}

// A loose point counts as in front. On one body the later entry of fPoints wins: with A, B, C in
// the list, C is in front of A. On two bodies the answer is false when this point's body is met
// along fInFrontM from the other's.
bool TPoint::IsInFrontOf(TPoint* other) {
  if (!fMass) return true;
  if (!other->fMass) return false;
  if (fMass == other->fMass) {
    for (auto it = fMass->fPoints.rbegin(); it != fMass->fPoints.rend(); ++it) {
      if (*it == this) return true;
      if (*it == other) return false;
    }
    return false;
  }
  for (TMass* m = other->fMass; m; m = m->fInFrontM) {
    if (m == fMass) return false;
    if (m->fInFrontM == other->fMass) break;  // a chain that loops ends here
  }
  return true;
}

// The position item alone uses the second name and old value. False says that the item is none of
// these and nothing was set.
bool TPoint::ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                        Extended* old2, int32_t, Extended*, Extended*, Extended*, Extended*) {
  switch (item) {
    case cDefinePointX: SetValueFormula(fLocalX, name1, old1); return true;
    case cDefinePointY: SetValueFormula(fLocalY, name1, old1); return true;
    case cDefinePointAngle: SetValueFormula(fLocalAngle, name1, old1); return true;
    case cDefinePointPosition:
      SetValueFormula(fLocalX, name1, old1);
      SetValueFormula(fLocalY, name2, old2);
      return true;
    default: return false;
  }
}

// ---- TAnchor ----

void TAnchor::LinkAdded(TLink* object) {
  // The base goes first because it sets fMass, which the test below relies on.
  TPoint::LinkAdded(object);
  if (object == fMass && fMass->fID != 0) fMass->SetAnchorMode(fAnchorKind);
}

void TAnchor::LinkRemoved(TLink* object) {
  // Has to come before the base call, which clears fMass.
  if (object == fMass && fMass->fID != 0) {
    TMass* body = fMass;
    // Another anchor still on the body keeps it pinned: an undo can bring the new anchor back
    // before the one it replaces lets go.
    int16_t mode = 0;
    for (TPoint* p : body->fPoints)
      if (auto* other = dynamic_cast<TAnchor*>(p); other && other != this && other->fMass == body) mode = other->fAnchorKind;
    // A failure is dropped so that the base still lets go of the body.
    CatchFailure([&] { body->SetAnchorMode(mode); });
  }
  TPoint::LinkRemoved(object);
}

void TAnchor::EndRead(TTagReader* reader) {
  TPoint::EndRead(reader);
  // The body read back pins as its anchor says, whichever of the two was read first.
  if (fMass && fMass->fID != 0) fMass->SetAnchorMode(fAnchorKind);
}

int16_t TAnchor::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kAnchorRecord) return TPoint::ReadRecord(reader, tag);
  SetAnchorKind(reader->ReadShort());
  reader->SkipReserved(1);
  return 1;
}

void TAnchor::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kAnchorRecord) return TPoint::WriteRecord(tag, writer);
  writer->WriteShort(fAnchorKind);
  writer->WriteReserved(1);
}

void TAnchor::WriteRecords(TTagWriter* writer) {
  // The kind is written ahead of the point's records, so it is read before the body id.
  writer->WriteTag(kAnchorRecord, this);
  TPoint::WriteRecords(writer);
}

void TAnchor::SetAnchorKind(int16_t kind) {
  // Kept also without a body; LinkAdded hands it on when one comes.
  fAnchorKind = kind;
  if (fMass && fMass->fID != 0) fMass->SetAnchorMode(kind);
}

// An anchor on the ground or on nothing is taken away again. On a body that already has one, both
// go, so placing a second anchor frees the body.
void SettleNewAnchor(TAnchor* anchor) {
  TMass* body = anchor->fMass;
  if (!body || body->fID == 0) {
    anchor->UnlinkAll();
    return;
  }
  for (auto it = body->fPoints.rbegin(); it != body->fPoints.rend(); ++it) {
    auto* other = dynamic_cast<TAnchor*>(*it);
    if (other && other != anchor) {
      other->UnlinkAll();
      anchor->UnlinkAll();
      // Leaves at once, because unlinking changes the fPoints list this loop walks.
      return;
    }
  }
}

// ---- TCOMPoint ----

void TCOMPoint::Initialize() {
  fLastFrame = -1;
  fFrameValid = 0;
  TPoint::Initialize();
  fShow = 0;
  fShowName = 0;
}

TEquation* TCOMPoint::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                                       int16_t* enabled) {
  // The position can be seen but not edited, and there is no angle to offer; SetValueProperty
  // ignores the same three codes.
  if (code == C("p__x") || code == C("p__y")) {
    *unit = units::kLength;
    *enabled = 0;
    return code == C("p__x") ? fLocalX : fLocalY;
  }
  if (code == C("p__ ")) return nullptr;
  return TPoint::GetValueProperty(code, lower, upper, unit, enabled);
}

void TCOMPoint::SetValueProperty(FourCharCode code, TEquation* value) {
  if (code == C("p__x") || code == C("p__y") || code == C("p__ ")) return;
  TPoint::SetValueProperty(code, value);
}

int16_t TCOMPoint::GetCommandState(int16_t command, int16_t* enabled, int16_t* checked) {
  // The range test relies on the vector commands having consecutive numbers from cShowVelocity to
  // cHideAllVectors.
  if (command >= cShowVelocity && command <= cHideAllVectors) {
    *enabled = 0;
    *checked = 0;
    return 1;
  }
  if (command == cShowCenterOfMass) {
    *enabled = 1;
    *checked = fShow;
    return 1;
  }
  return TPoint::GetCommandState(command, enabled, checked);
}

void TCOMPoint::DoObjectCommand(int16_t command, int16_t on) {
  if (command != cShowCenterOfMass) return TPoint::DoObjectCommand(command, on);
  // The command flips the state; DoMenuCommand passes the opposite of fShow, which comes to the
  // same.
  fShow = !fShow;
  InvalidateScene();
  BroadcastToLinks(1);
}

TCommand* TCOMPoint::DoMenuCommand(int16_t command, int16_t* out) {
  if (command != cShowCenterOfMass) return TPoint::DoMenuCommand(command, out);
  DoObjectCommand(cShowCenterOfMass, !fShow);
  *out = 1;
  return nullptr;
}

int16_t TCOMPoint::CanRead(int16_t tag) { return tag == kCenterOfMassPointRecord ? 1 : TPoint::CanRead(tag); }

TStreamObject* TCOMPoint::NewClaimStandIn() {
  TCOMPoint* standIn = NewCOMPoint();
  FailIfNull(standIn);
  return standIn;
}

int16_t TCOMPoint::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kCenterOfMassPointRecord) return TPoint::ReadRecord(reader, tag);
  reader->SkipReserved(2);
  return 1;
}

void TCOMPoint::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == kCenterOfMassPointRecord) {
    writer->WriteReserved(2);
    return;
  }
  if (tag != kPointRecord) return TPoint::WriteRecord(tag, writer);
  // Writes the layout that TPoint::ReadRecord expects: body id, three values, two reserved. The id
  // is that of the ground. The position is a formula while the point is shown and zero otherwise,
  // never the stored local values, and the angle is zero.
  writer->WriteShort(0);
  if (fShow) {
    writer->WriteValueText(PString("GroupCofM(0).x"));
    writer->WriteValueText(PString("GroupCofM(0).y"));
  } else {
    TEquation* zero = NewEquation();
    writer->WriteValue(*zero);
    writer->WriteValue(*zero);
    zero->Free();
  }
  TEquation* zero = NewEquation();
  writer->WriteValue(*zero);
  zero->Free();
  writer->WriteReserved(2);
}

void TCOMPoint::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kCenterOfMassPointRecord, this);
  TPoint::WriteRecords(writer);
}

void TCOMPoint::TellFrame(int16_t code, THistoryCursor* cursor) {
  TPoint::TellFrame(code, cursor);
  fFrameValid = 1;
  fLastFrame = code;
}

void TCOMPoint::RecordingReset(int16_t frame) {
  // The frame stays valid if it came before the reset: with 12 as the last frame, a reset to 20
  // keeps it, while 12, 5 or -1 drops it.
  if (!(fFrameValid && frame != -1 && fLastFrame < frame)) fFrameValid = 0;
}

bool TCOMPoint::HitTest(SKPoint p) {
  // A hidden point cannot be hit; a shown one has a square of 9 by 9 pixels, a little larger than
  // a plain point's.
  if (!fShow) return false;
  SKPoint q = GetQDPos();
  return std::abs(SKPointH(p) - SKPointH(q)) <= 4 && std::abs(SKPointV(p) - SKPointV(q)) <= 4;
}

// The factories construct the object and do not call Initialize, unlike NewPoint and its fellows;
// they give null when memory runs out.
void RegisterMassClasses() {
  skRegisterClass(PString("TPoint"), MakeFourCharCode("poin"), TPoint::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TPoint(); }, sizeof(TPoint));
  skRegisterClass(PString("TMass"), MakeFourCharCode("mass"), TMass::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TMass(); }, sizeof(TMass));
  skRegisterClass(PString("TAnchor"), MakeFourCharCode("HH__"), TAnchor::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TAnchor(); }, sizeof(TAnchor));
  skRegisterClass(PString("TCOMPoint"), MakeFourCharCode("pCOM"), kCOMPointClass,
                  []() -> NonAbstractObject* { return new (std::nothrow) TCOMPoint(); }, sizeof(TCOMPoint));
}
