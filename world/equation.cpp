/*
 * Holds either a plain number or a formula's text, told apart by fIsFormula. Text lives in a block
 * owned by the equation, counted by fTextLength and not zero-terminated. Setting a number drops
 * the text, while setting text leaves the old fValue in place, so fValue is not the formula's
 * result until something stores it. ParseEquationText hands the formula to the engine and may turn
 * the equation into a number. Formulas name other objects by bracketed ids such as [12], which the
 * reference methods find by scanning the text.
 */
#include "world/equation.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string>

#include "engine/engine.h"
#include "toolbox/kvmx.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text names a number in full (blanks around it allowed): a formula such as 2*3 is not one.
bool WholeNumber(const PString& text, Extended* value) {
  std::string_view v = text.view();
  while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
  while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
  if (v.empty()) return false;
  Extended x = 0;
  size_t used = ScanDecimalReal(v, &x);
  // The scan must use up the trimmed text: for 2*3 it stops after one character of three, so the
  // text is not a number.
  if (used != v.size()) return false;
  *value = x;
  return true;
}

std::string Bracketed(int32_t id) {
  std::string s = "[";
  s += std::to_string(id);
  return s += "]";
}

// Unit code of the exponents of mass, length, time, angle and current: one signed nibble each
// from the top, biased by 8; an exponent outside -7..7 makes the whole code undefined.
UnitCode UnitFromExponents(const int8_t unit[8]) {
  UnitCode code = kUndefinedUnit;
  for (int i = 0; i < 5; ++i) {
    int e = unit[i];
    if (e < -7 || e > 7) return kUndefinedUnit;
    // The first exponent lands in bits 28 to 31, the fifth in bits 12 to 15; the lower 12 bits
    // stay as in kUndefinedUnit. Exponents 1, 1, -2, 0, 0 give the nibbles 9, 9, 6, 8, 8.
    int shift = 28 - 4 * i;
    code = (code & ~(0xFu << shift)) | (static_cast<UnitCode>(e + 8) << shift);
  }
  return code;
}

}  // namespace

TEquation::~TEquation() {
  FreeBlock(fText);
  fText = nullptr;
  fTextLength = 0;
}

void TEquation::Initialize() {
  fSpare = 0;
  fText = nullptr;
  fTextLength = 0;
  fValue = 0;
  fIsFormula = 0;
}

// Unlike SetValue, keeps the text and the formula flag, so a formula can carry a value and remain
// a formula.
void TEquation::StoreValue(Extended x) { fValue = x; }

void TEquation::SetTextLength(int32_t length) {
  if (length < 0) length = 0;
  void* block = ResizeBlock(fText, static_cast<size_t>(length));
  // Raised before any field changes. On success the caller must fill added bytes and set
  // fIsFormula, which this method leaves alone.
  FailIfNull(block);
  fText = static_cast<char*>(block);
  fTextLength = length;
}

void TEquation::CopyFrom(const TEquation& source) {
  if (&source == this) return;
  if (source.fIsFormula) {
    SetTextLength(source.fTextLength);
    if (source.fTextLength) std::memcpy(fText, source.fText, static_cast<size_t>(source.fTextLength));
    fIsFormula = 1;
  } else {
    SetValue(source.fValue);
  }
}

void TEquation::SetValue(Extended x) {
  ClearText();
  fValue = x;
}

void TEquation::SetTextBytes(const char* chars, int32_t length) {
  // Empty bytes make the number 0, whereas SetText with an empty string leaves a formula of length
  // zero.
  if (length == 0) {
    SetValue(0);
    return;
  }
  SetTextLength(length);
  std::memmove(fText, chars, static_cast<size_t>(length));
  fIsFormula = 1;
}

void TEquation::SetText(const PString& text) {
  SetTextLength(text.length());
  if (text.length()) std::memcpy(fText, text.c_str(), static_cast<size_t>(text.length()));
  fIsFormula = 1;
}

void TEquation::SetTextFromBlock(const char* chars, int32_t length) { SetTextBytes(chars, length); }

void TEquation::SetFromText(const PString& text) {
  // A text such as " 12 " becomes the number 12; anything else, an empty text included, is kept as
  // formula text.
  Extended value = 0;
  if (WholeNumber(text, &value))
    SetValue(value);
  else
    SetText(text);
}

void TEquation::CopyTextToBlock(int16_t append, Handle block) const {
  if (append) return;
  if (!block) RaiseFailure(kNullHandleErr, 0);
  if (fIsFormula) {
    FailOnError(SetHandleData(fText, block, static_cast<uint32_t>(fTextLength)));
  } else {
    PString text;
    ExtendedToText(&fValue, &text);
    FailOnError(SetHandleData(text.c_str(), block, static_cast<uint32_t>(text.length())));
  }
  FailOnMemError();
}

void TEquation::GetText(PString* out) const {
  if (fIsFormula) {
    // A formula longer than kPStrMax is cut to fit the string. The stored text stays whole.
    int n = fTextLength < kPStrMax ? fTextLength : kPStrMax;
    *out = PString(std::string_view(fText ? fText : "", static_cast<size_t>(n)));
  } else {
    ExtendedToText(&fValue, out);
  }
}

void TEquation::AppendText(const PString& text) {
  // A number is first turned into text so there is something to append to: 2 with "+1" becomes the
  // formula 2+1. The old length is read after this step because the conversion changes it.
  if (!fIsFormula) {
    PString number;
    ExtendedToText(&fValue, &number);
    SetText(number);
  }
  int32_t old = fTextLength;
  SetTextLength(old + text.length());
  if (text.length()) std::memcpy(fText + old, text.c_str(), static_cast<size_t>(text.length()));
}

