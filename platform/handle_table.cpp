#include "platform/handle_table.h"

#include <vector>

namespace plat::detail {
namespace {
// Slot i holds handle i + kFirst; freed slots are reused lowest first. Values below kFirst are
// never handles, so the small numbers some calls answer (region types 1 to 3 from
// SelectObject, system colour indexes) cannot be mistaken for objects.
constexpr HANDLE kFirst = 32;
std::vector<std::unique_ptr<Object>>& table() {
  static std::vector<std::unique_ptr<Object>> t;
  return t;
}
}  // namespace

HANDLE addObject(std::unique_ptr<Object> obj) {
  auto& t = table();
  for (size_t i = 0; i < t.size(); ++i)
    if (!t[i]) {
      t[i] = std::move(obj);
      return HANDLE(i) + kFirst;
    }
  t.push_back(std::move(obj));
  return HANDLE(t.size() - 1) + kFirst;
}

Object* findObject(HANDLE h) {
  auto& t = table();
  if (h < kFirst || h - kFirst >= t.size()) return nullptr;
  return t[h - kFirst].get();
}

void removeObject(HANDLE h) {
  auto& t = table();
  if (h < kFirst || h - kFirst >= t.size()) return;
  std::unique_ptr<Object> doomed = std::move(t[h - kFirst]);  // destroyed after the slot is free
}

}  // namespace plat::detail
