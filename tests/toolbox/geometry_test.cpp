/*
 * Tests vectors, rectangles, transforms and matrices in long double, and their conversion to
 * integer points. Vectors have y pointing up and points have it down, so vector and transform
 * conversions change the sign of y, while matrix calls do not. Transforms are checked by carrying
 * points through them and back through the inverse. Quarter turns must be exact; other angles get
 * a small tolerance.
 */
#include "toolbox/ext_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Pi rounded to long double, so the sine and cosine of its multiples are not exactly 0 or 1; exact
// quarter turns cannot come from those functions alone.
constexpr Extended kPi = std::numbers::pi_v<long double>;

TEST(Vectors, AnglesLengthsAndPoints) {
  // Angles run counterclockwise from 0 up to 2 pi, so straight down is 3 pi / 2 and not -pi / 2.
  // The zero vector has angle 0.
  struct Case {
    Extended x, y, angle;
  } cases[] = {{0, -1, 3 * kPi / 2}, {-1, 0, kPi}, {1, -1, 7 * kPi / 4}, {1, 0, 0},
               {0, 1, kPi / 2},      {0, 0, 0},    {-1, 1, 3 * kPi / 4}, {1, 1, kPi / 4}};
  for (const Case& c : cases) EXPECT_NEAR(VectorAngle({c.x, c.y}), c.angle, 1e-18L) << c.x << "," << c.y;
  EXPECT_EQ(VectorLength({-3, 0}), 3);
  EXPECT_EQ(VectorLength({0, -4}), 4);
  EXPECT_EQ(VectorLength({3, 4}), 5);
  EXPECT_EQ(VectorLengthSquared({3, 4}), 25);

  ExtVector v;
  VectorFromPoint(&v, MakeSKPoint(10, 20));
  EXPECT_TRUE(VectorEqual(v, {10, -20}));
  EXPECT_EQ(VectorToPoint(v), MakeSKPoint(10, 20));
  // The sign of y changes first, then both coordinates are limited to 8191.
  EXPECT_EQ(VectorToPoint({9000, -9000}), MakeSKPoint(8191, 8191));

  // In polar form x holds the length and y the angle; the conversion works in place.
  ExtVector p{2, 0};
  PolarToVector(&p);
  EXPECT_TRUE(VectorEqual(p, {2, 0}));
  p = {2, kPi / 2};
  PolarToVector(&p);
  EXPECT_TRUE(VectorEqual(p, {0, 2})) << "a quarter turn is exact";
  ExtVector q{3, 4};
  VectorToPolar(&q);
  EXPECT_EQ(q.x, 5);
  VectorAdd(&q, q, {1, 1});  // an operand as the result
  EXPECT_EQ(q.x, 6);
}

TEST(Rects, NormalizeAndContainment) {
  ExtRect r{5, -1, 1, 3};
  // Returns whether it swapped anything. Afterwards left <= right and bottom <= top, since y
  // points up.
  EXPECT_TRUE(RectNormalize(&r));
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.right, 5);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.bottom, -1);
  EXPECT_FALSE(RectNormalize(&r));
  // A corner counts as inside, so the edges belong to the rectangle.
  EXPECT_TRUE(VectorInRect({1, 3}, r));
  EXPECT_FALSE(VectorInRect({0.99L, 0}, r));
}

void ExpectNear(const ExtVector& v, Extended x, Extended y) {
  EXPECT_NEAR(v.x, x, 1e-17L);
  EXPECT_NEAR(v.y, y, 1e-17L);
}

TEST(Transforms, PoseAndInverse) {
  TransformRecord t, inv;
  TransformFromPose({1, 2, kPi / 2}, &t);
  ExtVector out;
  // The pose turns first and then moves: (1, 0) becomes (0, 1), then (1, 3).
  TransformPoint(t, {1, 0}, &out);
  EXPECT_TRUE(VectorEqual(out, {1, 3})) << "quarter turns are exact: " << out.x << "," << out.y;
  TransformInvert(t, &inv);
  ExtVector back;
  TransformPoint(inv, out, &back);
  EXPECT_TRUE(VectorEqual(back, {1, 0}));

  for (Extended angle : {0.3L, kPi, -kPi / 2, 2.0L}) {
    TransformFromPose({-4, 7, angle}, &t);
    TransformScaleBy(&t, 2.5L);
    TransformInvert(t, &inv);
    TransformRecord id;
    TransformCompose(t, inv, &id);
    EXPECT_NEAR(id.a, 1, 1e-17L) << angle;
    EXPECT_NEAR(id.b, 0, 1e-17L) << angle;
    // The offsets get a wider tolerance because rounding errors grow with the -4 and 7 they are
    // computed from.
    EXPECT_NEAR(id.tx, 0, 1e-15L) << angle;
    EXPECT_NEAR(id.ty, 0, 1e-15L) << angle;
    EXPECT_EQ(id.angle, 0);
    EXPECT_NEAR(id.scale, 1, 1e-17L);
    TransformPoint(t, {1, 1}, &out);
    TransformPoint(inv, out, &back);
    ExpectNear(back, 1, 1);
  }
}

