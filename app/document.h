// The part of a document the event loop and the commands use: its change count, its title
// and its place in the target chain. The documents themselves come with the document classes.
#pragma once

#include "app/core/event_handler.h"
#include "toolbox/pstring.h"

class TDocument : public TEventHandler {
 public:
  SK_CLASS_CHAIN(626, 587, 257)
  int32_t fChangeCount = 0;  // changes since the last read or save; 0 = unchanged
  PString fFileName;         // full path and title

  virtual void SetChangeCount(int32_t n) { fChangeCount = n; }
  int32_t GetChangeCount() const { return fChangeCount; }
  // Whether the document's first window is the active window (the window menu's check).
  virtual bool FirstWindowActive() { return false; }
};
