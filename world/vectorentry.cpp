/*
 * Turns quantities of an object, such as its velocity or the forces on it, into formulas, reads
 * their values for a frame from the history, and draws them as arrows. InitVector comes first.
 * CountValues or ReadFrameValues then builds the formulas if fBuilt is 0, ReadFrameValues stores
 * one value per formula, and Draw uses the stored values. Building, reading and drawing share one
 * list addressed by 1-based positions, so the order in which formulas are appended must match the
 * positions set in Reset. The base class takes velocity from the thing; the derived classes keep
 * one x/y pair, several pairs, or pairs with contact points.
 */
#include "world/vectorentry.h"

#include <bit>
#include <cmath>
#include <new>

#include "toolbox/tagwriter.h"
#include "world/historycursor.h"
#include "world/vectorhandler.h"
#include "world/vectorthing.h"

// Marks a value not read yet. It is a finite number near the top of the float range, so it can be
// found with ==, which would fail for a NaN.
const Extended kNoValue = static_cast<Extended>(std::bit_cast<float>(0x7F7FC99Eu));

PString DecimalText(int32_t value) {
  PString t;
  IntegerToText(value, t);
  return t;
}

// Replaces only the first occurrence, and removes exactly two characters, so a placeholder must be
// two characters long. With "^1" and 3, "constraintpairs(^1,^0)" becomes "constraintpairs(3,^0)".
void ReplacePlaceholder(PString& text, const char* placeholder, const PString& by) {
  int at = PStrPos(PString(placeholder), text);
  if (at <= 0) return;
  PStrDelete(text, at, 2);
  PStrInsert(by, text, at);
}

namespace {
ExtVector Scaled(const ExtVector& base, Extended scale, Extended x, Extended y) {
  return {base.x + scale * x, base.y + scale * y};
}
}  // namespace

// ---- TVector ----

TVector::~TVector() { FreeEquations(); }

void TVector::FreeEquations() {
  for (TEquation* e : fEquations) e->Free();
  fEquations.clear();
}

// The equation joins the list last, so one whose SetText or StoreValue fails is freed here and is
// not left in the list for FreeEquations to free again.
void TVector::AppendEquation(const PString& text) {
  TEquation* e = NewEquation();
  OnFailure(
      [&] {
        e->SetText(text);
        e->StoreValue(kNoValue);
        fEquations.push_back(e);
      },
      [&](const Failure&) { e->Free(); });
}

// Positions count from 1, and one outside the list gives null. ValueAt turns that null into
// kNoValue, so its callers need only one test for both "no such formula" and "not read yet".
TEquation* TVector::EquationAt(int16_t position) const {
  if (position < 1 || position > ListSize()) return nullptr;
  return fEquations[static_cast<size_t>(position - 1)];
}

Extended TVector::ValueAt(int16_t position) const {
  TEquation* e = EquationAt(position);
  return e ? e->fValue : kNoValue;
}

void TVector::Reset() {
  fVectorHandler = nullptr;
  fThing = nullptr;
  fDependsOnField = fSettled = 0;
  fEquationCount = 0;
  fHasList = false;
  fBuilt = 0;
  fFirstPair = 0;
}

// The kind is stored before Reset because the pair classes size their lists from it there. The
// handler and thing are stored after Reset, which clears them, and before ApplySettings, which
// calls the handler. fHasList is set last, so a failure on the way leaves the list switched off.
void TVector::InitVector(int16_t kind, TVectorThing* thing, TGlobalVectorHandler* handler) {
  fVectorKind = kind;
  if (kind >= 0 && kind < kVectorKinds) fVectorName = gVectorNames[kind];
  Reset();
  // A built-in velocity has no formulas of its own to build, so it starts out as built with a
  // count of 0.
  fBuilt = kind == 0 && thing && thing->VelocityIsBuiltIn();
  if (!handler || !thing) RaiseFailure(kMemFullErr, 0);
  fVectorHandler = handler;
  fThing = thing;
  ApplySettings();
  fHasList = true;
}

void TVector::ApplySettings() {
  SKColor color;
  Extended scale;
  fVectorHandler->GetFamilyStyle(fVectorKind, &color, &scale);
  SetColorAndScale(color, scale);
  int16_t sum, tail;
  fVectorHandler->GetKindFlags(fVectorKind, &sum, &tail);
  SetDrawFlags(sum, tail);
}

void TVector::SetColorAndScale(const SKColor& color, Extended scale) {
  fVectorColor = color;
  fVectorScale = scale;
}

