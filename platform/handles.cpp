#include "platform/handles.h"

#include <vector>

namespace plat::detail {
namespace {
// Slot i holds handle i + 1; freed slots are reused lowest first.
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
      return HANDLE(i + 1);
    }
  t.push_back(std::move(obj));
  return HANDLE(t.size());
}

Object* findObject(HANDLE h) {
  auto& t = table();
  if (h == 0 || h > t.size()) return nullptr;
  return t[h - 1].get();
}

void removeObject(HANDLE h) {
  auto& t = table();
  if (h == 0 || h > t.size()) return;
  std::unique_ptr<Object> doomed = std::move(t[h - 1]);  // destroyed after the slot is free
}

}  // namespace plat::detail
