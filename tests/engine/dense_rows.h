// A matrix given densely (row by row) into the force solver's rows, each listing its nonzero
// entries, as a build of the matrix leaves them.
#pragma once

#include "engine/contact_solver.h"

#include <cmath>
#include <cstdint>

inline void load_dense_matrix(eng::contact_solver& s, int32_t n, const eng::Extended* a) {
  eng::sparse_matrix& m = s.matrix;
  m.release();
  m.n = n;
  m.negated.assign(size_t(n), 0);
  m.start.assign(size_t(n) + 1, 0);
  s.diagonal_max = 0;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      const eng::Extended x = a[size_t(i) * size_t(n) + size_t(j)];
      if (x == 0) continue;
      m.column.push_back(j);
      m.value.push_back(x);
    }
    m.start[size_t(i) + 1] = int32_t(m.column.size());
    s.diagonal_max = std::fmax(s.diagonal_max, std::fabs(a[size_t(i) * size_t(n) + size_t(i)]));
  }
}
