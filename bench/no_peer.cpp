// Stand-ins for a peer engine whose Debian package is not installed: the harness reports it
// as not measured.
#include "backends.h"

namespace skbench {

#ifndef SK_HAVE_BOX2D
bool have_box2d() { return false; }
outcome run_box2d(const scene&, const peer_settings&, const observer&, bool) {
  outcome o;
  o.error = "Box2D not installed";
  return o;
}
#endif

#ifndef SK_HAVE_CHIPMUNK
bool have_chipmunk() { return false; }
outcome run_chipmunk(const scene&, const peer_settings&, const observer&, bool) {
  outcome o;
  o.error = "Chipmunk not installed";
  return o;
}
#endif

}  // namespace skbench
