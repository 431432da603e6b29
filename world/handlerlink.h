// THandlerLink: a member of its world's menu-command handler chain. TNamedLink: an object
// with a user-visible name (property 'name', document record 5000).
#pragma once

#include "world/link.h"

class TCommand;  // the framework's undoable command

constexpr int16_t kNameRecord = 5000;

// The command that opens the object dialog `command` on `object`, which the dialogs subsystem
// installs at start-up (it lies above the world). Without one installed (a world used
// without dialogs) MakeObjectDialogCommand answers null; a maker that cannot make the
// command raises the memory-full failure.
using ObjectDialogMaker = TCommand* (*)(int16_t command, TLink* object);
void SetObjectDialogMaker(ObjectDialogMaker maker);
TCommand* MakeObjectDialogCommand(int16_t command, TLink* object);

class THandlerLink : public TLink {
 public:
  SK_CLASS(422, TLink)
  void Initialize() override;
  bool IsRecorder() override { return true; }

  // Passes the command along the chain; at its end out := 0 and null.
  virtual TCommand* DoMenuCommand(int16_t command, int16_t* out);
  virtual void SetupMenus();

  THandlerLink* fNextHandler = nullptr;
};

class TNamedLink : public THandlerLink {
 public:
  SK_CLASS(423, THandlerLink)
  void Initialize() override;

  bool IsKindOfSignature(FourCharCode signature) override;
  int16_t GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) override;
  void SetStringProperty(FourCharCode code, const PString& value) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;

  virtual void SetName(const PString& name);
  // Every 0xA5 in the name becomes the id text; when there is none, every "$" does.
  void InsertIDIntoName();

  PString fName;
};

// Registers the link classes ("TLink", "TNamedLink", "TThing", "TSingleStyleLink") and sets
// up the default text style's font information.
void RegisterLinkClasses();