void TVector::SetDrawFlags(int16_t sum, int16_t tail) {
  fSumContacts = sum;
  fTailAtObject = tail;
}

void TVector::SetFieldState(int16_t depends, int16_t settled) {
  fDependsOnField = depends;
  fSettled = settled;
}

void TVector::GetFieldState(int16_t* depends, int16_t* settled) const {
  *depends = fDependsOnField;
  *settled = fSettled;
}

void TVector::BuildEquations() { fBuilt = 1; }

// The count is the one cached by the last build, so a build has to come first when fBuilt is 0.
int16_t TVector::CountValues() {
  if (!fBuilt) BuildEquations();
  return fEquationCount;
}

void TVector::WriteEquations(TTagWriter* writer, int16_t* count) {
  *count = 0;
  for (TEquation* e : fEquations) {
    writer->WriteValue(*e);
    ++*count;
  }
}

// Values are matched to formulas purely by order, so the cursor moves on once per position even
// when no equation is there to take the value; otherwise the later values would shift.
void TVector::ReadFrameValues(int16_t, THistoryCursor* cursor) {
  if (!cursor || !fHasList) return;
  if (!fBuilt) BuildEquations();
  for (int16_t i = 1; i <= fEquationCount; ++i) {
    if (TEquation* e = EquationAt(i)) e->StoreValue(HistoryReadValue(cursor));
    HistoryNextValue(cursor);
  }
}

// Gives the far end of the arrow in world coordinates. With anchor (1, 2), scale 0.5 and velocity
// (4, -2) the head is (3, 1). Other kinds and unread values leave the head on the anchor, which
// makes a zero-length arrow.
void TVector::GetHead(const ExtVector& anchor, ExtVector* head) {
  *head = anchor;
  if (fVectorKind != 0) return;
  TEquation* v[3] = {};
  fThing->GetVelocityValues(v);
  if (!v[0] || !v[1] || v[0]->fValue == kNoValue || v[1]->fValue == kNoValue) return;
  *head = Scaled(anchor, fVectorScale, v[0]->fValue, v[1]->fValue);
}

// The arrow runs from a to b. With tail set it starts at the object and ends at the head;
// otherwise it starts at the head position and ends at the object.
void TVector::GetArrowPoints(SKPoint anchorPoint, const ExtVector& anchor, bool tail, SKPoint* a,
                             SKPoint* b) {
  ExtVector head;
  GetHead(anchor, &head);
  if (tail) {
    *a = anchorPoint;
    *b = fThing->WorldToScreen(head);
  } else {
    *b = anchorPoint;
    *a = fThing->WorldToScreen(head);
  }
}

void TVector::Draw(TVectorCanvas* canvas, SKPoint anchorPoint, const ExtVector& anchor) {
  // A vector waiting for its field has no valid formulas yet, so nothing is drawn until a build
  // settles it.
  if (!fBuilt || (fDependsOnField && !fSettled)) return;
  SKPoint a, b;
  GetArrowPoints(anchorPoint, anchor, fTailAtObject != 0, &a, &b);
  fVectorHandler->DrawVector(canvas, a, b, fVectorName, fThing->MarksZeroVectors());
}

void TVector::DrawWithOptions(TVectorCanvas* canvas, SKPoint anchorPoint, const ExtVector& anchor,
                              bool useSettings, int16_t showX, int16_t showY, int16_t showMagnitude,
                              int16_t showNames) {
  SKPoint a, b;
  GetArrowPoints(anchorPoint, anchor, fTailAtObject != 0, &a, &b);
  fVectorHandler->DrawArrow(canvas, a, b, fVectorName, useSettings, showX, showY, showMagnitude,
                            showNames, fThing->MarksZeroVectors());
}

bool TVector::GetScaledVelocity(int16_t kind, ExtVector* v) {
  if (kind != 0) return false;
  TEquation* values[3] = {};
  fThing->GetVelocityValues(values);
  if (!values[0] || !values[1]) return false;
  *v = {values[0]->fValue * fVectorScale, values[1]->fValue * fVectorScale};
  return true;
}

void TVector::SetFromDrag(int16_t kind, const ExtVector& v) {
  if (kind != 0) return;
  fThing->SetVelocity(v);
  // Draw skips a vector whose fBuilt is 0, so the dragged velocity is marked as built to be
  // visible.
  fBuilt = 1;
}

