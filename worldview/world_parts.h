// The parts of a world's environment that a new world holds (world prototype 10): the four
// force fields with their groups, the collision group and the stop conditions. A world that
// lacks one of them (a document written before new worlds held them, a pasted world) still
// offers its command; choosing it adds the part from the default world and then hands the
// command to the new part (its dialog opens, or, for Collide and Do Not Collide, the selected
// bodies' pairs change), all as one undoable change; Cancel in the dialog leaves the world as
// it was.
#pragma once

#include <cstdint>

#include "app/world_change.h"

class TLink;
class TTagReader;
class TUIWorld;

// The class of the world part that command answers (force fields 10420 to 10423, collision
// group for 1107 and 1108, stop conditions for 1056); 0 for any other command.
int16_t WorldPartClass(int16_t command);
// The world's linked object of the class; null when it has none.
TLink* FindWorldPart(TUIWorld* world, int16_t classId);

class TAddWorldPartCommand : public TWorldChangeCommand {
 public:
  ~TAddWorldPartCommand() override;
  // Reads the part for the command (and the group a force field acts through) from the default
  // world, ready to join the world; raises and frees itself on a failure.
  void IAddWorldPartCommand(int16_t command, TUIWorld* world);

  // The part joins the world.
  void BeforeChange() override;
  // The command that asked for the part is handed to the world again, which now passes it to
  // the part, and performed within this change.
  void DoChange() override;
  void DoIt() override;
  void UndoIt() override;
  void RedoIt() override;

  TUIWorld* fWorld = nullptr;
  TTagReader* fObjects = nullptr;  // the part read, until it joins the world
};

// The command to perform for a world part command in a world that lacks the part; null when
// the world has it (the part answers the command itself).
TCommand* AddMissingWorldPart(TUIWorld* world, int16_t command);
