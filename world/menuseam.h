// What world objects ask of the menu layer while they set up menus: enabling commands. The
// program installs the operations at start-up; until then nothing is enabled or greyed.
#pragma once

#include <cstdint>

struct WorldMenuOps {
  void (*enableCommand)(int16_t command, bool enabled) = nullptr;
};

void SetWorldMenuOps(const WorldMenuOps& ops);
void skEnableWorldCommand(int16_t command, bool enabled);
