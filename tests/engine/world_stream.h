// World record streams for tests, record by record in the binary form, on top of the
// field-level binary_stream: every record kind the engine reads.
#pragma once

#include "stream_builder.h"

#include <string>
#include <vector>

namespace sktest {

// A value field: a number or a formula text.
struct value {
  bool formula = false;
  long double number = 0;
  std::string text;
  value(long double x) : number(x) {}
  value(int x) : number(x) {}
  value(const char* f) : formula(true), text(f) {}
};

struct term {
  int kind, mode, component;
  value v;
};

class world_stream : public binary_stream {
 public:
  world_stream() { header(); }

  // The material of the bodies written next.
  long double static_friction = 0.5L, dynamic_friction = 0.25L, elasticity = 0.75L;

  // The field writers, answering this stream so that records chain.
  world_stream& i16(int32_t v) {
    binary_stream::i16(v);
    return *this;
  }
  world_stream& real(long double v) {
    binary_stream::real(v);
    return *this;
  }
  world_stream& constant(long double v) {
    binary_stream::constant(v);
    return *this;
  }

  world_stream& field(const value& v) {
    if (v.formula) formula(v.text);
    else constant(v.number);
    return *this;
  }
  world_stream& object(int id, int type) {
    i16(id).i16(type);
    return *this;
  }
  world_stream& end() {
    i16(-1);
    return *this;
  }
  // A value-fields sub-record: count, then the values.
  world_stream& values(const std::vector<value>& vs) {
    i16(1600).i16(int(vs.size()));
    for (const value& v : vs) field(v);
    return *this;
  }

  world_stream& settings(int id, long double frame_step, long double accuracy = 0.001L) {
    object(id, 40);
    real(1);      // both warning switches
    real(0.01L);  // largest step
    i16(2);       // step method
    real(0);      // solver tolerance
    real(0);      // reserved
    real(frame_step);
    real(1);  // collision setting
    real(1);  // error setting
    real(1);  // velocity check
    real(accuracy);
    real(1);  // settings mode
    real(1);  // acceleration check
    return *this;
  }

  // The common body record 1200.
  world_stream& body_record(value x, value y, value angle, value vx, value vy, value w,
                            value mass, value moment, int mode = 0) {
    i16(1200);
    field(x).field(y).field(angle).field(vx).field(vy).field(w).field(mass).field(moment);
    field(0).field(0);                    // read and dropped
    field(static_friction).field(dynamic_friction).field(elasticity);
    field(3);                             // charge
    field(0).field(0);                    // kept, used nowhere
    i16(0);                               // kept, not used
    i16(mode);
    return *this;
  }
  world_stream& oval(int id, long double diameter) {
    object(id, 1202).real(diameter).real(0);
    return *this;
  }
  world_stream& rectangle(int id, long double w, long double h) {
    object(id, 1203).real(w).real(h);
    return *this;
  }
  world_stream& polygon(int id, int table) {
    object(id, 1201).i16(table);
    return *this;
  }
  world_stream& table(int id, int columns, const std::vector<long double>& data) {
    object(id, 1701).i16(columns).i16(columns ? int(data.size()) / columns : 0);
    for (long double v : data) real(v);
    return *this;
  }
  world_stream& point(int id, int body, value x, value y, value angle = 0) {
    object(id, 1500).i16(body);
    return field(x).field(y).field(angle);
  }
  world_stream& pair_set(int id, int mode, int reference, const std::vector<int>& ids,
                         bool collision = false) {
    object(id, collision ? 1802 : 1800);
    if (collision) i16(1800);
    i16(mode).i16(reference).i16(int(ids.size()));
    for (int b : ids) i16(b);
    return *this;
  }
  world_stream& element(int id, int reference, value reference_angle, const std::vector<int>& points,
                        const std::vector<term>& terms, int pair_set = 0) {
    object(id, 1310).i16(reference);
    field(reference_angle).field(1);  // reference angle, strength
    i16(0).i16(pair_set);             // unused, pair set
    field(0);                         // restitution
    i16(int(points.size()));
    for (int p : points) i16(p);
    i16(int(terms.size()));
    for (const term& t : terms) {
      i16(t.kind).i16(t.mode).i16(t.component);
      field(t.v);
    }
    return *this;
  }
};

}  // namespace sktest
