// Attaching things to the bodies under them: a point dropped after a drag, a loose point
// handed over by the world's point check, the free points of a paste.
#include <vector>

#include "world/mass.h"
#include "world/body_points.h"
#include "worldview/uiworld.h"

void TUIWorld::AttachPointAt(int16_t keep, TThing* object, const ExtTriple& place) {
  if (!object) return;
  TLink* target = fZeroMass;
  if (object->AttachesToBodyUnder() && fBodiesById) {
    TLink* excluded = ExcludedBody();
    for (int32_t i = fBodiesById->fCount; i >= 1; --i) {
      auto* body = dynamic_cast<TMass*>(static_cast<TLink*>(ListAt(i, fBodiesById)));
      if (!body || body == fZeroMass || body == excluded || object->ExcludesBody(body)) continue;
      ExtTriple local = place;
      body->WorldToLocal(&local, 0);
      if (body->Vect2Inside(ExtVector{local.x, local.y})) {
        target = body;
        break;
      }
    }
  }
  if (!target) return;
  TLink* current = object->AttachedBody();
  if (target != current) {
    // Without keep the thing first lets go of its old body, so that the new one gains it
    // without converting its old place.
    if (!keep && current) TLink::LinkRemove(object, current);
    TLink::LinkAdd(object, target);
  }
  object->AttachAtPlace(place);
}

void TUIWorld::AttachToBodyUnder(TThing* object) {
  ExtTriple place{0, 0, 0};
  if (object && object->ReportAttachPlace(&place)) AttachPointAt(1, object, place);
}

void TUIWorld::HandleLoosePoint(TLink* point) { AttachToBodyUnder(dynamic_cast<TThing*>(point)); }

void TUIWorld::DropDraggedPoints(const std::vector<TThing*>& moved) {
  for (TThing* thing : moved)
    if (dynamic_cast<TPoint*>(thing)) AttachToBodyUnder(thing);
}
