// Steps the scenarios share, each as a user takes it: a document saved or opened under a name
// typed into the file dialog, the text of a field or a message copied as a user copies it, a
// window that a step opens found among the program's windows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/xsession/sk_screen.h"

namespace xs {

// File > Save As (or Open with `item` "o"), the name typed into the dialog, Enter; waits
// until the dialog has gone.
inline void FileDialog(const Sk& sk, const std::string& item, const std::string& title, const std::string& path) {
  ASSERT_TRUE(ChooseMenu(sk, 'f', item));
  ASSERT_TRUE(sk.WaitForWindow(title));
  sk.WaitForActive(title);
  sk.WaitIdle();
  Type(path);
  Keys("Return");
  ASSERT_TRUE(sk.WaitForNoWindow(title));
}

// The text of the field that has the focus: selected and copied.
inline std::string FocusedFieldText() {
  Keys("ctrl+a");
  Keys("ctrl+c");
  std::string text;
  WaitUntil([&] { return !(text = ClipboardText()).empty(); }, "the field's text on the clipboard", ms(5000));
  return text;
}

// A window of the program (other than the frame) that is not among `before`: the dialog or
// the message a step opened; an empty one when none came within `bound`.
inline Window WaitForNewWindow(const Sk& sk, const std::vector<Window>& before, ms bound = kDefaultWait) {
  Window found;
  WaitUntil(
      [&] {
        const unsigned long frame = sk.Frame().id;
        for (const Window& now : sk.Windows())
          if (!now.popup && now.id != frame &&
              std::none_of(before.begin(), before.end(), [&](const Window& b) { return b.id == now.id; }))
            return bool(found = now);
        return false;
      },
      "a new window of the program", bound);
  return found;
}

// The text of the message box that has the focus (its caption and text), copied with Ctrl+C.
inline std::string MessageText(const std::string& mustHold = "") {
  std::string text;
  ClipboardText();
  WaitUntil(
      [&] {
        Keys("ctrl+c");
        text = ClipboardText();
        return !text.empty() && text.find(mustHold) != std::string::npos;
      },
      "the message's text on the clipboard", ms(5000));
  return text;
}

}  // namespace xs

namespace xs {

// A point of a dialog given in its template's units, the dialog's window `dialog` shown at the
// template's size `units` (its client area spans the template).
inline QPoint DialogPoint(const Window& dialog, QSize units, QPointF at) {
  return dialog.rect.topLeft() + QPoint(int(at.x() * dialog.rect.width() / units.width()),
                                        int(at.y() * dialog.rect.height() / units.height()));
}

}  // namespace xs

namespace xs {

// Entry `entry` of a drop-down at `item` chosen from its open list with the keyboard.
inline void ChooseListEntry(const Sk& sk, QPoint item, int entry) {
  Click(item);
  ASSERT_TRUE(sk.WaitForPopup(ms(5000))) << "the drop-down's list";
  Keys("Home");
  for (int i = 0; i < entry; ++i) Keys("Down");
  Keys("Return");
  EXPECT_TRUE(sk.WaitForNoPopup(ms(5000)));
  sk.WaitIdle();
}

// The pixels of the colour (its red, green and blue) in the image.
inline int CountOf(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

}  // namespace xs
