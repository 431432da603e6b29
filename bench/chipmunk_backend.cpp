/*
 * Runs a scene in a Chipmunk space and times it from setup to the last step. Bodies, shapes and
 * constraints are also kept in lists, because they are freed one by one after the space. With
 * attraction on, the scene's bodies share one record through their user data, and the velocity
 * callback reads it during cpSpaceStep to work out the pull.
 */
#include "backends.h"

#include <chipmunk/chipmunk.h>

#include <chrono>
#include <cmath>

namespace skbench {
namespace {

// Chipmunk moves every body before it updates the velocities, so the pairwise attraction is
// computed in each body's velocity update, from the positions just reached: the customary
// way of adding a force field to it.
struct attraction {
  const scene* s;
  std::vector<cpBody*>* bodies;  // [0] is the ground
};

// Adds the pull of the other scene bodies to gravity and passes the sum to Chipmunk's standard
// velocity update, which still handles damping and applied forces. The body's user data must point
// to an attraction.
void attracted_velocity(cpBody* body, cpVect gravity, cpFloat damping, cpFloat dt) {
  const attraction& a = *static_cast<const attraction*>(cpBodyGetUserData(body));
  const cpVect p = cpBodyGetPosition(body);
  const double m = cpBodyGetMass(body);
  cpVect acc = gravity;
  for (size_t j = 1; j < a.bodies->size(); ++j) {
    cpBody* other = (*a.bodies)[j];
    if (other == body) continue;
    const cpVect d = cpvsub(cpBodyGetPosition(other), p);
    const double r2 = cpvlengthsq(d), r = std::sqrt(r2);
    // The other mass comes from the scene because Chipmunk gives a static body an infinite one.
    const double f = a.s->G * m * a.s->bodies[j - 1].mass / (r2 + a.s->softening * a.s->softening);
    // Dividing by r and m turns d into an acceleration: masses 2 and 3, d (3, 4), G 1 and no
    // softening give f 0.24 and add (0.072, 0.096).
    acc = cpvadd(acc, cpvmult(d, f / (r * m)));
  }
  cpBodyUpdateVelocity(body, acc, damping, dt);
}

}  // namespace

bool have_chipmunk() { return true; }

outcome run_chipmunk(const scene& s, const peer_settings& ps, const observer& obs, bool every_step) {
  outcome out;
  const auto start = std::chrono::steady_clock::now();
  cpSpace* space = cpSpaceNew();
  cpSpaceSetGravity(space, cpv(0, -s.gravity));
  cpSpaceSetIterations(space, ps.velocity_iterations);
  cpBody* ground = cpSpaceGetStaticBody(space);
  std::vector<cpBody*> bodies{ground};
  std::vector<cpShape*> shapes;
  std::vector<cpConstraint*> constraints;
  for (const body_desc& d : s.bodies) {
    cpBody* b = d.fixed ? cpBodyNewStatic() : cpBodyNew(d.mass, d.moment);
    cpSpaceAddBody(space, b);
    cpBodySetPosition(b, cpv(d.x, d.y));
    cpBodySetAngle(b, d.angle);
    if (!d.fixed) {
      cpBodySetVelocity(b, cpv(d.vx, d.vy));
      cpBodySetAngularVelocity(b, d.omega);
    }
    cpShape* shape = d.shape == body_desc::disc ? cpCircleShapeNew(b, d.width / 2, cpvzero)
                                                : cpBoxShapeNew(b, d.width, d.height, 0);
    cpSpaceAddShape(space, shape);
    shapes.push_back(shape);
    cpShapeSetFriction(shape, s.friction);
    cpShapeSetElasticity(shape, s.elasticity);
    // Shapes of one group never collide.
    if (!s.collide) cpShapeSetFilter(shape, cpShapeFilterNew(1, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
    bodies.push_back(b);
  }
  for (const rod_desc& r : s.rods) {
    cpConstraint* c = cpPinJointNew(bodies[r.a], bodies[r.b], cpv(r.ax, r.ay), cpv(r.bx, r.by));
    // A new pin joint takes the anchors' present distance as its length; the scene's value
    // replaces it.
    cpPinJointSetDist(c, r.length);
    constraints.push_back(cpSpaceAddConstraint(space, c));
  }
  for (const spring_desc& sp : s.springs)
    constraints.push_back(cpSpaceAddConstraint(
        space, cpDampedSpringNew(bodies[sp.a], bodies[sp.b], cpvzero, cpvzero, sp.rest, sp.stiffness, 0)));
  // The bodies keep a bare pointer to this local, so it has to outlive the last step.
  attraction field{&s, &bodies};
  if (s.G > 0)
    for (size_t i = 1; i < bodies.size(); ++i) {
      cpBodySetUserData(bodies[i], &field);
      cpBodySetVelocityUpdateFunc(bodies[i], attracted_velocity);
    }
  const double dt = 1 / ps.hz;
  // Rounded to whole steps: 0.99 s at 60 Hz is 59.4, so 59 steps run and out.simulated is 59/60 s.
  const long steps = std::lround(s.duration * ps.hz);
  std::vector<body_state> states(s.bodies.size());
  auto observe = [&](double t) {
    for (size_t i = 0; i < s.bodies.size(); ++i) {
      cpBody* b = bodies[i + 1];
      const cpVect p = cpBodyGetPosition(b), v = cpBodyGetVelocity(b);
      states[i] = {p.x, p.y, cpBodyGetAngle(b), v.x, v.y, cpBodyGetAngularVelocity(b)};
    }
    obs(t, states);
  };
  if (every_step) observe(0);
  for (long k = 1; k <= steps; ++k) {
    cpSpaceStep(space, dt);
    if (every_step || k == steps) observe(k * dt);
  }
  out.simulated = steps * dt;
  out.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The space owns none of what was added to it but its static body.
  cpSpaceFree(space);
  for (cpConstraint* c : constraints) cpConstraintFree(c);
  for (cpShape* sh : shapes) cpShapeFree(sh);
  // Index 0 is the static body that went with the space; freeing it here would release it twice.
  for (size_t i = 1; i < bodies.size(); ++i) cpBodyFree(bodies[i]);
  out.ok = true;
  return out;
}

}  // namespace skbench
