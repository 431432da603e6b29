// Fuzz entry points of the program's documents: each takes one input of any bytes and
// answers 0. A damaged input must be refused with its failure, never a crash or a leak.
#pragma once

#include "fuzz_targets.h"

namespace skfuzz {

// A world document file in either form a document has: the big-endian binary form when it
// starts with its signature, else the text form; read into a new world as opening does.
int read_document(const uint8_t* data, size_t size);
// The clipboard's private block (the little-endian selection stream), pasted into a world.
int read_clipboard(const uint8_t* data, size_t size);

inline constexpr fuzz_target kDocumentTargets[] = {
    {"read_document", read_document},
    {"read_clipboard", read_clipboard},
};

}  // namespace skfuzz
