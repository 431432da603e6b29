// What the points of a constraint tell it, and what it does about it. A point highlighted (mark
// 1, set while it is moved) is about to change and tells its constraints, which highlight the
// points that must move with it: all points of a locked rotational joint, every other point of
// a slot whose base point moves, the points of a constraint that is itself moved. A point that
// moved moves its constraint; a point selected may take the selection from its slot.
#include <vector>

#include "toolbox/failure.h"
#include "toolbox/tagreader.h"
#include "world/constraint_kinds.h"
#include "world/body_points.h"
#include "world/slot.h"
#include "world/xworld.h"

namespace {

std::vector<TDrawLink*> PointsOf(TConstraint* c) {
  std::vector<TDrawLink*> points;
  if (!c->fPoints) return points;
  for (int32_t i = 1; i <= c->fPoints->fCount; ++i)
    if (auto* d = dynamic_cast<TDrawLink*>(static_cast<TLink*>(ListAt(i, c->fPoints)))) points.push_back(d);
  return points;
}

bool IsPointOf(TConstraint* c, TLink* object) { return object && c->fPoints && ListGetIndex(object, c->fPoints) > 0; }

// Highlights (both marks) every point of the constraint but `except`.
void HighlightOthers(TConstraint* c, TLink* except, int16_t on) {
  for (TDrawLink* p : PointsOf(c))
    if (p != except) p->SetMarks(on, 0, on);
}

}  // namespace

// ---- TConstraint ----

void TConstraint::SetMarks(int16_t mark2, int16_t ignored, int16_t mark1) {
  const bool was = HasMark1();
  TThing::SetMarks(mark2, ignored, mark1);
  if (mark1 && !was && HighlightsPoints()) HighlightOthers(this, nullptr, 1);
}

void TConstraint::LinkAboutToChange(TLink* object) {
  if (IsPointOf(this, object)) ChooseCurrentPoint(object);
}

void TConstraint::LinkMoved(TLink* object) {
  TThing::LinkMoved(object);
  if (IsPointOf(this, object)) PointMoved(object);
}

void TConstraint::HighlightPoints(TLink*, int16_t on) { SetMark1(on); }

void TConstraint::PointMoved(TLink*) { AlignPoints(0, fCurrentPoint); }

// ---- TLRCnstr ----

void TLRCnstr::HighlightPoints(TLink* point, int16_t on) {
  SetMark1(on);
  // Switching one point of a linear constraint on does not switch its other points off: a
  // selection that holds the whole constraint moves all of its points.
  if (fRotational && fLocked && (on || point == fCurrentPoint)) HighlightOthers(this, point, on);
}

void TLRCnstr::PointMoved(TLink* point) {
  if (fRotational && point != fCurrentPoint) return;
  TJointCnstr::PointMoved(point);
}

void TLRCnstr::AlignPoints(int16_t flag, TLink* point) {
  if (!point) point = fCurrentPoint;
  const std::vector<TDrawLink*> points = PointsOf(this);
  if (!fRotational) {
    if (!flag || points.size() < 2) return;
    for (TDrawLink* p : points)
      if (!p->HasMark1()) {
        AdjustToPoints();
        return;
      }
    return;
  }
  if (!point || points.size() < 2) return;
  if (!fLocked) {
    for (TDrawLink* p : points)
      if (p != point) p->RequestRedraw();
    return;
  }
  // Only inside a move (the joint is highlighted then) or when the user locks the joint: a
  // document read or a recorded frame showing the points apart leaves them where they are.
  // The points moved here tell the joint again; a point already at the pose is left alone, so
  // that joints sharing points settle. Nor while a read (an undo among them) attaches its
  // points: their bodies may not be placed yet.
  if ((!HasMark1() && !fAlignRequested) || fAligning || TTagReader::LinkingRead()) return;
  fAligning = 1;
  ExtTriple pose{0, 0, 0};
  static_cast<TThing*>(static_cast<TDrawLink*>(point))->GetWorldPose(&pose, 1);
  OnFailure(
      [&] {
        for (TDrawLink* p : points) {
          auto* t = dynamic_cast<TThing*>(p);
          if (!t || p == point) continue;
          ExtTriple at{0, 0, 0};
          t->GetWorldPose(&at, 1);
          if (at.x != pose.x || at.y != pose.y || at.third != pose.third) t->SetWorldPose(pose);
        }
      },
      [&](const Failure&) { fAligning = 0; });
  fAligning = 0;
}

void TForceBase::HighlightPoints(TLink* point, int16_t on) {
  SetMark1(on);
  if (on) HighlightOthers(this, point, 1);
}

// ---- TSlot ----

void TSlot::HighlightPoints(TLink* point, int16_t on) {
  SetMark1(on);
  if (point && point == BasePoint()) HighlightOthers(this, point, 1);
}

void TSlot::PointSelected(TLink* point) {
  if (!point || point == BasePoint()) return;
  if (auto* world = dynamic_cast<TXWorld*>(GetOwner())) world->SetSelectedState(this, 0, 0);
}

// ---- TPoint ----

void TPoint::SetMarks(int16_t mark2, int16_t ignored, int16_t mark1) {
  const bool was = HasMark1();
  TVectorPoint::SetMarks(mark2, ignored, mark1);
  if (HasMark1() == was) return;
  const std::vector<TLink*> attached(fAttached);
  if (mark1)
    for (TLink* a : attached) a->LinkAboutToChange(this);
  for (TLink* a : attached)
    if (auto* c = dynamic_cast<TConstraint*>(a)) c->HighlightPoints(this, mark1);
}

void TPoint::SelectionChanged(int16_t on, int16_t redraw) {
  TVectorPoint::SelectionChanged(on, redraw);
  if (!IsSelected()) return;
  for (TLink* a : std::vector<TLink*>(fAttached))
    if (auto* c = dynamic_cast<TConstraint*>(a)) c->PointSelected(this);
}
