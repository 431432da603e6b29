/*
 * Converts values between internal and displayed units and finds or builds the unit for any
 * dimension code. Base units are chosen from resources, one by one or as a whole system; other
 * units are composed from them on demand and cached. A change of base unit therefore has to drop
 * the composed entries before anyone is told of it, or old names and factors would survive. Each
 * base entry sits in two lists: one sorted by code, which owns it, and one in order of preference,
 * which steers composition. Two records carry the settings and the cache.
 */
#include "world/unithandler.h"
#include "world/unitcode.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>

#include "toolbox/extended.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"

// Null until InitUnitModule has succeeded; TermUnitModule frees it.
TGlobalUnitHandler* gGlobalUnitHandler = nullptr;

namespace {

constexpr FourCharCode kDigitsCode = MakeFourCharCode("  ##");
constexpr FourCharCode kStyleExp = MakeFourCharCode("   L");
constexpr FourCharCode kStyleFixed = MakeFourCharCode("   X");
constexpr FourCharCode kStyleAuto = MakeFourCharCode("   A");
constexpr FourCharCode kWholeTurnsCode = MakeFourCharCode("  WW");
constexpr FourCharCode kSystemCode = MakeFourCharCode("DMSS");
constexpr FourCharCode kMoreCode = MakeFourCharCode("more");
constexpr int kMaxDigits = 20;

// A unit-choice resource: the unit code at byte 0, the factor text at 36, the name at 68.
constexpr uint32_t kFactorOffset = 36;
constexpr uint32_t kNameOffset = 68;

// Built byte by byte, so the result depends neither on the host's byte order nor on alignment.
int32_t LE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The NUL-terminated text at offset, which must end inside the resource.
bool TextAt(Handle h, uint32_t offset, PString* out) {
  uint32_t size = GetHandleSize(h);
  // Tested before size - offset is formed, because that unsigned difference would wrap.
  if (offset >= size) return false;
  const char* p = reinterpret_cast<const char*>(HandleData(h)) + offset;
  const void* end = std::memchr(p, 0, size - offset);
  if (!end) return false;
  *out = PString(std::string_view(p, static_cast<size_t>(static_cast<const char*>(end) - p)));
  return true;
}

// Gives -1 for anything but two decimal digits, so "07" is 7 and " 7" is rejected.
int TwoDigits(const uint8_t* p) {
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return -1;
  return (p[0] - '0') * 10 + (p[1] - '0');
}

// Scans for an exact code and skips nameless entries. With composed set, an entry made for this
// very request is accepted even where MayShowAs would refuse it.
TUnitEntry* FindEntry(TUnitEntryList* list, UnitCode code, UnitCode wanted, TUnitHandler* handler,
                      bool composed) {
  for (int32_t i = 1; i <= list->fCount; ++i) {
    TUnitEntry* e = list->At(i);
    if (e->fCode != code || !e->HasName()) continue;
    if (handler->MayShowAs(e->fCode, wanted) || (composed && e->fComposedFor == wanted)) return e;
  }
  return nullptr;
}

void FreeEntries(TUnitEntryList* list) {
  if (!list) return;
  while (list->fCount > 0) ::FreeObject(ListPopLast(list));
}

}  // namespace

// ---- entries ----

void TUnitEntry::Reset() {
  fCode = kUndefinedUnit;
  fName = PString();
  fToDisplay = 1;
  fFromDisplay = 1;
}

