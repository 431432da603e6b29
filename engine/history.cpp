#include "engine/history.h"

#include "engine/fault.h"

namespace eng {

int32_t hist_get32(const uint8_t* block, int at) {
  uint32_t v = uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
               uint32_t(block[at + 3]) << 24;
  return int32_t(v);
}

void hist_put32(uint8_t* block, int at, int32_t v) {
  uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) block[at + i] = uint8_t(u >> (8 * i));
}

int64_t ring_slot(int64_t m, int32_t c) {
  if (c <= 0) return m - 1;
  if (m <= 1) return 0;
  return (m - 2) % c + 1;
}

void history_write_header(uint8_t* block, Extended frame_step, int32_t frame_size) {
  hist_put32(block, kHistVersionAt, kHistoryVersion);
  store_ext(block + kHistFrameStepAt, frame_step);
  hist_put32(block, kHistFrameSizeAt, frame_size);
}

namespace {

// The end of the slot for frames of s values, or -1 when it lies past what a 32-bit block size
// can reach: a header whose counts lead there holds no frame of this world.
int64_t slot_end(int64_t slot, int32_t s) {
  const int64_t frame_bytes = int64_t(s) * kExtendedImage;
  constexpr int64_t kLimit = INT32_MAX;
  if (slot < 0 || s < 0) return -1;
  if (frame_bytes > 0 && slot > (kLimit - kHistoryHeaderSize) / frame_bytes) return -1;
  const int64_t end = slot_offset(slot, s) + frame_bytes;
  return end > kLimit ? -1 : end;
}

// n and c as the header holds them; negative counts never come from a run.
void read_counts(const uint8_t* block, int32_t s, int32_t& n, int32_t& c) {
  n = hist_get32(block, kHistFramesAt);
  c = hist_get32(block, kHistRingAt);
  if (n < 0 || c < 0) raise_error(kBadHistory);
  // Frames already stored were written by this world: their size must be ours.
  if (n > 0 && hist_get32(block, kHistFrameSizeAt) != s) raise_error(kBadHistory);
}

}  // namespace

int32_t history_check(history_cursor& cursor, uint8_t* block, int64_t size, int32_t s,
                      Extended frame_step) {
  // The header itself must be there before any field of it is read.
  if (block == nullptr || size < kHistoryHeaderSize) raise_error(kHistoryFull);
  int32_t n = 0, c = 0;
  read_counts(block, s, n, c);
  if (n == 0) history_write_header(block, frame_step, s);
  const int64_t slot = ring_slot(int64_t(n) + 1, c);
  const int64_t end = slot_end(slot, s);
  // A slot beyond any block's reach is no room either.
  if (end < 0 || size < end) raise_error(kHistoryFull);
  cursor.block = block;
  cursor.offset = slot_offset(slot, s);
  return n;
}

void history_count_frame(const history_cursor& cursor) {
  hist_put32(cursor.block, kHistFramesAt, hist_get32(cursor.block, kHistFramesAt) + 1);
}

int32_t last_frame_pointer(uint8_t* block, int64_t size, int32_t s, Extended frame_step,
                           const uint8_t** last) {
  *last = nullptr;
  if (block == nullptr || size < kHistoryHeaderSize) raise_error(kHistoryFull);
  int32_t n = 0, c = 0;
  read_counts(block, s, n, c);
  int64_t frame_at = 0;
  if (n > 0) {
    const int64_t slot = ring_slot(n, c);
    const int64_t end = slot_end(slot, s);
    if (end < 0 || end > size) raise_error(kBadHistory);
    frame_at = slot_offset(slot, s);
  }
  history_write_header(block, frame_step, s);
  if (n == 0) return 0;
  *last = block + frame_at;
  return n;
}

int32_t history_frame_count(const uint8_t* block) {
  return block ? hist_get32(block, kHistFramesAt) : 0;
}

}  // namespace eng
