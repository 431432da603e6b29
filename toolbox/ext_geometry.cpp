/*
 * Does plane geometry on extended-precision vectors, on transforms that turn, scale and shift, and
 * on 2x2 matrices. A transform maps (x, y) to (a*x - b*y + tx, b*x + a*y + ty), with any scale
 * already multiplied into a and b, and keeps the angle and scale beside them so they can be
 * combined and inverted directly. Vectors have y upward while the integer points used with
 * transforms have v downward, so those conversions negate v; the matrix functions do not.
 */
#include "toolbox/ext_geometry.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr Extended kPi = std::numbers::pi_v<long double>;

// A product with a zero factor is skipped (it stays exactly 0, whatever the other factor).
Extended Mul(Extended a, Extended b) { return a == 0 || b == 0 ? 0 : a * b; }
// For a unit factor: the value or its negation, by the factor's sign.
Extended Signed(Extended unit, Extended v) { return unit > 0 ? v : -v; }

void Apply(const TransformRecord& t, Extended x, Extended y, Extended* ox, Extended* oy) {
  // Without scaling a and b are a cosine and sine, so when one is exactly 0 the other is 1 or -1
  // and a sign choice replaces the products. A quarter turn with b = 1 sends (x, y) to (-y, x)
  // with no rounding from multiplication.
  if (t.scaled == 0 && t.b == 0) {
    *ox = Signed(t.a, x) + t.tx;
    *oy = Signed(t.a, y) + t.ty;
  } else if (t.scaled == 0 && t.a == 0) {
    *ox = t.tx - Signed(t.b, y);
    *oy = Signed(t.b, x) + t.ty;
  } else {
    *ox = Mul(t.a, x) - Mul(t.b, y) + t.tx;
    *oy = Mul(t.b, x) + Mul(t.a, y) + t.ty;
  }
}

}  // namespace

void VectorMake(ExtVector* out, Extended x, Extended y) { *out = {x, y}; }
void VectorAdd(ExtVector* out, const ExtVector& a, const ExtVector& b) { *out = {a.x + b.x, a.y + b.y}; }
void VectorSub(ExtVector* out, const ExtVector& a, const ExtVector& b) { *out = {a.x - b.x, a.y - b.y}; }
bool VectorEqual(const ExtVector& a, const ExtVector& b) { return a.x == b.x && a.y == b.y; }
Extended VectorLengthSquared(const ExtVector& v) { return v.x * v.x + v.y * v.y; }

Extended VectorLength(const ExtVector& v) {
  if (v.y == 0) return std::fabs(v.x);
  if (v.x == 0) return std::fabs(v.y);
  return std::sqrt(v.y * v.y + v.x * v.x);
}

// Answers radians from 0 up to a full turn, and 0 for the zero vector. The arctangent alone covers
// only half the directions: (-1, -1) gives pi/4 and needs pi added, (1, -1) gives -pi/4 and needs
// 2 pi.
Extended VectorAngle(const ExtVector& v) {
  if (v.x == 0) {
    if (v.y > 0) return kPi / 2;
    if (v.y < 0) return 3 * kPi / 2;
  }
  if (v.y == 0) return v.x >= 0 ? 0 : kPi;
  Extended a = std::atan(v.y / v.x);
  if (v.x < 0) return a + kPi;
  if (a < 0) return a + 2 * kPi;
  return a;
}

// Works in place on x as length and y as angle, so both are saved before the vector is
// overwritten.
void PolarToVector(ExtVector* v) {
  Extended length = v->x, angle = v->y;
  if (angle == 0) {
    *v = {length, 0};
    return;
  }
  Extended s, c;
  ExtSinCos(&s, &c, angle);
  *v = {length * c, length * s};
}

void VectorToPolar(ExtVector* v) { *v = {VectorLength(*v), VectorAngle(*v)}; }

void VectorFromPoint(ExtVector* out, SKPoint p) {
  *out = {static_cast<Extended>(SKPointH(p)), -static_cast<Extended>(SKPointV(p))};
}