// Multiplies this unit by entry to the power n, in code, name and factors alike. Starting empty,
// kg^1, m^1 and s^-2 give "kg", "kg-m" and "kg-m/s^2". An entry without a name still changes code
// and factors.
void TUnitEntry::AddFactor(TUnitEntry* entry, int16_t n) {
  fCode = CombineDimensions(fCode, PowerDimension(entry->fCode, n));
  PString t;
  entry->GetName(&t);
  if (!t.empty()) {
    int magnitude = n < 0 ? -n : n;
    if (magnitude > 1) {
      // A name that is itself a product needs brackets before its power, as in "(N-m)^2";
      // otherwise the power would seem to belong to the last part only.
      if (PStrPos(PString("-"), t) > 0) {
        PString wrapped("(");
        PStrAppend(wrapped, t);
        PStrAppend(wrapped, PString(")"));
        t = wrapped;
      }
      PString power;
      IntegerToText(magnitude, power);
      PStrAppend(t, PString("^"));
      PStrAppend(t, power);
    }
    PString s = fName;
    int p = PStrPos(PString("/"), s);
    if (n < 0) {
      // Only one slash is ever added here; further divisors join behind it, so "kg/s" divided by m
      // becomes "kg/s-m".
      PStrAppend(s, PString(p > 0 ? "-" : "/"));
      PStrAppend(s, t);
    } else if (p > 0) {
      // A multiplier arriving after the slash goes in front of it, and the hyphen is then put
      // before the multiplier. When the name begins with the slash there is nothing to join, so
      // "/s" times m is "m/s".
      PStrInsert(t, s, p);
      if (p > 1) PStrInsert(PString("-"), s, p);
    } else if (s.empty()) {
      s = t;
    } else {
      PStrAppend(s, PString("-"));
      PStrAppend(s, t);
    }
    fName = s;
  }
  // The signed power is used, so a factor of 1000 with n = -2 multiplies by 0.000001.
  fFromDisplay *= ExtPower(entry->fFromDisplay, n);
  fToDisplay *= ExtPower(entry->fToDisplay, n);
}

void TUnitEntry::SetUnitData(UnitCode code, const PString& name, Extended toDisplay, Extended fromDisplay) {
  fCode = code;
  fName = name;
  fToDisplay = toDisplay;
  fFromDisplay = fromDisplay;
}

// True when a single exponent is 1 and all others are 0.
bool TUnitEntry::IsBaseUnit() {
  for (int i = 0; i < 8; ++i)
    if (fCode == static_cast<UnitCode>(1u) << (4 * i)) return true;
  return false;
}

void TBaseUnitEntry::SetCode(FourCharCode code) {
  fResCode = code;
  fChoice = 0;
  Reset();
}

// A positive n loads that unit from its resource, 0 asks for no unit and a negative n marks the
// choice as disabled. With strict set, a missing resource is a failure; without it the choice just
// becomes 0.
void TBaseUnitEntry::SelectChoice(int16_t n, int16_t strict) {
  if (n <= 0) {
    // Resource 0 supplies only the dimension, so that an entry without a chosen unit still has a
    // code to be found and sorted by.
    if (fCode == kUndefinedUnit) {
      UniqueHandle h(skGetResource(fResCode, 0));
      if (h && GetHandleSize(h.get()) >= 4) fCode = static_cast<UnitCode>(LE32(HandleData(h.get())));
    }
    if (n < 0)
      fChoice = n;
    else if (!IsBaseUnit())
      fChoice = 0;
    return;
  }
  UniqueHandle h(skGetResource(fResCode, n));
  if (!h) {
    fChoice = 0;
    if (strict) RaiseFailure(kMissingErr, 0);
    return;
  }
  PString factorText, name;
  // Everything is checked before the entry is touched, so a malformed resource leaves the old unit
  // in force.
  if (GetHandleSize(h.get()) < 4 || !TextAt(h.get(), kFactorOffset, &factorText) ||
      !TextAt(h.get(), kNameOffset, &name))
    RaiseFailure(kBadWorldResource, 0);
  auto code = static_cast<UnitCode>(LE32(HandleData(h.get())));
  Extended f = 1;
  // A factor that is not a positive finite number leaves both factors 1.
  if (!RealFromTextForm(factorText.view(), &f) || !(f > 0) || !std::isfinite(f)) f = 1;
  fChoice = n;
  // The resource gives the factor from display to internal: 0.01 stores 0.01 for that direction
  // and 100 for the other.
  SetUnitData(code, name, 1 / f, f);
}

bool TBaseUnitEntry::SelectIfCode(FourCharCode code, int16_t n) {
  if (code != fResCode) return false;
  SelectChoice(n, 1);
  return true;
}

bool TBaseUnitEntry::GetChoice(FourCharCode code, int16_t* item, int16_t* enabled) {
  if (code != fResCode) return false;
  *item = fChoice;
  // A negative choice reports the popup as disabled.
  if (enabled) *enabled = fChoice >= 0 ? 1 : 0;
  return true;
}

bool TBaseUnitEntry::IsChosen(FourCharCode code, int16_t* out) {
  if (code != fResCode) return false;
  *out = fChoice > 0 ? 1 : 0;
  return true;
}

