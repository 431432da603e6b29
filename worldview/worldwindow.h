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

// The offset by which each new window is moved from the last; a window given its saved place
// takes it once and the offset starts again at 0. A new world sets it to this step times the
// number of documents already open; a world read from a document sets it to 0.
extern int32_t gWindowCascadeOffset;
constexpr int32_t kWindowCascadeStep = 10;
