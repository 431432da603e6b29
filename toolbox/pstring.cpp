/*
 * Implements length-prefixed text: byte 0 holds the count, the characters start at byte 1, and a
 * zero follows them so that the same bytes also read as C text. New text goes through SetText,
 * which cuts it to the maximum, and growth goes through AppendBytes, which keeps only what fits;
 * both finish in SetLength, which restores the count and the closing zero together. Positions in
 * the editing and search routines therefore count from 1. The number routines scan a view of the
 * text by hand and don't depend on the program's locale.
 */
#include "toolbox/pstring.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns storage the caller supplies as it stands and allocates only for null. The result is null
// when NewBlock yields nothing, which is why the PStrInit routines test it before writing.
PString* Place(PString* s) {
  if (s != nullptr) return s;
  void* block = NewBlock(sizeof(PString));
  return block ? new (block) PString() : nullptr;
}

void SetText(PString& s, std::string_view text) {
  size_t n = text.size() > kPStrMax ? kPStrMax : text.size();
  std::memcpy(s.b + 1, text.data(), n);
  s.SetLength(static_cast<int>(n));
}

// Appends bytes behind the current end, cutting at 255 characters.
void AppendBytes(PString& dest, const uint8_t* bytes, int n) {
  // With 250 characters present, room is 5, so a 10-byte append keeps its first 5 bytes.
  int room = kPStrMax - dest.b[0];
  if (n > room) n = room;
  if (n <= 0) return;
  std::memmove(dest.b + 1 + dest.b[0], bytes, static_cast<size_t>(n));
  dest.SetLength(dest.b[0] + n);
}

