// The part of a document the event loop, the commands and the windows use: its change count,
// its title, its place in the target chain and the lists of its windows and views. The
// document classes themselves (making, reading, saving) come with the document classes.
#pragma once

#include "app/core/event_handler.h"
#include "toolbox/dynarray.h"
#include "toolbox/pstring.h"

class TView;
class TDocumentWindow;

class TDocument : public TEventHandler {
 public:
  SK_CLASS_CHAIN(626, 587, 257)
  ~TDocument() override;
  int32_t fChangeCount = 0;  // changes since the last read or save; 0 = unchanged
  PString fFileName;         // full path and title
  TObjectList* fWindowList = nullptr;  // its document windows, made on the first AddWindow
  TObjectList* fViewList = nullptr;    // every view that shows it

  virtual void SetChangeCount(int32_t n) { fChangeCount = n; }
  int32_t GetChangeCount() const { return fChangeCount; }
  // Whether the document's first window is the active window (the window menu's check).
  virtual bool FirstWindowActive();
  virtual void AddWindow(TDocumentWindow* window);
  virtual void RemoveWindow(TDocumentWindow* window);
  virtual void AddView(TView* view);
  virtual void RemoveView(TView* view);
  // The document's title for its windows' captions; empty when it has none yet.
  virtual PString GetTitle() { return fFileName; }
  // A window of the document is closed by the user: a window that closes its document closes
  // the whole document (Close), any other is closed alone.
  virtual void CloseWindow(TDocumentWindow* window);
  // Closes the document: its windows are deleted and it leaves the application. The document
  // classes add the save question in front of this.
  virtual void Close();
  TDocumentWindow* FirstWindow() const;
};
