/*
 * Runs the five registration routines of the body modules in turn.
 */
#include "world/bodies.h"

void RegisterBodyClasses() {
  RegisterMassClasses();
  RegisterShapeClasses();
  RegisterZeroMassClass();
  RegisterPolygonClass();
  RegisterVectorHandler();
}
