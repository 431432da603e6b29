/*
 * Feeds term lists to classify_element and compares the returned kind number with a table. A row
 * supplies the term count, the terms, the number of pairs and whether a reference exists, and its
 * text is printed on a mismatch. Rows do not depend on one another, so a new combination needs
 * only a new row.
 */
#include "engine/element_kind.h"

#include <gtest/gtest.h>

namespace {

using eng::term_signature;

struct kind_case {
  const char* what;
  // Tells how many entries of t count. Unlisted entries are zero-filled, which looks the same as
  // the plain force term {0, 0, 0, false}.
  int n;
  term_signature t[3];
  int32_t pairs;
  bool reference;
  // The value -1 is expected where the terms match no kind.
  int16_t kind;
};

// Neighbouring rows differ in one input to show what decides. The term {1, 0, 0, false} gives 12
// alone, 9 with three pairs and 5 with a reference. Order can matter too: a pin is 18 either way
// round, but angle before x gives -1 where x before angle gives 7.
const kind_case kCases[] = {
    {"force alone", 1, {{0, 0, 0, false}}, 1, false, 2},
    {"chain over several points", 1, {{1, 0, 0, false}}, 3, false, 9},
    {"distance exactly", 1, {{1, 0, 0, false}}, 1, false, 12},
    {"distance at least", 1, {{1, 1, 0, false}}, 1, false, 11},
    {"distance at most", 1, {{1, 2, 0, false}}, 1, false, 10},
    {"velocity along the line", 1, {{2, 0, 0, false}}, 1, false, 13},
    {"acceleration along the line", 1, {{3, 0, 0, false}}, 1, false, 14},
    {"x in a turning frame", 1, {{1, 0, 0, false}}, 1, true, 5},
    {"y in a turning frame", 1, {{1, 0, 1, false}}, 1, true, 6},
    {"relative angle", 1, {{1, 0, 2, false}}, 1, true, 15},
    {"angular velocity", 1, {{2, 0, 2, false}}, 1, true, 16},
    {"angular acceleration", 1, {{3, 0, 2, false}}, 1, true, 17},
    {"velocity across with a reference", 1, {{2, 0, 1, false}}, 1, true, -1},
    {"position mode 3 without reference", 1, {{1, 3, 1, false}}, 1, false, 6},
    {"unknown term kind", 1, {{4, 0, 0, false}}, 1, false, -1},
    {"two with a force first", 2, {{0, 0, 0, false}, {1, 0, 2, false}}, 1, false, 3},
    {"pin", 2, {{1, 0, 0, false}, {1, 0, 1, false}}, 1, false, 18},
    {"pin reversed", 2, {{1, 0, 1, false}, {1, 0, 0, false}}, 1, false, 18},
    {"x and angle", 2, {{1, 0, 0, false}, {1, 0, 2, false}}, 1, false, 7},
    {"y and angle", 2, {{1, 0, 1, false}, {1, 0, 2, false}}, 1, false, 8},
    {"angle and x", 2, {{1, 0, 2, false}, {1, 0, 0, false}}, 1, false, -1},
    {"three forces", 3, {{0, 0, 0, false}, {0, 0, 1, false}, {0, 0, 2, false}}, 1, false, 4},
    {"force and two positions", 3, {{0, 0, 0, false}, {1, 0, 0, false}, {1, 0, 1, false}}, 1, false, 19},
    {"weld", 3, {{1, 0, 0, false}, {1, 0, 1, false}, {1, 0, 2, false}}, 1, false, 23},
    {"driven weld", 3, {{1, 0, 0, true}, {1, 0, 1, false}, {1, 0, 2, false}}, 1, false, 20},
    {"velocity weld", 3, {{2, 0, 0, false}, {1, 0, 1, false}, {1, 0, 2, false}}, 1, false, 21},
    {"acceleration weld", 3, {{3, 0, 0, false}, {1, 0, 1, false}, {1, 0, 2, false}}, 1, false, 22},
    {"three of no kind", 3, {{1, 0, 0, false}, {2, 0, 1, false}, {1, 0, 2, false}}, 1, false, -1},
    {"no terms", 0, {}, 1, false, 3},
};

TEST(ElementKind, TermsGiveTheKindOfTheTable) {
  for (const kind_case& c : kCases)
    EXPECT_EQ(eng::classify_element(c.n, c.t, c.pairs, c.reference), c.kind) << c.what;
  // Four terms exceed the three that a table row can hold, so this case stands apart. It gives 3,
  // as an empty list does.
  term_signature four[4] = {};
  EXPECT_EQ(eng::classify_element(4, four, 1, false), 3);
}

}  // namespace
