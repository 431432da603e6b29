// The pairs of a body-pair set, worked out from its mode, reference and listed ids over the
// world's bodies. Every pair counted is a pair made: duplicates, the ground or bodies of the
// list that the mode excludes never make the count differ from the pairs stored, and no
// body is paired with itself. The work is proportional to the pairs made (and the ids read).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace eng {

struct id_pair {
  int32_t first;
  int32_t second;
};

// Called now and then while pairs are made with the pairs made so far and the most there can
// be; it may raise to stop the work.
using plan_progress = std::function<void(int64_t done, int64_t most)>;

// How many pairs are made between reports.
constexpr int64_t kPlanReportEvery = 1 << 15;

// world: the ids of the world's bodies in ascending order, the ground not among them.
// listed: the set's ids as read. reference: the reference id, negative for none.
std::vector<id_pair> plan_pairs(int32_t mode, int32_t reference, const std::vector<int32_t>& listed,
                                const std::vector<int32_t>& world,
                                const plan_progress& progress = nullptr);

// The listed ids, sorted, for telling whether an id is listed in logarithmic time.
std::vector<int32_t> sorted_ids(const std::vector<int32_t>& listed);
bool is_listed(const std::vector<int32_t>& sorted, int32_t id);

}  // namespace eng
