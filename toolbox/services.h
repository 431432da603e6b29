// What the toolbox uses of the layers above it: the resource library's instance, the main
// window that owns message boxes, the dialog factory and its run operation, the dialogs'
// real-to-text conversion and the document windows of views. Those layers fill these at
// start-up; until then the defaults below keep the toolbox working on its own.
#pragma once

#include <cstdint>

#include "platform/msgbox.h"
#include "platform/resource_library.h"
#include "toolbox/types.h"

class NonAbstractObject;
struct PString;

// The resource library's instance, valid from start-up to exit. Unless one was set, the
// first call loads the resource library by name; null only when it cannot be loaded.
HINSTANCE GetResourceInstance();
// Installs the instance the resource services read (null: load by name again on next use).
void SetResourceInstance(HINSTANCE instance);
// The module object dialogs take their descriptions from; here the same library.
inline HINSTANCE GetResourceModule() { return GetResourceInstance(); }

// The caption of the program's own message boxes.
inline constexpr const char* kProgramTitle = "SK";

using DialogPrepare = void (*)(NonAbstractObject* dialog, void* data);
using DialogItemRoutine = void (*)(NonAbstractObject* item, void* itemData);

struct ToolboxServices {
  // The main frame window, owner of the program's message boxes (null: no owner).
  HWND (*mainWindow)() = nullptr;
  // A new dialog window for a dialog number, or null when unknown or it cannot be made.
  NonAbstractObject* (*newDialogWindow)(int16_t number, void* data) = nullptr;
  // Runs a dialog window modally and answers its result; the window is freed by its run.
  int32_t (*runDialog)(NonAbstractObject* dialog) = nullptr;
  // Equips the item object of a dialog window of class 514.
  void (*setDialogItemRoutine)(NonAbstractObject* dialog, DialogItemRoutine routine,
                               void* itemData) = nullptr;
  // Runs the message dialog of description `number` showing `text`; answers 1 for its OK
  // item, 0 for any other end, -1 when that dialog cannot be made.
  int (*runMessageDialog)(int16_t number, const PString& text) = nullptr;
  // The real as text in the program's current number format.
  void (*extendedToText)(Extended value, PString& out) = nullptr;
  // Shows the document window that holds a view in its restored state.
  void (*restoreDocumentWindow)(NonAbstractObject* view) = nullptr;
  // Clears the application's quit flag: a cancelled file dialog keeps the program running.
  void (*clearQuitFlag)() = nullptr;
};

ToolboxServices& Services();

// Services of the dialogs used by the toolbox.
HWND MainWindowHandle();
void ExtendedToText(Extended value, PString& out);
void RestoreDocumentWindow(NonAbstractObject* view);