// Orders by code alone, as unsigned numbers. The code is the sort key, so changing it in a listed
// entry calls for a new Sort.
int TUnitEntryList::Compare(NonAbstractObject* value, NonAbstractObject* element) {
  return CompareUnitCodes(static_cast<TUnitEntry*>(value)->fCode, static_cast<TUnitEntry*>(element)->fCode);
}

// ---- the handler ----

TUnitHandler::~TUnitHandler() {
  // The order list refers to the same entries as fBaseEntries, so it goes first and its entries
  // are freed once, through the other list.
  fBaseOrder = ::FreeObject(fBaseOrder);
  FreeEntries(fBaseEntries);
  fBaseEntries = ::FreeObject(fBaseEntries);
  FreeEntries(fComposedEntries);
  fComposedEntries = ::FreeObject(fComposedEntries);
}

void TUnitHandler::Initialize() {
  THandlerLink::Initialize();
  fUnitSystem = 0;
  fNumberStyle = 2;
  fDigits = 2;
  fWholeTurns = 0;
  fBaseEntries = new (std::nothrow) TUnitEntryList();
  FailIfNull(fBaseEntries);
  ListInit(fBaseEntries);
  fBaseOrder = NewLinkList();
  FailIfNull(fBaseOrder);
  fComposedEntries = new (std::nothrow) TUnitEntryList();
  FailIfNull(fComposedEntries);
  ListInit(fComposedEntries);
}

// Drops the angle exponent, so torque (0x12E10000) is looked up as energy (0x12E00000). A pure
// angle keeps its code because nothing else would remain, and angular velocity and acceleration
// stay distinct from frequency and its square.
UnitCode TUnitHandler::NormalizeCode(UnitCode code) {
  if (code == kUndefinedUnit || (code & units::kAngleExponentMask) == 0 || code == units::kAngularVelocity ||
      code == units::kAngularAcceleration)
    return code;
  UnitCode cleared = code & ~units::kAngleExponentMask;
  return cleared != 0 ? cleared : code;
}

// Guards against units that fit by dimension but mislead: an energy unit is not shown for a
// torque, and a frequency unit serves only frequency and torque.
bool TUnitHandler::MayShowAs(UnitCode entryCode, UnitCode wanted) {
  if (wanted == units::kTorque && entryCode == units::kEnergy) return false;
  if (wanted != units::kTorque && entryCode == units::kFrequency && wanted != units::kFrequency) return false;
  return true;
}

// Looks among the base units, then the composed ones, and builds an entry only if both fail. The
// handler keeps ownership, and the pointer dies when the entries are next freed. Null means
// dimensionless, undefined or not expressible in the present units.
TUnitEntry* TUnitHandler::GetUnitEntry(UnitCode code) {
  UnitCode n = NormalizeCode(code);
  if (n == 0 || n == kUndefinedUnit) return nullptr;
  if (TUnitEntry* e = FindEntry(fBaseEntries, n, code, this, false)) return e;
  // The gravitation constant's special entry is kept under the code it is asked by.
  if (TUnitEntry* e = FindEntry(fComposedEntries, n, code, this, true)) return e;
  return MakeUnitEntry(n, code);
}

TUnitEntry* TUnitHandler::MakeUnitEntry(UnitCode code, UnitCode asked) {
  if (TUnitEntry* e = MakeSpecialEntry(code)) return e;
  return ComposeEntry(code, asked);
}

// Builds a few constants from force, length, mass or charge so that they read in the customary
// way, such as "N-m^2/kg^2". The parts are fetched through GetUnitEntry, which may compose them in
// turn; none of them is a special code, so the recursion ends.
TUnitEntry* TUnitHandler::MakeSpecialEntry(UnitCode code) {
  struct Part {
    UnitCode code;
    int16_t power;
  };
  Part parts[3];
  switch (code) {
    case units::kForcePerLength:
      parts[0] = {units::kForce, 1}, parts[1] = {units::kLength, -1}, parts[2] = {0, 0};
      break;
    case units::kElectricConstant:
      parts[0] = {units::kForce, 1}, parts[1] = {units::kLength, 2}, parts[2] = {units::kCharge, -2};
      break;
    case units::kGravitation:
      parts[0] = {units::kForce, 1}, parts[1] = {units::kLength, 2}, parts[2] = {units::kMass, -2};
      break;
    default:
      return nullptr;
  }
  // Without a unit for one of the parts there is no special entry (the code is composed).
  TUnitEntry* found[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (parts[i].code == 0) continue;
    found[i] = GetUnitEntry(parts[i].code);
    if (!found[i]) return nullptr;
  }
  auto* e = new (std::nothrow) TUnitEntry();
  FailIfNull(e);
  OnFailure(
      [&] {
        e->Reset();
        // Products start from dimensionless, not from the undefined code Reset leaves.
        e->fCode = 0;
        for (int i = 0; i < 3; ++i)
          if (found[i]) e->AddFactor(found[i], parts[i].power);
        // The requested code replaces the computed one. For kGravitation the parts add up to mass
        // -1, length 3, time -2, which is not its code, so a later lookup would miss the entry.
        e->fCode = code;
        e->fComposedFor = code;
        AddComposedEntry(e);
      },
      [&](const Failure&) { e->Free(); });
  return e;
}

