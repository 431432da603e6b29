/*
 * Forwards command enabling to the installed operations; a null entry ignores the call.
 */
#include "world/menuseam.h"

namespace {
WorldMenuOps gMenuOps;
}

void SetWorldMenuOps(const WorldMenuOps& ops) { gMenuOps = ops; }

void skEnableWorldCommand(int16_t command, bool enabled) {
  if (gMenuOps.enableCommand) gMenuOps.enableCommand(command, enabled);
}
