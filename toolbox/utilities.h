// Small services: a clock in ticks (1/60 s) with one interval timer, byte reversal and block
// moves, point packing, modifier keys, text replacement, a point-in-polygon test and a
// word-wrapping text box.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "toolbox/drawing_types.h"
#include "toolbox/blocks.h"
#include "toolbox/pstring.h"

int32_t skTickCount();
void skStartTimer(int32_t interval);
bool skTimerExpired();
void* skReverseBytes(void* block, uint32_t n);
void skBlockMove(const void* source, void* destination, uint32_t n);
SKPoint skPack2Shorts(int16_t h, int16_t v);
SKRect* skSetRectFromPoints(SKRect* destination, SKPoint topLeft, SKPoint bottomRight);
bool skShiftKeyDown();
bool skCommandKeyDown();
bool skOptionKeyDown();
bool skReplaceAllText(PString& s, const PString& pattern, const PString& replacement);
bool skPtInPolygon(SKPoint p, Handle polygon);
int16_t skCrossingCount(SKPoint p, const SKPoint* points, int n);
int16_t skEdgeCrossing(SKPoint a, SKPoint b, SKPoint p);
// Justification -1 right, 0 centred, 1 left; draws only when `draw` is set; answers the
// height of the text.
int16_t skTextBox(plat::HDC dc, const char* text, int32_t length, const SKRect* r, int16_t justification, bool draw);
