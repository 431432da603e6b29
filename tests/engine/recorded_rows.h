// Reads rows recorded from a solve of a run (tests/engine/*_program.txt): the row count,
// then "rhs row value" and "a row column value" lines, each value the 10-byte little-endian
// image of an extended number in hexadecimal; lines starting with # are comments. A program
// with friction rows also has "ends e lower unilateral" (the solver's mode ends 0 to 2),
// "friction row static dynamic", "normal row friction-row" and "ratio row value" lines;
// without them every row is a lower limit with ratio 1 and no friction.
#pragma once

#include "engine/ext80.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct recorded_rows {
  int32_t n = 0;                 // 0 when the file could not be read
  std::vector<eng::Extended> a;  // n x n, row after row
  std::vector<eng::Extended> rhs;
  int32_t ends[3] = {0, -1, -1};   // mode ends 0 to 2; -1: every row unilateral
  std::vector<eng::Extended> static_mu, dynamic_mu, ratio;  // per row
  std::vector<int32_t> friction_of;                        // per row, -1 none
};

inline recorded_rows read_recorded_rows(const std::string& path) {
  recorded_rows r;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line) && (line.empty() || line[0] == '#')) {
  }
  if (!in) return r;
  const int32_t n = std::stoi(line);
  r.a.assign(size_t(n) * size_t(n), 0);
  r.rhs.assign(size_t(n), 0);
  r.static_mu.assign(size_t(n), 0);
  r.dynamic_mu.assign(size_t(n), 0);
  r.ratio.assign(size_t(n), 1);
  r.friction_of.assign(size_t(n), -1);
  auto value = [](const std::string& hex) {
    uint8_t bytes[10];
    for (int k = 0; k < 10; ++k) bytes[k] = uint8_t(std::stoi(hex.substr(size_t(2 * k), 2), nullptr, 16));
    return eng::load_ext(bytes);
  };
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, hex;
    int32_t i = 0, j = 0;
    words >> kind;
    if (kind == "ends") {
      words >> r.ends[0] >> r.ends[1] >> r.ends[2];
      continue;
    }
    words >> i;
    if (kind == "normal") {
      words >> r.friction_of[size_t(i)];
      continue;
    }
    if (kind == "a") words >> j;
    words >> hex;
    if (kind == "rhs") r.rhs[size_t(i)] = value(hex);
    else if (kind == "ratio") r.ratio[size_t(i)] = value(hex);
    else if (kind == "friction") {
      std::string second;
      words >> second;
      r.static_mu[size_t(i)] = value(hex);
      r.dynamic_mu[size_t(i)] = value(second);
    } else r.a[size_t(i) * size_t(n) + size_t(j)] = value(hex);
  }
  if (r.ends[1] < 0) r.ends[1] = r.ends[2] = n;
  r.n = n;
  return r;
}
