// The object commands of the world's menus: each switches a style or option of every selected
// object (1150 to 1159, 11001 to 11008), or sets their text size (1601 to 1699). They change the
// document but are not offered for undo; every performance ends with one values-changed notice.
#pragma once

#include <cstdint>

#include "app/world_change.h"
#include "world/world_commands.h"

class TObjectList;

class TObjectCommandBase : public TWorldChangeCommand {
 public:
  SK_CLASS(478, TWorldChangeCommand)
  // The objects are the world's selection list (not owned).
  virtual void IObjectCommandBase(int16_t number, TLink* target, TObjectList* objects);
  void PrepareChange() override;
  void CloseSnapshots() override;

  TObjectList* fObjects = nullptr;
};

class TObjectMenuCommand : public TObjectCommandBase {
 public:
  SK_CLASS(479, TObjectCommandBase)
  virtual void IObjectMenuCommand(int16_t number, TLink* target, TObjectList* objects);
  // Switches the option to the opposite of what the menu item's mark shows.
  void DoChange() override;
};

class TTextStyleCommand : public TObjectCommandBase {
 public:
  SK_CLASS(480, TObjectCommandBase)
  virtual void ITextStyleCommand(int16_t number, TLink* target, TObjectList* objects, int16_t value,
                                 FourCharCode code);
  virtual int16_t GetStyleValue() { return 0; }
  void DoChange() override;

  int16_t fValue = 0;
  FourCharCode fPropertyCode = 0;
};

// Commands 1601 to 1699 set the text size (popup property "sizT") to 1 to 99.
class TSetTextSizeCommand : public TTextStyleCommand {
 public:
  SK_CLASS(482, TTextStyleCommand)
  virtual void ISetTextSizeCommand(int16_t number, TLink* target, TObjectList* objects);
  int16_t GetStyleValue() override { return static_cast<int16_t>(fNumber - (cFirstTextSize - 1)); }
};

// -108 when memory is short.
TObjectMenuCommand* NewObjectMenuCommand(int16_t number, TLink* world, TObjectList* objects);
TSetTextSizeCommand* NewSetTextSizeCommand(int16_t number, TLink* world, TObjectList* objects);