// Greedy search: each round takes the base unit, upright or inverted, that comes closest to what
// remains without overshooting, at the highest power that fits. With kg, m, s in that order, force
// first gives kg (all three are at distance 3), then m, then s inverted and squared: "kg-m/s^2".
TUnitEntry* TUnitHandler::ComposeEntry(UnitCode asked, UnitCode wanted) {
  auto* e = new (std::nothrow) TUnitEntry();
  FailIfNull(e);
  bool done = false;
  TUnitEntry* existing = nullptr;
  OnFailure(
      [&] {
        e->Reset();
        e->fCode = 0;
        UnitCode code = NormalizeCode(asked);
        UnitCode remaining = code;
        // Every step takes away at least one exponent unit, so the walk ends.
        for (int step = 0; remaining != 0 && step < 64; ++step) {
          TBaseUnitEntry* best = nullptr;
          UnitCode bestV = 0;
          bool negative = false;
          int16_t bestDistance = INT16_MAX;
          for (int32_t i = 1; i <= fBaseOrder->fCount; ++i) {
            TBaseUnitEntry* b = BaseAt(i);
            UnitCode u = b->fCode;
            if (!b->HasName() || u == 0 || u == kUndefinedUnit || !MayShowAs(u, wanted)) continue;
            auto qualifies = [&](UnitCode v) {
              // The strict comparison lets the earlier unit in fBaseOrder win a tie, so the order
              // of that list shows in the composed names.
              return NormalizeCode(v) != 0 && IsSubDimension(v, remaining) &&
                     DimensionDistance(v, remaining) < bestDistance;
            };
            if (qualifies(u)) {
              best = b, bestV = u, negative = false, bestDistance = DimensionDistance(u, remaining);
            } else {
              UnitCode inv = InvertDimension(u);
              if (qualifies(inv)) best = b, bestV = inv, negative = true, bestDistance = DimensionDistance(inv, remaining);
            }
          }
          // No base unit fits what is left; the partial entry is freed below and the caller gets
          // null.
          if (!best) return;
          int16_t power = 1;
          UnitCode acc = bestV;
          while (power < 7) {
            // The power grows only while the product stays inside the remainder: for time -2 the
            // inverted second reaches power 2, and -3 is refused.
            UnitCode next = CombineDimensions(acc, bestV);
            if (!IsSubDimension(next, remaining)) break;
            acc = next;
            ++power;
          }
          e->AddFactor(best, negative ? static_cast<int16_t>(-power) : power);
          remaining = DivideDimensions(code, e->fCode);
        }
        if (remaining != 0) return;
        // An entry read back from a document does not know which code it was composed for:
        // the same composition is that entry, now known to serve this code too, so that the
        // list does not grow each time the handler is read back (a Cancel, an Undo).
        for (int32_t i = 1; i <= fComposedEntries->fCount; ++i) {
          TUnitEntry* same = fComposedEntries->At(i);
          if (same->fCode == e->fCode && same->fName == e->fName) {
            same->fComposedFor = wanted;
            existing = same;
            return;
          }
        }
        e->fComposedFor = wanted;
        AddComposedEntry(e);
        done = true;
      },
      [&](const Failure&) { e->Free(); });
  // On these paths the new entry never reached the list, so it is freed here; the result is the
  // matching older entry or null.
  if (!done) {
    e->Free();
    return existing;
  }
  return e;
}

