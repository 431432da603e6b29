/*
 * Feeds hand-built binary and text record streams to read_world and checks the returned code, the
 * number of objects left in the world and the values they hold. The table-driven tests run many
 * streams through one world, cleared between cases, while later tests read into a world that
 * already has objects to see what a failed read leaves behind. The last group drives stream_reader
 * directly, with no world, to check tokens, numbers, line counts and errors.
 */
#include "engine/call_frame.h"
#include "engine/engine.h"
#include "engine/fault.h"
#include "engine/stream_reader.h"
#include "engine/value_fields.h"
#include "engine/world_objects.h"
#include "engine/world_state.h"
#include "stream_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace eng;

class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_engine(), 0);
    world = new_world();
    ASSERT_NE(world, 0);
  }
  // Undoes SetUp in reverse order: the world goes first, while the engine that made it is still
  // up.
  void TearDown() override {
    free_world(world);
    free_engine();
  }
  int32_t read(const std::vector<uint8_t>& b) {
    return read_world(world, b.data(), static_cast<int32_t>(b.size()));
  }
  int32_t read(const std::string& s) { return read(bytes_of(s)); }
  world_objects& objects() { return *world_of(world)->objects; }
  int32_t object_count() { return objects().object_list.count(); }
  // The cast is unchecked, so the index must be that of a value-fields object (record type 1600).
  value_fields* fields(int32_t i) { return static_cast<value_fields*>(objects().object_list.at(i)); }

  int32_t world = 0;
};