bool TVector::HitTest(SKPoint mouse, SKPoint anchorPoint, const ExtVector& anchor, int16_t* part) {
  ExtVector head;
  GetHead(anchor, &head);
  return fVectorHandler->HitArrow(mouse, anchorPoint, fThing->WorldToScreen(head), part);
}

// Only a vector still waiting for a field can gain from a new one; a settled one keeps its
// formulas. Removing or changing a field, below, concerns settled vectors too. Clearing fBuilt
// does not free the formulas, it only makes the next count or read build again.
void TVector::FieldAdded() {
  if (fDependsOnField && !fSettled) fBuilt = 0;
}
void TVector::FieldRemoved() {
  if (fDependsOnField) fBuilt = 0;
}
void TVector::FieldChanged() {
  if (fDependsOnField) fBuilt = 0;
}

bool TVector::NeedsEquations() { return !(fVectorKind == 0 && fThing->VelocityIsBuiltIn()); }

// ---- TEquationVector ----

void TEquationVector::BuildEquations() {
  // The current state is passed in and may be changed by GetVectorEquation. The same two variables
  // go through the x and y calls, so what the last call leaves is what gets stored.
  int16_t depends = fDependsOnField, settled = fSettled;
  PString x = fThing->GetVectorEquation(fVectorKind, 0, &depends, &settled);
  if (!x.empty() && fHasList) {
    // With two formulas already present, their texts are replaced in place and the equation
    // objects survive. Any other size starts over with x at position 1 and y at 2.
    bool reuse = ListSize() == 2;
    if (reuse) {
      EquationAt(fFirstPair)->SetText(x);
    } else {
      FreeEquations();
      AppendEquation(x);
      fFirstPair = 1;
    }
    PString y = fThing->GetVectorEquation(fVectorKind, 1, &depends, &settled);
    if (reuse)
      EquationAt(static_cast<int16_t>(fFirstPair + 1))->SetText(y);
    else
      AppendEquation(y);
  } else if (x.empty()) {
    // No formula now (the field has no number, or is off): formulas of an earlier build would
    // name what is no longer there.
    FreeEquations();
  }
  fEquationCount = fHasList ? ListSize() : 0;
  SetFieldState(depends, settled);
  fBuilt = 1;
}

void TEquationVector::GetHead(const ExtVector& anchor, ExtVector* head) {
  *head = anchor;
  if (ListSize() != 2) return;
  Extended vx = ValueAt(fFirstPair), vy = ValueAt(static_cast<int16_t>(fFirstPair + 1));
  if (vx == kNoValue || vy == kNoValue) return;
  // When the arrow ends at the object, its start lies on the opposite side. A force (10, 0) at
  // scale 0.1 and anchor (0, 0) gives the point (-1, 0), and the arrow runs from there to the
  // anchor, still pointing along the force.
  if (!fTailAtObject) {
    vx = -vx;
    vy = -vy;
  }
  *head = Scaled(anchor, fVectorScale, vx, vy);
}

// ---- TPairVector ----

void TPairVector::Reset() {
  TVector::Reset();
  fPairCount = fMaxPairs = fExpectedSize = 0;
  if (fVectorKind >= 6 && fVectorKind <= 8) fMaxPairs = 5;
  fCountPosition = 1;
  fFirstPair = 2;
  // The list holds the pair count at position 1, then x and y of each pair: 2 * 5 + 1 = 11
  // formulas for five pairs. Pair 3 is at 2 + 2 * 2 = 6 and 7.
  fExpectedSize = static_cast<int16_t>(2 * fMaxPairs + 1);
}

// Without reuse the position is ignored and the text is appended, so callers must go in list
// order: the count first, then x and y of pair 1, and so on.
void TPairVector::SetEquation(const PString& text, int16_t pair, bool isCount, bool isX, bool reuse) {
  if (text.empty() || !fHasList) return;
  if (reuse) {
    int16_t position = isCount ? fCountPosition : static_cast<int16_t>(fFirstPair + 2 * (pair - 1) + (isX ? 0 : 1));
    if (TEquation* e = EquationAt(position)) e->SetText(text);
  } else {
    AppendEquation(text);
  }
}

// The template must end in a dot, because the component name is appended directly. For pair 2,
// "contactpair(12,^2)." gives "contactpair(12,2).x" and "contactpair(12,2).y".
void TPairVector::ExpandPairEquations(const PString& pairTemplate, bool reuse) {
  for (int16_t k = 1; k <= fMaxPairs; ++k) {
    PString t = pairTemplate;
    ReplacePlaceholder(t, "^2", DecimalText(k));
    PString x = t, y = t;
    PStrAppend(x, PString("x"));
    PStrAppend(y, PString("y"));
    SetEquation(x, k, false, true, reuse);
    SetEquation(y, k, false, false, reuse);
  }
}

