// Record streams for tests: the binary form built field by field, the text form as text.
#pragma once

#include "engine/ext80.h"

#include <cstdint>
#include <string>
#include <vector>

struct binary_stream {
  std::vector<uint8_t> bytes;

  binary_stream& header() { return chars("JqqX").str(""); }
  binary_stream& chars(const std::string& s) {
    for (char c : s) bytes.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  binary_stream& i16(int32_t v) {
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    return *this;
  }
  binary_stream& real(long double v) {
    uint8_t image[10];
    eng::store_ext(image, v);
    bytes.insert(bytes.end(), image, image + 10);
    return *this;
  }
  binary_stream& str(const std::string& s) {
    i16(static_cast<int32_t>(s.size()));
    chars(s);
    if (s.size() & 1) bytes.push_back(0);
    return *this;
  }
  binary_stream& constant(long double v) { return i16(1).real(v); }
  binary_stream& formula(const std::string& s) { return i16(0).str(s); }
  // Drops the last n bytes.
  binary_stream& cut(size_t n) {
    bytes.resize(bytes.size() - n);
    return *this;
  }
};

// The text form's header as the program's writer puts it.
inline std::string text_header() { return "KVMX\n0000\n1\n1\n1\n1\n0\n0\n0\n0\n0\n0\n"; }

inline std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }
