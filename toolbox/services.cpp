#include "toolbox/services.h"

#include "toolbox/pstring.h"

namespace {
HINSTANCE gInstance = nullptr;
bool gInstanceKnown = false;  // set or loaded once; a library that failed to load is not retried
}  // namespace

HINSTANCE GetResourceInstance() {
  if (!gInstanceKnown) {
    gInstance = plat::LoadLibrary(plat::kResourceLibraryName);
    gInstanceKnown = true;
  }
  return gInstance;
}

void SetResourceInstance(HINSTANCE instance) {
  gInstance = instance;
  gInstanceKnown = instance != nullptr;
}

ToolboxServices& Services() {
  static ToolboxServices services;
  return services;
}

HWND MainWindowHandle() { return Services().mainWindow ? Services().mainWindow() : nullptr; }

void ExtendedToText(Extended value, PString& out) {
  if (Services().extendedToText) {
    Services().extendedToText(value, out);
    return;
  }
  // Until the unit handler sets the program's number format: the default format's digits.
  RealToPStr(NumberFormat{0, 20}, value, out);
}

void RestoreDocumentWindow(NonAbstractObject* view) {
  if (view != nullptr && Services().restoreDocumentWindow) Services().restoreDocumentWindow(view);
}
