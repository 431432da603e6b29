// The world window (window 1000): the off-screen manager filling it, the main world view, and
// the satellites placed around the main view (tool strip, rulers, scroll bars, coordinates,
// frame indicator). The window factory makes windows by number.
#pragma once

#include <cstdint>

#include "worldview/worldview.h"

class TDocument;
class TDocumentWindow;
class TUIWorld;

constexpr int16_t kWorldWindowId = 1000;
constexpr int16_t kClipboardWindowId = 1502;

// Widths of the satellites in pixels.
constexpr int32_t kToolStripWidth = 30;
constexpr int32_t kRulerWidth = 28;
constexpr int32_t kInlineIndicatorWidth = 200;
// The world window's smallest client size.
constexpr int16_t kWorldWindowMinWidth = 290;
constexpr int16_t kWorldWindowMinHeight = 121;

// The kinds of satellite, and the window titles of their child windows.
enum class SatelliteKind : int16_t { ToolStrip, HScrollBar, VScrollBar, Coords, FrameIndicator };

// A satellite of the main world view, placed and sized by the world window's layout. It draws
// its own area in the window's face colour with a border toward the main view.
// Seam: the satellites' own contents (buttons, scroll controls, coordinate
// cells, the frame indicator's controls) are filled in by their own view classes; the rulers
// have theirs (worldview/rulers.h).
class TSatelliteView : public TWorldView {
 public:
  explicit TSatelliteView(SatelliteKind kind) : fKind(kind) {}
  const char* ViewTitle() const override;
  void DrawBackground(const SKRect& rect) override;
  void DrawSubViews(const SKRect&) override {}
  // The bottom rows keep to the superview's lower edge, the vertical scroll bar to its right.
  void SuperViewChangedSize(SKLongPoint delta, bool invalidate) override;

  SatelliteKind fKind;
};

// Window 1000 (a world window of the document) or 1502 (a document window for the clipboard);
// null for any other number. A failure frees the half-made window and passes on.
TDocumentWindow* NewWindowById(int16_t id, TDocument* document);

// The offset by which each new window is moved from the last; a window given its saved place
// takes it once and the offset starts again at 0. A new world sets it to this step times the
// number of documents already open; a world read from a document sets it to 0.
extern int32_t gWindowCascadeOffset;
constexpr int32_t kWindowCascadeStep = 10;
