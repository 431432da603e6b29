// A small window to draw into, and pixel helpers.
#pragma once

#include "platform/gdi.h"
#include "platform/window.h"
#include "qt_app.h"

#include <QImage>

#include <gtest/gtest.h>

namespace plat::test {

inline LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

inline void registerPlainClass() {
  TestApp();
  static bool done = false;
  if (done) return;
  WNDCLASS wc;
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "TestPlain";
  RegisterClass(&wc);
  done = true;
}

// Registers a window class of the test's own (again is harmless: the first one stays).
inline void registerTestClass(const char* name, WNDPROC proc) {
  TestApp();
  WNDCLASS wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

// A 64 by 48 pixel client area, white, with a DC on it.
class Canvas : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPlainClass();
    hwnd = CreateWindow("TestPlain", "canvas", WS_POPUP, 10, 10, 64, 48, 0, 0, 0, nullptr);
    ASSERT_NE(hwnd, nullptr);
    dc = GetDC(hwnd);
    RECT r{0, 0, 64, 48};
    FillRect(dc, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
  }
  void TearDown() override {
    ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);
  }
  QRgb px(int x, int y) const {
    POINT o = ClientOrigin(hwnd);
    return WindowImage(hwnd)->pixel(x + o.x, y + o.y) & 0xFFFFFF;
  }
  bool black(int x, int y) const { return px(x, y) == 0; }
  // Pixels that are not white.
  int inked() const {
    int n = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) n += px(x, y) != 0xFFFFFF;
    return n;
  }
  QRect inkBox() const {
    QRect b;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        if (px(x, y) != 0xFFFFFF) b |= QRect(x, y, 1, 1);
    return b;
  }
  QImage client() const {
    POINT o = ClientOrigin(hwnd);
    return WindowImage(hwnd)->copy(o.x, o.y, 64, 48);
  }
  HWND hwnd = 0;
  HDC dc = 0;
};

}  // namespace plat::test