TEST(Transforms, HalfTurnsAndQuarterTurnsMoveWithoutRounding) {
  // The sizes are far apart on purpose. A leftover cosine near 1e-20 times 0.1 would add about
  // 1e-21, which swamps 1e-30 and fails the exact comparison.
  const Extended x = 0.1L, y = 1e-30L;
  for (int k = -4; k <= 4; ++k) {
    TransformRecord t;
    TransformRotation(&t, k * kPi / 2);
    ExtVector out;
    TransformPoint(t, {x, y}, &out);
    const Extended ex[4] = {x, -y, -x, y}, ey[4] = {y, x, -y, -x};
    // The remainder of a negative number is negative or zero in C++, so 4 is added: k = -1 gives
    // 3, and k = -4 gives 0.
    int q = ((k % 4) + 4) % 4;
    EXPECT_EQ(out.x, ex[q]) << k;
    EXPECT_EQ(out.y, ey[q]) << k;
  }
}

TEST(Transforms, ComposeRotateScaleTranslate) {
  TransformRecord t;
  TransformSetIdentity(&t);
  TransformRotate(&t, kPi / 2);
  TransformTranslate(&t, {3, 0});
  ExtVector out;
  TransformPoint(t, {1, 0}, &out);
  EXPECT_TRUE(VectorEqual(out, {3, 1}));
  // The vector is turned before it is subtracted: (1, 0) becomes (0, 1), and (3, 0) - (0, 1) = (3,
  // -1).
  TransformSubtractRotated(&t, {1, 0});  // now (0,0) is carried where (-1, 0) was
  TransformPoint(t, {0, 0}, &out);
  EXPECT_TRUE(VectorEqual(out, {3, -1}));

  TransformRecord s;
  TransformScaling(&s, 2);
  EXPECT_EQ(s.scaled, 1);
  TransformScaleBy(&s, 1);
  EXPECT_EQ(s.scale, 2);
  TransformScaleBy(&s, 3);
  EXPECT_EQ(s.scale, 6);
  TransformRecord c;
  TransformCompose(t, s, &c);  // scale first, then t
  // (1, 0) is scaled to (6, 0), turned to (0, 6) and moved by (3, -1) to (3, 5).
  TransformPoint(c, {1, 0}, &out);
  EXPECT_TRUE(VectorEqual(out, {3, 5}));
  EXPECT_EQ(c.scale, 6);
  TransformRecord plain;
  TransformRotation(&plain, 0.5L);
  TransformCompose(plain, plain, &c);
  EXPECT_EQ(c.scaled, 0);
  EXPECT_EQ(c.scale, 1);
  EXPECT_EQ(c.angle, 1);

  ExtTriple pose;
  TransformPose(t, {1, 0, 0.25L}, &pose);
  EXPECT_EQ(pose.third, 0.25L + kPi / 2);
  SKPoint p;
  // The turn and move give (3, 99); the integer point has y down, hence -99.
  TransformToIntPoint(t, {100, 0}, &p);
  EXPECT_EQ(p, MakeSKPoint(3, -99));
  // The point is read as the vector (0, 5), turned to (-5, 0) and moved to (-2, -1).
  TransformShortPoint(t, MakeSKPoint(0, -5), &out);
  EXPECT_TRUE(VectorEqual(out, {-2, -1}));
  TransformGetPose(t, &pose);
  EXPECT_EQ(pose.x, 3);
  EXPECT_EQ(pose.y, -1);
}

TEST(Matrices, ApplyAndInvert) {
  // The fields do not run row by row: the factors of x and y on the diagonal are first and third,
  // and the share of y in x' is last.
  ExtMatrix m{2, 0, 4, 1};  // x' = 2x + y, y' = 4y
  ExtVector out;
  MatrixApply(m, {1, 1}, &out);
  EXPECT_TRUE(VectorEqual(out, {3, 4}));
  MatrixApplyShortPoint(m, MakeSKPoint(1, 2), &out);
  EXPECT_TRUE(VectorEqual(out, {4, 8})) << "no negation";
  SKPoint p;
  // The results 15000 and 20000 are both limited to 8191, with y keeping its sign.
  MatrixApplyToIntPoint(m, {5000, 5000}, &p);
  EXPECT_EQ(p, MakeSKPoint(8191, 8191));
  ExtMatrix inv;
  // The determinant is 2 * 4 - 1 * 0 = 8, so an inverse exists. For (3, 4) it gives y = 4 / 4 = 1
  // and x = (3 - 1) / 2 = 1.
  MatrixInvert(m, &inv);
  ExtVector back;
  MatrixApply(inv, {3, 4}, &back);
  EXPECT_TRUE(VectorEqual(back, {1, 1}));
}

}  // namespace
