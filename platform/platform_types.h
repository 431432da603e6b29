// Basic types, handles and constants of the platform layer.
// Handles are small nonzero numbers so that the program can keep them in the 16-bit fields of
// its records; numeric values the program stores or compares are fixed.
#pragma once

#include <cstdint>

// Window and module handles are distinct pointer types shared with the message box and
// resource headers; the other handles are small integers.
struct HWND__;
struct HINSTANCE__;

namespace plat {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LONG = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

using HANDLE = uint32_t;
using HWND = ::HWND__*;
using HDC = HANDLE;
using HGDIOBJ = HANDLE;
using HPEN = HANDLE;
using HBRUSH = HANDLE;
using HFONT = HANDLE;
using HBITMAP = HANDLE;
using HRGN = HANDLE;
using HMETAFILE = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HINSTANCE = ::HINSTANCE__*;
using HMENU = HANDLE;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct POINT {
  int x = 0, y = 0;
  bool operator==(const POINT&) const = default;
};
struct SIZE {
  int cx = 0, cy = 0;
  bool operator==(const SIZE&) const = default;
};
struct RECT {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const RECT&) const = default;
};

constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) { return int(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xFF); }

constexpr WORD LOWORD(uint32_t v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(uint32_t v) { return WORD((v >> 16) & 0xFFFF); }
constexpr uint32_t MAKELONG(WORD lo, WORD hi) { return uint32_t(lo) | (uint32_t(hi) << 16); }

}  // namespace plat
