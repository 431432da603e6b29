// The resource file: one file holding every resource of the resource library, written by the
// resource compiler and read by the platform's loader. All numbers little-endian.
//
//   header:    "SKRS", u16 version (1), u16 zero, u32 entry count
//   entry:     type key, name key, u32 offset, u32 size  (offset from the start of the file)
//   key:       u8 kind; kind 0: i32 number; kind 1: u8 length, that many bytes of text
//   data:      the resources' bytes, each where its entry says
//
// Resource types: the standard ones are numbers (kRtString ...), typed resources of the
// program are their four-character text ("errs", "HIER"), string lists have type "STRL"
// with the list number as name. Layouts of the program's own resources:
//   "STRL": u16 count n, then n entries (index 1 to n): u8 length, the characters
//   kRtString: the characters of one string table entry, no terminator
#pragma once

#include <cstdint>

namespace plat {

inline constexpr char kResourceMagic[4] = {'S', 'K', 'R', 'S'};
inline constexpr uint16_t kResourceVersion = 1;
inline constexpr int kResourceHeaderSize = 12;

enum ResourceKeyKind : uint8_t { kKeyNumber = 0, kKeyText = 1 };

inline constexpr int32_t kRtCursor = 1;
inline constexpr int32_t kRtBitmap = 2;
inline constexpr int32_t kRtIcon = 3;
inline constexpr int32_t kRtMenu = 4;
inline constexpr int32_t kRtDialog = 5;
inline constexpr int32_t kRtString = 6;
inline constexpr int32_t kRtAccelerator = 9;
inline constexpr int32_t kRtRcData = 10;

inline constexpr const char* kStringListType = "STRL";

}  // namespace plat
