#include "engine_stream.h"

#include "tests/engine/world_stream.h"

#include <cstdio>
#include <string>

namespace skbench {
namespace {

using sktest::value;
using sktest::world_stream;

// A constant value field.
value num(double x) { return value(static_cast<long double>(x)); }

std::string real_text(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

// Record 40 as the program writes it for a preset (frame step and tolerance given).
void settings_record(world_stream& w, const run_settings& rs) {
  const bool variable = rs.mode == preset::accurate;
  const double tol = rs.accuracy;
  w.object(kSettingsId, 40);
  w.real(1);                             // impact correction switches (the presets set one)
  w.real(variable ? 0 : rs.frame_step);  // step limit: the frame step with the locked step
  w.i16(1);                              // predictor-corrector
  w.real(tol);                           // position correction
  w.real(0);
  w.real(rs.frame_step);
  w.real(tol);                     // impact location
  w.real(variable ? 0 : 1);        // velocity check (standard preset only)
  w.real(variable ? 1 : 0);        // error control with the variable step
  w.real(tol);                     // accuracy
  w.real(1);                       // the values are used as given
  w.real(variable ? 0 : 1);        // acceleration check (standard preset only)
  w.end();
}

void body_record(world_stream& w, const scene& s, const body_desc& b) {
  w.i16(1200);
  w.field(num(b.x)).field(num(b.y)).field(num(b.angle));
  w.field(num(b.vx)).field(num(b.vy)).field(num(b.omega));
  w.field(num(b.mass)).field(num(b.moment));
  w.field(0).field(0);                                // read and dropped
  w.field(num(s.friction)).field(num(s.friction)).field(num(s.elasticity));
  w.field(0);                                         // charge
  w.field(0).field(0);
  w.i16(0);
  w.i16(b.fixed ? 1 : 0);  // a fixed body is driven by its constant pose
  w.end();
}

}  // namespace

std::vector<uint8_t> engine_stream(const scene& s, const run_settings& rs) {
  world_stream w;
  settings_record(w, rs);
  const int n = int(s.bodies.size());
  for (int i = 0; i < n; ++i) {
    const body_desc& b = s.bodies[i];
    if (b.shape == body_desc::disc) w.oval(i + 1, b.width);
    else w.rectangle(i + 1, b.width, b.height);
    body_record(w, s, b);
  }
  int point_id = kFirstPointId, element_id = kFirstElementId;
  // One point at every free body's centre, for the forces that act there.
  std::vector<int> centre(n + 1, 0);
  for (int i = 1; i <= n; ++i) {
    if (s.bodies[i - 1].fixed) continue;
    centre[i] = point_id++;
    w.point(centre[i], i, 0, 0).end();
  }
  if (s.gravity != 0)
    for (int i = 1; i <= n; ++i) {
      if (!centre[i]) continue;
      // Between the ground's reference point and the body's centre, in the ground's frame.
      const double weight = -s.gravity * s.bodies[i - 1].mass;
      w.element(element_id++, 0, 0, {centre[i]}, {{0, 0, 0, 0}, {0, 0, 1, num(weight)}}).end();
    }
  for (const rod_desc& r : s.rods) {
    const int pa = point_id++, pb = point_id++;
    w.point(pa, r.a, num(r.ax), num(r.ay)).end();
    w.point(pb, r.b, num(r.bx), num(r.by)).end();
    // Distance exactly the rod's length.
    w.element(element_id++, -1, 0, {pa, pb}, {{1, 0, 0, num(r.length)}}).end();
  }
  for (const spring_desc& sp : s.springs) {
    const int id = element_id++;
    std::string f = "-";
    f += real_text(sp.stiffness);
    f += "*(constraint[" + std::to_string(id) + "].length-";
    f += real_text(sp.rest);
    f += ")";
    w.element(id, -1, 0, {centre[sp.a], centre[sp.b]}, {{0, 0, 0, f.c_str()}}).end();
  }
  std::vector<int> all;
  for (int i = 1; i <= n; ++i) all.push_back(i);
  if (s.G > 0) {
    w.pair_set(kPairSetId, 1, -1, all).end();
    std::string f = "-";
    f += real_text(s.G);
    f += "*self.mass*other.mass/(sqr(self.p-other.p)+";
    f += real_text(s.softening * s.softening);
    f += ")";
    w.element(element_id++, -1, 0, {}, {{0, 0, 0, f.c_str()}}, kPairSetId).end();
  }
  if (s.collide) w.pair_set(kCollisionSetId, 1, -1, all, true).end();
  return w.bytes;
}

}  // namespace skbench
