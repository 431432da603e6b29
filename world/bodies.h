// The module of bodies, points and the vector display: registers their classes with the class
// registry and loads the vector names.
#pragma once

#include "world/mass.h"
#include "world/point.h"
#include "world/polygon.h"
#include "world/shapes.h"
#include "world/vectorhandler.h"
#include "world/zeromass.h"

void RegisterBodyClasses();
