// A class's property codes as one table that its getters and its setters both read. Each row
// names a code, the family it belongs to, where its value lives (a member, or read and write
// functions for a value that is derived or whose change has consequences) and how it answers:
// its unit, whether it is editable, its lower bound, what a change to it does afterwards. A code
// no row holds is not answered here: the class then asks its base class, as before.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "toolbox/streamtypes.h"
#include "toolbox/types.h"
#include "world/equation.h"
#include "world/link.h"

enum class PropertyKind : uint8_t { kSpecial, kShort, kBoolean, kRadio, kValue, kReal, kPopup, kColor };

enum PropertyFlag : uint16_t {
  kPropertyEnabled = 1 << 0,      // a get answers enabled 1
  kPropertyDisabled = 1 << 1,     // a get answers enabled 0
  kPropertyNonNegative = 1 << 2,  // a get answers lower bound 0
  kPropertyUnbounded = 1 << 3,    // a get answers upper bound infinity
  kPropertyTruth = 1 << 4,        // a number is answered and taken as 0 or 1; a radio code's
                                  // member is compared with its choice as 0 or not
  kPropertyRedraws = 1 << 5,      // a change redraws the scene afterwards
  kPropertyRanged = 1 << 6,       // a number outside low..high is refused (nothing changes)
  kPropertyAppearance = 1 << 7,   // a change touches only the drawing: its undo keeps the record alone
  kPropertyUnitFirst = 1 << 8,    // a real's unit is answered even when the value is not available
  kPropertyGetOnly = 1 << 9,      // the row answers gets; a change goes to the base class
  kPropertyReadOnly = kPropertyDisabled | kPropertyGetOnly,
};

template <class Owner>
struct TPropertyRow {
  FourCharCode code = 0;
  PropertyKind kind = PropertyKind::kSpecial;
  uint16_t flags = 0;
  UnitCode unit = 0;
  // A radio code selects this value of its number member (its write function is handed it); a
  // ranged number takes low..high.
  int16_t choice = 0;
  int16_t low = 0;
  int16_t high = 0;

  // Where the value lives: one member, by kind ...
  int16_t Owner::*number = nullptr;
  TEquation* Owner::*value = nullptr;
  Extended Owner::*real = nullptr;
  SKColor Owner::*color = nullptr;
  // ... or functions that read and write it. A radio code's number is 1 when it is selected;
  // setting it selects it.
  int16_t (*getNumber)(Owner&) = nullptr;
  void (*setNumber)(Owner&, int16_t) = nullptr;
  TEquation* (*getValue)(Owner&) = nullptr;
  void (*setValue)(Owner&, TEquation*) = nullptr;
  Extended (*getReal)(Owner&) = nullptr;
  void (*setReal)(Owner&, Extended) = nullptr;

  // How a get answers, where it depends on the object: whether the value is there at all (a
  // value object answers null, a real answers 0), its unit, its lower bound, whether
  // it is editable (a negative answer leaves the caller's enabled as it was). Value and real
  // codes always answer their unit.
  bool (*available)(Owner&) = nullptr;
  UnitCode (*unitOf)(Owner&) = nullptr;
  Extended (*lowerOf)(Owner&) = nullptr;
  int16_t (*enabledOf)(Owner&) = nullptr;
  // What a change through the row does once the value is stored.
  void (*changed)(Owner&) = nullptr;
};

// Every answer returns false when no row of the family holds the code, and every change when the
// row answers gets only: the caller then asks its base.
template <class Owner>
class TPropertyTable {
 public:
  using Row = TPropertyRow<Owner>;
  constexpr TPropertyTable(std::span<const Row> rows) : fRows(rows) {}

  const Row* Find(FourCharCode code, PropertyKind kind) const {
    for (const Row& r : fRows)
      if (r.code == code && r.kind == kind) return &r;
    return nullptr;
  }

  // Whether a row of any family holds the code with the flag.
  bool Holds(FourCharCode code, PropertyFlag flag) const {
    for (const Row& r : fRows)
      if (r.code == code && (r.flags & flag)) return true;
    return false;
  }

  // A special code answers its number (1 when the row has no read function); setting it runs
  // the row's write function.
  bool GetSpecial(Owner& o, FourCharCode code, int16_t* answer) const {
    const Row* r = Find(code, PropertyKind::kSpecial);
    if (!r) return false;
    *answer = r->getNumber ? r->getNumber(o) : 1;
    return true;
  }

  bool SetSpecial(Owner& o, FourCharCode code) const {
    const Row* r = Find(code, PropertyKind::kSpecial);
    if (!r || (r->flags & kPropertyGetOnly)) return false;
    if (r->setNumber) r->setNumber(o, 0);
    Changed(*r, o);
    return true;
  }

