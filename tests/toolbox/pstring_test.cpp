/*
 * Exercises length-prefixed strings through construction, comparison, editing and conversion to
 * and from numbers. Each case builds small strings, calls one operation and compares the text, so
 * the tests share no state. Byte 0 of the buffer holds the length, the characters start at byte 1,
 * and a zero byte follows them so that the text can also be read as a C string. Positions are
 * therefore counted from 1, and a result longer than 255 characters is cut there.
 */
#include "toolbox/pstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/comma_locale.h"

namespace {

TEST(PString, ZeroByteFollowsTheCharactersAndResultsStopAt255) {
  PString s("abc");
  EXPECT_EQ(s.length(), 3);
  // "abc" fills b[1] to b[3], which puts the zero at b[4]. A full string of 255 characters has its
  // zero at b[256], so the buffer needs 257 bytes.
  EXPECT_EQ(s.b[4], 0);
  std::string longText(300, 'x');
  PString l(longText.c_str());
  EXPECT_EQ(l.length(), 255);
  EXPECT_EQ(l.b[256], 0);
  PStrAppend(l, PString("yz"));
  EXPECT_EQ(l.length(), 255);
  // Inserting into a full string pushes the tail out: "12" goes in front, the length stays 255 and
  // the zero byte must not move.
  PStrInsert(PString("12"), l, 1);
  EXPECT_EQ(l.length(), 255);
  EXPECT_EQ(l.view().substr(0, 3), "12x");
  EXPECT_EQ(l.b[256], 0);
  PStrDelete(s, 2, 1);
  EXPECT_STREQ(s.c_str(), "ac");
}

TEST(PString, HeapConstructionAndHandleCopy) {
  PString* p = PStrInitFromCString(nullptr, "heap");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->c_str(), "heap");
  Handle h = PStrNewHandle(*p);
  // The handle is 256 bytes long although "heap" needs only six, counting its length byte and
  // closing zero.
  EXPECT_EQ(GetHandleSize(h), 256u);
  EXPECT_STREQ(reinterpret_cast<const char*>(HandleData(h) + 1), "heap");
  FreeHandle(h);
  // The string was allocated because its target was null, so the 1 asks for its memory back; the
  // handle is a separate block with its own release.
  PStrDestroy(p, 1);
  PString local;
  PStrInitFromChar(&local, 'q');
  EXPECT_EQ(local.view(), "q");
  PStrDestroy(&local, 0);  // frees nothing
  PStrInitEmpty(&local);
  EXPECT_EQ(local.length(), 0);
}

