// The resource library: the program's menus, dialog templates, strings, error tables,
// images and typed resources, compiled into one resource file that is loaded by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resource_format.h"

#include "platform/platform_types.h"

using HINSTANCE = plat::HINSTANCE;
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = HRSRC;  // a loaded resource is its directory entry
using UINT = plat::UINT;
using DWORD = plat::DWORD;

namespace plat {

// A resource name or type: a number (what MAKEINTRESOURCE made) or a text. Texts compare
// without regard to case.
struct ResKey {
  ResKey(int number) : isNumber(true), number(number) {}  // NOLINT: as MAKEINTRESOURCE
  ResKey(const char* t) : isNumber(false), number(0), text(t ? t : "") {}  // NOLINT
  ResKey(std::string t) : isNumber(false), number(0), text(std::move(t)) {}  // NOLINT
  bool isNumber;
  int32_t number;
  std::string text;
};
inline ResKey MAKEINTRESOURCE(int n) { return ResKey(n); }

inline const ResKey RT_CURSOR{kRtCursor}, RT_BITMAP{kRtBitmap}, RT_ICON{kRtIcon}, RT_MENU{kRtMenu},
    RT_DIALOG{kRtDialog}, RT_STRING{kRtString}, RT_ACCELERATOR{kRtAccelerator}, RT_RCDATA{kRtRcData};

// The name the program loads its resource library by.
inline constexpr const char* kResourceLibraryName = "skdll";

// Loads a library by name. The resource library ("skdll", with or without ".dll") is the
// resource file, looked for beside the executable and then where the build put it; every
// other library does not exist here. Null when it cannot be loaded (see LoadLibraryError).
// Loading the same library again answers the same instance, counted.
HINSTANCE LoadLibrary(const char* name);
void FreeLibrary(HINSTANCE instance);
// A resource library made from the bytes of a resource file (tests, tools). Null when the
// bytes are not a valid resource file (see LoadLibraryError).
HINSTANCE LoadLibraryFromBytes(std::vector<uint8_t> bytes);
HINSTANCE LoadLibraryFromFile(const std::string& path);
// Why the last load failed.
std::string LoadLibraryError();
// Where LoadLibrary looks for the resource file, in order.
std::vector<std::string> ResourceFileCandidates();

// Resource calls. A null instance or a missing resource answers null or 0.
HRSRC FindResource(HINSTANCE instance, const ResKey& name, const ResKey& type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
const void* LockResource(HGLOBAL loaded);
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);
inline bool FreeResource(HGLOBAL) { return false; }

// String table entry `id` into the buffer (at most size - 1 characters and a zero); answers
// the characters copied, 0 when there is none.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int size);
// Entry `index` (1-based) of string list `list`; false when there is none.
bool LoadIndString(HINSTANCE instance, int list, int index, std::string* out);

// Every resource of a library, for checks and tools.
struct ResourceInfo {
  ResKey type;
  ResKey name;
  std::string_view bytes;
};
std::vector<ResourceInfo> EnumResources(HINSTANCE instance);

}  // namespace plat