// One stream with the code its read must return and the number of objects in the world afterwards;
// a case with a nonzero code expects 0 objects, as it starts from an empty world.
struct stream_case {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t code;
  int32_t objects;
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

// A binary object is an id, then sub-records that each start with their type, then -1. Type 1600
// goes on with a count and that many values. A binary sub-record carries no length here, and an
// unknown type fails with 1017, the same code as data that ends early.
std::vector<stream_case> binary_cases() {
  using B = binary_stream;
  return {
      {"empty stream", {}, 0, 0},
      {"header alone", B().header().bytes, 0, 0},
      {"one value-fields object", B().header().i16(5).i16(1600).i16(1).constant(2).i16(-1).bytes, 0, 1},
      {"object of no sub-records", B().header().i16(4).i16(-1).bytes, 0, 0},
      {"link-only object", B().header().i16(3).i16(666).i16(-1).bytes, 0, 0},
      {"a body cluster and an integration group, each with its value fields",
       B().header().i16(7).i16(203).i16(-1).i16(8).i16(204).i16(1600).i16(1).constant(2).i16(-1)
           .bytes,
       0, 2},
      {"link-only then an object",
       B().header().i16(3).i16(666).i16(-1).i16(5).i16(1600).i16(0).i16(-1).bytes, 0, 1},
      {"unknown record type", B().header().i16(5).i16(4321).i16(7).i16(-1).bytes, 1017, 0},
      {"unknown sub-record", B().header().i16(5).i16(1600).i16(0).i16(77).i16(-1).bytes, 1017, 0},
      {"a point that ends before its values", B().header().i16(5).i16(1500).i16(-1).bytes, 1017, 0},
      {"ends before the end marker", B().header().i16(5).i16(1600).i16(1).constant(2).bytes, 1017, 0},
      {"ends inside a real", B().header().i16(5).i16(1600).i16(1).constant(2).cut(3).bytes, 1017, 0},
      {"ends after the id", B().header().i16(5).bytes, 1017, 0},
      {"ends inside the header", B().chars("JqqX").bytes, 1017, 0},
      {"string longer than the data", B().header().i16(5).i16(1600).i16(1).i16(0).i16(500).bytes, 1017, 0},
      {"negative string length", B().header().i16(5).i16(1600).i16(1).i16(0).i16(-4).bytes, 1017, 0},
      {"string beyond the token buffer",
       B().header().i16(5).i16(1600).i16(1).formula(repeat('x', 1000)).i16(-1).bytes, 1017, 0},
      {"count far beyond the data", B().header().i16(5).i16(1600).i16(30000).constant(1).i16(-1).bytes, 1017, 0},
      {"second object defective",
       B().header().i16(5).i16(1600).i16(0).i16(-1).i16(6).i16(1600).i16(1).bytes, 1017, 0},
  };
}

// In text a sub-record is a type, a form, a size and a body. Form 2 sizes the body in tokens: in
// "1600 2 3 2 3 "a+b"" the three tokens are the count 2 and two values. Form 1 sizes it in bytes
// counted from the next line, so "9999 1 4 rest of line" skips that line and then "abcd". The size
// is what lets an unknown type be passed over here.
std::vector<stream_case> text_cases() {
  const std::string h = text_header();
  auto t = [](const std::string& s) { return bytes_of(s); };
  return {
      {"header alone", t(h), 0, 0},
      {"one value-fields object", t(h + "5 1600 2 3 2 3 \"a+b\" -1\n"), 0, 1},
      {"comments and separators", t(h + "/* x */5,1600;2:3\t2 3\r\f\"a\" -1 /* end */\n"), 0, 1},
      {"unknown first type skipped by tokens", t(h + "5 9999 2 2 7 8 1600 2 2 1 4 -1"), 0, 1},
      {"unknown first type skipped by bytes", t(h + "5 9999 1 4 rest of line\nabcd 1600 2 2 1 4 -1"), 0, 1},
      {"link-only object", t(h + "3 666 2 0 -1"), 0, 0},
      {"a body cluster, an integration group with value fields past a skipped sub-record",
       t(h + "7 203 -1 8 204 9999 2 1 5 1600 2 2 1 4 -1"), 0, 2},
      {"object of no sub-records", t(h + "4 -1"), 0, 0},
      {"no header, one integer", t("7"), 0, 0},
      {"quoted string of 98", t(h + "5 1600 2 2 1 \"" + repeat('a', 98) + "\" -1"), 0, 1},
      {"quoted string of 99", t(h + "5 1600 2 2 1 \"" + repeat('a', 99) + "\" -1"), 1011, 0},
      {"bare token of 98", t(h + "5 1600 2 2 1 " + repeat('1', 98) + " -1"), 0, 1},
      {"bare token of 99", t(h + "5 1600 2 2 1 " + repeat('1', 99) + " -1"), 1012, 0},
      {"integer that is no number", t(h + "5 1600 2 2 inf 1 -1"), 1002, 0},
      {"integer beyond 32 bits", t(h + "5 1600 2 2 99999999999 1 -1"), 1002, 0},
      {"byte that starts no token", t(h + "5 1600 2 2 1 @ -1"), 1006, 0},
      {"slash that starts no comment", t(h + "5 /1600 2 2 1 1 -1"), 1006, 0},
      {"nested comment", t(h + "/* a /* b */ 5 1600 2 2 1 1 -1"), 1016, 0},
      {"comment never closed", t(h + "5 1600 2 2 1 1 -1 /* never closed"), 1009, 0},
      {"body of a third form", t(h + "5 1600 3 2 1 1 -1"), 1015, 0},
      {"skipped body of a third form", t(h + "5 9999 3 1 x 1600 2 2 1 1 -1"), 1015, 0},
      {"skipped body of 101 tokens", t(h + "5 9999 2 101 1600 2 2 1 1 -1"), 1007, 0},
      {"skipped body of 32768 bytes", t(h + "5 9999 1 32768\n"), 1008, 0},
      {"skipped body of negative bytes", t(h + "5 9999 1 -5\n 1600 2 2 1 1 -1"), 1008, 0},
      {"skipped bytes beyond the data", t(h + "5 9999 1 400\nabc"), 1000, 0},
      {"ends before the end marker", t(h + "5 1600 2 2 1 1"), 1000, 0},
      {"ends inside a quoted string", t(h + "5 1600 2 2 1 \"abc"), 1000, 0},
      {"zero byte where a token is due", t(h + "5 1600 2 2 1 " + std::string(1, '\0') + " -1"), 1000, 0},
      {"a polygon head that ends before its body record", t(h + "5 1201 2 0 -1"), 1000, 0},
      {"third of three objects malformed",
       t(h + "1 1600 2 1 0 -1 2 1600 2 1 0 -1 3 1600 2 2 1 @ -1"), 1006, 0},
  };
}

TEST_F(Reader, BinaryStreams) {
  for (const stream_case& c : binary_cases()) {
    EXPECT_EQ(read(c.bytes), c.code) << c.name;
    EXPECT_EQ(object_count(), c.objects) << c.name;
    // Reads add to the world, so without this the counts of earlier cases would carry over into
    // the next one.
    clear_world(world);
  }
}

TEST_F(Reader, TextStreams) {
  for (const stream_case& c : text_cases()) {
    EXPECT_EQ(read(c.bytes), c.code) << c.name;
    EXPECT_EQ(object_count(), c.objects) << c.name;
    clear_world(world);
  }
}

TEST_F(Reader, AFailedReadLeavesTheEarlierObjectsAlone) {
  ASSERT_EQ(read(text_header() + "1 1600 2 1 0 -1"), 0);
  // Object 2 is complete when object 3 fails at the @, yet it must go as well: the whole stream is
  // taken back, not just the broken object.
  EXPECT_EQ(read(text_header() + "2 1600 2 1 0 -1 3 1600 2 1 @ -1"), 1006);
  ASSERT_EQ(object_count(), 1);
  EXPECT_EQ(fields(0)->id, 1);
  // Reads add to the world; clear_world empties it.
  EXPECT_EQ(read(text_header() + "2 1600 2 1 0 -1"), 0);
  EXPECT_EQ(object_count(), 2);
  EXPECT_EQ(clear_world(world), 0);
  EXPECT_EQ(object_count(), 0);
}

TEST_F(Reader, RunningOutOfMemoryMidReadLeavesNoObjectOfTheStream) {
  ASSERT_EQ(read(text_header() + "1 1600 2 1 0 -1"), 0);
  std::string s = text_header();
  // Ten objects with ids 2 to 11. The size 7 is the count token plus six values, and the formula
  // is too long to stay inline, so its text needs an allocation too.
  for (int i = 2; i < 12; ++i) s += std::to_string(i) + " 1600 2 7 6 1 2 3 4 5 \"a-formula-longer-than-twenty\" -1\n";
  for (long successes : {0L, 3L, 10L, 25L}) {
    int32_t code;
    {
      // The inner block lifts the refusal before the checks below, which may allocate memory
      // themselves. The different limits make the read run out at different points of the stream.
      alloc_failure_scope refuse(successes);
      code = read(s);
    }
    EXPECT_EQ(code, kOutOfMemory) << successes;
    EXPECT_EQ(object_count(), 1) << successes;
  }
  // The same stream now reads in full after four failed tries: the first object and ten new ones
  // make 11.
  EXPECT_EQ(read(s), 0);
  EXPECT_EQ(object_count(), 11);
}

TEST_F(Reader, ValueFieldsHoldConstantsAndFormulas) {
  // The size 9 is the count token and eight values. A token that is not a number in full becomes a
  // formula, so 2.5e1 is the constant 25 while 1.5e stays as text.
  ASSERT_EQ(read(text_header() + "5 1600 2 9 8 3 \"x*2\" \"\" 2.5e1 1.5e 12.5 \"" + repeat('y', 19) +
                 "\" \"" + repeat('z', 20) + "\" -1"),
            0);
  ASSERT_EQ(object_count(), 1);
  value_fields& vf = *fields(0);
  EXPECT_EQ(vf.id, 5);
  ASSERT_EQ(vf.count, 8);
  EXPECT_EQ(vf.further.count(), 3);
  // Eight values at 10 bytes each, the size of one extended number.
  EXPECT_EQ(vf.history_size(), 80);
  struct expect {
    bool formula;
    long double value;
    std::string text;
  };
  const expect e[] = {{false, 3, ""},   {true, 0, "x*2"}, {false, 0, ""},  {false, 25, ""},
                      {true, 0, "1.5e"}, {false, 12.5, ""}, {true, 0, repeat('y', 19)}};
  // Covers the first seven values; the eighth, with its 20 characters, is checked after the loop.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(vf.value_at(i).is_formula != 0, e[i].formula) << i;
    if (!e[i].formula) {
      EXPECT_EQ(vf.value_at(i).value, e[i].value) << i;
    } else {
      EXPECT_EQ(vf.value_at(i).text(), e[i].text) << i;
    }
  }
  EXPECT_EQ(vf.value_at(6).long_text, nullptr);  // 19 characters stay inline
  EXPECT_NE(vf.value_at(7).long_text, nullptr);  // 20 get a copy of their own
  EXPECT_EQ(vf.value_at(7).text(), repeat('z', 20));
  vf.collect_formulas(objects());  // only the formulas are collected
  // The formulas are the values 1, 4, 6 and 7, listed in that order as pointers to the object's
  // own values.
  ASSERT_EQ(objects().formula_list.count(), 4);
  EXPECT_EQ(objects().formula_list.at(0), &vf.value_at(1));
  EXPECT_EQ(objects().formula_list.at(3), &vf.value_at(7));
  EXPECT_EQ(vf.recorded_value(0), 3);
  // Eight values have the indices 0 to 7, so 8 and -1 lie just outside; both read as 0 instead of
  // failing.
  EXPECT_EQ(vf.recorded_value(8), 0);
  EXPECT_EQ(vf.recorded_value(-1), 0);
}