// The byte 0xE9 is -23 when signed, so it sorts before 'a' (97). Where one string is the start of
// the other, as with "ab" and "abc", the shorter sorts first.
TEST(PString, CompareUsesSignedBytesThenLength) {
  struct Case {
    const char* a;
    const char* b;
    int r;
  } cases[] = {
      {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1}, {"abc", "ab", 1},
      {"abc", "abc", 0},  {"", "", 0},       {"\xE9", "a", -1}, {"a", "\xE9", 1},
      {"Abc", "abc", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(PStrCompare(PString(c.a), PString(c.b)), c.r) << c.a << " " << c.b;
  EXPECT_TRUE(PStrEqualCString(PString("x"), "x"));
  EXPECT_TRUE(PStrNotEqualCString(PString("x"), "X"));
}

TEST(PString, Editing) {
  PString s("abcd");
  PStrDelete(s, 2, 2);
  EXPECT_EQ(s.view(), "ad");
  PString t("abcd");
  PStrDelete(t, 3, 99);  // a run past the end stops at the end
  EXPECT_EQ(t.view(), "ab");
  // A start past the end removes nothing.
  PStrDelete(t, 5, 1);
  EXPECT_EQ(t.view(), "ab");

  PString d("cd");
  PStrInsert(PString("ab"), d, 1);
  EXPECT_EQ(d.view(), "abcd");
  // The position one past the last character is valid and appends.
  PStrInsert(PString("ef"), d, d.length() + 1);
  EXPECT_EQ(d.view(), "abcdef");

  PString a("x");
  PStrAppendPart(a, PString("hello"), 2, 3);
  EXPECT_EQ(a.view(), "xell");
  // Only "lo" remains from position 4, so the count of 10 is cut to 2.
  PStrAppendPart(a, PString("hello"), 4, 10);
  EXPECT_EQ(a.view(), "xelllo");
  // Source and target are one object here, so the copy has to take the old characters "xe" and not
  // read what it is writing.
  PStrAppendPart(a, a, 1, 2);  // from itself
  EXPECT_EQ(a.view(), "xellloxe");

  PString c("1");
  // The first empty argument ends the list: "4" is never reached, while the "1" already in the
  // target is kept.
  PStrConcat(c, PString("2"), PString("3"), PString(""), PString("4"));
  EXPECT_EQ(c.view(), "123");

  // An empty pattern is found at position 1; 0 means not found.
  EXPECT_EQ(PStrPos(PString(""), PString("abc")), 1);
  EXPECT_EQ(PStrPos(PString("a"), PString("")), 0);
  EXPECT_EQ(PStrPos(PString("cd"), PString("abcdcd")), 3);
  EXPECT_EQ(PStrCountLeading('0', "0012"), 2);
  EXPECT_EQ(PStrCountLeading('0', "000"), 3);
  // Index 0 reads the length byte, which is 2 here.
  EXPECT_EQ(PStrCharAt(PString("ab"), 0), 2);
  EXPECT_EQ(PStrCharAt(PString("ab"), 2), 'b');
}

TEST(PString, IntegerConversions) {
  PString s;
  IntegerToText(-2147483647, s);
  EXPECT_EQ(s.view(), "-2147483647");
  EXPECT_EQ(s.length(), 11);
  struct Case {
    const char* text;
    // Blanks before the number are skipped and text after it is ignored, but a blank between sign
    // and digit gives 0. Values too large for 32 bits stop at the nearest limit.
    int32_t value;
  } cases[] = {{"  42xyz", 42}, {"-17", -17}, {"+5", 5}, {"abc", 0}, {"", 0},
               {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {" - 3", 0}};
  for (const Case& c : cases) {
    int32_t out = 123;
    EXPECT_EQ(PStrToInteger(PString(c.text), &out), c.value) << c.text;
    EXPECT_EQ(out, c.value);
  }
  struct Checked {
    const char* text;
    int16_t value;
    int16_t flag;
  } checked[] = {{"7", 7, 1}, {"x", 0, 0}, {"0", 0, 1}, {"0.0e+0", 0, 1}, {"", 0, 1}, {"70000", 4464, 1}};
  for (const Checked& c : checked) {
    int16_t v = -1, flag = -1;
    PStrToNumberChecked(PString(c.text), &v, 0, &flag);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(flag, c.flag) << c.text;
  }
}

// When the value is 0, success depends on the text looking like a zero: "-0,e+" passes, while
// "0x10" stops at the x and fails. The value is written on failure too, which the -99 preset would
// reveal.
TEST(PString, TextToRealIsLocaleFree) {
  struct Case {
    const char* text;
    Extended value;
    bool ok;
  } cases[] = {
      {"0.0", 0, true},     {"-0,e+", 0, true},   {"", 0, true},       {"abc", 0, false},
      {"12ab", 12, true},   {"2.5", 2.5L, true},  {" -1e3", -1000, true}, {"1e", 1, true},
      {"0x10", 0, false},   {"nan", 0, false},    {"inf", 0, false},   {"3,5", 3, true},
      {".5", 0.5L, true},   {"0.1", 0.1L, true},
  };
  auto check = [&] {
    for (const Case& c : cases) {
      Extended v = -99;
      EXPECT_EQ(TextToReal(PString(c.text), &v), c.ok) << c.text;
      EXPECT_EQ(v, c.value) << c.text;
    }
    // Overflow is reported as infinity with success, not as a failure.
    Extended big = 0;
    EXPECT_TRUE(TextToReal(PString("1e99999"), &big));
    EXPECT_TRUE(std::isinf(big));
  };
  check();
  // The whole table runs again under a comma locale: "2.5" must still give 2.5, and "3,5" must
  // still stop at 3.
  sk_test::CommaLocale comma;
  ASSERT_TRUE(comma.ok()) << comma.missing();
  check();
}

TEST(PString, RealTextAndHelpers) {
  PString s;
  // The second number of the format counts significant digits, not decimals: four of them turn
  // 3.14159 into 3.142. Spare digits are not padded with zeros, and large values switch to an
  // exponent.
  RealToPStr(NumberFormat{0, 4}, 3.14159L, s);
  EXPECT_EQ(s.view(), "3.142");
  RealToPStr(NumberFormat{0, 20}, 0.5L, s);
  EXPECT_EQ(s.view(), "0.5");
  RealToPStr(NumberFormat{0, 3}, 1234567.0L, s);
  EXPECT_EQ(s.view(), "1.23e+06");

  // The result has the size of the second argument and is positive only if the first is above
  // zero, so a first argument of 0 gives -5.
  EXPECT_EQ(ExtCopySign(0, 5), -5);
  EXPECT_EQ(ExtCopySign(3, -5), 5);
  EXPECT_EQ(ExtCopySign(-3, -5), -5);
  EXPECT_FALSE(TextHasOnlyChars(nullptr, "a"));
  EXPECT_FALSE(TextHasOnlyChars("a", nullptr));
  EXPECT_TRUE(TextHasOnlyChars("", "a"));

  EXPECT_EQ(BitSet(0, 3), 8);
  EXPECT_EQ(BitClear(0xFFFF, 15), 0x7FFF);
  EXPECT_EQ(BitTest(8, 3), 1);
  EXPECT_EQ(BitTest(8, 2), 0);
  EXPECT_EQ(IsOdd(3), 1);
}

}  // namespace
