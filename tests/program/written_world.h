// A program test's world written to memory object by object (each object's records in the
// binary form with whole reals, so that nothing is rounded), and where two such images first
// differ (for failure messages).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolbox/blocks.h"
#include "tests/written_records.h"
#include "worldview/uiworld.h"

// Empty when the two are equal; else their sizes and the bytes from just before the first
// difference, as "a/b" pairs.
inline std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a == b) return {};
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::string out = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", from byte " +
                    std::to_string(i) + ":";
  for (size_t k = i >= 8 ? i - 8 : 0; k < i + 24; ++k)
    out += " " + (k < a.size() ? std::to_string(a[k]) : "-") + "/" + (k < b.size() ? std::to_string(b[k]) : "-");
  return out;
}

// The world's own records and each of its objects' records by id: what a world holds, in an
// image that does not depend on the order in which its objects are linked.
inline std::map<int32_t, std::vector<uint8_t>> ObjectsWritten(TUIWorld* world) {
  std::map<int32_t, std::vector<uint8_t>> out;
  out[-1000] = Written(world);
  for (int32_t i = 1; i <= world->fCount; ++i)
    if (TLink* o = world->LinkedAt(i)) out[o->GetID()] = Written(o);
  return out;
}

// Empty when both hold the same objects with the same records; else the first id that differs.
inline std::string FirstObjectDifference(const std::map<int32_t, std::vector<uint8_t>>& a,
                                         const std::map<int32_t, std::vector<uint8_t>>& b) {
  for (const auto& [id, bytes] : a) {
    auto other = b.find(id);
    if (other == b.end()) return "object " + std::to_string(id) + " is not in the second";
    if (other->second != bytes) return "object " + std::to_string(id) + ": " + FirstDifference(bytes, other->second);
  }
  for (const auto& [id, bytes] : b)
    if (!a.count(id)) return "object " + std::to_string(id) + " is not in the first";
  return {};
}
