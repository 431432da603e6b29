// Records of the drawing port: points, rectangles, colours, regions, polygons, text styles,
// pictures and cursors.
#pragma once

#include <cstdint>
#include <new>

#include "platform/gdi.h"
#include "toolbox/memory.h"

// h (the low word) and v (the high word) of a point packed into 32 bits.
struct SKPoint {
  int16_t h = 0, v = 0;
  bool operator==(const SKPoint&) const = default;
};
static_assert(sizeof(SKPoint) == 4);

struct SKRect {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const SKRect&) const = default;
};

struct SKLongPoint {
  int32_t h = 0, v = 0;
  bool operator==(const SKLongPoint&) const = default;
};

struct SKLongRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const SKLongRect&) const = default;
};

// Three 16-bit channels of which the high byte counts, in the order red, BLUE, green.
struct SKColor {
  uint16_t red = 0, blue = 0, green = 0;
  bool operator==(const SKColor&) const = default;
};

// A region: a word copied only by skAssignRgn, the bounding box and the platform region.
struct SKRegion {
  int16_t word = 0;
  SKRect bbox;
  plat::HRGN rgn = 0;
};

// A recorded polygon: size 10 + 4 per point, the bounding box and the point array.
struct SKPolyRecord {
  uint16_t size = 10;
  SKRect bbox;
  SKPoint* points = nullptr;  // a separate fixed block; null when empty
};

// Font number (index into the run's face-name table), face bits (1 bold, 2 italic,
// 4 underline), size in pixels and the text colour.
struct SKTextStyle {
  int16_t font = 0;
  int16_t face = 0;
  int16_t size = 0;
  SKColor color;
};

struct SKFontMetrics {
  int16_t ascent = 0, descent = 0, widMax = 0, leading = 0;
};

struct SKPenState {
  SKPoint location;
  uint32_t size = 0;  // h in the low word, v in the high word
  int16_t mode = 0;
  int16_t style = 0;
};

struct SKPicture {
  SKRect frame;
  int16_t reserved = 0;
  int16_t mapMode = 0;
  int16_t xExt = 0, yExt = 0;
  plat::HMETAFILE metafile = 0;
  int16_t cachedW = -1, cachedH = -1;
  plat::HBITMAP mask = 0, image = 0;
};

struct SKCursor {
  int32_t number = 0;
  int16_t standard = 1;  // 1 for the system arrow
  plat::HCURSOR handle = 0;
};

// The record given, or a new fixed block for it when null (null when memory is short); either
// way set to `init`.
template <class T>
T* skRecordOrNew(T* given, const T& init = T{}) {
  if (!given) {
    void* mem = NewBlock(sizeof(T));
    if (!mem) return nullptr;
    given = new (mem) T;
  }
  *given = init;
  return given;
}
