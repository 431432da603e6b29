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

// Window 1000 (a world window of the document) or 1502 (a document window for the clipboard);
// null for any other number. A failure frees the half-made window and passes on.
TDocumentWindow* NewWindowById(int16_t id, TDocument* document);

// A new world's window is moved from its saved place by this step times the number of
// documents already open (the world's fCascadeOffset, taken once when its window is placed).
constexpr int32_t kWindowCascadeStep = 10;
