// A contact program in the double search's form for the tests: its matrix by column over its
// nonzeros, its right-hand sides and its diagonal.
#pragma once

#include "engine/contact_ladder.h"
#include "engine/ext80.h"

#include <cstdint>
#include <vector>

namespace eng_test {

struct listed_program {
  int32_t m = 0, e = 0;  // rows, the first e of them equalities
  std::vector<int32_t> start, index;
  std::vector<eng::Extended> value, rhs, diagonal;

  eng::program_form form() const {
    eng::program_form f;
    f.m = m;
    f.e = e;
    f.column_start = start.data();
    f.column_index = index.data();
    f.column_value = value.data();
    f.rhs = rhs.data();
    f.diagonal = diagonal.data();
    return f;
  }
};

}  // namespace eng_test
