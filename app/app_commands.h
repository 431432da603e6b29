// The command numbers of the framework's own menus (File, Edit, Help) that the application,
// its documents, views and windows answer. The menu bar of the resources names the same
// numbers (its shell menus as their twins); the menu layer's own (tools, the window menu,
// Print) are in toolbox/command_numbers.h.
#pragma once

#include <cstdint>

#include "toolbox/command_numbers.h"

constexpr int16_t cMemoryInformation = 1;  // the framework's about dialog
// File: a new document (10 to 19), an opened one (20 to 29).
constexpr int16_t cNew = 10;
constexpr int16_t cLastNew = 19;
constexpr int16_t cOpen = 20;
constexpr int16_t cLastOpen = 29;
constexpr int16_t cSave = 30;
constexpr int16_t cClose = 31;
constexpr int16_t cSaveAs = 32;
constexpr int16_t cSaveCopy = 33;
constexpr int16_t cNoCommand = 35;  // enabled, answered with nothing
constexpr int16_t cQuit = 36;
constexpr int16_t cQuitFromFrame = 600;  // the quit the frame's close posts
// Edit.
constexpr int16_t cUndo = 101;
constexpr int16_t cCut = 103;
constexpr int16_t cCopy = 104;
constexpr int16_t cPaste = 105;
constexpr int16_t cClear = 106;
constexpr int16_t cSelectAll = 110;
constexpr int16_t cFont = 11200;
// Help.
constexpr int16_t cHelpIndex = 901;
constexpr int16_t cHelpUsing = 911;
constexpr int16_t cHelpKeyboard = 912;
constexpr int16_t cHelpSearch = 913;
constexpr int16_t cHelpOnHelp = 921;
constexpr int16_t cAbout = 931;
