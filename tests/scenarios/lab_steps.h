// Steps the physics scenarios share, each done as a user does it: a field's text read by
// copying it, a dialog's items clicked where its template places them, File > Save As and
// File > Export Meter Data with a frame range typed into the export's own fields, the exported
// rows read as a spreadsheet reads them, the world's settings from the World menu, and steps
// the program does not offer yet run under an expected-failure mark that leaves no menu open.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/xsession/expected_failure.h"
#include "tests/xsession/sk_screen.h"
#include "tests/scenarios/user_steps.h"

namespace lab {

using namespace xs;

// A dialog made from a template of `width` by `height` dialog units: its items' places on the
// screen. The client area is the template's size in units, scaled by the dialog's font, and
// three pixels of frame on every side.
struct Dialog {
  Window window;
  double sx = 1, sy = 1;
  Dialog() = default;
  Dialog(Window w, int width, int height)
      : window(w), sx((w.rect.width() - 6) / double(width)), sy((w.rect.height() - 6) / double(height)) {}
  explicit operator bool() const { return bool(window); }
  // The point `dx` units into the item at (x, y) of the template, halfway down its height.
  QPoint Item(int x, int y, int h, int dx = 10) const {
    return window.rect.topLeft() + QPoint(int(std::lround((x + dx) * sx)), int(std::lround((y + h / 2.0) * sy)));
  }
  // Clicks into the edit field at (x, y) and types the text over what it held.
  void Fill(int x, int y, const std::string& text) const {
    Click(Item(x, y, 12));
    Keys("ctrl+a");
    Type(text);
  }
  // The edit field's text.
  std::string Read(int x, int y) const {
    Click(Item(x, y, 12));
    return FocusedFieldText();
  }
};

// The rectangle holding every pixel that differs between the two images within `area`.
inline QRect ChangedRect(const QImage& before, const QImage& after, QRect area) {
  QRect found;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) found |= QRect(x, y, 1, 1);
  return found;
}

// Waits for the dialog titled `title` and makes it the place input goes to.
inline Dialog WaitForDialog(const Sk& sk, const std::string& title, int width, int height, ms bound = kDefaultWait) {
  Window w = sk.WaitForWindow(title, bound);
  if (!w) return {};
  sk.WaitForActive(title, ms(5000));
  sk.WaitIdle();
  return Dialog(sk.FindWindow(title), width, height);
}

// OK with the Return key; the dialog goes away.
inline bool PressOk(const Sk& sk, const std::string& title) {
  Keys("Return");
  return sk.WaitForNoWindow(title);
}

// Whether the check box whose square's centre is at `box` shows its check mark.
inline bool Checked(QPoint box) {
  const QImage square = Grab(QRect(box - QPoint(3, 3), QSize(7, 7)));
  for (int y = 0; y < square.height(); ++y)
    for (int x = 0; x < square.width(); ++x)
      if (qGray(square.pixel(x, y)) < 128) return true;
  return false;
}

// File > Save As, the name typed into the dialog's name field, with "Save the recorded
// frames" checked when asked, Enter; the file is written (SaveAs of sk_screen.h without frames).
inline bool SaveAs(const Sk& sk, const std::string& path, bool withFrames) {
  if (!ChooseMenu(sk, 'f', "a")) return false;
  Window dialog = sk.WaitForWindow("Save");
  if (!dialog) return false;
  sk.WaitForActive("Save");
  sk.WaitIdle();
  // The check box, when the world has frames to save, in the dialog's last row.
  if (withFrames) {
    const QPoint box(dialog.rect.left() + 18, dialog.rect.bottom() - 22);
    if (!Checked(box)) Click(box + QPoint(40, 0));
    sk.WaitIdle();
    if (!Checked(box)) return false;
    Click(QPoint(dialog.rect.left() + 300, dialog.rect.bottom() - 80));  // back to the name field
  }
  Keys("ctrl+a");
  Type(path);
  Keys("Return");
  if (!sk.WaitForNoWindow("Save")) return false;
  const bool written = bool(WaitForFile(path));
  sk.WaitIdle();
  return written;
}

// File > Export Meter Data: the first and last frame typed into the export's fields below the
// file list, the file's name into its name field, Save. The file's text, or nullopt.
// The export dialog's frame fields: its rows at the bottom of the file dialog, left aligned.
inline QPoint FirstFrameField(const Window& dialog) { return {dialog.rect.left() + 120, dialog.rect.bottom() - 60}; }
inline QPoint LastFrameField(const Window& dialog) { return {dialog.rect.left() + 120, dialog.rect.bottom() - 32}; }

