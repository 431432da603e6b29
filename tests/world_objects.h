// The objects of one class linked to a world, in the world's order, its ground body left out.
#pragma once

#include <vector>

#include "world/zeromass.h"

template <class T, class World>
std::vector<T*> ObjectsOf(World* world) {
  std::vector<T*> found;
  for (int32_t i = 1; i <= world->fCount; ++i)
    if (auto* o = dynamic_cast<T*>(world->LinkAt(i)); o && !dynamic_cast<TZeroMass*>(world->LinkAt(i)))
      found.push_back(o);
  return found;
}
