// The history block: a 46-byte header, then fixed-size frames of Extended values, either one
// after another or, once the program sets a ring capacity, cycling through c slots after
// frame 0. The block belongs to the program; the engine reads and writes it only inside a call.
#pragma once

#include "engine/ext80.h"

#include <cstdint>

namespace eng {

constexpr int32_t kHistoryHeaderSize = 46;
constexpr int32_t kHistoryVersion = 2;

// Header offsets, little-endian.
constexpr int kHistVersionAt = 4;
constexpr int kHistFrameStepAt = 8;
constexpr int kHistRingAt = 34;
constexpr int kHistFramesAt = 38;
constexpr int kHistFrameSizeAt = 42;

int32_t hist_get32(const uint8_t* block, int at);
void hist_put32(uint8_t* block, int at, int32_t v);

// Where the next value of a frame goes.
struct history_cursor {
  uint8_t* block = nullptr;
  int64_t offset = 0;
  uint8_t* at() const { return block + offset; }
  void put(Extended v) {
    store_ext(at(), v);
    offset += kExtendedImage;
  }
};

// The slot of the m-th frame stored (frame m - 1) with ring capacity c.
int64_t ring_slot(int64_t m, int32_t c);

// Byte offset of a slot for frames of s values.
inline int64_t slot_offset(int64_t slot, int32_t s) {
  return kHistoryHeaderSize + slot * int64_t(s) * kExtendedImage;
}

// Version, frame step and frame size: the fields the engine owns.
void history_write_header(uint8_t* block, Extended frame_step, int32_t frame_size);

// Checks the room for the next frame of a world whose frames hold s values and places the
// cursor at its slot; answers the number of frames stored, the index of the frame to compute.
// Raises 1201 when the block is too small, 1101 when its header does not fit the world.
int32_t history_check(history_cursor& cursor, uint8_t* block, int64_t size, int32_t s,
                      Extended frame_step);

// After the whole frame is written: the frame is counted.
void history_count_frame(const history_cursor& cursor);

// load_hist passes no size: the program's block is taken to hold what its header says, as far
// as a block of a 32-bit size can reach. The caller checks its counts against its size.
constexpr int64_t kHistorySizeUnknown = INT64_MAX;

// Rewrites the engine's header fields and answers the number of stored frames and the
// address of the last one (none when there is none). The header is checked against the
// world and the block's size before any byte is read past it or written: 1201 for a block
// shorter than the header, 1101 for a negative count, frames of another size than the
// world's, or a last frame that lies past the block's end or past any 32-bit offset.
int32_t last_frame_pointer(uint8_t* block, int64_t size, int32_t s, Extended frame_step,
                           const uint8_t** last);

// n, for the diagnostic word "frame"; 0 for a block that is absent.
int32_t history_frame_count(const uint8_t* block);

}  // namespace eng