// With `first` below 0 the range the dialog proposes (every recorded frame) is kept.
inline std::optional<std::string> ExportMeterData(const Sk& sk, const std::string& path, int first, int last) {
  if (!ChooseMenu(sk, 'f', "e")) return std::nullopt;
  Window dialog = sk.WaitForWindow("Export Meter Data");
  if (!dialog) return std::nullopt;
  sk.WaitForActive("Export Meter Data");
  sk.WaitIdle();
  if (first >= 0) {
    Click(FirstFrameField(dialog));
    Keys("ctrl+a");
    Type(std::to_string(first));
    Click(LastFrameField(dialog));
    Keys("ctrl+a");
    Type(std::to_string(last));
  }
  // The name field, above the type row.
  Click(QPoint(dialog.rect.left() + 300, dialog.rect.bottom() - 132));
  Keys("ctrl+a");
  Type(path);
  Save(GrabScreen(), "export-dialog");
  Keys("Return");
  if (!sk.WaitForNoWindow("Export Meter Data", ms(60000))) return std::nullopt;
  std::optional<std::string> text = WaitForFile(path, ms(60000));
  sk.WaitIdle();
  return text;
}

// The export as a spreadsheet reads it: lines at CR LF, cells at TAB.
struct Table {
  std::vector<std::vector<std::string>> rows;
  bool ended = false;  // the last line ends with CR LF
  // The rows of numbers (every cell a number), from the first of them on.
  std::vector<std::vector<double>> Numbers() const {
    std::vector<std::vector<double>> out;
    for (const auto& row : rows) {
      std::vector<double> values;
      bool all = !row.empty();
      for (const std::string& cell : row) {
        char* end = nullptr;
        const double v = std::strtod(cell.c_str(), &end);
        if (cell.empty() || *end != 0) {
          all = false;
          break;
        }
        values.push_back(v);
      }
      if (all) out.push_back(values);
    }
    return out;
  }
  // The cells of the numeric rows as they were printed.
  std::vector<std::vector<std::string>> NumberTexts() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : rows) {
      bool all = !row.empty();
      for (const std::string& cell : row) {
        char* end = nullptr;
        std::strtod(cell.c_str(), &end);
        if (cell.empty() || *end != 0) all = false;
      }
      if (all) out.push_back(row);
    }
    return out;
  }
};

inline Table Cells(const std::string& text) {
  Table t;
  t.ended = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
  const std::string body = t.ended ? text.substr(0, text.size() - 2) : text;
  size_t at = 0;
  while (at <= body.size() && !body.empty()) {
    size_t end = body.find("\r\n", at);
    if (end == std::string::npos) end = body.size();
    const std::string line = body.substr(at, end - at);
    std::vector<std::string> row;
    size_t cell = 0;
    for (;;) {
      size_t tab = line.find('\t', cell);
      row.push_back(line.substr(cell, tab == std::string::npos ? std::string::npos : tab - cell));
      if (tab == std::string::npos) break;
      cell = tab + 1;
    }
    t.rows.push_back(row);
    at = end + 2;
    if (end == body.size()) break;
  }
  return t;
}

// One column of the export's numeric rows (for one meter: its first field, then the others).
inline std::vector<double> ExportColumn(const std::string& text, size_t column) {
  std::vector<double> values;
  for (const std::vector<double>& row : Cells(text).Numbers()) values.push_back(row.at(column));
  return values;
}

// Half a unit of the last decimal a printed number shows (and a little for the binary
// rounding of a value that lies on the half).
inline double HalfLastDigit(const std::string& number) {
  size_t point = number.find('.');
  int decimals = 0;
  if (point != std::string::npos)
    while (point + 1 + decimals < number.size() && std::isdigit(static_cast<unsigned char>(number[point + 1 + decimals])))
      ++decimals;
  return 0.5 * std::pow(10.0, -decimals) * (1 + 1e-6);
}

// Steps the program does not offer yet, under an expected-failure mark; whatever they left
// open (a menu, a dialog) is closed again, so that the scenario can go on where it can.
inline void Missing(const Sk& sk, const std::string& reason, const std::function<void()>& steps) {
  ExpectedToFail(reason, steps);
  for (int i = 0; i < 3 && !sk.Popups().empty(); ++i) {
    Keys("Escape");
    sk.WaitForNoPopup(ms(1000));
  }
}

