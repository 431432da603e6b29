// 2-D geometry in world units (y up): vectors, triples, rectangles of reals, the
// rotation-scaling-translation transform and a 2-by-2 matrix. Screen points (v down) negate
// the vertical coordinate whenever they meet a vector.
#pragma once

#include <cstdint>

#include "toolbox/extended.h"
#include "toolbox/types.h"

struct ExtVector {
  Extended x, y;
};
struct ExtTriple {
  Extended x, y, third;  // a pose: position and angle in radians
};
// Normalised: left <= right and bottom <= top.
struct ExtRect {
  Extended left, top, right, bottom;
};
// x' = m0·x + m3·y, y' = m1·x + m2·y.
struct ExtMatrix {
  Extended m0, m1, m2, m3;
};
// x' = a·x - b·y + tx, y' = b·x + a·y + ty with a = scale·cos(angle), b = scale·sin(angle).
// scaled is 1 when the scale may differ from 1; 0 for a pure rotation and translation.
struct TransformRecord {
  Extended a, b, tx, ty, angle, scale;
  int16_t scaled;
};

inline constexpr TransformRecord kIdentityTransform{1, 0, 0, 0, 0, 1, 0};
inline constexpr ExtMatrix kIdentityMatrix{1, 0, 1, 0};
inline constexpr ExtRect kZeroRect{0, 0, 0, 0};
inline constexpr ExtVector kZeroVector{0, 0};
inline constexpr ExtTriple kZeroTriple{0, 0, 0};
inline void InitGeometryModule() { InitExtendedModule(); }

// Results may be one of the operands.
void VectorMake(ExtVector* out, Extended x, Extended y);
void VectorAdd(ExtVector* out, const ExtVector& a, const ExtVector& b);
void VectorSub(ExtVector* out, const ExtVector& a, const ExtVector& b);
bool VectorEqual(const ExtVector& a, const ExtVector& b);
Extended VectorLengthSquared(const ExtVector& v);
Extended VectorLength(const ExtVector& v);
// The angle in [0, 2π).
Extended VectorAngle(const ExtVector& v);
void PolarToVector(ExtVector* v);
void VectorToPolar(ExtVector* v);
void VectorFromPoint(ExtVector* out, SKPoint p);
SKPoint VectorToPoint(const ExtVector& v);
void VectorToTriple(ExtTriple* out, const ExtVector& v);
bool VectorInRect(const ExtVector& v, const ExtRect& r);
// Answers whether top and bottom were swapped.
bool RectNormalize(ExtRect* r);

void TransformSetIdentity(TransformRecord* t);
void TransformRotation(TransformRecord* out, Extended angle);
void TransformScaling(TransformRecord* out, Extended s);
void TransformFromPose(const ExtTriple& pose, TransformRecord* out);
void TransformRotate(TransformRecord* t, Extended angle);
// The scaling applies after t.
void TransformScaleBy(TransformRecord* t, Extended s);
void TransformTranslate(TransformRecord* t, const ExtVector& v);
void TransformSubtractRotated(TransformRecord* t, const ExtVector& v);
// out applies second first, then first.
void TransformCompose(const TransformRecord& first, const TransformRecord& second, TransformRecord* out);
void TransformInvert(const TransformRecord& t, TransformRecord* out);
// For an unscaled transform a quarter or half turn moves coordinates without rounding.
void TransformPoint(const TransformRecord& t, const ExtVector& v, ExtVector* out);
void TransformPose(const TransformRecord& t, const ExtTriple& pose, ExtTriple* out);
void TransformShortPoint(const TransformRecord& t, SKPoint p, ExtVector* out);
void TransformToIntPoint(const TransformRecord& t, const ExtVector& v, SKPoint* out);
void TransformGetTranslation(const TransformRecord& t, ExtVector* out);
void TransformGetPose(const TransformRecord& t, ExtTriple* out);

void MatrixApply(const ExtMatrix& m, const ExtVector& v, ExtVector* out);
void MatrixApplyShortPoint(const ExtMatrix& m, SKPoint p, ExtVector* out);
void MatrixApplyToIntPoint(const ExtMatrix& m, const ExtVector& v, SKPoint* out);
void MatrixInvert(const ExtMatrix& m, ExtMatrix* out);
