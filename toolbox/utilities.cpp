/*
 * Keeps a tick clock with one polled interval timer and offers small helpers for memory blocks,
 * keys and strings. skPtInPolygon rejects by bounding box, then has skCrossingCount sum
 * skEdgeCrossing over the edges and takes the parity. skTextBox leaves the layout to the platform
 * unless a picture is being recorded, when it breaks and places the lines itself. skStartTimer and
 * skTimerExpired share one deadline and interval, so a new start replaces the running one.
 */
#include "toolbox/utilities.h"

#include <cstring>
#include <string>

#include "platform/window.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"

using namespace plat;

namespace {
int32_t gDeadline = 0;
int32_t gInterval = 0;
}  // namespace

int32_t skTickCount() {
  // Ticks from the 64-bit millisecond clock; the program keeps them in 32 bits and compares
  // them by differences, so a wrap never stalls a wait.
  return int32_t(uint32_t(TickCount64() * 6 / 100));
}

void skStartTimer(int32_t interval) {
  gDeadline = int32_t(uint32_t(skTickCount()) + uint32_t(interval));
  gInterval = interval;
}

bool skTimerExpired() {
  int32_t now = skTickCount();
  if (int32_t(uint32_t(now) - uint32_t(gDeadline)) < 0) return false;
  // The next deadline counts from now, not from the old one, so a late poll brings no burst:
  // deadline 100, interval 10, polled at 125, next 135.
  gDeadline = int32_t(uint32_t(now) + uint32_t(gInterval));
  return true;
}

void* skReverseBytes(void* block, uint32_t n) {
  if (!block) return block;
  auto* b = static_cast<uint8_t*>(block);
  for (uint32_t i = 0; i < n / 2; ++i) std::swap(b[i], b[n - 1 - i]);
  return block;
}

void skBlockMove(const void* source, void* destination, uint32_t n) {
  // memmove, because the two ranges may overlap.
  if (source && destination && n) std::memmove(destination, source, n);
}

SKPoint skPack2Shorts(int16_t h, int16_t v) { return MakeSKPoint(h, v); }

SKRect* skSetRectFromPoints(SKRect* d, SKPoint a, SKPoint b) {
  if (d) *d = {SKPointH(a), SKPointV(a), SKPointH(b), SKPointV(b)};
  return d;
}

bool skShiftKeyDown() { return GetAsyncKeyState(VK_SHIFT) & 0x8000; }
bool skCommandKeyDown() { return GetAsyncKeyState(VK_CONTROL) & 0x8000; }
bool skOptionKeyDown() { return GetAsyncKeyState(VK_CONTROL) & 0x8000; }

// An empty pattern replaces nothing; a result longer than 255 characters is cut at 255.
bool skReplaceAllText(PString& s, const PString& pattern, const PString& replacement) {
  if (pattern.empty()) return false;
  std::string text(s.view()), pat(pattern.view()), rep(replacement.view());
  bool any = false;
  size_t at = 0;
  while ((at = text.find(pat, at)) != std::string::npos) {
    text.replace(at, pat.size(), rep);
    // Going on behind the inserted text keeps a replacement that contains the pattern from
    // matching again: a to aa turns aba into aabaa and ends.
    at += rep.size();
    any = true;
  }
  if (any) s = PString(std::string_view(text).substr(0, 255));
  return any;
}

// Tests the edge against the ray from p towards larger h, by halving: 1 when v falls past p from a
// to b, -1 when it rises, 0 for no crossing. For p (1,3) and the edge (0,0) to (4,4), the midpoint
// (2,2) replaces a; both ends now lie right of 1 and v rises from 2 to 4, so -1. An end level with
// p counts as v >= p's, which keeps a corner shared by two edges from counting twice.
int16_t skEdgeCrossing(SKPoint a0, SKPoint b0, SKPoint p0) {
  // 64-bit coordinates: the doubling cannot overflow within the steps allowed.
  int64_t ah = SKPointH(a0), av = SKPointV(a0), bh = SKPointH(b0), bv = SKPointV(b0), ph = SKPointH(p0),
          pv = SKPointV(p0);
  auto straddles = [&] {
    bool hs = (ah <= ph && bh > ph) || (bh <= ph && ah > ph);
    bool vs = (av >= pv && bv < pv) || (bv >= pv && av < pv);
    return hs && vs;
  };
  for (int step = 0; step < 200 && straddles(); ++step) {
    int64_t mh = (ah + bh) >> 1, mv = (av + bv) >> 1;
    // The midpoint fell on an end, so the grid is too coarse to halve further; doubling all
    // coordinates keeps the shape and gains one bit.
    if ((mh == ah && mv == av) || (mh == bh && mv == bv)) {
      ah *= 2; av *= 2; bh *= 2; bv *= 2; ph *= 2; pv *= 2;
      continue;
    }
    // The half kept is the one whose ends still lie on opposite sides of p in v.
    if ((mv >= pv) == (av >= pv)) { ah = mh; av = mv; }
    else { bh = mh; bv = mv; }
  }
  if (ah > ph && bh > ph) {
    if (av >= pv && bv < pv) return 1;
    if (av < pv && bv >= pv) return -1;
  }
  return 0;
}

