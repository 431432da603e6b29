// Handle and integer types of the platform's interface, shaped as the old API's.
#pragma once

#include <cstdint>

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = HRSRC;  // a loaded resource is its directory entry
using UINT = unsigned int;
using DWORD = uint32_t;