void TPairVector::BuildEquations() {
  if (fHasList && fVectorKind >= 6 && fVectorKind <= 8) {
    fDependsOnField = 1;
    fSettled = 0;
    int16_t n = 0;
    // A field that is off counts as settled. One that is on but has number 0 leaves the vector
    // unsettled, so Draw shows nothing and FieldAdded triggers another build.
    if (!fVectorHandler->IsFieldOn(fVectorKind))
      fSettled = 1;
    else
      n = fVectorHandler->GetFieldNumber(fVectorKind);
    if (n != 0) {
      // Texts may be replaced by position only if the list has its full size; a list of any other
      // size is emptied and appended afresh.
      bool reuse = ListSize() == fExpectedSize;
      if (!reuse) FreeEquations();
      PString id = DecimalText(fThing->GetIDForVectors());
      PString count("constraintpairs(^1,^0)");
      ReplacePlaceholder(count, "^1", DecimalText(n));
      ReplacePlaceholder(count, "^0", id);
      SetEquation(count, 0, true, false, reuse);
      PString pair("constraintforcepair(^1,^0,^2).");
      ReplacePlaceholder(pair, "^1", DecimalText(n));
      ReplacePlaceholder(pair, "^0", id);
      ExpandPairEquations(pair, reuse);
      fSettled = 1;
    }
  }
  fEquationCount = fHasList ? ListSize() : 0;
  fBuilt = 1;
}

void TPairVector::ReadFrameValues(int16_t code, THistoryCursor* cursor) {
  TVector::ReadFrameValues(code, cursor);
  if (ListSize() >= fCountPosition && fCountPosition >= 1) {
    Extended c = ValueAt(fCountPosition);
    // NaN is unequal to everything, kNoValue included, so it needs its own test before rounding.
    // Both cases mean no pairs.
    if (c == kNoValue || std::isnan(c)) {
      fPairCount = 0;
    } else {
      int32_t r = ExtRound(c);
      // Clamped before narrowing, so a count of 40000 becomes 32767 instead of wrapping to a
      // negative number.
      fPairCount = static_cast<int16_t>(r < -32767 ? -32767 : r > 32767 ? 32767 : r);
    }
  }
}

void TPairVector::GetPairHead(int16_t pair, const ExtVector& base, ExtVector* head) {
  *head = base;
  int16_t p = static_cast<int16_t>(fFirstPair + 2 * (pair - 1));
  // The pair count comes from the history and may exceed the pairs in the list. Such a pair keeps
  // its head on the base.
  if (pair < 1 || p + 1 > ListSize()) return;
  Extended vx = ValueAt(p), vy = ValueAt(static_cast<int16_t>(p + 1));
  if (vx == kNoValue || vy == kNoValue) return;
  if (!fTailAtObject) {
    vx = -vx;
    vy = -vy;
  }
  *head = Scaled(base, fVectorScale, vx, vy);
}

// Returns the components unscaled, with the sign already turned for an arrow that ends at the
// object, so the caller can add them up and scale the total once.
void TPairVector::GetPairValue(int16_t pair, ExtVector* v) {
  int16_t p = static_cast<int16_t>(fFirstPair + 2 * (pair - 1));
  Extended vx = ValueAt(p), vy = ValueAt(static_cast<int16_t>(p + 1));
  // A value not read yet counts as nothing in a sum.
  if (vx == kNoValue || vy == kNoValue) {
    *v = {0, 0};
    return;
  }
  if (!fTailAtObject) {
    vx = -vx;
    vy = -vy;
  }
  *v = {vx, vy};
}

void TPairVector::Draw(TVectorCanvas* canvas, SKPoint anchorPoint, const ExtVector& anchor) {
  if (!fBuilt || (fDependsOnField && !fSettled)) return;
  ExtVector base;
  GetBase(anchor, &base);
  // The caller's screen point is reused when the base is the anchor, which saves a conversion.
  SKPoint basePoint = VectorEqual(base, anchor) ? anchorPoint : fThing->WorldToScreen(base);
  bool marks = fThing->MarksZeroVectors();
  // With no pairs a zero-length vector is still passed on, along with the flag for marking zero
  // vectors.
  if (fPairCount <= 0) {
    fVectorHandler->DrawVector(canvas, basePoint, basePoint, fVectorName, marks);
    return;
  }
  for (int16_t k = 1; k <= fPairCount; ++k) {
    ExtVector head;
    GetPairHead(k, base, &head);
    SKPoint headPoint = fThing->WorldToScreen(head);
    if (fTailAtObject)
      fVectorHandler->DrawVector(canvas, basePoint, headPoint, fVectorName, marks);
    else
      fVectorHandler->DrawVector(canvas, headPoint, basePoint, fVectorName, marks);
  }
}