TEST_F(Reader, BinaryValueFieldsAndTheirHistoryShare) {
  binary_stream b;
  b.header().i16(9).i16(1600).i16(3).constant(1.5L).constant(-2).formula("sin(t)").i16(-1);
  b.i16(10).i16(1600).i16(-3).i16(-1);  // a negative count reads no values
  ASSERT_EQ(read(b.bytes), 0);
  ASSERT_EQ(object_count(), 2);
  value_fields& vf = *fields(0);
  ASSERT_EQ(vf.count, 3);
  EXPECT_EQ(vf.value_at(2).text(), std::string("sin(t)"));
  // With no values read, the -1 after the count is taken as the end marker and not as a value.
  EXPECT_EQ(fields(1)->count, 0);
  vf.set_single_value(4);
  EXPECT_EQ(vf.count, 1);
  // Room for exactly one extended number: write_history would run past it if set_single_value had
  // not cut the count from 3 to 1.
  uint8_t frame[10];
  uint8_t* cursor = frame;
  vf.write_history(cursor);
  EXPECT_EQ(cursor, frame + 10);
  EXPECT_EQ(load_ext(frame), 4);
}

TEST_F(Reader, AValueFieldsTailAttachesToItsOwner) {
  // A value-fields object may itself end with a value-fields sub-record.
  ASSERT_EQ(read(text_header() + "5 1600 2 2 1 7 1600 2 2 1 9 -1"), 0);
  ASSERT_EQ(object_count(), 1);
  value_fields& vf = *fields(0);
  ASSERT_NE(vf.fields, nullptr);
  // The first 1600 record holds the value 7 and makes the object; the second holds 9 and hangs on
  // it under the owner's id 5, without adding to the object count.
  EXPECT_EQ(vf.fields->id, 5);
  EXPECT_EQ(vf.fields->recorded_value(0), 9);
}