// A circle dragged out corner to corner with the circle tool; then the arrow, and a click at
// the circle's centre selects it.
inline void DrawCircle(const Sk& sk, const WorldWindow& w, QPoint corner, QPoint opposite) {
  ChooseTool(sk, w, strip::kCircle);
  sk.WaitIdle();
  Drag(w.At(corner.x(), corner.y()), w.At(opposite.x(), opposite.y()));
  sk.WaitIdle();
  ChooseTool(sk, w, strip::kArrow);
  Click(w.At((corner.x() + opposite.x()) / 2, (corner.y() + opposite.y()) / 2));
  sk.WaitIdle();
}

// A circle drawn as DrawCircle draws it, its mass typed into its dialog (a double click on it);
// it is selected again afterwards.
inline void DrawCircleOfMass(const Sk& sk, const WorldWindow& w, QPoint corner, QPoint opposite,
                             const std::string& mass) {
  DrawCircle(sk, w, corner, opposite);
  const QPoint centre = w.At((corner.x() + opposite.x()) / 2, (corner.y() + opposite.y()) / 2);
  DoubleClick(centre);
  Dialog body = WaitForDialog(sk, "Body", 224, 212);
  ASSERT_TRUE(body) << "a double click on the circle opens its dialog";
  body.Fill(80, 6, mass);  // "Mass"
  Keys("Tab");
  ASSERT_TRUE(PressOk(sk, "Body"));
  Click(centre);
  sk.WaitIdle();
}

// Run from the Run menu and nothing else: true when the run ends by itself within `bound` (the
// frame indicator holds still).
inline bool RunUntilItEnds(const Sk& sk, const WorldWindow& w, ms bound) {
  if (!ChooseMenu(sk, 'r', "r")) return false;
  return WaitUntil(
      [&] {
        const QImage a = Grab(w.indicator);
        std::this_thread::sleep_for(ms(700));
        return Grab(w.indicator) == a;
      },
      "the run ends by itself", bound);
}

// Runs the world from the Run menu for about `seconds` of wall time and stops it.
inline void RunFor(const Sk& sk, double seconds) {
  ChooseMenu(sk, 'r', "r");
  std::this_thread::sleep_for(ms(int(seconds * 1000)));
  ChooseMenu(sk, 'r', "s");
  sk.WaitIdle();
}

// ---- The world's settings from the World menu -------------------------------------------------
// World > Gravity...: uniform gravity downwards of g.
inline void SetGravity(const Sk& sk, const std::string& g) {
  ASSERT_TRUE(ChooseMenu(sk, 'w', "v")) << "World > Gravity...";
  Dialog d = WaitForDialog(sk, "Gravity", 224, 108, ms(3000));
  ASSERT_TRUE(d) << "the Gravity dialog";
  Click(d.Item(8, 20, 12));  // "Uniform, downwards"
  d.Fill(80, 34, g);         // "Acceleration g"
  Save(GrabScreen(), "gravity");
  ASSERT_TRUE(PressOk(sk, "Gravity"));
}

// World > Simulation Settings... with the custom accuracy chosen and its part shown: the dialog.
inline Dialog OpenCustomSettings(const Sk& sk) {
  if (!ChooseMenu(sk, 'w', "l")) {
    ADD_FAILURE() << "World > Simulation Settings...";
    return {};
  }
  Dialog d = WaitForDialog(sk, "Simulation settings", 232, 84, ms(3000));
  if (!d) {
    ADD_FAILURE() << "the Simulation settings dialog";
    return {};
  }
  Click(d.Item(116, 34, 12));  // "Custom"
  sk.WaitIdle();
  // A custom accuracy shows the method and the time step; "More..." when it does not yet.
  Dialog more = WaitForDialog(sk, "Simulation settings", 232, 84, ms(3000));
  if (more.window.rect.height() < d.window.rect.height() + 20) Click(d.Item(8, 66, 14));
  sk.WaitIdle();
  return d;
}

// Types the value into the field at `fieldTop` once the check box at `checkTop` (the value
// follows the engine's suggestion) is off.
inline void FillUnsuggested(const Sk& sk, const Dialog& d, int checkTop, int fieldTop, const std::string& value) {
  const QPoint suggested = d.Item(8, checkTop, 12, 0) + QPoint(6, 0);
  if (Checked(suggested)) Click(d.Item(8, checkTop, 12, 40));
  sk.WaitIdle();
  d.Fill(80, fieldTop, value);
}

