// What a world container does around a run: building its id-sorted lists and preparing its
// objects, unpreparing them again, the start state of a run, restoring bodies from a stored
// frame, lookups by id, and writing a frame's share of every object into the history block.
#pragma once

#include "engine/history.h"
#include "engine/pose.h"
#include "engine/world_objects.h"

namespace eng {

class point;

// Lists by kind sorted by id, references resolved, every object prepared; nothing when the
// container is prepared already. A failure leaves it unprepared and passes on.
void prepare_objects(world_objects& w);
void unprepare_objects(world_objects& w);
void collect_all_formulas(world_objects& w);

// -2 self, -3 other (the ground when unset), 0 or less the ground, else the body of that
// id or the ground. Never none.
body* body_by_id(world_objects& w, int32_t id);
// The force element of that id, or the placeholder element.
force_element* element_by_id(world_objects& w, int32_t id);
force_element* element_at_point(world_objects& w, point* p);
// The point of that id, or the ground point.
point* point_by_id(world_objects& w, int32_t id);
// The recorder of that id, or none.
value_fields* recorder_by_id(world_objects& w, int32_t id);
bool covered_by_collision_set(world_objects& w, int32_t body_id);

// Frame 0: time 0, every body's initial state (twice, so that formulas reading other bodies
// see the first pass), then every force element's start check.
void start_objects(world_objects& w);
// The body section of a stored frame (80 bytes per body, in body-list order).
void restore_bodies(world_objects& w, const uint8_t* section);
// Sum over the bodies of m v² + I ω² (no factor of one half).
Extended kinetic_energy(world_objects& w);
// The step settings of a run, chosen once per prepared run.
void choose_settings(world_objects& w);
// Looks both bodies up and answers the zero triple.
pose body_overlap(world_objects& w, int32_t a, int32_t b);
// The body's radius; the direction is not used.
Extended body_section(body& b, const vect2& direction);

// Values per frame: bodies × 8 + points × 3 + the recorders' bytes / 10.
int32_t frame_size(world_objects& w);
// Writes each object's share of the frame at the cursor, which moves past them. On a
// failure the cursor stays where it was.
void history_frame(history_cursor& cursor, const pointer_list& list);
// Frame of a prepared world: bodies, then points (bodies save their state as the frame's),
// then the recorders, evaluated at the frame boundary.
void store_frame_objects(world_objects& w, history_cursor& cursor);
void store_frame_recorders(world_objects& w, history_cursor& cursor, Extended time);

}  // namespace eng