SKPoint VectorToPoint(const ExtVector& v) {
  return MakeSKPoint(ExtToCoordClamped(v.x), static_cast<int16_t>(-ExtToCoordClamped(v.y)));
}

void VectorToTriple(ExtTriple* out, const ExtVector& v) { *out = {v.x, v.y, 0}; }

// All four edges count as inside. The rectangle must be normalized, otherwise nothing lies within
// it.
bool VectorInRect(const ExtVector& v, const ExtRect& r) {
  return r.left <= v.x && v.x <= r.right && r.bottom <= v.y && v.y <= r.top;
}

// The answer tells only whether bottom and top were exchanged; a swap of left and right goes
// unreported.
bool RectNormalize(ExtRect* r) {
  if (r->left > r->right) std::swap(r->left, r->right);
  if (r->bottom > r->top) {
    std::swap(r->bottom, r->top);
    return true;
  }
  return false;
}

void TransformSetIdentity(TransformRecord* t) { *t = kIdentityTransform; }

void TransformRotation(TransformRecord* out, Extended angle) {
  Extended s, c;
  ExtSinCos(&s, &c, angle);
  *out = {c, s, 0, 0, angle, 1, 0};
}

void TransformScaling(TransformRecord* out, Extended s) { *out = {s, 0, 0, 0, 0, s, 1}; }

void TransformFromPose(const ExtTriple& pose, TransformRecord* out) {
  Extended s, c;
  ExtSinCos(&s, &c, pose.third);
  *out = {c, s, pose.x, pose.y, pose.third, 1, 0};
}

void TransformRotate(TransformRecord* t, Extended angle) {
  Extended s, c;
  ExtSinCos(&s, &c, angle);
  // Both new values need the old a and b, hence the locals. The translation stays, so the turn
  // acts on points before the existing transform, about its own origin. The angle is summed
  // without wrapping.
  Extended a = Mul(t->a, c) - Mul(t->b, s);
  Extended b = Mul(t->b, c) + Mul(t->a, s);
  t->a = a;
  t->b = b;
  t->angle += angle;
}

void TransformScaleBy(TransformRecord* t, Extended s) {
  // Leaving early keeps scaled at 0, so an unscaled transform still takes the shorter paths.
  if (s == 1) return;
  t->a *= s;
  t->b *= s;
  // The translation is scaled too, so the scaling acts after the existing transform: a tx of 10
  // scaled by 2 becomes 20.
  t->tx *= s;
  t->ty *= s;
  t->scale = t->scaled ? s * t->scale : s;
  t->scaled = 1;
}

void TransformTranslate(TransformRecord* t, const ExtVector& v) {
  t->tx += v.x;
  t->ty += v.y;
}

// Shifts the transform so that v now lands where the origin landed before.
void TransformSubtractRotated(TransformRecord* t, const ExtVector& v) {
  t->tx -= Mul(t->a, v.x) - Mul(t->b, v.y);
  t->ty -= Mul(t->b, v.x) + Mul(t->a, v.y);
}

// The result applies s first and then f. With f a shift by (10, 0) and s a quarter turn, (1, 0)
// goes to (0, 1) and then (10, 1). Building in a local lets out be the same record as f or s.
void TransformCompose(const TransformRecord& f, const TransformRecord& s, TransformRecord* out) {
  TransformRecord r;
  r.a = Mul(f.a, s.a) - Mul(f.b, s.b);
  r.b = Mul(f.a, s.b) + Mul(f.b, s.a);
  r.tx = Mul(f.a, s.tx) - Mul(f.b, s.ty) + f.tx;
  r.ty = Mul(f.b, s.tx) + Mul(f.a, s.ty) + f.ty;
  r.angle = f.angle + s.angle;
  r.scaled = (f.scaled || s.scaled) ? 1 : 0;
  // Multiplying both is right only because an unscaled record keeps scale at 1.
  r.scale = r.scaled ? f.scale * s.scale : 1;
  *out = r;
}

