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
//   kRtMenu: a menu body: u16 count n, then n entries: u16 flags (kMenu...), u16 id (0 for
//            popups and separators), u8 length, the text; a popup entry is followed at once by
//            its own menu body
//   kRtAccelerator: u16 count n, then n entries: u8 flags (kAccel...), u16 virtual key, u16 id
//   kRtDialog: u16 x, y, width, height (dialog units), u16 font points, u8 length + font name,
//            u8 length + caption, u16 count n, then n controls: u8 kind (DialogControlKind),
//            u8 flags (kControl...), i16 id, u16 x, y, width, height, u8 length + text
//   "DESC": a dialog description: the characters of one string, no terminator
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
inline constexpr const char* kDescriptionType = "DESC";

// Controls of a dialog template.
enum DialogControlKind : uint8_t {
  kControlStatic = 1, kControlEdit = 2, kControlButton = 3, kControlCheck = 4, kControlRadio = 5,
  kControlGroup = 6, kControlCombo = 7, kControlScrollBar = 8, kControlBitmapButton = 9, kControlList = 10
};
inline constexpr const char* kDialogControlNames[] = {
    "", "static", "edit", "button", "check", "radio", "group", "combo", "scrollbar", "bitmapbutton", "listbox"};
inline uint8_t DialogControlKindOf(const char* name) {
  for (uint8_t k = 1; k < sizeof kDialogControlNames / sizeof *kDialogControlNames; ++k) {
    const char* a = kDialogControlNames[k];
    const char* b = name;
    while (*a && *a == *b) ++a, ++b;
    if (*a == 0 && *b == 0) return k;
  }
  return 0;
}
inline constexpr uint8_t kControlDefault = 0x01;
inline constexpr uint8_t kControlHidden = 0x02;
inline constexpr uint8_t kControlDisabled = 0x04;

// Menu entry flags, as the resource library stores them.
inline constexpr uint16_t kMenuGrayed = 0x0001;
inline constexpr uint16_t kMenuChecked = 0x0008;
inline constexpr uint16_t kMenuPopup = 0x0010;
inline constexpr uint16_t kMenuSeparator = 0x0800;
// Accelerator flags, as the resource library stores them.
inline constexpr uint8_t kAccelVirtKey = 0x01;
inline constexpr uint8_t kAccelShift = 0x04;
inline constexpr uint8_t kAccelControl = 0x08;
inline constexpr uint8_t kAccelAlt = 0x10;

}  // namespace plat
