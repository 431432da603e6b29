// Points and rectangles in 16-bit and 32-bit form, region objects, the shape verbs (frame,
// paint, erase, fill with a pattern, invert) and polygons recorded from line calls.
#pragma once

#include <cstdint>

#include "toolbox/drawing_types.h"
#include "toolbox/blocks.h"

// Points.
void skSetPt(SKPoint* p, int16_t h, int16_t v);
void skSetVPt(SKLongPoint* p, int32_t h, int32_t v);
void skAddPt(SKPoint src, SKPoint* dst);
void skSubPt(SKPoint src, SKPoint* dst);
void skAddVPt(const SKLongPoint* src, SKLongPoint* dst);
void skSubVPt(const SKLongPoint* src, SKLongPoint* dst);
void skPtToVPt(SKPoint p, SKLongPoint* out);
SKPoint skVPtToPt(const SKLongPoint* p);
bool skEqualPt(SKPoint a, SKPoint b);
void skPinVPt(const SKLongRect* r, SKLongPoint* p);

// Rectangles. Right and bottom edges count as inside for point tests; a rectangle is empty
// when right <= left or bottom <= top.
void skSetRect(SKRect* r, int16_t left, int16_t top, int16_t right, int16_t bottom);
void skOffsetRect(SKRect* r, int16_t dh, int16_t dv);
void skInsetRect(SKRect* r, int16_t dh, int16_t dv);
bool skSectRect(const SKRect* a, const SKRect* b, SKRect* result);
bool skRectsIntersect(const SKRect* a, const SKRect* b);
void skUnionRect(const SKRect* a, const SKRect* b, SKRect* result);
bool skEmptyRect(const SKRect* r);
bool skEqualRect(const SKRect* a, const SKRect* b);
bool skPtInRect(SKPoint p, const SKRect* r);
void skNormalizeRect(SKRect* r);
void skClipRectToPort(SKRect* r);
void skSetVRect(SKLongRect* r, int32_t left, int32_t top, int32_t right, int32_t bottom);
void skOffsetVRect(SKLongRect* r, int32_t dh, int32_t dv);
void skInsetVRect(SKLongRect* r, int32_t dh, int32_t dv);
bool skPtInVRect(const SKLongPoint* p, const SKLongRect* r);
void skRectToVRect(const SKRect* r, SKLongRect* out);
void skVRectToRect(const SKLongRect* r, SKRect* out);
void skVRectFromVPts(const SKLongPoint* a, const SKLongPoint* b, SKLongRect* out);

// Regions.
SKRegion* skInitRgn(SKRegion* rgn);
SKRegion* skNewRgn();
SKRegion* skNewRgnOrFail();  // raises -108 when the region cannot be made
void skDestroyRgn(SKRegion* rgn, int flags);
void skDisposeRgn(SKRegion* rgn);
void skAssignRgn(SKRegion* dst, const SKRegion* src);
void skCopyRgn(const SKRegion* src, SKRegion* dst);
void skSetEmptyRgn(SKRegion* rgn);
void skSetRectRgn(SKRegion* rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void skRectRgn(SKRegion* rgn, const SKRect* r);
void skOffsetRgn(SKRegion* rgn, int16_t dh, int16_t dv);
void skSectRgn(const SKRegion* a, const SKRegion* b, SKRegion* result);
void skUnionRgn(const SKRegion* a, const SKRegion* b, SKRegion* result);
void skDiffRgn(const SKRegion* a, const SKRegion* b, SKRegion* result);
void skXorRgn(const SKRegion* a, const SKRegion* b, SKRegion* result);
inline void skAddRgn(const SKRegion* a, const SKRegion* b, SKRegion* r) { skUnionRgn(a, b, r); }
inline void skSubtractRgn(const SKRegion* a, const SKRegion* b, SKRegion* r) { skDiffRgn(a, b, r); }
bool skPtInRgn(SKPoint p, const SKRegion* rgn);
bool skRectInRgn(const SKRect* r, const SKRegion* rgn);
bool skEqualRgn(const SKRegion* a, const SKRegion* b);
bool skEmptyRgn(const SKRegion* rgn);
void skMoveRectBetweenRgns(const SKRect* r, SKRegion* a, SKRegion* b);

// Shapes, on the current DC in local coordinates; nothing while the pen is hidden except the
// two inversions of regions.
void skFrameRect(const SKRect* r);
void skFrameOval(const SKRect* r);
void skFrameRoundRect(const SKRect* r, int16_t cornerW, int16_t cornerH);
void skFramePoly(Handle poly);
void skPaintRect(const SKRect* r);
void skPaintOval(const SKRect* r);
void skPaintRoundRect(const SKRect* r, int16_t cornerW, int16_t cornerH);
void skEraseRect(const SKRect* r);
void skEraseRoundRect(const SKRect* r, int16_t cornerW, int16_t cornerH);
void skFillRectStdPattern(const SKRect* r, int16_t pattern);
void skFillOvalPattern(const SKRect* r, int16_t pattern);
void skFillPolyPattern(Handle poly, int16_t pattern);
void skFillRectBrush(plat::HDC dc, const SKRect* r, plat::HBRUSH brush);
void skInvertRect(const SKRect* r);
void skInvertOval(const SKRect* r);
void skInvertRoundRect(const SKRect* r, int16_t cornerW, int16_t cornerH);

// The bitmap of the resource library behind pattern n (bitmap n - 1), and the erase pattern.
constexpr int16_t kErasePatternBitmap = 10;
plat::HBITMAP skLoadPatternBitmap(int16_t resourceNumber);

// Polygons.
Handle skOpenPoly();
void skClosePoly();
void skKillPoly(Handle poly);
void skOffsetPoly(Handle poly, int16_t dh, int16_t dv);
SKPolyRecord* skNewPolyRecord(SKPolyRecord* rec);
void skFreePolyRecord(SKPolyRecord* rec, int flags);
// Appends a point of a line drawn while a polygon is recorded (the line services call it).
void skRecordPolyPoint(SKPoint start, SKPoint end);
SKPolyRecord* skPolyRecordOf(Handle poly);
