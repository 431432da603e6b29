// The world's commands for its instruments: exporting the meters' recorded values.
#include "run/exportcmd.h"
#include "toolbox/menus.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

TCommand* TUIWorld::DoMenuCommand(int16_t command, int16_t* out) {
  const auto plain = static_cast<int16_t>(command & ~0x4000);
  if (plain == kExportDataCommand) {
    *out = 1;
    return fMainView ? fMainView->MakeExportCommand(plain, fMeters) : nullptr;
  }
  return TRunWorld::DoMenuCommand(command, out);
}

void TUIWorld::SetupMenus() {
  TRunWorld::SetupMenus();
  EnableCommand(kExportDataCommand, fMeters && ListGetSize(fMeters) > 0);
}