void TUnitHandler::FreeAllEntries() {
  // The order list is emptied before the entries it refers to are freed.
  ListDeleteAll(fBaseOrder);
  FreeEntries(fBaseEntries);
  FreeComposedEntries();
}

void TUnitHandler::FreeComposedEntries() { FreeEntries(fComposedEntries); }

void TUnitHandler::GetUnitName(UnitCode code, PString* out) {
  TUnitEntry* e = GetUnitEntry(code);
  if (e)
    e->GetName(out);
  else
    *out = PString();
}

void TUnitHandler::ToDisplay(Extended* value, UnitCode code) {
  if (fWholeTurns && code == units::kAngle) {
    const Extended turn = 2 * std::numbers::pi_v<long double>;
    *value -= ExtRemainder(*value, turn);
  }
  if (TUnitEntry* e = GetUnitEntry(code)) e->ToDisplay(value);
}

// Applies the factor only; the part of a turn that ToDisplay dropped cannot come back.
void TUnitHandler::FromDisplay(Extended* value, UnitCode code) {
  if (TUnitEntry* e = GetUnitEntry(code)) e->FromDisplay(value);
}

void TUnitHandler::GetFromDisplayFactor(UnitCode code, Extended* out) {
  TUnitEntry* e = GetUnitEntry(code);
  *out = e ? e->fFromDisplay : 1;
}

void TUnitHandler::AddComposedEntry(TUnitEntry* entry) { fComposedEntries->Insert(entry); }

void TUnitHandler::AddBaseEntry(TBaseUnitEntry* entry) {
  ListInsertLast(entry, fBaseOrder);
  // An entry is in both lists or in neither: if the sorted insert fails, the order list is undone
  // and the caller still owns the entry.
  OnFailure([&] { fBaseEntries->Insert(entry); }, [&](const Failure&) { ListDelete(entry, fBaseOrder); });
}

void TUnitHandler::FormatValue(UnitCode code, int16_t kind, int16_t maxDigits, Extended value, PString* out) {
  ToDisplay(&value, code);
  // The smaller of the user's setting and the caller's limit applies, never below 0. The kind
  // argument matters only for the automatic style.
  int16_t digits = fDigits < maxDigits ? fDigits : maxDigits;
  if (digits < 0) digits = 0;
  if (fNumberStyle == 2) {
    FormatExtended(*out, digits, kind, value);
    return;
  }
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, fNumberStyle == 1 ? "%.*Lf" : "%.*Le", static_cast<int>(digits), value);
  // Numbers reach formula texts: the decimal point is '.' whatever the locale.
  const char* point = std::localeconv()->decimal_point;
  if (point && point[0] && point[0] != '.' && point[1] == 0)
    for (char* c = buffer; *c; ++c)
      if (*c == point[0]) *c = '.';
  *out = PString(std::string_view(buffer));
}

void TUnitHandler::BroadcastUnitsChanged() {
  for (TLink* o : LinksSnapshot()) o->UnitsChanged();
}

void TUnitHandler::BroadcastNumberFormatChanged() {
  for (TLink* o : LinksSnapshot()) o->NumberFormatChanged();
}

void TUnitHandler::SetNumberStyle(int16_t style) {
  fNumberStyle = style;
  BroadcastNumberFormatChanged();
}

void TUnitHandler::SetWholeTurns(int16_t on) {
  fWholeTurns = on;
  // Whole turns change the displayed value and not just its digits, so this announces new units
  // where the number style announces a new format.
  BroadcastUnitsChanged();
}

TBaseUnitEntry* TUnitHandler::BaseEntryOfResource(FourCharCode code) {
  for (int32_t i = 1; i <= fBaseOrder->fCount; ++i)
    if (BaseAt(i)->fResCode == code) return BaseAt(i);
  return nullptr;
}

// The entry is only relinked, not freed. Its new place lowers its rank when ComposeEntry meets a
// tie.
void TUnitHandler::MoveToEndOfOrder(TBaseUnitEntry* entry) {
  ListDelete(entry, fBaseOrder);
  ListInsertLast(entry, fBaseOrder);
}

