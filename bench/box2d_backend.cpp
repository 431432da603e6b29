/*
 * Builds a b2World from a scene, steps it at a fixed rate and times the whole, setup included.
 * Bodies are created first, since rods and springs find theirs by index in the list. Pairwise
 * attraction is applied as forces before each step, and the observer gets the states after every
 * step or only the last.
 */
#include "backends.h"

#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace skbench {

bool have_box2d() { return true; }

outcome run_box2d(const scene& s, const peer_settings& ps, const observer& obs, bool every_step) {
  outcome out;
  const auto start = std::chrono::steady_clock::now();
  auto world = std::make_unique<b2World>(b2Vec2(0, float(-s.gravity)));
  b2Body* ground = world->CreateBody(new b2BodyDef());
  // The ground takes index 0, so scene body i is bodies[i + 1], and a rod or spring index of 0
  // attaches to the ground.
  std::vector<b2Body*> bodies{ground};
  for (const body_desc& d : s.bodies) {
    b2BodyDef bd;
    bd.type = d.fixed ? b2_staticBody : b2_dynamicBody;
    bd.position.Set(float(d.x), float(d.y));
    bd.angle = float(d.angle);
    bd.linearVelocity.Set(float(d.vx), float(d.vy));
    bd.angularVelocity = float(d.omega);
    bd.allowSleep = false;  // every engine computes every body all the time
    b2Body* b = world->CreateBody(&bd);
    b2CircleShape circle;
    b2PolygonShape poly;
    b2FixtureDef fd;
    if (d.shape == body_desc::disc) {
      circle.m_radius = float(d.width / 2);
      fd.shape = &circle;
    } else {
      poly.SetAsBox(float(d.width / 2), float(d.height / 2));
      fd.shape = &poly;
    }
    fd.density = 1;
    fd.friction = float(s.friction);
    fd.restitution = float(s.elasticity);
    if (!s.collide) fd.filter.groupIndex = -1;
    b->CreateFixture(&fd);
    if (!d.fixed) {
      // CreateFixture has just derived a mass from the shape and density, so the scene's own
      // values must be set after it.
      b2MassData md;
      md.mass = float(d.mass);
      md.center.SetZero();
      md.I = float(d.moment);
      b->SetMassData(&md);
    }
    bodies.push_back(b);
  }
  for (const rod_desc& r : s.rods) {
    b2DistanceJointDef jd;
    b2Body *a = bodies[r.a], *b = bodies[r.b];
    jd.Initialize(a, b, a->GetWorldPoint(b2Vec2(float(r.ax), float(r.ay))),
                  b->GetWorldPoint(b2Vec2(float(r.bx), float(r.by))));
    // Equal limits make the joint rigid, and the scene's length replaces the distance Initialize
    // measured.
    jd.length = jd.minLength = jd.maxLength = float(r.length);
    world->CreateJoint(&jd);
  }
  for (const spring_desc& sp : s.springs) {
    b2DistanceJointDef jd;
    jd.Initialize(bodies[sp.a], bodies[sp.b], bodies[sp.a]->GetPosition(), bodies[sp.b]->GetPosition());
    jd.length = float(sp.rest);
    // Initialize set both limits to the starting distance; unless they are spread apart, the joint
    // stays rigid and the stiffness has no effect.
    jd.minLength = 0;
    jd.maxLength = 1e6f;
    jd.stiffness = float(sp.stiffness);
    jd.damping = 0;
    world->CreateJoint(&jd);
  }
  const double dt = 1 / ps.hz;
  const long steps = std::lround(s.duration * ps.hz);
  std::vector<body_state> states(s.bodies.size());
  auto observe = [&](double t) {
    for (size_t i = 0; i < s.bodies.size(); ++i) {
      const b2Body* b = bodies[i + 1];
      states[i] = {b->GetPosition().x,       b->GetPosition().y,       b->GetAngle(),
                   b->GetLinearVelocity().x, b->GetLinearVelocity().y, b->GetAngularVelocity()};
    }
    obs(t, states);
  };
  if (every_step) observe(0);
  for (long k = 1; k <= steps; ++k) {
    if (s.G > 0) {
      for (size_t i = 1; i < bodies.size(); ++i)
        for (size_t j = i + 1; j < bodies.size(); ++j) {
          const b2Vec2 d = bodies[j]->GetPosition() - bodies[i]->GetPosition();
          const double r2 = d.LengthSquared(), r = std::sqrt(r2);
          // Masses 2 and 3 at offset (3, 4), with G 1 and no softening, give r2 25, f 0.24 and the
          // force (0.144, 0.192).
          const double f = s.G * s.bodies[i - 1].mass * s.bodies[j - 1].mass /
                           (r2 + s.softening * s.softening);
          const b2Vec2 fv(float(f * d.x / r), float(f * d.y / r));
          bodies[i]->ApplyForceToCenter(fv, true);
          bodies[j]->ApplyForceToCenter(-fv, true);
        }
    }
    // Step clears the applied forces when it ends, so the attraction has to be added again for
    // each step.
    world->Step(float(dt), ps.velocity_iterations, ps.position_iterations);
    if (every_step || k == steps) observe(k * dt);
  }
  out.simulated = steps * dt;
  out.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.ok = true;
  return out;
}

}  // namespace skbench