int16_t skCrossingCount(SKPoint p, const SKPoint* pts, int n) {
  if (!pts) return 0;
  int sum = 0;
  // The outline is not closed here: the last point has to repeat the first.
  for (int i = 0; i + 1 < n; ++i) sum += skEdgeCrossing(pts[i], pts[i + 1], p);
  return int16_t(sum);
}

bool skPtInPolygon(SKPoint p, Handle polygon) {
  SKPolyRecord* rec = skPolyRecordOf(polygon);
  if (!rec || !skPtInRect(p, &rec->bbox)) return false;
  // size counts 10 bytes besides the points and 4 for each point: 30 gives 5.
  int n = rec->points ? (rec->size - 10) / 4 : 0;
  return (skCrossingCount(p, rec->points, n) & 1) != 0;
}

int16_t skTextBox(HDC dc, const char* text, int32_t length, const SKRect* r, int16_t justification, bool draw) {
  if (!dc || !text || !r || length < 0) return 0;
  int32_t len = int32_t(strnlen(text, size_t(length)));
  if (!gDraw.recording) {
    UINT format = DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK;
    if (justification == 0) format |= DT_CENTER;
    else if (justification == -1) format |= DT_RIGHT;
    if (!draw) format |= DT_CALCRECT;
    RECT q{r->left, r->top, r->right, r->bottom};
    // DrawText needs top left alignment without current position updates, and skDrawString leaves
    // TA_UPDATECP in force.
    UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
    int height = DrawText(dc, text, len, &q, format);
    SetTextAlign(dc, oldAlign);
    return int16_t(height);
  }
  // The formatted-text call does not work into a metafile: the lines are laid out here.
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  int lineH = tm.tmHeight;
  int width = r->right - r->left, top = r->top;
  auto measure = [&](int32_t from, int32_t n) {
    SIZE s{};
    GetTextExtentPoint(dc, text + from, n, &s);
    return int(s.cx);
  };
  UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  int32_t at = 0;
  while (at < len) {
    // Grows the line character by character until it is too wide. If "one tw" fits but "one two"
    // does not, end stops at 6, lastBlank is 3, and the line becomes "one " with "two" next.
    int32_t end = at, lastBlank = -1;
    while (end < len && text[end] != '\r' && text[end] != '\n') {
      if (measure(at, end - at + 1) > width) break;
      if (text[end] == ' ') lastBlank = end;
      ++end;
    }
    int32_t next;
    if (end < len && (text[end] == '\r' || text[end] == '\n')) {
      // A line ends at a line break, which is skipped: CR LF together, a lone CR or LF alone.
      next = end + ((text[end] == '\r' && end + 1 < len && text[end + 1] == '\n') ? 2 : 1);
    } else if (end < len) {
      // Too wide: cut after the last blank, else keep the character that overflowed.
      if (lastBlank >= 0) end = lastBlank + 1;
      else end = std::min(end + 1, len);
      next = end;
    } else {
      next = end;
    }
    if (draw) {
      int lw = measure(at, end - at), x = r->left;
      if (justification == 0) x = r->left + (width - lw) / 2;
      else if (justification == -1) x = r->left + width - lw;
      if (justification >= -1 && justification <= 1) TextOut(dc, x, top, text + at, end - at);
    }
    top += lineH;
    at = next;
    if (top > r->bottom) break;
  }
  SetTextAlign(dc, oldAlign);
  return int16_t(top - r->top + lineH);
}
