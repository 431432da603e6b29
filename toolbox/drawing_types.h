// Records of the drawing port: points, rectangles, colours, regions, polygons, text styles,
// pictures and cursors.
#pragma once

#include <cstdint>
#include <new>

#include "platform/gdi.h"
#include "toolbox/fonts.h"
#include "toolbox/blocks.h"
#include "toolbox/streamtypes.h"
#include "toolbox/types.h"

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
  SKPoint* points = nullptr;  // packed points in a separate fixed block; null when empty
};

struct SKFontMetrics {
  int16_t ascent = 0, descent = 0, widMax = 0, leading = 0;
};

struct SKPenState {
  SKPoint location = 0;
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