// The resource holds a two-digit count and then ten bytes per unit: resource code, unit code and a
// two-digit choice. Seven units thus need at least 72 bytes. Number 0 loads nothing and just
// records that the present units belong to no system.
void TUnitHandler::LoadUnitSystem(int16_t n) {
  if (n == 0) {
    fUnitSystem = 0;
    return;
  }
  UniqueHandle h(skGetResource(kSystemCode, n));
  if (!h) RaiseFailure(kMissingErr, 0);
  uint32_t size = GetHandleSize(h.get());
  const uint8_t* p = HandleData(h.get());
  int count = size >= 2 ? TwoDigits(p) : -1;
  if (count < 0 || size < 2 + 10 * static_cast<uint32_t>(count)) RaiseFailure(kBadWorldResource, 0);
  // Composed units hold factors of the old base units, so they go before any choice changes.
  FreeComposedEntries();
  for (int i = 0; i < count; ++i) {
    const uint8_t* entry = p + 2 + 10 * i;
    FourCharCode resCode = static_cast<FourCharCode>(LE32(entry));
    auto unit = static_cast<UnitCode>(LE32(entry + 4));
    int choice = TwoDigits(entry + 8);
    if (choice < 0) RaiseFailure(kBadWorldResource, 0);
    TBaseUnitEntry* found = nullptr;
    // Matched by dimension, not by resource code, so a system reuses the entry already serving
    // that dimension.
    for (int32_t k = 1; k <= fBaseEntries->fCount; ++k)
      if (fBaseEntries->At(k)->fCode == unit) found = static_cast<TBaseUnitEntry*>(fBaseEntries->At(k));
    if (found) {
      found->SelectChoice(static_cast<int16_t>(choice), 1);
      // Each listed unit moves to the end in turn, so the units of the system end up in the order
      // of the resource.
      MoveToEndOfOrder(found);
      continue;
    }
    auto* b = new (std::nothrow) TBaseUnitEntry();
    FailIfNull(b);
    OnFailure(
        [&] {
          b->SetCode(resCode);
          // Set before the choice is made, so that choice 0 finds a code and does not go to
          // resource 0 for one.
          b->fCode = unit;
          b->SelectChoice(static_cast<int16_t>(choice), 1);
          AddBaseEntry(b);
        },
        [&](const Failure&) { b->Free(); });
  }
  // A choice may have changed an entry's code: keep the list in code order.
  fBaseEntries->Sort();
  fUnitSystem = n;
  BroadcastUnitsChanged();
}

// ---- properties ----

int16_t TUnitHandler::GetShortProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (code != kDigitsCode) return THandlerLink::GetShortProperty(code, value, enabled);
  *value = fDigits;
  if (enabled) *enabled = 1;
  return 1;
}

void TUnitHandler::SetShortProperty(FourCharCode code, int16_t value) {
  if (code != kDigitsCode) {
    THandlerLink::SetShortProperty(code, value);
    return;
  }
  // Held to 0 through 20: 25 becomes 20 and -3 becomes 0.
  fDigits = value < 0 ? 0 : value > kMaxDigits ? kMaxDigits : value;
  BroadcastNumberFormatChanged();
}

int16_t TUnitHandler::GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) {
  int16_t style = code == kStyleExp ? 0 : code == kStyleFixed ? 1 : code == kStyleAuto ? 2 : -1;
  if (style < 0) return THandlerLink::GetRadioProperty(code, selected, enabled);
  *selected = fNumberStyle == style;
  if (enabled) *enabled = 1;
  return 1;
}

void TUnitHandler::SelectRadioProperty(FourCharCode code) {
  int16_t style = code == kStyleExp ? 0 : code == kStyleFixed ? 1 : code == kStyleAuto ? 2 : -1;
  if (style < 0)
    THandlerLink::SelectRadioProperty(code);
  else
    SetNumberStyle(style);
}

int16_t TUnitHandler::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (code == kWholeTurnsCode) {
    *value = fWholeTurns;
    if (enabled) *enabled = 1;
    return 1;
  }
  // Here a base unit's resource code answers whether a unit is chosen at all; the popup property
  // answers which one.
  if (TBaseUnitEntry* b = BaseEntryOfResource(code); b && b->IsChosen(code, value)) {
    if (enabled) *enabled = 1;
    return 1;
  }
  return THandlerLink::GetBooleanProperty(code, value, enabled);
}

void TUnitHandler::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (code == kWholeTurnsCode)
    SetWholeTurns(value);
  else
    THandlerLink::SetBooleanProperty(code, value);
}

