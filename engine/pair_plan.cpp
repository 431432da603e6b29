#include "engine/pair_plan.h"

#include <algorithm>

namespace eng {

namespace {

std::vector<int32_t> unlisted_bodies(const std::vector<int32_t>& listed,
                                     const std::vector<int32_t>& world) {
  const std::vector<int32_t> sorted = sorted_ids(listed);
  std::vector<int32_t> out;
  out.reserve(world.size());
  for (int32_t id : world)
    if (!is_listed(sorted, id)) out.push_back(id);
  return out;
}

// Appends pairs and reports progress every kPlanReportEvery of them.
class pair_sink {
 public:
  pair_sink(std::vector<id_pair>& out, int64_t most, const plan_progress& progress)
      : out_(out), most_(most), progress_(progress) {
    out_.reserve(size_t(most));
    if (progress_) progress_(0, most_);
  }
  void add(int32_t a, int32_t b) {
    // A body paired with itself is no pair: its force would act on itself.
    if (a == b) return;
    out_.push_back({a, b});
    if (progress_ && ++since_ == kPlanReportEvery) {
      since_ = 0;
      progress_(int64_t(out_.size()), most_);
    }
  }

 private:
  std::vector<id_pair>& out_;
  int64_t most_;
  const plan_progress& progress_;
  int64_t since_ = 0;
};

int64_t all_pairs_count(size_t n) { return n < 2 ? 0 : int64_t(n) * int64_t(n - 1) / 2; }

void all_pairs_of(const std::vector<int32_t>& ids, pair_sink& out) {
  for (size_t i = 0; i + 1 < ids.size(); ++i)
    for (size_t j = i + 1; j < ids.size(); ++j) out.add(ids[i], ids[j]);
}

bool pair_less(const id_pair& a, const id_pair& b) {
  return a.first < b.first || (a.first == b.first && a.second < b.second);
}

}  // namespace

std::vector<int32_t> sorted_ids(const std::vector<int32_t>& listed) {
  std::vector<int32_t> sorted(listed);
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

bool is_listed(const std::vector<int32_t>& sorted, int32_t id) {
  return std::binary_search(sorted.begin(), sorted.end(), id);
}

std::vector<id_pair> plan_pairs(int32_t mode, int32_t reference, const std::vector<int32_t>& listed,
                                const std::vector<int32_t>& world, const plan_progress& progress) {
  std::vector<id_pair> out;
  switch (mode) {
    case 0: {  // the reference with each listed body
      if (reference < 0) break;
      pair_sink sink(out, int64_t(listed.size()), progress);
      for (int32_t id : listed) sink.add(reference, id);
      break;
    }
    case 1: {  // every two listed bodies, as given
      pair_sink sink(out, all_pairs_count(listed.size()), progress);
      all_pairs_of(listed, sink);
      break;
    }
    case 2: {  // explicit pairs; an odd last id is ignored
      pair_sink sink(out, int64_t(listed.size() / 2), progress);
      for (size_t k = 0; k + 1 < listed.size(); k += 2) sink.add(listed[k], listed[k + 1]);
      break;
    }
    case 3: {  // the reference with each world body not listed
      if (reference < 0) break;
      const std::vector<int32_t> unlisted = unlisted_bodies(listed, world);
      pair_sink sink(out, int64_t(unlisted.size()), progress);
      for (int32_t id : unlisted) sink.add(reference, id);
      break;
    }
    case 4: {  // every two world bodies not listed
      const std::vector<int32_t> unlisted = unlisted_bodies(listed, world);
      pair_sink sink(out, all_pairs_count(unlisted.size()), progress);
      all_pairs_of(unlisted, sink);
      break;
    }
    case 5: {  // every two world bodies except the pairs given explicitly
      // The explicit pairs, each with its smaller id first, sorted.
      std::vector<id_pair> excluded;
      excluded.reserve(listed.size() / 2);
      for (size_t k = 0; k + 1 < listed.size(); k += 2)
        excluded.push_back(
            {std::min(listed[k], listed[k + 1]), std::max(listed[k], listed[k + 1])});
      std::sort(excluded.begin(), excluded.end(), pair_less);
      pair_sink sink(out, all_pairs_count(world.size()), progress);
      for (size_t i = 0; i + 1 < world.size(); ++i)
        for (size_t j = i + 1; j < world.size(); ++j)
          if (excluded.empty() || !std::binary_search(excluded.begin(), excluded.end(),
                                                      id_pair{world[i], world[j]}, pair_less))
            sink.add(world[i], world[j]);
      break;
    }
    default:  // a mode outside 0 to 5 has no pairs
      break;
  }
  return out;
}

}  // namespace eng
