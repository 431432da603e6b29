// The command numbers the menu layer knows itself: the popups it enables by their place in the
// menu bar, the Frame Step and Track Every entries, the tools, the window menu's entries and
// arrangements, and Print, which it greys while a run goes on. The layers above add their own
// (app/app_commands.h, world/world_commands.h) and use these.
#pragma once

#include <cstdint>

// The shell menus carry each command as its twin: the command with this bit.
constexpr int16_t kTwinBit = 0x4000;

constexpr int16_t cPrint = 178;
constexpr int16_t cDeleteFrameMenu = 1010;  // the popup of the frames that can be deleted
constexpr int16_t cDefineSubmenu = 1140;    // the Define menu's submenu entry
// Frame Step and Track Every: the base command opens the dialog ("Other..."), base + n sets n.
constexpr int16_t cFrameStepOther = 1400;
constexpr int16_t cFrameStep1 = 1401, cFrameStep2 = 1402, cFrameStep4 = 1404, cFrameStep8 = 1408,
                  cFrameStep16 = 1416;
constexpr int16_t cLastFrameStep = 1499;
constexpr int16_t cTrackEveryOther = 1500;
constexpr int16_t cTrackEvery1 = 1501, cTrackEvery2 = 1502, cTrackEvery4 = 1504, cTrackEvery8 = 1508,
                  cTrackEvery16 = 1516, cTrackEvery32 = 1532;
constexpr int16_t cLastTrackEvery = 1599;
constexpr int16_t cTrackNone = 1599;  // "Off"
// The tools (always enabled).
constexpr int16_t cFirstTool = 2000, cLastTool = 2999;
// The window menu: its document entries (the first window's, up to ten) and its arrangements.
constexpr int16_t cFirstWindowEntry = 3225, cLastWindowEntry = 3234;
constexpr int16_t cCascade = 7951, cTile = 7952, cArrangeIcons = 7953;
