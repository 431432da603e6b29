// The MDI frame: the program's main window. Its client holds the document windows. It turns
// menu commands into command objects, remembers its placement in sk.ini [Init], installs the
// menu set the menu layer chooses (message 2024), forwards its activation to the active child
// and makes its close box a quit command.
#pragma once

#include "platform/window.h"

#include <string>

class TSKMDIFrame {
 public:
  static constexpr const char* kClassName = "TSKMDIFrame";
  // Reads the placement from sk.ini; the window is made by Create.
  explicit TSKMDIFrame(const char* title);
  // Destroys the window, which writes the placement. The frame belongs to its window: when
  // the window is destroyed first, the frame goes with it.
  ~TSKMDIFrame();
  TSKMDIFrame(const TSKMDIFrame&) = delete;
  TSKMDIFrame& operator=(const TSKMDIFrame&) = delete;

  int16_t fPlaceX = 0, fPlaceY = 0, fPlaceW = 640, fPlaceH = 480;
  plat::HWND fHWindow = nullptr;
  plat::HWND fClient = nullptr;

  // Makes the hidden frame with the "SHELL" menu and its client, and moves it to the
  // placement; false when it cannot be made.
  bool Create();
  // Activates the first window of document `index` (0-based): a minimised one is shown
  // maximised or normal as document windows are shown, then focused.
  void ActivateDocumentWindow(int index);
  plat::LRESULT WndProc(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp);

  static TSKMDIFrame* Of(plat::HWND hwnd);

 private:
  void WritePlacement();
  void Command(plat::UINT id);
  std::string fTitle;
  bool fPlacementWritten = false;
  bool fDeleting = false;
};

extern TSKMDIFrame* gMainFrame;

// The About box (command 931); filled by the dialogs, nothing until they exist.
extern void (*gShowAboutBox)();
// Stops a running simulation before the frame's close makes its quit command; filled by the
// run machinery, nothing until it exists.
extern void (*gStopRunningSimulation)();

// The picture filters of the old picture format are not on this platform: both calls fail
// as an unusable filter does, before any temporary file is written (file not found, -43).
[[noreturn]] void ExportPictThroughFilter(const void* metafilePicture);
[[noreturn]] void ImportPictThroughFilter(const void* pictData);

// Makes the frame, makes it the application's main window and answers its window.
plat::HWND CreateFrameWindow(const char* title);