// OK of the simulation settings; the dialog goes away.
inline void CloseSettings(const Sk& sk, const Dialog& d, const std::string& step) {
  Save(GrabScreen(), step);
  Keys("Tab");
  Click(d.Item(132, 66, 14, 21));  // OK
  ASSERT_TRUE(sk.WaitForNoWindow("Simulation settings"));
}

// World > Simulation Settings...: Runge-Kutta with a fixed time step of `dt` between frames.
inline void FixTimeStep(const Sk& sk, const std::string& dt) {
  Dialog d = OpenCustomSettings(sk);
  ASSERT_TRUE(d);
  Click(d.Item(144, 100, 12));  // "Runge-Kutta"
  Click(d.Item(8, 116, 12));    // "Fixed time step"
  FillUnsuggested(sk, d, 148, 132, dt);  // "Time step"
  CloseSettings(sk, d, "simulation-settings");
}

// World > Simulation Settings...: a custom accuracy with the tolerance (how far a contact may
// sink, among others) typed in rather than the engine's suggestion.
inline void SetTolerance(const Sk& sk, const std::string& tolerance) {
  Dialog d = OpenCustomSettings(sk);
  ASSERT_TRUE(d);
  FillUnsuggested(sk, d, 180, 164, tolerance);  // "Tolerance"
  CloseSettings(sk, d, "tolerance");
}

// World > Units and Numbers...: the number of digits the world's numbers show (its letter is
// Scroll Bars' too, so the second press of it goes on to it).
inline void SetDigits(const Sk& sk, const std::string& digits) {
  ASSERT_TRUE(ChooseMenu(sk, 'w', "b b Return")) << "World > Units and Numbers...";
  Dialog d = WaitForDialog(sk, "Units and numbers", 232, 112, ms(3000));
  ASSERT_TRUE(d) << "the Units and numbers dialog";
  d.Fill(80, 6, digits);  // "Digits"
  Keys("Tab");
  ASSERT_TRUE(PressOk(sk, "Units and numbers"));
}

// World > Simulation Settings...: the Standard accuracy preset.
inline void ChooseStandardPreset(const Sk& sk) {
  ASSERT_TRUE(ChooseMenu(sk, 'w', "l")) << "World > Simulation Settings...";
  Dialog d = WaitForDialog(sk, "Simulation settings", 232, 84, ms(3000));
  ASSERT_TRUE(d) << "the Simulation settings dialog";
  Click(d.Item(116, 20, 12));  // "Standard"
  Save(GrabScreen(), "simulation-settings");
  Click(d.Item(132, 66, 14, 21));  // OK
  ASSERT_TRUE(sk.WaitForNoWindow("Simulation settings"));
}

// The Stop conditions dialog's rows: formula fields and action popups, four to a page.
constexpr int kStopRowTop[4] = {24, 42, 60, 78};

// Chooses the action of the Stop conditions dialog's row from its popup: `action` entries down
// from the first, "Stop the run".
inline void ChooseStopAction(const Sk& sk, const Dialog& d, int row, int action) {
  Click(d.Item(194, kStopRowTop[row], 12, 49));
  ASSERT_TRUE(sk.WaitForPopup(ms(3000))) << "the action popup opens";
  Keys("Home");
  for (int i = 0; i < action; ++i) Keys("Down");
  Keys("Return");
  sk.WaitForNoPopup(ms(3000));
}

// World > Stop Conditions...: a condition added, its formula typed and its action chosen
// (`action` entries down from the first, "Stop the run"), OK.
inline void AddStopCondition(const Sk& sk, const std::string& formula, int action) {
  ASSERT_TRUE(ChooseMenu(sk, 'w', "o")) << "World > Stop Conditions...";
  Dialog d = WaitForDialog(sk, "Stop conditions", 300, 136, ms(3000));
  ASSERT_TRUE(d) << "the Stop conditions dialog";
  Click(d.Item(8, 114, 14, 35));  // "Add condition": the new condition shows in the first row
  sk.WaitIdle();
  d.Fill(34, kStopRowTop[0], formula);
  ChooseStopAction(sk, d, 0, action);
  Save(GrabScreen(), "stop-conditions");
  Click(d.Item(200, 114, 14, 21));  // OK
  ASSERT_TRUE(sk.WaitForNoWindow("Stop conditions"));
}

}  // namespace lab