// ---- TContactVector ----

void TContactVector::Reset() {
  TPairVector::Reset();
  if (fVectorKind == 9 || fVectorKind == 10) fMaxPairs = 5;
  fExpectedSize = static_cast<int16_t>(2 * fMaxPairs + 1);
  // Contact points follow the forces: with five pairs they start at 2 + 10 = 12, and the list has
  // 21 formulas in all.
  fFirstContactPoint = static_cast<int16_t>(fFirstPair + 2 * fMaxPairs);
}

void TContactVector::BuildEquations() {
  if (!fHasList || (fVectorKind != 9 && fVectorKind != 10)) return TPairVector::BuildEquations();
  // Contact formulas are rebuilt from nothing each time. The order must stay count, forces,
  // points, since Reset has fixed the positions 1, 2 and 12 for them.
  FreeEquations();
  PString id = DecimalText(fThing->GetIDForVectors());
  PString count("contactpairs(^0)");
  ReplacePlaceholder(count, "^0", id);
  SetEquation(count, 0, true, false, false);
  PString force(fVectorKind == 9 ? "normalforcepair(^0,^2)." : "frictionforcepair(^0,^2).");
  ReplacePlaceholder(force, "^0", id);
  ExpandPairEquations(force, false);
  PString point("contactpair(^0,^2).");
  ReplacePlaceholder(point, "^0", id);
  ExpandPairEquations(point, false);
  fEquationCount = ListSize();
  fBuilt = 1;
}

bool TContactVector::GetContactPoint(int16_t contact, ExtVector* point) {
  int16_t p = static_cast<int16_t>(fFirstContactPoint + 2 * (contact - 1));
  if (contact < 1 || p + 1 > ListSize()) return false;
  Extended x = ValueAt(p), y = ValueAt(static_cast<int16_t>(p + 1));
  if (x == kNoValue || y == kNoValue) return false;
  *point = {x, y};
  return true;
}

void TContactVector::Draw(TVectorCanvas* canvas, SKPoint anchorPoint, const ExtVector& anchor) {
  if (!fBuilt || (fDependsOnField && !fSettled) || fPairCount <= 0) return;
  bool marks = fThing->MarksZeroVectors();
  if (fSumContacts) {
    ExtVector total{0, 0};
    // The limit matters: pair 6 would be looked up at positions 12 and 13, which hold the
    // coordinates of the first contact point, and these would be added as a force.
    int16_t n = fPairCount < fMaxPairs ? fPairCount : fMaxPairs;
    for (int16_t k = 1; k <= n; ++k) {
      ExtVector v;
      GetPairValue(k, &v);
      total.x += v.x;
      total.y += v.y;
    }
    SKPoint headPoint = anchorPoint;
    // A zero total keeps the anchor's own screen point, so both ends coincide exactly.
    if (total.x != 0 || total.y != 0) headPoint = fThing->WorldToScreen(Scaled(anchor, fVectorScale, total.x, total.y));
    if (fTailAtObject)
      fVectorHandler->DrawVector(canvas, anchorPoint, headPoint, fVectorName, marks);
    else
      fVectorHandler->DrawVector(canvas, headPoint, anchorPoint, fVectorName, marks);
    return;
  }
  for (int16_t k = 1; k <= fPairCount; ++k) {
    ExtVector contact;
    // Skips contacts whose point is unread or past the end of the list. This must come before
    // GetPairHead, which for contact 6 would take point coordinates for a force.
    if (!GetContactPoint(k, &contact)) continue;
    SKPoint contactPoint = fThing->WorldToScreen(contact);
    ExtVector head;
    GetPairHead(k, contact, &head);
    SKPoint headPoint = fThing->WorldToScreen(head);
    if (fTailAtObject)
      fVectorHandler->DrawVector(canvas, contactPoint, headPoint, fVectorName, marks);
    else
      fVectorHandler->DrawVector(canvas, headPoint, contactPoint, fVectorName, marks);
  }
}