int16_t TUnitHandler::GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) {
  if (code == kSystemCode) {
    *item = fUnitSystem;
    if (enabled) *enabled = 1;
    return 1;
  }
  if (TBaseUnitEntry* b = BaseEntryOfResource(code); b && b->GetChoice(code, item, enabled)) return 1;
  return THandlerLink::GetPopupProperty(code, item, enabled);
}

void TUnitHandler::SetPopupProperty(FourCharCode code, int16_t item) {
  if (code == kSystemCode) {
    LoadUnitSystem(item);
    return;
  }
  if (TBaseUnitEntry* b = BaseEntryOfResource(code)) {
    b->SelectChoice(item, 1);
    // The new choice may carry another code, so the list is sorted again and the composed units
    // are dropped before the links are told.
    fBaseEntries->Sort();
    FreeComposedEntries();
    BroadcastUnitsChanged();
    // A unit picked singly means the set no longer stands for a numbered system.
    fUnitSystem = 0;
    return;
  }
  THandlerLink::SetPopupProperty(code, item);
}

int16_t TUnitHandler::GetSpecialProperty(FourCharCode code) {
  if (code == kMoreCode) return fUnitSystem != 0;
  return THandlerLink::GetSpecialProperty(code);
}

int16_t TUnitHandler::GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) {
  if (TBaseUnitEntry* b = BaseEntryOfResource(code)) {
    b->GetName(value);
    if (enabled) *enabled = 1;
    return 1;
  }
  return THandlerLink::GetStringProperty(code, value, enabled);
}

// ---- records ----

int16_t TUnitHandler::CanRead(int16_t tag) {
  if (tag == kUnitSettingsRecord || tag == kUnitEntriesRecord) return 1;
  return THandlerLink::CanRead(tag);
}

void TUnitHandler::WriteRecords(TTagWriter* writer) {
  // The settings must precede the entries: reading settings clears the composed list, so entries
  // read earlier would be lost.
  writer->WriteTag(kUnitSettingsRecord, this);
  writer->WriteTag(kUnitEntriesRecord, this);
  THandlerLink::WriteRecords(writer);
}

void TUnitHandler::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == kUnitSettingsRecord) {
    writer->WriteShort(fDigits);
    writer->WriteByte(static_cast<uint8_t>(fNumberStyle));
    writer->WriteShort(fUnitSystem);
    writer->WriteReserved(1);
    writer->WriteShort(static_cast<int16_t>(fBaseOrder->fCount));
    // Written in order of preference, which reading restores by moving or adding each entry at the
    // end.
    for (int32_t i = 1; i <= fBaseOrder->fCount; ++i) {
      TBaseUnitEntry* b = BaseAt(i);
      writer->WriteOSType(b->fResCode);
      writer->WriteShort(b->fChoice);
      writer->WriteLong(static_cast<int32_t>(b->fCode));
      writer->WriteStringArg(1, b->fName);
      writer->WriteExtended(b->fToDisplay);
      writer->WriteExtended(b->fFromDisplay);
      writer->WriteReserved(2);
      writer->EndLine();
    }
  } else if (tag == kUnitEntriesRecord) {
    writer->WriteReserved(3);
    writer->WriteShort(static_cast<int16_t>(fComposedEntries->fCount));
    for (int32_t i = 1; i <= fComposedEntries->fCount; ++i) {
      TUnitEntry* e = fComposedEntries->At(i);
      writer->WriteLong(static_cast<int32_t>(e->fCode));
      writer->WriteStringArg(1, e->fName);
      writer->WriteExtended(e->fToDisplay);
      writer->WriteExtended(e->fFromDisplay);
      writer->WriteReserved(2);
      writer->EndLine();
    }
  } else {
    THandlerLink::WriteRecord(tag, writer);
  }
}

