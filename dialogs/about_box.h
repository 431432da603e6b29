// The About box: a modal dialog from the template "cAboutDialog" that shows the free memory,
// whether the maths coprocessor is there and the free disk space.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

// "999 KB", "12,345 KB".
std::string FormatFreeMemory(int32_t kilobytes);
// Shows the box over the parent and answers when the user closed it.
void RunAboutBox(plat::HWND parent);
