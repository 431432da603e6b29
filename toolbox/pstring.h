// PString: a length byte, up to 255 characters (Windows-1252 bytes) and a zero byte after the
// last character, kept by every operation so the characters can be handed on as C text.
// Results that would pass 255 characters are cut at 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolbox/blocks.h"
#include "toolbox/types.h"

constexpr int kPStrMax = 255;

struct PString {
  // b[0] the length n, b[1..n] the characters, b[n + 1] zero. With 255 characters the zero
  // needs byte 256, so the body is 257 bytes.
  uint8_t b[kPStrMax + 2] = {};

  PString() = default;
  PString(const char* text);  // NOLINT: C text converts implicitly
  PString(std::string_view text);

  int length() const { return b[0]; }
  const char* c_str() const { return reinterpret_cast<const char*>(b + 1); }
  char* data() { return reinterpret_cast<char*>(b + 1); }
  std::string_view view() const { return {c_str(), b[0]}; }
  bool empty() const { return b[0] == 0; }
  // Sets the length and the zero behind it (n is cut to 255).
  void SetLength(int n);
};

bool operator==(const PString& a, const PString& b);

// Construction: with a null string a PString is first allocated as a fixed block (null when
// that fails); PStrDestroy frees it when bit 0 of the flags is set.
PString* PStrInitEmpty(PString* s);
PString* PStrInitCopy(PString* s, const PString& source);
PString* PStrInitFromCString(PString* s, const char* text);
PString* PStrInitFromChar(PString* s, char c);
void PStrDestroy(PString* s, int flags);
// A relocatable block of 256 bytes (length and characters; its spare byte holds the zero).
Handle PStrNewHandle(const PString& source);

// Access and copying.
inline int PStrLength(const PString& s) { return s.b[0]; }
uint8_t PStrCharAt(const PString& s, int index);
inline char* PStrTextPtr(PString& s) { return s.data(); }
void PStrAssign(PString& dest, const PString& source);
void PStrCopyTo(const PString& source, PString& dest);

// Comparison: characters as signed bytes, then the shorter first. Answers -1, 0 or 1.
int PStrCompare(const PString& a, const PString& b);
inline bool PStrEqual(const PString& a, const PString& b) { return PStrCompare(a, b) == 0; }
inline bool PStrNotEqual(const PString& a, const PString& b) { return PStrCompare(a, b) != 0; }
bool PStrEqualCString(const PString& a, const char* text);
bool PStrNotEqualCString(const PString& a, const char* text);

// Editing (positions 1-based).
void PStrAppendPart(PString& dest, const PString& source, int start, int count);
void PStrDelete(PString& s, int position, int count);
void PStrInsert(const PString& source, PString& dest, int position);
void PStrAppend(PString& dest, const PString& source);
// Appends each value in turn; an empty value ends the list and is not appended.
template <class... P>
void PStrConcat(PString& dest, const P&... values) {
  bool ended = false;
  ((ended = ended || values.empty(), ended ? void() : PStrAppend(dest, values)), ...);
}
int PStrPos(const PString& pattern, const PString& s);
int PStrCountLeading(char c, const char* text);

// Conversions, independent of the user's locale.
void IntegerToText(int32_t value, PString& dest);
int32_t PStrToInteger(const PString& s, int32_t* result);
void PStrToNumberChecked(const PString& s, int16_t* result, int32_t ignored, int16_t* flag);
bool TextToReal(PString text, Extended* result);
bool TextHasOnlyChars(const char* text, const char* allowed);

// The number format handed to the real-to-text conversions: a style byte and a digit count.
struct NumberFormat {
  uint8_t style;
  int16_t digits;
};
void RealToPStr(const NumberFormat& format, Extended value, PString& dest);
Extended ExtCopySign(Extended y, Extended x);

// The leading decimal integer of a text (blanks, optional sign, digits), 0 when there is none;
// values beyond 32 bits saturate.
int32_t DecimalToInteger(std::string_view text);
// Reads a decimal real (blanks, sign, digits with an optional point, an optional exponent) from
// the start of the text; answers the characters taken, 0 when the text has no number. Neither
// the locale nor hexadecimal, infinity or NaN forms are read.
size_t ScanDecimalReal(std::string_view text, Extended* value);

// Bits of a 16-bit value, bit 0 the least significant.
inline uint16_t BitSet(uint16_t v, int n) {
  return n >= 0 && n < 16 ? static_cast<uint16_t>(v | (1u << n)) : v;
}
inline uint16_t BitClear(uint16_t v, int n) {
  return n >= 0 && n < 16 ? static_cast<uint16_t>(v & ~(1u << n)) : v;
}
inline int BitTest(uint16_t v, int n) { return n >= 0 && n < 16 ? (v >> n) & 1 : 0; }
inline int IsOdd(uint16_t v) { return v & 1; }
