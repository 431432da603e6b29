// Builds world record streams in the engine's binary form for tests: per object its id,
// then typed records, then -1. Integers are 16-bit little-endian, reals 10-byte images,
// strings a 16-bit length, the bytes and a pad byte when the length is odd.
#pragma once

#include "engine/ext80.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sktest {

struct value {
  bool formula = false;
  long double number = 0;
  std::string text;
  value(long double x) : number(x) {}
  value(int x) : number(x) {}
  value(const char* f) : formula(true), text(f) {}
};

class world_stream {
 public:
  world_stream() {
    for (char c : std::string("JqqX")) bytes.push_back(uint8_t(c));
    str("");
  }

  world_stream& i16(int v) {
    bytes.push_back(uint8_t(v & 0xFF));
    bytes.push_back(uint8_t((v >> 8) & 0xFF));
    return *this;
  }
  world_stream& real(long double v) {
    uint8_t b[10];
    eng::store_ext(b, v);
    bytes.insert(bytes.end(), b, b + 10);
    return *this;
  }
  world_stream& str(const std::string& s) {
    i16(int(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    if (s.size() % 2) bytes.push_back(0);
    return *this;
  }
  world_stream& field(const value& v) {
    if (v.formula) return i16(2).str(v.text);
    return i16(1).real(v.number);
  }
  world_stream& object(int id, int type) { return i16(id).i16(type); }
  world_stream& end() { return i16(-1); }

  // Record 1600 as a sub-record: count, then the values.
  world_stream& values(const std::vector<value>& vs) {
    i16(1600).i16(int(vs.size()));
    for (const value& v : vs) field(v);
    return *this;
  }

  world_stream& settings(long double frame_step, long double accuracy = 0.001L) {
    object(1, 40);
    real(1);          // warnings
    real(0.01L);      // max step
    i16(2);           // step method
    real(0);          // solver tolerance
    real(0);          // reserved
    real(frame_step);
    real(1);          // collision setting
    real(1);          // error setting
    real(1);          // velocity check
    real(accuracy);
    real(1);          // settings mode
    real(1);          // acceleration check
    return end();
  }

  // The common body record 1200: pose, velocity, mass, moment, friction, elasticity, charge.
  world_stream& body_record(value x, value y, value angle, value vx, value vy, value w,
                            value mass, value moment, int mode = 0, value charge = 0) {
    i16(1200);
    field(x).field(y).field(angle).field(vx).field(vy).field(w).field(mass).field(moment);
    field(0).field(0);                // read and dropped
    field(0.5L).field(0.4L).field(0.3L);  // static, dynamic friction, elasticity
    field(charge);
    field(0).field(0);                // kept, used nowhere
    i16(0);                           // kept, not used
    return i16(mode);
  }

  world_stream& oval(int id, long double diameter) { return object(id, 1202).real(diameter).real(0); }
  world_stream& rectangle(int id, long double w, long double h) {
    return object(id, 1203).real(w).real(h);
  }
  world_stream& polygon(int id, int table) { return object(id, 1201).i16(table); }

  world_stream& table(int id, int columns, const std::vector<long double>& data) {
    object(id, 1701).i16(columns).i16(columns ? int(data.size()) / columns : 0);
    for (long double v : data) real(v);
    return *this;
  }

  world_stream& point(int id, int body, value x, value y, value angle = 0) {
    return object(id, 1500).i16(body).field(x).field(y).field(angle);
  }

  world_stream& pair_set(int id, int mode, int reference, const std::vector<int>& ids,
                         bool collision = false) {
    object(id, collision ? 1802 : 1800);
    if (collision) i16(1800);
    i16(mode).i16(reference).i16(int(ids.size()));
    for (int b : ids) i16(b);
    return *this;
  }

  struct term {
    int kind, mode, component;
    value v;
  };
  world_stream& element(int id, int reference, value reference_angle, const std::vector<int>& points,
                        const std::vector<term>& terms, int pair_set = 0, value strength = 1) {
    object(id, 1310).i16(reference).field(reference_angle).field(strength);
    i16(0).i16(pair_set).field(0);  // unused, pair set, restitution
    i16(int(points.size()));
    for (int p : points) i16(p);
    i16(int(terms.size()));
    for (const term& t : terms) i16(t.kind).i16(t.mode).i16(t.component).field(t.v);
    return *this;
  }

  std::vector<uint8_t> bytes;
};

}  // namespace sktest
