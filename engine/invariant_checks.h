// Invariant checks, run where the build sets SK_VALIDATE. Each check recomputes what the
// code it follows guarantees and answers a description of the first broken invariant, or
// nullptr when all hold. The force solver's rows are those the complementarity solve sees:
// upper limits already turned into lower limits.
#pragma once

#include "engine/contact_solver.h"
#include "engine/force_element.h"
#include "engine/linalg.h"

#include <cstdint>

namespace eng {

// After an accepted all-clamped trial or a successful search over n rows: every equality
// row holds; every unilateral row neither pulls (its force is at least -tol_x) nor is
// violated, and it pushes only where it is engaged; every friction force lies inside its
// cone. Row equations are taken within the leaf solve's consistency tolerance.
const char* search_result_fault(const contact_solver& s, int32_t n);

// After the fallback's friction forces are set (rows m to n-1), before its second linear
// program: each lies inside the cone of the normal forces it was computed from.
const char* fallback_friction_fault(const contact_solver& s, int32_t m, int32_t n);

// After the linear-programming fallback: no unilateral row (rows e to e+u-1) pulls.
const char* fallback_forces_fault(const contact_solver& s, int32_t e, int32_t u);

// Before the system matrix is built: every entry outside its row's recorded span is a
// positive zero, as a matrix cleared whole would be.
const char* matrix_span_fault(const contact_solver& s);

// Before the fallback's friction pass: every entry of A coupling a row below m with a row
// from m to n-1 that is not a zero is in its row's list of couplings (row i's at
// columns[coupling_start[i]..coupling_end[i])).
const char* coupling_list_fault(const contact_solver& s, int32_t m, int32_t n,
                                const int32_t* columns);

// Before the work matrix is cleared for a decomposition or a correction: every entry
// outside its row's recorded span is a zero.
const char* work_span_fault(const contact_solver& s);

// After a solve on a basis's listed factors (`lists`, k unknowns): the list's order is k and
// its solution `listed` is the plain solve's `plain` on the factors in the work matrix, bit
// for bit (`exact`, the transposed solve) or but for the signs of zeros.
const char* listed_solve_fault(const lu_lists& lists, int32_t k, const Extended* plain,
                               const Extended* listed, bool exact);

// After a frame is written from byte `slot` of the history block: the objects wrote
// exactly the frame size the header gives, s values of 10 bytes.
const char* history_frame_fault(int64_t slot, int64_t written_to, int32_t s);

// When pair_bodies answers a contact's pair from the bodies it kept: they are the bodies of
// its link's points, as when it was made.
const char* contact_bodies_fault(const force_element& e);

// Prints the broken invariant and aborts: a result known to be wrong is never passed on,
// and nothing is thrown across the engine's C boundary.
[[noreturn]] void validation_failed(const char* what);

inline void validate(const char* fault) {
  if (fault) validation_failed(fault);
}

}  // namespace eng
