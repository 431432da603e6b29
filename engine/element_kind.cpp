/*
 * Maps the signatures of a force element's terms to a constraint kind number. The term count picks
 * one of three helpers, each a sequence of tests in which the first match wins, so the order of
 * tests and of terms matters. A combination that meets no test gives -1.
 */
#include "engine/element_kind.h"

namespace eng {

namespace {

int16_t classify_one(const term_signature& t, int32_t pair_total, bool has_reference) {
  // Several pairs give 9 whatever the term is, so this test must stay ahead of the others.
  if (pair_total > 1) return 9;
  if (t.kind == 0) return 2;
  if (!has_reference) {
    // Without a reference the component is not looked at here: a position equality gives 12, while
    // with a reference and component 0 it gives 5.
    if (t.kind == 1 && t.mode == 0) return 12;
    if (t.kind == 1 && t.mode == 1) return 11;
    if (t.kind == 1 && t.mode == 2) return 10;
    if (t.kind == 2) return 13;
    if (t.kind == 3) return 14;
  }
  if (t.kind == 1 && t.component == 0) return 5;
  if (t.kind == 1 && t.component == 1) return 6;
  if (t.kind == 1 && t.component == 2) return 15;
  if (t.kind == 2 && t.component == 2) return 16;
  if (t.kind == 3 && t.component == 2) return 17;
  return -1;
}

int16_t classify_two(const term_signature& a, const term_signature& b) {
  if (a.kind == 0) return 3;
  // Components 0 and 1 are accepted in either order, but component 2 must come second.
  if ((a.component == 1 && b.component == 0) || (a.component == 0 && b.component == 1)) return 18;
  if (a.component == 1 && b.component == 2) return 8;
  if (a.component == 0 && b.component == 2) return 7;
  return -1;
}

int16_t classify_three(const term_signature& a, const term_signature& b,
                       const term_signature& c) {
  if (a.kind == 0 && b.kind == 0 && c.kind == 0) return 4;
  if (a.kind == 0 && b.kind == 1 && c.kind == 1) return 19;
  if (a.kind > 0 && b.kind == 1 && c.kind == 1) {
    if (a.kind == 1) return a.formula ? 20 : 23;
    if (a.kind == 2) return 21;
    if (a.kind == 3) return 22;
  }
  return -1;
}

}  // namespace

int16_t classify_element(int32_t n, const term_signature* terms, int32_t pair_total,
                         bool has_reference) {
  switch (n) {
    case 1: return classify_one(terms[0], pair_total, has_reference);
    case 2: return classify_two(terms[0], terms[1]);
    case 3: return classify_three(terms[0], terms[1], terms[2]);
    default: return 3;
  }
}

}  // namespace eng
