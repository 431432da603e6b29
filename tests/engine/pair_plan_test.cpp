/*
 * Runs plan_pairs through a table of modes and id lists and compares the resulting pairs as text,
 * so their order and repetition count as well as their members.
 */
#include "engine/pair_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string pairs_text(const std::vector<eng::id_pair>& pairs) {
  std::string s;
  for (const auto& p : pairs) s += "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
  return s;
}

// Listed ids are read singly or, in modes 2 and 5, two by two as explicit pairs.
struct plan_case {
  const char* what;
  int16_t mode;
  int32_t reference;
  std::vector<int32_t> listed;
  std::vector<int32_t> world;
  const char* pairs;
};

// In mode 5 the world {1,2,3} gives (1,2)(1,3)(2,3), and the listed 3,1 removes (1,3) whichever
// way round it is written. In mode 1 the list {3,3,5} drops (3,3) but keeps (3,5) twice.
TEST(PairPlan, EveryModeMakesThePairsItCounts) {
  const plan_case cases[] = {
      {"reference with each", 0, 9, {3, 5}, {3, 5, 9}, "(9,3)(9,5)"},
      {"no reference, no pairs", 0, -1, {3, 5}, {3, 5}, ""},
      {"every two listed", 1, -1, {3, 5, 7}, {3, 5, 7}, "(3,5)(3,7)(5,7)"},
      {"explicit, odd id ignored", 2, -1, {3, 5, 7}, {3, 5, 7}, "(3,5)"},
      {"reference with the unlisted", 3, 0, {2}, {1, 2, 3}, "(0,1)(0,3)"},
      {"unlisted, duplicates and ground", 3, 0, {2, 2, 0}, {1, 2, 3}, "(0,1)(0,3)"},
      {"every two unlisted", 4, -1, {2}, {1, 2, 3, 4}, "(1,3)(1,4)(3,4)"},
      {"unlisted with duplicates", 4, -1, {2, 2, 0}, {1, 2, 3, 4}, "(1,3)(1,4)(3,4)"},
      {"all but explicit", 5, -1, {3, 1}, {1, 2, 3}, "(1,2)(2,3)"},
      {"explicit pair twice", 5, -1, {3, 1, 1, 3}, {1, 2, 3}, "(1,2)(2,3)"},
      {"explicit pair with the ground", 5, -1, {0, 1}, {1, 2, 3}, "(1,2)(1,3)(2,3)"},
      {"unknown mode", 6, 1, {1, 2}, {1, 2}, ""},
      {"no body with itself", 1, -1, {3, 3, 5}, {3, 5}, "(3,5)(3,5)"},
      {"reference not paired with itself", 3, 1, {2}, {1, 2, 3}, "(1,3)"},
  };
  for (const plan_case& c : cases)
    EXPECT_EQ(pairs_text(eng::plan_pairs(c.mode, c.reference, c.listed, c.world)), c.pairs) << c.what;
}

}  // namespace
