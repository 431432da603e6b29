// The drawing port as drawn world objects use it.
#pragma once

#include "toolbox/drawing_types.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"

using SKFontInfo = SKFontMetrics;

inline SKFontInfo StyleFontInfo(const SKTextStyle& style) {
  SKFontInfo info;
  skGetStyleFontInfo(&style, &info);
  return info;
}
