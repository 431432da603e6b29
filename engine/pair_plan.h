// The pairs of a body-pair set, worked out from its mode, reference and listed ids over the
// world's bodies. Every pair counted is a pair made: duplicates, the ground or bodies of the
// list that the mode excludes never make the count differ from the pairs stored, and no
// body is paired with itself.
#pragma once

#include <cstdint>
#include <vector>

namespace eng {

struct id_pair {
  int32_t first;
  int32_t second;
};

// world: the ids of the world's bodies in ascending order, the ground not among them.
// listed: the set's ids as read. reference: the reference id, negative for none.
std::vector<id_pair> plan_pairs(int32_t mode, int32_t reference, const std::vector<int32_t>& listed,
                                const std::vector<int32_t>& world);

}  // namespace eng
