// Fuzz entry points of the engine: each takes one input of any bytes and answers 0.
// libFuzzer drives them in the fuzz build; the replay test feeds them the kept corpus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skfuzz {

using entry_point = int (*)(const uint8_t* data, size_t size);

struct fuzz_target {
  const char* name;  // also the name of its corpus folder
  entry_point entry;
};

// The record stream reader on the binary form: the input follows the binary header.
int read_binary(const uint8_t* data, size_t size);
// The record stream reader on the text form: the input follows the text header.
int read_text(const uint8_t* data, size_t size);
// The formula compiler: the input is the formula text.
int parse_formula(const uint8_t* data, size_t size);
// A whole stream as the program hands it over (either form), then a few frames of it.
int run_frames(const uint8_t* data, size_t size);

inline constexpr fuzz_target kTargets[] = {
    {"read_binary", read_binary},
    {"read_text", read_text},
    {"parse_formula", parse_formula},
    {"run_frames", run_frames},
};

}  // namespace skfuzz