TEST_F(Reader, LinkOnlyRecordsLeaveNoObjectEvenWithATail) {
  ASSERT_EQ(read(text_header() + "3 666 2 0 1600 2 2 1 9 -1 4 1600 2 1 0 -1"), 0);
  ASSERT_EQ(object_count(), 1);
  // Object 3 is dropped together with its value-fields tail, so the first object in the list is
  // the one read after it.
  EXPECT_EQ(fields(0)->id, 4);
}

// The primitives, read directly.
struct primitives : ::testing::Test {
  // The reader is given a pointer into keep, so the string has to outlive it. The next call
  // overwrites keep: finish with one reader before asking for another.
  stream_reader text(const std::string& s) {
    keep = s;
    stream_reader r(reinterpret_cast<const uint8_t*>(keep.data()), static_cast<int32_t>(keep.size()));
    return r;
  }
  std::string keep;
};

TEST_F(primitives, NumbersFromTokens) {
  {
    stream_reader r = text("12.5 12.5 -3e2 +.5 7x");
    // The whole token is consumed though only 12 is used; otherwise the next read would start at
    // ".5" and not at the second 12.5.
    EXPECT_EQ(r.read_int(), 12);  // the leading integer part
    EXPECT_EQ(r.read_real(), 12.5L);
    EXPECT_EQ(r.read_real(), -300);
    EXPECT_EQ(r.read_real(), 0.5L);
    EXPECT_EQ(r.error(), 0);
  }
  struct bad {
    const char* text;
    bool integer;
    int32_t code;
  };
  // A bad integer gives 1002, a bad real 1001 and the end of the data 1000. The token nan and a
  // number beyond the extended range count as bad reals.
  const bad rows[] = {{"-", true, 1002}, {"e5", false, 1001}, {"nan", false, 1001},
                      {"1e99999", false, 1001}, {"\"\"", true, 1002}, {"", true, 1000}};
  for (const bad& b : rows) {
    // Each row needs a fresh reader, because an error stays with the reader that met it.
    stream_reader r = text(b.text);
    if (b.integer) r.read_int();
    else r.read_real();
    EXPECT_EQ(r.error(), b.code) << b.text;
  }
}

