// The evaluator's three stacks and the operations every routine of the equation language
// uses on them. A scalar is one 10-byte Extended image, a vector2 two, a vector3 three
// (x deepest); an object id is 4 bytes and an object reference a pointer. The derivative
// stacks hold, for every scalar or vector item, an item of the same size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/ext80.h"

namespace eng {

constexpr int kItem = kExtendedImage;

// The stack tops handed to every routine.
struct stack_set {
  uint8_t* v;   // value stack
  uint8_t* d1;  // first time derivatives
  uint8_t* d2;  // second time derivatives
};

// A routine of the language: pops its arguments (the last on top), pushes its result, and
// on each derivative stack the mode uses (1: first, 2: both) does the same for derivatives.
using routine_fn = void (*)(stack_set& s, int32_t mode);

inline Extended pop_x(uint8_t*& top) {
  top -= kItem;
  return load_ext(top);
}
inline void push_x(uint8_t*& top, Extended x) {
  store_ext(top, x);
  top += kItem;
}
inline int32_t pop_id(uint8_t*& top) {
  int32_t id;
  top -= 4;
  std::memcpy(&id, top, 4);
  return id;
}
inline void push_id(uint8_t*& top, int32_t id) {
  std::memcpy(top, &id, 4);
  top += 4;
}
inline void* pop_ref(uint8_t*& top) {
  void* p;
  top -= sizeof p;
  std::memcpy(&p, top, sizeof p);
  return p;
}
inline void push_ref(uint8_t*& top, const void* p) {
  std::memcpy(top, &p, sizeof p);
  top += sizeof p;
}

struct vec3 {
  Extended x, y, r;
};

// Pops n components (1 to 3) into v, in stack order.
inline void pop_n(uint8_t*& top, int n, Extended* v) {
  top -= n * kItem;
  for (int i = 0; i < n; ++i) v[i] = load_ext(top + i * kItem);
}
inline void push_n(uint8_t*& top, int n, const Extended* v) {
  for (int i = 0; i < n; ++i) store_ext(top + i * kItem, v[i]);
  top += n * kItem;
}

// For a routine without a derivative rule: on each derivative stack up to the mode, drops n
// items and pushes m zeros.
inline void zero_derivatives(int n, int m, stack_set& s, int32_t mode) {
  if (mode >= 1) {
    s.d1 -= n * kItem;
    for (int i = 0; i < m; ++i) push_x(s.d1, 0);
  }
  if (mode >= 2) {
    s.d2 -= n * kItem;
    for (int i = 0; i < m; ++i) push_x(s.d2, 0);
  }
}

}  // namespace eng
