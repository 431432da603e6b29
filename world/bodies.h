// The module of bodies, points and the vector display: registers their classes with the class
// registry and loads the vector names.
#pragma once

#include "world/mass.h"
#include "world/body_points.h"
#include "world/polygon.h"
#include "world/shape_masses.h"
#include "world/vectorhandler.h"
#include "world/zeromass.h"

void RegisterBodyClasses();