locale_t CLocale() {
  // Created on the first call and reused for the rest of the run, so the decimal point stays '.'
  // whatever locale the program sets.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

PString::PString(const char* text) { SetText(*this, text ? std::string_view(text) : ""); }
PString::PString(std::string_view text) { SetText(*this, text); }

void PString::SetLength(int n) {
  if (n < 0) n = 0;
  if (n > kPStrMax) n = kPStrMax;
  b[0] = static_cast<uint8_t>(n);
  // At the full length of 255 this zero lands in b[256], so the array needs a byte beyond the
  // count and the text.
  b[n + 1] = 0;
}

bool operator==(const PString& a, const PString& b) { return PStrCompare(a, b) == 0; }

PString* PStrInitEmpty(PString* s) {
  s = Place(s);
  if (s) s->SetLength(0);
  return s;
}

PString* PStrInitCopy(PString* s, const PString& source) {
  s = Place(s);
  if (s) PStrAssign(*s, source);
  return s;
}

PString* PStrInitFromCString(PString* s, const char* text) {
  s = Place(s);
  if (s) SetText(*s, text ? std::string_view(text) : "");
  return s;
}

PString* PStrInitFromChar(PString* s, char c) {
  s = Place(s);
  if (s) SetText(*s, std::string_view(&c, 1));
  return s;
}

void PStrDestroy(PString* s, int flags) {
  // Only bit 0 of flags releases the block; with it clear the storage stays with its owner. Set it
  // only for storage that came from NewBlock.
  if (s != nullptr && (flags & 1)) FreeBlock(s);
}

Handle PStrNewHandle(const PString& source) {
  Handle h = AllocHandle(sizeof(PString) - 1);
  std::memcpy(h->data, source.b, sizeof(PString));
  return h;
}

uint8_t PStrCharAt(const PString& s, int index) {
  return index >= 0 && index <= kPStrMax + 1 ? s.b[index] : 0;
}

void PStrAssign(PString& dest, const PString& source) {
  // Copying a string onto itself would hand memcpy overlapping ranges.
  if (&dest == &source) return;
  std::memcpy(dest.b, source.b, static_cast<size_t>(source.b[0]) + 1);
  dest.SetLength(source.b[0]);
}

void PStrCopyTo(const PString& source, PString& dest) { PStrAssign(dest, source); }

int PStrCompare(const PString& a, const PString& b) {
  int m = a.b[0] < b.b[0] ? a.b[0] : b.b[0];
  for (int i = 1; i <= m; ++i) {
    // Bytes compare as signed values, so characters from 0x80 up sort before the ASCII ones.
    // Changing this would alter the order of accented text.
    auto ca = static_cast<int8_t>(a.b[i]);
    auto cb = static_cast<int8_t>(b.b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With an equal common part the shorter string comes first: "ab" against "abc" gives -1.
  if (a.b[0] == b.b[0]) return 0;
  return a.b[0] < b.b[0] ? -1 : 1;
}

bool PStrEqualCString(const PString& a, const char* text) { return PStrEqual(a, PString(text)); }
bool PStrNotEqualCString(const PString& a, const char* text) { return !PStrEqualCString(a, text); }

void PStrAppendPart(PString& dest, const PString& source, int start, int count) {
  if (start < 1 || count <= 0 || start > source.b[0]) return;
  // Characters left from start to the end: for "hello" and start 3 this is 3, so a count of 10
  // still takes just "llo".
  int n = source.b[0] - start + 1;
  if (count < n) n = count;
  // The copy ends at a zero byte inside the source, as a C text would.
  const uint8_t* from = source.b + start;
  const void* zero = std::memchr(from, 0, static_cast<size_t>(n));
  if (zero) n = static_cast<int>(static_cast<const uint8_t*>(zero) - from);
  PString part;
  std::memcpy(part.b + 1, from, static_cast<size_t>(n));  // the source may be dest itself
  AppendBytes(dest, part.b + 1, n);
}

void PStrAppend(PString& dest, const PString& source) {
  PString copy = source;
  AppendBytes(dest, copy.b + 1, copy.b[0]);
}

void PStrDelete(PString& s, int position, int count) {
  int len = s.b[0];
  if (position < 1 || position > len || count <= 0) return;
  if (count > len - position + 1) count = len - position + 1;
  // The tail closes the gap. Deleting 3 at position 2 of "abcdef" moves 6 - 2 - 3 + 1 = 2 bytes
  // and leaves "aef".
  std::memmove(s.b + position, s.b + position + count,
               static_cast<size_t>(len - position - count + 1));
  s.SetLength(len - count);
}

void PStrInsert(const PString& source, PString& dest, int position) {
  // Builds the result in separate strings, so source and dest may be the same object. When the
  // total passes 255, the old tail is cut first, then the inserted text.
  PString src = source;
  int len = dest.b[0];
  if (position < 1) position = 1;
  if (position > len + 1) position = len + 1;
  PString out;
  std::memcpy(out.b + 1, dest.b + 1, static_cast<size_t>(position - 1));
  out.SetLength(position - 1);
  AppendBytes(out, src.b + 1, src.b[0]);
  AppendBytes(out, dest.b + position, len - position + 1);
  PStrAssign(dest, out);
}

int PStrPos(const PString& pattern, const PString& s) {
  // An empty pattern matches at position 1, even in an empty string; 0 means not found.
  if (pattern.b[0] == 0) return 1;
  size_t at = s.view().find(pattern.view());
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int PStrCountLeading(char c, const char* text) {
  if (text == nullptr) return 0;
  int n = 0;
  while (text[n] != 0 && text[n] == c) ++n;
  return n;
}

void IntegerToText(int32_t value, PString& dest) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  SetText(dest, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

int32_t DecimalToInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    v = v * 10 + (text[i] - '0');
    // Capping at 2^31 on each digit keeps v * 10 within 64 bits for input of any length, and still
    // lets -2147483648 through exactly. The positive side is lowered to INT32_MAX after the sign
    // is applied.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

int32_t PStrToInteger(const PString& s, int32_t* result) {
  int32_t v = DecimalToInteger(s.view());
  if (result) *result = v;
  return v;
}

void PStrToNumberChecked(const PString& s, int16_t* result, int32_t, int16_t* flag) {
  auto v = static_cast<int16_t>(DecimalToInteger(s.view()));
  if (result) *result = v;
  // A zero result is ambiguous, so the text decides: "0" sets the flag to 1, while "abc" sets it
  // to 0. Empty text also passes the character test and gives 1.
  if (flag) *flag = (v != 0 || TextHasOnlyChars(s.c_str(), "0.,e+-")) ? 1 : 0;
}

// Returns how many characters were consumed, leading blanks included, or 0 when no digit is found.
// "  1.5e3x" gives 1500 and 7.
size_t ScanDecimalReal(std::string_view text, Extended* value) {
  size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) {
    if (value) *value = 0;
    return 0;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && IsDigit(text[j])) {
      while (j < n && IsDigit(text[j])) ++j;
      // The exponent is taken only once a digit follows it, so "12e+" stops after "12" and returns
      // 2.
      i = j;
    }
  }
  // The syntax is checked above, so the C-locale conversion sees only a plain decimal number
  // and rounds it correctly (overflow gives an infinity, underflow a denormal or zero).
  std::string copy(text.substr(start, i - start));
  Extended v = strtold_l(copy.c_str(), nullptr, CLocale());
  if (value) *value = v;
  return i;
}

bool TextToReal(PString text, Extended* result) {
  Extended v = 0;
  // The consumed count is ignored, so "12abc" gives 12 and true; the character test matters only
  // when the value is zero.
  ScanDecimalReal(text.view(), &v);
  if (result) *result = v;
  return v != 0 || TextHasOnlyChars(text.c_str(), "0.,e+-");
}

bool TextHasOnlyChars(const char* text, const char* allowed) {
  if (text == nullptr || allowed == nullptr) return false;
  for (; *text; ++text)
    if (std::strchr(allowed, *text) == nullptr) return false;
  return true;
}

void RealToPStr(const NumberFormat& format, Extended value, PString& dest) {
  char buf[400];
  // A negative digit count selects 6 significant digits. The cap of 60 keeps the output well
  // inside buf, and a failed conversion would give empty text.
  int digits = format.digits < 0 ? 6 : format.digits;
  if (digits > 60) digits = 60;
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                         std::chars_format::general, digits);
  SetText(dest, std::string_view(buf, r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0));
}

Extended ExtCopySign(Extended y, Extended x) { return (y > 0) == (x > 0) ? x : -x; }