void TransformInvert(const TransformRecord& t, TransformRecord* out) {
  TransformRecord r;
  r.angle = -t.angle;
  if (t.scaled) {
    r.scaled = 1;
    r.scale = 1 / t.scale;
    // The inverse needs cosine over scale, but a already holds cosine times scale, so it is
    // divided by the scale squared. With a = 2 and tx = 6 the inverse has a = 0.5 and tx = -3,
    // taking 8 back to 1. The scale must not be 0.
    Extended q = r.scale * r.scale;
    r.a = t.a * q;
    r.b = -t.b * q;
    r.tx = -(Mul(t.b, t.ty) + Mul(t.tx, t.a)) * q;
    r.ty = (Mul(t.b, t.tx) - Mul(t.ty, t.a)) * q;
  } else {
    r.scaled = 0;
    r.scale = 1;
    // A pure turn is inverted by negating b alone, without division; the cases below pick signs
    // instead of products when a or b is 0.
    r.a = t.a;
    r.b = -t.b;
    if (t.b == 0) {
      r.tx = -Signed(t.a, t.tx);
      r.ty = -Signed(t.a, t.ty);
    } else if (t.a == 0) {
      r.tx = -Signed(t.b, t.ty);
      r.ty = Signed(t.b, t.tx);
    } else {
      r.tx = -(t.b * t.ty + t.tx * t.a);
      r.ty = t.b * t.tx - t.ty * t.a;
    }
  }
  *out = r;
}

void TransformPoint(const TransformRecord& t, const ExtVector& v, ExtVector* out) {
  Extended x, y;
  Apply(t, v.x, v.y, &x, &y);
  *out = {x, y};
}

// The heading is turned by the transform's angle and may leave the range of one full turn.
void TransformPose(const TransformRecord& t, const ExtTriple& pose, ExtTriple* out) {
  Extended x, y;
  Apply(t, pose.x, pose.y, &x, &y);
  *out = {x, y, pose.third + t.angle};
}

void TransformShortPoint(const TransformRecord& t, SKPoint p, ExtVector* out) {
  ExtVector v;
  VectorFromPoint(&v, p);
  TransformPoint(t, v, out);
}

void TransformToIntPoint(const TransformRecord& t, const ExtVector& v, SKPoint* out) {
  Extended x, y;
  Apply(t, v.x, v.y, &x, &y);
  *out = MakeSKPoint(ExtToCoordClamped(x), static_cast<int16_t>(-ExtToCoordClamped(y)));
}

void TransformGetTranslation(const TransformRecord& t, ExtVector* out) { *out = {t.tx, t.ty}; }
void TransformGetPose(const TransformRecord& t, ExtTriple* out) { *out = {t.tx, t.ty, t.angle}; }

// The coefficients are laid out with m0 and m3 making x, and m1 and m2 making y.
void MatrixApply(const ExtMatrix& m, const ExtVector& v, ExtVector* out) {
  *out = {m.m0 * v.x + m.m3 * v.y, m.m1 * v.x + m.m2 * v.y};
}

// Takes v as it is, without the sign change of TransformShortPoint.
void MatrixApplyShortPoint(const ExtMatrix& m, SKPoint p, ExtVector* out) {
  MatrixApply(m, {static_cast<Extended>(SKPointH(p)), static_cast<Extended>(SKPointV(p))}, out);
}

void MatrixApplyToIntPoint(const ExtMatrix& m, const ExtVector& v, SKPoint* out) {
  *out = MakeSKPoint(ExtToCoordClamped(m.m3 * v.y + m.m0 * v.x), ExtToCoordClamped(m.m1 * v.x + m.m2 * v.y));
}

// Swaps the diagonal, negates the other two and divides by the determinant, which must not be 0.
// With m0 = 2, m2 = 4 and the rest 0, d is 8 and the inverse has 0.5 and 0.25.
void MatrixInvert(const ExtMatrix& m, ExtMatrix* out) {
  Extended d = m.m0 * m.m2 - m.m1 * m.m3;
  *out = {m.m2 / d, -m.m1 / d, m.m0 / d, -m.m3 / d};
}
