// What a user of sk sees on the screen and reaches with the mouse and the keyboard: the active
// world window found by its caption, its tool strip's buttons by their place on the strip, the
// main view, the frame indicator's buttons, and menu items chosen by the menus' mnemonics.
#pragma once

#include "tests/xsession/xsession.h"

namespace xs {

// The strip's buttons by their top in pixels from the strip's top (each 29 x 20).
namespace strip {
constexpr int kRun = 0, kRewind = 20, kArrow = 44, kRotate = 64, kZoom = 84, kText = 104, kRectangles = 128,
              kCircle = 148, kPolygon = 168, kPassive = 192, kRealPassive = 212, kActive = 232, kPins = 252,
              kMisc = 276;
}

// The world window that has the active caption (its title band in the active caption colour),
// as a user sees it: where its caption, tool strip, main view and frame indicator are.
struct WorldWindow {
  QRect caption;  // the active caption band
  QRect content;  // below the caption: strip, view and scroll bars
  QRect view;     // the main view: right of the strip, above the scroll bar row
  QRect indicator;  // the frame indicator's number box in the scroll bar row
  explicit operator bool() const { return !caption.isEmpty(); }

  // The centre of the strip's button at `top`; `cell` > 0 is the popup cell of a group.
  QPoint Tool(int top, int cell = 0) const;
  // A point of the main view, from its top left.
  QPoint At(int x, int y) const { return view.topLeft() + QPoint(x, y); }
  // The frame indicator's buttons, left to right.
  QPoint Rewind() const;
  QPoint RunStop() const;
  QPoint StepBack() const;
  QPoint StepForward() const;
};

// The active world window within `area` of the screen image, or an empty one.
WorldWindow FindWorldWindow(const QImage& screen, QRect area);
// Waits until the frame shows an active world window (titled `title` when not empty: the
// caption's text cannot be read from pixels, so the title is checked against the frame's own
// title, which carries the maximised document's name, only where that applies).
WorldWindow WaitForWorldWindow(const Sk& sk, ms bound = kDefaultWait);

// Chooses a menu item as a keyboard user does: Alt with the menu's underlined letter, then the
// item's underlined letter (or a sequence such as "Down Down Return"); waits until the menu
// has shown and closed again. False (and a failure) when the menu did not drop down.
bool ChooseMenu(const Sk& sk, char menu, const std::string& item);

// A menu item that places a gadget (a meter from Measure, an input from Define, a button):
// the mouse is moved to `at` of the screen, the item chosen, and once the gadget shows at the
// mouse (it follows the mouse until a click) a click there puts its top-left corner there.
// The program is not idle while the gadget follows the mouse, so nothing waits for that.
// False (and a failure) when the menu did not drop down or no gadget showed.
bool ChooseMenuAndPlace(const Sk& sk, const WorldWindow& w, char menu, const std::string& item, QPoint at);

// Selects a tool: a click on its strip button, or for a group's later entry a press on the
// button, a drag to the right into the popup's cell and a release there.
void ChooseTool(const Sk& sk, const WorldWindow& w, int top, int cell = 0);

// A rectangle drawn with the rectangle tool, dragged from one point of the main view to
// another (view pixels from its top left).
void DrawRectangle(const Sk& sk, const WorldWindow& w, QPoint from, QPoint to);

// A menu item that asks for a file: the item chosen, the path typed into the file dialog
// titled `title` and taken with Enter; true once the dialog has closed and the file is there.
bool ChooseFile(const Sk& sk, char menu, const std::string& item, const std::string& title, const std::string& path);
inline bool SaveAs(const Sk& sk, const std::string& path) { return ChooseFile(sk, 'f', "a", "Save", path); }

// True when the two images differ within the rectangle (screen coordinates).
bool Changed(const QImage& before, const QImage& after, QRect area);

}  // namespace xs
