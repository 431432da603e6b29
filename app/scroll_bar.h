// The scroll bar control of the world window's scroll bar views: its own line and page steps,
// a position always inside its range, and a transfer of range and position.
#pragma once

#include "platform/scrollbar.h"

#include <cstdint>

class TSSScrollBar {
 public:
  // A bar at the place; a vertical one with width 0 takes the system's scroll bar width, a
  // horizontal one with height 0 its height. The range is 0 to 100 once made.
  static TSSScrollBar* NewScrollBar(plat::HWND parent, int identifier, int x, int y, int width, int height,
                                    bool horizontal);
  virtual ~TSSScrollBar();
  TSSScrollBar(const TSSScrollBar&) = delete;
  TSSScrollBar& operator=(const TSSScrollBar&) = delete;

  plat::HWND fHWindow = nullptr;
  int16_t fLineStep = 1;
  int16_t fPageStep = 10;

  void ScrollBarGetRange(int16_t& minimum, int16_t& maximum) const;
  int16_t ScrollBarGetPos() const;
  void ScrollBarSetRange(int16_t minimum, int16_t maximum);
  // Clamped into the range; the control is redrawn only when the position changes.
  virtual void ScrollBarSetValue(int16_t position);
  int16_t ScrollBarDeltaPos(int16_t delta);
  // A scroll notification's code and thumb position.
  virtual void HandleScroll(int code, int16_t thumb);
  enum : int16_t { kTransferGet = 0, kTransferSet = 1 };
  // Buffer: minimum, maximum, position (signed 16-bit each); answers its size, 6.
  int ScrollBarTransfer(int16_t* buffer, int16_t direction);
  // The bar whose control is the window, or null: the parent's scroll notifications reach it.
  static TSSScrollBar* FromWindow(plat::HWND control);

 protected:
  TSSScrollBar() = default;
  // Makes the control for a bar of a derived class; false when the window cannot be made.
  bool CreateControl(plat::HWND parent, int identifier, int x, int y, int width, int height, bool horizontal);
};
