// A set of body pairs (record 1800; 1802 also selects the pairs collision detection checks):
// a mode, an optional reference body and a list of body ids, turned at preparation into the
// pairs between which a pair force acts or collisions are looked for.
#pragma once

#include "engine/pair_plan.h"
#include "engine/stream_reader.h"
#include "engine/world_object.h"

#include <vector>

namespace eng {

class body;

class pair_set : public world_object {
 public:
  int32_t kind_code() const override {
    return collision ? type_code::colliding_pair_set : type_code::pair_set;
  }
  int32_t record_type() const override { return type_code::pair_set; }
  void read(stream_reader& reader) override;
  void prepare(world_objects& world) override;
  void initialize(int32_t type) override;
  void release_resources() override;

  int32_t mode = 0;  // 0 to 5; any other mode has no pairs
  int32_t reference_id = -1;
  body* reference = nullptr;
  std::vector<int32_t> ids;
  std::vector<body*> bodies;
  std::vector<body*> first_bodies;
  std::vector<body*> second_bodies;
  int32_t collision = 0;
  int32_t built = 0;
  int32_t stored_count = 0;
  int32_t last_queried_id = -1;
  std::vector<int32_t> partners;
  // Kept beside the lists so that no query scans them: the listed ids sorted (from the read),
  // the ids that a stored pair holds (mode 5) and the world's bodies not listed (from the
  // preparation).
  std::vector<int32_t> listed_sorted;
  std::vector<int32_t> covered_sorted;
  int32_t unlisted_count = 0;
  world_objects* world = nullptr;  // the world the set was prepared in

 private:
  void read_pairs(stream_reader& reader);
};

int32_t pair_count(pair_set& s);
// The two bodies of pair k; the ground for both when k names no pair.
void pair_at(pair_set& s, int32_t k, body*& first, body*& second);
bool covers(pair_set& s, int32_t id);
int32_t partners_per_body(pair_set& s);
// The j-th partner (from 1; above 10 the 10th) of a body; -1 when it has no such partner.
int32_t partner_of(pair_set& s, int32_t body_id, int32_t j);

}  // namespace eng