  // Short, boolean and popup codes, and a radio code's selection.
  bool GetNumber(Owner& o, FourCharCode code, PropertyKind kind, int16_t* out, int16_t* enabled) const {
    const Row* r = Find(code, kind);
    if (!r) return false;
    int16_t v = 0;
    if (r->getNumber)
      v = r->getNumber(o);
    else if (kind == PropertyKind::kRadio && (r->flags & kPropertyTruth))
      v = (o.*(r->number) != 0) == (r->choice != 0) ? 1 : 0;
    else if (kind == PropertyKind::kRadio)
      v = o.*(r->number) == r->choice ? 1 : 0;
    else
      v = o.*(r->number);
    *out = (r->flags & kPropertyTruth) ? (v ? 1 : 0) : v;
    AnswerEnabled(*r, o, enabled);
    return true;
  }

  bool SetNumber(Owner& o, FourCharCode code, PropertyKind kind, int16_t v) const {
    const Row* r = Find(code, kind);
    if (!r || (r->flags & kPropertyGetOnly)) return false;
    if ((r->flags & kPropertyRanged) && (v < r->low || v > r->high)) return true;
    if (r->flags & kPropertyTruth) v = v ? 1 : 0;
    if (kind == PropertyKind::kRadio) v = r->choice;
    if (r->setNumber)
      r->setNumber(o, v);
    else
      o.*(r->number) = v;
    Changed(*r, o);
    return true;
  }

  bool GetValue(Owner& o, FourCharCode code, TEquation** out, Extended* lower, UnitCode* unit,
                int16_t* enabled) const {
    const Row* r = Find(code, PropertyKind::kValue);
    if (!r) return false;
    *out = nullptr;
    if (r->available && !r->available(o)) return true;
    AnswerUnit(*r, o, unit);
    AnswerLower(*r, o, lower);
    AnswerEnabled(*r, o, enabled);
    *out = r->getValue ? r->getValue(o) : o.*(r->value);
    return true;
  }

  bool SetValue(Owner& o, FourCharCode code, TEquation* value) const {
    const Row* r = Find(code, PropertyKind::kValue);
    if (!r || (r->flags & kPropertyGetOnly)) return false;
    if (r->available && !r->available(o)) return true;
    if (r->setValue)
      r->setValue(o, value);
    else
      SetValueFromObject(&o, r->getValue ? r->getValue(o) : o.*(r->value), value);
    Changed(*r, o);
    return true;
  }

  // Answers the family's own result (1, or 0 when the value is not available) through *answer.
  bool GetReal(Owner& o, FourCharCode code, int16_t* answer, Extended* out, Extended* lower,
               Extended* upper, UnitCode* unit, int16_t* enabled) const {
    const Row* r = Find(code, PropertyKind::kReal);
    if (!r) return false;
    *answer = 0;
    if (r->flags & kPropertyUnitFirst) AnswerUnit(*r, o, unit);
    if (r->available && !r->available(o)) return true;
    if (!(r->flags & kPropertyUnitFirst)) AnswerUnit(*r, o, unit);
    *out = r->getReal ? r->getReal(o) : o.*(r->real);
    AnswerLower(*r, o, lower);
    if (upper && (r->flags & kPropertyUnbounded)) *upper = std::numeric_limits<Extended>::infinity();
    AnswerEnabled(*r, o, enabled);
    *answer = 1;
    return true;
  }

  bool SetReal(Owner& o, FourCharCode code, Extended v) const {
    const Row* r = Find(code, PropertyKind::kReal);
    if (!r || (r->flags & kPropertyGetOnly)) return false;
    if (r->setReal)
      r->setReal(o, v);
    else
      o.*(r->real) = v;
    Changed(*r, o);
    return true;
  }

  bool GetColor(Owner& o, FourCharCode code, SKColor* out, int16_t* enabled) const {
    const Row* r = Find(code, PropertyKind::kColor);
    if (!r) return false;
    *out = o.*(r->color);
    AnswerEnabled(*r, o, enabled);
    return true;
  }

  bool SetColor(Owner& o, FourCharCode code, const SKColor& color) const {
    const Row* r = Find(code, PropertyKind::kColor);
    if (!r || (r->flags & kPropertyGetOnly)) return false;
    o.*(r->color) = color;
    Changed(*r, o);
    return true;
  }

 private:
  static void AnswerUnit(const Row& r, Owner& o, UnitCode* unit) {
    if (unit) *unit = r.unitOf ? r.unitOf(o) : r.unit;
  }
  static void AnswerLower(const Row& r, Owner& o, Extended* lower) {
    if (!lower) return;
    if (r.lowerOf)
      *lower = r.lowerOf(o);
    else if (r.flags & kPropertyNonNegative)
      *lower = 0;
  }
  static void AnswerEnabled(const Row& r, Owner& o, int16_t* enabled) {
    if (!enabled) return;
    if (r.enabledOf) {
      const int16_t e = r.enabledOf(o);
      if (e >= 0) *enabled = e ? 1 : 0;
    }
    else if (r.flags & kPropertyEnabled)
      *enabled = 1;
    else if (r.flags & kPropertyDisabled)
      *enabled = 0;
  }
  static void Changed(const Row& r, Owner& o) {
    if (r.changed) r.changed(o);
    if (r.flags & kPropertyRedraws) o.InvalidateScene();
  }

  std::span<const Row> fRows;
};