TEST_F(primitives, RealsReadBackExactlyFrom21Digits) {
  // An extended number has a 64-bit significand, and 21 significant digits are enough to tell any
  // two apart. The value -1e-4000 is far below the range of a double, so a conversion by way of
  // double would turn it into zero.
  for (long double v : {0.1L, 1.0L / 3, 6.02214076e23L, -1e-4000L, 3.14159265358979323846L}) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.21Lg", v);
    stream_reader r = text(buf);
    EXPECT_EQ(r.read_real(), v) << buf;
  }
}

TEST_F(primitives, UnclosedCommentReportsTheLineItStartedOn) {
  stream_reader r = text("\n\n/* open\n\nstill open");
  r.read_int();
  EXPECT_EQ(r.error(), 1009);
  EXPECT_EQ(r.line(), 3);
}

TEST_F(primitives, LineFeedsAreCounted) {
  stream_reader r = text("1\n2\n\"a\nb\" 3");
  r.read_int();
  r.read_int();
  char buf[stream_reader::kTokenBuffer];
  r.read_token(buf);
  EXPECT_STREQ(buf, "a\nb");
  EXPECT_EQ(r.read_int(), 3);
  // Three line feeds have passed, one of them inside the quoted string, which counts like the
  // others.
  EXPECT_EQ(r.line(), 4);
}

TEST_F(primitives, TheFirstErrorWins) {
  stream_reader r = text("@ x");
  r.read_int();
  EXPECT_EQ(r.error(), 1006);
  // fail returns the code already held, not the one it is given, so a later complaint cannot hide
  // the first cause.
  EXPECT_EQ(r.fail(1002), 1006);
  r.read_real();
  EXPECT_EQ(r.error(), 1006);
}

TEST_F(primitives, FindRecordSkipsUnwantedSubRecords) {
  // Both skipping forms come before the wanted record: 77 has a body of one token, the 9, and 88
  // has zero bytes after the end of its line.
  stream_reader r = text("77 2 1 9 88 1 0\n1600");
  EXPECT_TRUE(r.find_record(1600));
  stream_reader end = text("77 2 0 -1 5");
  EXPECT_FALSE(end.find_record(1600));
  EXPECT_EQ(end.read_int(), 5);  // the end marker was consumed
}

}  // namespace
