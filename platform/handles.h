// The layer's handle table (internal): every window, DC, GDI object, global block and menu of
// the layer is an Object reached through a small nonzero handle. Freed slots are reused, lowest
// first, so handle values stay within 16 bits for any realistic program.
#pragma once

#include "platform/platform_types.h"

#include <memory>

namespace plat::detail {

enum class Kind : uint8_t { None, Window, DC, Pen, Brush, Font, Bitmap, Region, Metafile, Global, Icon, Cursor, Menu };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;  // stock objects are never freed
};

HANDLE addObject(std::unique_ptr<Object> obj);
Object* findObject(HANDLE h);
void removeObject(HANDLE h);  // destroys the object

// Window handles are pointers in type only; their value is the table handle.
inline HWND asHwnd(HANDLE h) { return reinterpret_cast<HWND>(uintptr_t(h)); }
inline HANDLE handleOf(HWND h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v > 0xFFFFFFFFu ? 0 : HANDLE(v);
}

template <class T>
T* lookup(HANDLE h, Kind k) {
  Object* o = findObject(h);
  return (o && o->kind == k) ? static_cast<T*>(o) : nullptr;
}

}  // namespace plat::detail
