// A window with a drawing port over it, current for the test, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/platform/qt_app.h"
#include "toolbox/object.h"
#include "toolbox/port.h"
#include "toolbox/text.h"

namespace drawing_test {

inline plat::LRESULT plainProc(plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
  return plat::DefWindowProc(h, m, w, l);
}

// A stand-in for the framework's document view (class 605) or any other view.
class FakeView : public NonAbstractObject {
 public:
  explicit FakeView(bool document) : document_(document) {}
  // A document view answers to the document window's class id as well as to the ids of its base;
  // any other view answers to the base ids only.
  bool IsMember(int16_t id) const override { return (document_ && id == kDocumentWindowClassId) || NonAbstractObject::IsMember(id); }

 private:
  bool document_;
};

// The public fields are the answers to the port's questions, so a test can change them between
// calls. The pointers are not owned: whoever sets them keeps them alive.
class FakeOwner : public SKPortOwner {
 public:
  plat::HWND PortWindow() const override { return hwnd; }
  bool IsMovable() const override { return movable; }
  bool IsSizable() const override { return sizable; }
  SKPortOwner* ParentOwner() const override { return parent; }
  NonAbstractObject* AttachedView() const override { return view; }
  plat::HWND hwnd = nullptr;
  bool movable = true, sizable = true;
  SKPortOwner* parent = nullptr;
  NonAbstractObject* view = nullptr;
};

inline plat::HWND makeWindow(plat::DWORD style, int x, int y, int w, int h, plat::HWND parent = nullptr) {
  TestApp();
  // Shared by all callers in the program, so the class is registered and the drawing and font
  // set-up run once, on the first window.
  static bool registered = false;
  if (!registered) {
    plat::WNDCLASS wc;
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "DrawingTest";
    plat::RegisterClass(&wc);
    registered = true;
    skInitDrawing();
    skInitFontCache();
  }
  return plat::CreateWindow("DrawingTest", "test", style, x, y, w, h, parent, 0, 0, nullptr);
}

// A 120 by 100 client area, white, its port current.
class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.hwnd = makeWindow(plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 120, 100);
    ASSERT_NE(owner.hwnd, nullptr);
    // The window must exist by now, because the port reaches it through owner. Painting through
    // gDraw.dc has to wait until the port is current.
    port = skNewViewPort(nullptr, &owner);
    skLinkViewPort(port);
    skSetPort(port);
    plat::PatBlt(gDraw.dc, 0, 0, 120, 100, plat::WHITENESS);
  }
  void TearDown() override {
    // The port goes first, while its owner still has a live window.
    skDisposeViewPort(port, 1);
    plat::DestroyWindow(owner.hwnd);
  }
  QRgb px(int x, int y) const {
    plat::POINT o = plat::ClientOrigin(owner.hwnd);
    // The image includes the window's frame, so the client origin is added. The mask drops alpha,
    // which makes white compare as 0xFFFFFF.
    return plat::WindowImage(owner.hwnd)->pixel(x + o.x, y + o.y) & 0xFFFFFF;
  }
  int inked() const {
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 120; ++x) n += px(x, y) != 0xFFFFFF;
    return n;
  }
  // The smallest box around all pixels that are not white, or a null rectangle if there are none.
  // Ink at (3, 4) and (10, 6) gives x 3, y 4, width 8, height 3.
  QRect inkBox() const {
    QRect b;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 120; ++x)
        if (px(x, y) != 0xFFFFFF) b |= QRect(x, y, 1, 1);
    return b;
  }
  QImage client() const {
    plat::POINT o = plat::ClientOrigin(owner.hwnd);
    return plat::WindowImage(owner.hwnd)->copy(o.x, o.y, 120, 100);
  }
  // Reaches from -1000 to 1999 both ways, so the client is still covered when a test has shifted
  // the origin by a few hundred units.
  void clear() { plat::PatBlt(gDraw.dc, -1000, -1000, 3000, 3000, plat::WHITENESS); }
  FakeOwner owner;
  SKViewPort* port = nullptr;
};

}  // namespace drawing_test