void TEquation::AppendEquation(const TEquation& other) {
  if (!fIsFormula) {
    CopyFrom(other);
  } else if (other.fIsFormula) {
    int32_t old = fTextLength;
    // The other equation may be this one, and resizing may move its text and does change its
    // length. Copying first makes ab appended to itself come out as abab.
    std::string copy(other.fText ? other.fText : "", static_cast<size_t>(other.fTextLength));
    SetTextLength(old + other.fTextLength);
    if (!copy.empty()) std::memcpy(fText + old, copy.data(), copy.size());
  } else {
    PString number;
    ExtendedToText(&other.fValue, &number);
    AppendText(number);
  }
}

// Compares form, not result: the formula 1+1 and the number 2 differ. Formulas must match byte for
// byte, and one longer than kPStrMax answers false.
bool TEquation::IsEqual(const TEquation& other) const {
  if ((fIsFormula != 0) != (other.fIsFormula != 0)) return false;
  if (!fIsFormula) return fValue == other.fValue;
  if (fTextLength != other.fTextLength || fTextLength > kPStrMax) return false;
  return fTextLength == 0 || std::memcmp(fText, other.fText, static_cast<size_t>(fTextLength)) == 0;
}

bool TEquation::IsNonZeroNumber() const { return !fIsFormula && fValue != 0; }

int16_t TEquation::ParseEquationText(UnitCode* unit, Extended factor) {
  if (!fIsFormula) {
    *unit = 0;
    return 0;
  }
  int32_t n = fTextLength;
  // The engine wants a zero-terminated text; the extra byte is dropped again on every path.
  SetTextLength(n + 1);
  fText[n] = 0;
  int32_t valueType = 0, codeLength = 0;
  int8_t units[8] = {0};
  long double value = 0;
  const uint8_t* code = nullptr;
  int32_t result = 0;
  OnFailure([&] { result = parse_equation(fText, &valueType, units, &value, &codeLength, &code); },
            [&](const Failure&) { SetTextLength(n); });
  SetTextLength(n);
  // Engine results become 16-bit codes: 0 stays 0, 1202 becomes memory full, and others drop by
  // 29999, so 30001 gives 2. On an error the formula text is kept and the unit is undefined.
  int16_t mapped;
  if (result == 0)
    mapped = 0;
  else if (result == 1202)
    mapped = kMemFullErr;
  else
    mapped = static_cast<int16_t>(result - 29999);
  if (mapped != 0) {
    *unit = kUndefinedUnit;
    return mapped;
  }
  *unit = UnitFromExponents(units);
  // With no code returned, the value replaces the formula: a value of 6 with factor 10 stores 60
  // and discards the text. Otherwise the text stays and the factor is not applied.
  if (code == nullptr) SetValue(value * factor);
  return 0;
}

void TEquation::ReplaceReference(int16_t oldId, int16_t newId) {
  if (!fIsFormula || fTextLength == 0) return;
  // Every reference is renamed, over the whole text: a formula left naming the old id would
  // read another object's value, and a long formula is not cut.
  std::string text(fText, static_cast<size_t>(fTextLength));
  // The closing bracket is part of the pattern, so renaming 3 to 7 turns [3]+[30] into [7]+[30].
  // The result is built in a separate string since ids may differ in length, and the search
  // resumes after each match in the old text, so a replacement is not scanned again.
  std::string pattern = Bracketed(oldId), replacement = Bracketed(newId);
  std::string out;
  size_t from = 0, at;
  bool changed = false;
  while ((at = text.find(pattern, from)) != std::string::npos) {
    out.append(text, from, at - from);
    out += replacement;
    from = at + pattern.size();
    changed = true;
  }
  if (!changed) return;
  out.append(text, from, std::string::npos);
  SetTextBytes(out.data(), static_cast<int32_t>(out.size()));
}

bool TEquation::HasReference(int16_t id) const {
  if (!fIsFormula || fTextLength == 0) return false;
  return std::string_view(fText, static_cast<size_t>(fTextLength)).find(Bracketed(id)) !=
         std::string_view::npos;
}
// Leaves fValue as it was, which is why SetValue assigns it after this call.
void TEquation::ClearText() {
  SetTextLength(0);
  fIsFormula = 0;
}

// Calls back once per occurrence, so [2]*[2] reports 2 twice, and stops at a bracket that is not
// closed. The scan views fText directly, so the callback must not change this equation's text.
void TEquation::ForEachReference(void* context, void (*callback)(int32_t id, void* context)) const {
  if (!fIsFormula) return;
  std::string_view rest(fText ? fText : "", static_cast<size_t>(fTextLength));
  for (;;) {
    size_t open = rest.find('[');
    if (open == std::string_view::npos) return;
    size_t close = rest.find(']', open);
    if (close == std::string_view::npos) return;
    int32_t id = DecimalToInteger(rest.substr(open + 1, close - open - 1));
    callback(id, context);
    rest.remove_prefix(close + 1);
  }
}

TEquation* NewEquation() {
  TEquation* e = new (std::nothrow) TEquation();
  FailIfNull(e);
  e->Initialize();
  return e;
}

void ExtendedToText(const Extended* value, PString* out) { skRealToText(*value, out); }
