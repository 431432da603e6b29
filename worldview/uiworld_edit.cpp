// The world's editing commands: clear, cut, copy, paste and duplicate, the gadget-kind
// dialog, printing and the font of the selection.
#include "worldview/uiworld.h"

// Seams: each is filled by its own command below as it is built; until then its menu item
// stays greyed.
TCommand* TUIWorld::EditCommand(int16_t) { return nullptr; }
TCommand* TUIWorld::Duplicate() { return nullptr; }
bool TUIWorld::EditCommandsBuilt() { return false; }
TCommand* TUIWorld::ChooseGadgetKind() { return nullptr; }
bool TUIWorld::GadgetPlacementBuilt() { return false; }
TCommand* TUIWorld::PrintCommand() { return nullptr; }
bool TUIWorld::PrintCommandBuilt() { return false; }
void TUIWorld::ChooseFontForSelection() {}
