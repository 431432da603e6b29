#include "engine/pair_plan.h"

#include "engine/containers.h"

#include <algorithm>

namespace eng {

namespace {

bool is_listed(const std::vector<int32_t>& listed, int32_t id) {
  return std::find(listed.begin(), listed.end(), id) != listed.end();
}

std::vector<int32_t> unlisted_bodies(const std::vector<int32_t>& listed,
                                     const std::vector<int32_t>& world) {
  std::vector<int32_t> out;
  for (int32_t id : world)
    if (!is_listed(listed, id)) out.push_back(id);
  return out;
}

void all_pairs_of(const std::vector<int32_t>& ids, std::vector<id_pair>& out) {
  for (size_t i = 0; i + 1 < ids.size(); ++i)
    for (size_t j = i + 1; j < ids.size(); ++j) out.push_back({ids[i], ids[j]});
}

}  // namespace

std::vector<id_pair> plan_pairs(int32_t mode, int32_t reference, const std::vector<int32_t>& listed,
                                const std::vector<int32_t>& world) {
  std::vector<id_pair> out;
  switch (mode) {
    case 0:  // the reference with each listed body
      if (reference < 0) break;
      for (int32_t id : listed) out.push_back({reference, id});
      break;
    case 1:  // every two listed bodies, as given
      all_pairs_of(listed, out);
      break;
    case 2:  // explicit pairs; an odd last id is ignored
      for (size_t k = 0; k + 1 < listed.size(); k += 2) out.push_back({listed[k], listed[k + 1]});
      break;
    case 3:  // the reference with each world body not listed
      if (reference < 0) break;
      for (int32_t id : unlisted_bodies(listed, world)) out.push_back({reference, id});
      break;
    case 4:  // every two world bodies not listed
      all_pairs_of(unlisted_bodies(listed, world), out);
      break;
    case 5: {  // every two world bodies except the pairs given explicitly
      value_array excluded(int32_t(sizeof(int32_t)));
      for (size_t k = 0; k + 1 < listed.size(); k += 2) {
        excluded.append_item(listed[k]);
        excluded.append_item(listed[k + 1]);
      }
      sort_pairs(excluded);
      for (size_t i = 0; i + 1 < world.size(); ++i)
        for (size_t j = i + 1; j < world.size(); ++j)
          if (!find_pair(excluded, world[i], world[j])) out.push_back({world[i], world[j]});
      break;
    }
    default:  // a mode outside 0 to 5 has no pairs
      break;
  }
  // A body paired with itself is no pair: its force would act on itself.
  out.erase(std::remove_if(out.begin(), out.end(), [](const id_pair& p) { return p.first == p.second; }),
            out.end());
  return out;
}

}  // namespace eng