int16_t TUnitHandler::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kUnitSettingsRecord && tag != kUnitEntriesRecord && tag != kOldUnitSettingsRecord)
    return THandlerLink::ReadRecord(reader, tag);
  auto bad = [] { RaiseFailure(kBadBinaryData, 0); };
  if (tag == kUnitEntriesRecord) {
    reader->SkipReserved(3);
    FreeComposedEntries();
    int16_t count = reader->ReadShort();
    if (count < 0) bad();
    for (int16_t i = 0; i < count; ++i) {
      auto* e = new (std::nothrow) TUnitEntry();
      FailIfNull(e);
      OnFailure(
          [&] {
            auto code = static_cast<UnitCode>(reader->ReadLong());
            PString name = reader->ReadPStr();
            for (int k = 1; k <= name.length(); ++k)
              if (name.b[k] == 0xD0) name.b[k] = '-';
            Extended to = reader->ReadExtended();
            Extended from = reader->ReadExtended();
            reader->SkipReserved(2);
            // A composed entry must have a dimension; a base entry further down may have code 0
            // and is refused only when undefined.
            if (code == kUndefinedUnit || code == 0) bad();
            e->SetUnitData(code, name, to, from);
            e->fComposedFor = code;
            AddComposedEntry(e);
          },
          [&](const Failure&) { e->Free(); });
    }
    return 1;
  }
  int16_t digits = reader->ReadShort();
  int16_t style = reader->ReadByte();
  int16_t system = reader->ReadShort();
  reader->SkipReserved(1);
  // Checked before anything is stored, so bad settings leave the handler as it was.
  if (digits < 0 || digits > kMaxDigits || style > 2 || system < 0) bad();
  fDigits = digits;
  fNumberStyle = style;
  // The old record rebuilds the base entries from nothing, while the current one updates them in
  // place by resource code.
  if (tag == kOldUnitSettingsRecord)
    FreeAllEntries();
  else
    FreeComposedEntries();
  int16_t count = reader->ReadShort();
  if (count < 0) bad();
  for (int16_t i = 0; i < count; ++i) {
    FourCharCode resCode = reader->ReadOSType();
    TBaseUnitEntry* b = BaseEntryOfResource(resCode);
    if (b) {
      MoveToEndOfOrder(b);
    } else {
      b = new (std::nothrow) TBaseUnitEntry();
      FailIfNull(b);
      OnFailure(
          [&] {
            b->SetCode(resCode);
            AddBaseEntry(b);
          },
          [&](const Failure&) { b->Free(); });
    }
    int16_t choice = reader->ReadShort();
    if (tag == kOldUnitSettingsRecord) {
      // The old record holds only the choice, so name and factors come from the resource, which
      // must exist.
      b->SelectChoice(choice, 1);
      continue;
    }
    // The current record brings name and factors along, so they are stored directly and the
    // resource is not consulted.
    b->fChoice = choice;
    auto code = static_cast<UnitCode>(reader->ReadLong());
    PString name = reader->ReadPStr();
    Extended to = reader->ReadExtended();
    Extended from = reader->ReadExtended();
    reader->SkipReserved(2);
    if (code == kUndefinedUnit) bad();
    b->SetUnitData(code, name, to, from);
  }
  // Entries were added before their codes were known, so the order is restored only now.
  fBaseEntries->Sort();
  // With a system number the units are chosen again from the resources, over those just read; with
  // 0 the ones from the record stand.
  LoadUnitSystem(system);
  BroadcastUnitsChanged();
  return 1;
}

TUnitHandler* NewUnitHandler() {
  auto* h = new (std::nothrow) TUnitHandler();
  FailIfNull(h);
  return InitializeOrFree(h, [](TUnitHandler& x) { x.Initialize(); });
}

void InitUnitModule() {
  skRegisterClass(PString("TUnitHandler"), MakeFourCharCode("unit"), TUnitHandler::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TUnitHandler(); },
                  sizeof(TUnitHandler));
  // A repeated call keeps the existing handler and its settings.
  if (gGlobalUnitHandler) return;
  auto* g = new (std::nothrow) TGlobalUnitHandler();
  FailIfNull(g);
  InitializeOrFree(g, [](TGlobalUnitHandler& x) {
    x.Initialize();
    x.LoadUnitSystem(1);
  });
  // Published only once system 1 has loaded, so a failure leaves the pointer null.
  gGlobalUnitHandler = g;
}

void TermUnitModule() { gGlobalUnitHandler = ::FreeObject(gGlobalUnitHandler); }

TCommand* TUnitHandler::DoMenuCommand(int16_t command, int16_t* out) {
  // The program's own handler belongs to no world: a dialog on it could not be cancelled.
  if (command == kUnitsDialogCommand && GetOwner()) {
    *out = 1;
    return MakeObjectDialogCommand(kUnitsDialogCommand, this);
  }
  return THandlerLink::DoMenuCommand(command, out);
}

void TUnitHandler::SetupMenus() {
  THandlerLink::SetupMenus();
  EnableCommand(kUnitsDialogCommand, 1);
}
