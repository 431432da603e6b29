// The program's entry and exit: the refusal of a second instance, the module initialisers in
// their fixed order (the application module last), the application object and its frame, the
// splash until the first idle moment, the hand-over to the event loop, and the shut-down in
// reverse order. The session driver of the tests starts the program through StartProgram.
#pragma once

#include <string>
#include <vector>

#include "program/skapp.h"
#include "platform/platform_types.h"

// The message of a refused second instance, and the program's caption.
inline constexpr const char* kAlreadyRunningText = "You already have SK running on your machine";
inline constexpr const char* kProgramCaption = "Skelvar II";

// The splash window's size, and its painting: white, picture 1201 of the resource library
// above the two notice lines, a rule between them.
inline constexpr int kSplashWidth = 214, kSplashHeight = 324;
void PaintSplash(plat::HWND window, plat::HDC dc);

// Runs every module initialiser in order; answers nothing, raises a failure of the module
// that could not start.
void InitAllModules();
void TermAllModules();
// The initialisers run so far, by name, in their order.
const std::vector<std::string>& InitialisedModules();

// Start-up up to the hand-over: modules, the application, its frame (hidden until the first
// idle moment), the palettes and the splash. `startDocument` is opened at the first idle
// moment (empty: a new untitled world). A failure is shown with its cause and answers null,
// everything made is shut down again.
TMainApp* StartProgram(const std::string& startDocument, int showState);
// The event loop until the program quits; answers the exit status.
int RunProgram();
// Frees the application, its frame and the modules, in reverse order.
void ShutDownProgram();

// The whole program: the command line's first argument is the document; "--version" and
// "--help" print one line and end. Answers the exit status.
int SkMain(int argc, char** argv);
