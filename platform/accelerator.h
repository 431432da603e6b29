// Accelerator tables, translated by the program's own loop.
#pragma once

#include "platform/resource_library.h"
#include "platform/window.h"

namespace plat {

using HACCEL = HANDLE;

enum : uint8_t { FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };
struct ACCEL {
  uint8_t fVirt = FVIRTKEY;
  WORD key = 0;
  WORD cmd = 0;
};

// A table of the resource library, loaded once per instance and name; null when there is
// none or its bytes are damaged.
HACCEL LoadAccelerators(HINSTANCE instance, const ResKey& name);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);

// When a key-down matches an entry (key and exactly its Shift, Control and Alt), the window
// first gets WM_INITMENU for its menu when the command has an item there, so the program's
// menu set-up runs; a command whose item is then greyed or disabled sends nothing. Otherwise
// WM_COMMAND (the command, 1 in the high word of lParam) is sent. Answers whether the key
// matched, in which case the loop neither translates nor dispatches it.
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);

}  // namespace plat
