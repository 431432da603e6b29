// How a meter draws: the framed panel, its buttons and label, the text columns, the bars, and
// the graph with grid, axis labels, axes and the curve redrawn from the history.
#include <algorithm>
#include <cmath>

#include "run/run_history.h"
#include "run/output.h"
#include "run/runworld.h"
#include "toolbox/extended.h"
#include "toolbox/pictures.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "world/unithandler.h"

namespace {

constexpr int16_t kGreyPattern = 1, kLightGreyPattern = 3, kSolidPattern = 11;
// This is more than one away from every frame number from 0 up, so the first point DrawCurveFrames
// plots in a walk starts a new segment.
constexpr int16_t kNoPreviousFrame = -91;
// The region operation that adds a gadget's rectangles.
constexpr int16_t kReshapeAddCode = 2000;
const SKColor kBlack{0, 0, 0};
// Multiplying by 257 spreads an 8-bit level over 16 bits: 200 * 257 = 51400, which is 0xC8C8.
const SKColor kGridColour{200 * 257, 200 * 257, 200 * 257};

// Takes ints so that callers can do their coordinate arithmetic at full width; each result is
// narrowed to 16 bits only here.
SKRect Rect(int l, int t, int r, int b) {
  SKRect x;
  x.left = static_cast<int16_t>(l);
  x.top = static_cast<int16_t>(t);
  x.right = static_cast<int16_t>(r);
  x.bottom = static_cast<int16_t>(b);
  return x;
}

// A negative d grows the rectangle: DrawGadget passes -1 to frame the content from just outside
// it.
SKRect Inset(const SKRect& r, int d) { return Rect(r.left + d, r.top + d, r.right - d, r.bottom - d); }

// When out is given it is written whether or not the rectangles meet, so callers use it only after
// a true answer.
bool Meets(const SKRect& a, const SKRect& b, SKRect* out = nullptr) {
  SKRect x;
  bool met = skSectRect(&a, &b, &x);
  if (out) *out = x;
  return met;
}

SKFontMetrics Metrics() {
  SKFontMetrics m;
  skGetFontInfo(&m);
  return m;
}

void DrawAt(int h, int v, const PString& text) {
  skMoveTo(static_cast<int16_t>(h), static_cast<int16_t>(v));
  skDrawString(text);
}

void Line(int h1, int v1, int h2, int v2) {
  skMoveTo(static_cast<int16_t>(h1), static_cast<int16_t>(v1));
  skLineTo(static_cast<int16_t>(h2), static_cast<int16_t>(v2));
}

plat::HICON Icon(const char* name) { return skLoadToolIcon(name); }

}  // namespace

// An owner that is null or not a TRunWorld makes the cast yield null and the answer false.
// fLoadedFrame starts at -1, so the answer is also false until a frame has been loaded.
bool TOutput::FramesRead() {
  auto* world = dynamic_cast<TRunWorld*>(fOwner);
  return world && world->FrameReadFlag() && fLoadedFrame >= 0;
}

SKRect TOutput::GetStyleButtonRect() {
  SKRect b = GetRect();
  return Rect(b.left + 2, b.top + 2, b.left + 24, b.top + 16);
}

// The buttons stack below the style button, 14 pixels tall at a pitch of 16. With the meter's top
// at 50 the style button ends at 66, field 2 takes 69 to 83 and field 3 takes 85 to 99.
SKRect TOutput::GetFieldButtonRect(int16_t i) {
  SKRect s = GetStyleButtonRect();
  const int top = s.bottom + 3 + 16 * (i - 2);
  return Rect(s.left + 1, top, s.right - 1, top + 14);
}

void TOutput::ReshapeToCurrent(int16_t code, SKRegion* region) {
  TInOutput::ReshapeToCurrent(code, region);
  if (code != kReshapeAddCode || !fFramed) return;
  // The same test as in DrawGadget, so the region holds field buttons exactly when they are drawn.
  // Change the two together.
  if (FieldCount() > 2)
    for (int16_t i = 2; i <= FieldCount(); ++i) AddToRegion(GetFieldButtonRect(i), region);
  SKRect style = GetStyleButtonRect();
  if (IsSelectable()) {
    ++style.right;
    ++style.bottom;
  }
  AddToRegion(style, region);
}

// The framed label starts one pixel right of the style button, leaves three pixels on each side of
// the name and is cut at the meter's right edge. The name is measured in the font current at the
// call; DrawGadget selects fTextStyle before it gets here.
SKRect TOutput::GetLabelRect() {
  if (!fFramed) return TInOutput::GetLabelRect();
  SKRect b = GetRect();
  const int right = std::min<int>(b.right, b.left + 25 + skStringWidth(fName) + 6);
  return Rect(b.left + 25, b.top, right, b.top + fLineHeight + 1);
}

void TOutput::DrawLabel(const SKRect& rect) {
  if (!fFramed) {
    TInOutput::DrawLabel(rect);
    return;
  }
  SKRect l = GetLabelRect(), clip;
  if (!Meets(l, rect, &clip)) return;
  skClipRect(&clip);
  skEraseRect(&l);
  skFrameRect(&l);
  skTextFont(&fTextStyle);
  SKFontMetrics m = Metrics();
  // This baseline centres the text's full height in the box. With top 0, bottom 17, ascent 12 and
  // descent 3 it is (17 + 9) / 2 = 13, so the text runs from 1 to 16.
  DrawAt(l.left + 3, (l.top + l.bottom + m.ascent - m.descent) / 2, fName);
  skClipRect(&rect);
}

void TOutput::DrawFieldButton(const SKRect& button, int16_t i, const SKRect& update) {
  SKRect bounds = GetRect(), within, clip;
  // With many fields in a short meter a button can lie wholly below the meter's bottom edge; such
  // a button is not drawn.
  if (!Meets(bounds, update, &within) || !Meets(button, within, &clip)) return;
  TMeterField* f = Field(i);
  // Kept at exactly 0 or 1 because it is compared with fShown below; the comparison works only
  // while fShown holds 0 or 1 too.
  const int16_t pressed = fTrackedButton == i && fButtonDown ? 1 : 0;
  // A shown field's button is white, a hidden one's light grey; pressing inverts the look.
  if (pressed == f->fShown) skFillRectStdPattern(&button, kLightGreyPattern);
  else skEraseRect(&button);
  skFrameRect(&button);
  PString text = f->fLabel;
  // Only the local copy is shortened; the field keeps its whole label.
  if (text.length() > 3) text.SetLength(3);
  skTextFont(&fTextStyle);
  SKFontMetrics m = Metrics();
  skClipRect(&clip);
  f->SetForeColour();
  DrawAt((button.left + button.right - skStringWidth(text)) / 2, (button.top + button.bottom + m.ascent - m.descent) / 2,
         text);
  skRGBForeColor(&kBlack);
  skClipRect(&update);
}

void TOutput::DrawGadget(const SKRect& update, uint8_t mode) {
  if (mode == kDrawOutline) {
    TInOutput::DrawGadget(update, mode);  // a grey outline while dragged
    return;
  }
  skTextFont(&fTextStyle);
  skRGBForeColor(&kBlack);
  // Drawn before the bounds are tested, so an update that misses the meter's rectangle can still
  // reach the name of an unframed meter.
  if (!fFramed && fShowName) TInOutput::DrawLabel(update);
  SKRect bounds = GetRect(), inner;
  if (!Meets(bounds, update)) return;
  SKRect c = GetContentRect();
  if (fFramed) {
    skFrameRect(&bounds);
    if (Meets(Inset(bounds, 1), update, &inner)) skFillRectStdPattern(&inner, kGreyPattern);
    if (fShowName) DrawLabel(Inset(bounds, 1));
    SKRect s = GetStyleButtonRect();
    skPlotIcon(Icon(fButtonDown && fTrackedButton == 1 ? "PressedButtonIcon" : "ButtonIcon"),
               static_cast<int16_t>((s.left + s.right) / 2), static_cast<int16_t>((s.top + s.bottom) / 2));
    if (FieldCount() > 2)
      for (int16_t i = 2; i <= FieldCount(); ++i) DrawFieldButton(GetFieldButtonRect(i), i, update);
    skTextFont(&fTextStyle);
    // The content is erased after the panel's pattern has been laid over the whole inside; in the
    // other order the pattern would cover it.
    skEraseRect(&c);
    SKRect around = Inset(c, -1);
    skFrameRect(&around);
  }
  SKRect clip;
  if (Meets(c, update, &clip)) {
    skClipRect(&clip);
    // The text and bar styles draw only their fixed parts here, and DrawBody adds the values.
    // DrawGraph gets the update rectangle rather than the content because it works out its own
    // clip and then sets the clip back to update.
    if (fStyle == kMeterText) DrawTextStyle(c);
    else if (fStyle == kMeterBar) DrawBarStyle(c);
    else DrawGraph(update);
    skClipRect(&update);
  }
  skSystemFont();
}

void TOutput::DrawSceneLayer(const SKRect& rect, uint8_t mode) {
  TInOutput::DrawSceneLayer(rect, mode);
  // The mode doubles as DrawBody's flags: with bit 0 set the body is not drawn.
  DrawBody(rect, mode);
}

// ---------------------------------------------------------------- text

void TOutput::DrawTextStyle(const SKRect& c) {
  SKFontMetrics m = Metrics();
  // DrawBody reaches the same first baseline by insetting the content by 2 and adding the ascent,
  // and it steps by fLineHeight too. Labels, values and units share a row only while both methods
  // agree.
  const int top = c.top + m.ascent + 2;
  if (fShowLabels) {
    int v = top;
    for (int16_t i = 2; i <= FieldCount(); ++i) {
      if (!Field(i)->fShown) continue;
      DrawAt(c.left + 2, v, Field(i)->fLabel);
      v += fLineHeight;
    }
  }
  if (fShowUnits) {
    // The unit column begins where DrawBody's right-aligned values end. For a content from 0 to
    // 150 with labels on, u is 100 and units start at 102, while values end at (2 + 2 * 148) / 3 =
    // 99.
    const int u = fShowLabels ? (c.left + 2 * c.right) / 3 : (c.left + c.right) / 2;
    TUnitHandler* handler = GetUnitHandler();
    int v = top;
    for (int16_t i = 2; i <= FieldCount(); ++i) {
      if (!Field(i)->fShown) continue;
      PString name;
      Field(i)->GetUnitName(handler, &name);
      DrawAt(u + 2, v, name);
      v += fLineHeight;
    }
  }
}

// ---------------------------------------------------------------- bars

SKRect TOutput::GetBarRect(int16_t i) {
  SKRect c = GetContentRect();
  int h = c.left + 1, v = c.top + 1;
  // Only shown fields before i take a slot, so hiding a field closes the gap. With a thickness of
  // 10 and fields 2 and 3 shown, field 4's vertical bar starts 21 pixels into the content.
  for (int16_t k = 2; k < i; ++k) {
    if (!Field(k) || !Field(k)->fShown) continue;
    if (fBarVertical) h += fBarThickness;
    else v += fBarThickness;
  }
  // The bar is three pixels thinner than its slot, which leaves room for the shadow DrawBars puts
  // outside it and a gap before the next bar.
  return fBarVertical ? Rect(h, v, h + fBarThickness - 3, v + fBarLength)
                      : Rect(h, v, h + fBarLength, v + fBarThickness - 3);
}

void TOutput::DrawBarStyle(const SKRect&) {
  if (!fShowLabels) return;
  SKFontMetrics m = Metrics();
  // For vertical bars this is the baseline's distance below the bar's top; for horizontal bars it
  // is the term that centres the text in the bar's height.
  const int a = fBarVertical ? m.ascent + 2 : m.ascent - m.descent;
  for (int16_t i = 2; i <= FieldCount(); ++i) {
    if (!Field(i)->fShown) continue;
    SKRect b = GetBarRect(i);
    const PString& label = Field(i)->fLabel;
    const int w = skStringWidth(label);
    if (fBarVertical) DrawAt((b.left + b.right - w) / 2, b.top + a, label);
    else DrawAt(b.right - w - 2, (b.top + b.bottom + a) / 2, label);
  }
}

void TOutput::DrawBars(const SKRect&) {
  if (!FramesRead()) return;
  SKColor back;
  skGetBackColor(&back);
  for (int16_t i = 2; i <= FieldCount(); ++i) {
    TMeterField* f = Field(i);
    if (!f->fShown) continue;
    const int16_t p = f->ValuePixel(fBarLength);
    if (p <= 0) continue;
    SKRect b = GetBarRect(i);
    // A value above the field's scale fills the bar and no more: with a length of 100, a pixel
    // value of 130 draws 100. Vertical bars then grow up from the bottom, horizontal ones right
    // from the left edge.
    const int length = std::min<int>(fBarLength, p);
    if (fBarVertical) b.top = static_cast<int16_t>(b.bottom - length);
    else b.right = static_cast<int16_t>(b.left + length);
    skRGBForeColor(&kBlack);
    skFrameRect(&b);
    // A one-pixel shadow just outside the bottom and right edges.
    Line(b.left + 1, b.bottom, b.right, b.bottom);
    // Continues from the pen position the previous line left at the bottom right corner.
    skLineTo(b.right, static_cast<int16_t>(b.top + 1));
    SKRect face = Rect(b.left + 1, b.top + 1, b.right, b.bottom);
    f->SetForeColour();
    skRGBBackColor(&f->fColour);
    skFillRectStdPattern(&face, kSolidPattern);
    skRGBBackColor(&back);
    skRGBForeColor(&kBlack);
  }
}

// ---------------------------------------------------------------- graph

void TOutput::ComputeZeroPixels() {
  if (FieldCount() == 0) return;
  SKPoint size = GetContentSize();
  // Field 1 is the horizontal quantity and is scaled to the content's width; the other fields are
  // scaled to its height. DrawAxes and DrawAxisLabels read the resulting fZeroPixel.
  Field(1)->ZeroPixel(SKPointH(size));
  for (int16_t i = 2; i <= FieldCount(); ++i)
    if (Field(i)->fShown) Field(i)->ZeroPixel(SKPointV(size));
}

void TOutput::ComputeValuePixels() {
  if (FieldCount() == 0) return;
  SKPoint size = GetContentSize();
  // Works from the values the fields hold now, so the wanted frame must be loaded first.
  Field(1)->ValuePixelOrZero(SKPointH(size));
  for (int16_t i = 2; i <= FieldCount(); ++i)
    if (Field(i)->fShown) Field(i)->ValuePixelOrZero(SKPointV(size));
}

void TOutput::DrawGridLines(TMeterField* f, bool vertical, int16_t extent, const SKRect& c) {
  TUnitHandler* handler = GetUnitHandler();
  Extended step = 1;
  handler->GetFromDisplayFactor(f->fUnit, &step);
  const Extended span = f->fSpan;
  if (!std::isfinite(step) || !std::isfinite(span) || step <= 0 || span <= 0 || extent <= 0) return;
  const Extended ppu = extent / span;
  Extended d = ppu * step;
  // Written as negations so that NaN is turned away as well. A zero or negative d would never
  // leave the doubling loop below.
  if (!(ppu > 0) || !(d > 0)) return;
  // Brings the line spacing to between 30 and 80 pixels, changing step by the same factor. A
  // spacing of 100 at step 1 becomes 10, then 20, then 40, with step ending at 0.4.
  while (d > 80) {
    d /= 10;
    step /= 10;
  }
  while (d < 30) {
    d *= 2;
    step *= 2;
  }
  Extended v = f->fMin;
  // Lines start on a multiple of step rather than at fMin, so their numbers are multiples too. If
  // the snapped value lies below fMin, p is negative and the loop skips that line without counting
  // it in drawn.
  ExtSnapToMultiple(&v, step);
  Extended pos = v * ppu;
  const Extended start = f->fMin * ppu, end = f->fMax * ppu;
  int drawn = 0;
  // The value and its pixel position advance together, so the number written beside a line belongs
  // to that line.
  for (; pos <= end; v += step, pos += d) {
    const int16_t p = ExtToCoordClamped(pos - start);
    if (p < 0) continue;
    if (p > extent) break;
    skRGBForeColor(&kGridColour);
    skPenStyle(plat::PS_DOT);
    if (vertical) Line(c.left + p, c.top, c.left + p, c.bottom);
    else Line(c.right, c.bottom - p, c.left, c.bottom - p);
    skPenStyle(plat::PS_SOLID);
    ++drawn;
    if (!fShowGrid || !fGridNumbers) continue;
    // Vertical lines carry a number every second line from the second; horizontal lines on
    // every line but a first one too close to the bottom.
    const bool numbered = vertical ? drawn % 2 == 0 : !(drawn == 1 && p < fLineHeight);
    if (!numbered) continue;
    PString text;
    handler->FormatValue(f->fUnit, kExportFormat, 32767, v, &text);
    skRGBForeColor(&kBlack);
    if (vertical) DrawAt(c.left + p + 2, c.bottom - 2, text);
    else DrawAt(c.left + 2, c.bottom - p - 2, text);
  }
  skRGBForeColor(&kBlack);
}

void TOutput::DrawGrid(SKPoint size, const SKRect& c, const SKRect&) {
  if (GetUnitHandler() == nullptr || FieldCount() == 0) return;
  DrawGridLines(Field(1), true, SKPointH(size), c);
  for (int16_t i = 2; i <= FieldCount(); ++i)
    if (Field(i)->fShown) {
      // Each field has its own scale, so horizontal lines can fit only one of them: the first
      // shown field from the second on.
      DrawGridLines(Field(i), false, SKPointV(size), c);
      break;
    }
  skPenStyle(plat::PS_SOLID);
}

void TOutput::DrawAxisLabels(const SKRect& c) {
  TUnitHandler* handler = GetUnitHandler();
  ComputeZeroPixels();
  SKColor back, own;
  skGetBackColor(&back);
  GetBackColor(&own);
  skRGBBackColor(&own);
  SKFontMetrics m = Metrics();
  auto textOf = [&](TMeterField* f) {
    PString unit, text;
    f->GetUnitName(handler, &unit);
    // With labels off the text is the unit alone; with both on it reads like "Height (m)".
    if (!fShowLabels) return unit;
    text = f->fLabel;
    if (fShowUnits && !unit.empty()) PStrConcat(text, PString(" ("), unit, PString(")"));
    return text;
  };
  auto drawLabel = [&](TMeterField* f, const PString& text, int x, int y) {
    const int w = skStringWidth(text);
    SKRect r = Rect(x - 2, y - m.ascent, x + w + 2, y - m.ascent + fLineHeight - 2);
    // Clears the grid lines behind the text, in the meter's own background colour set above. This
    // is why DrawGraph draws the grid before the labels.
    skEraseRect(&r);
    f->SetForeColour();
    DrawAt(x, y, text);
  };
  TMeterField* f1 = Field(1);
  PString first = textOf(f1);
  const int w1 = skStringWidth(first);
  if (fFramed) drawLabel(f1, first, c.right - w1 - 2, c.bottom - 2);
  else drawLabel(f1, first, (c.left + c.right - w1) / 2, c.bottom - m.descent - 2);
  const int16_t x0 = f1->fZeroPixel, width = static_cast<int16_t>(c.right - c.left);
  // The labels move next to the vertical axis only when that axis is drawn inside the plot and
  // ShownFieldCount is 1; otherwise they stay at the left edge.
  const bool besideAxis = !fFramed && fShowAxes && ShownFieldCount() == 1 && x0 >= 0 && x0 <= width;
  const int x = besideAxis ? c.left + x0 + 4 : c.left + 4;
  int y = c.top + m.ascent;
  for (int16_t i = 2; i <= FieldCount(); ++i) {
    if (!Field(i)->fShown) continue;
    drawLabel(Field(i), textOf(Field(i)), x, y);
    // Equal to the height drawLabel erases, so one label's box does not wipe out the label above
    // it.
    y += fLineHeight - 2;
  }
  skRGBBackColor(&back);
  skRGBForeColor(&kBlack);
}

void TOutput::DrawAxes(const SKRect& c) {
  const int16_t w = static_cast<int16_t>(c.right - c.left), h = static_cast<int16_t>(c.bottom - c.top);
  TMeterField* f1 = Field(1);
  const int16_t x0 = f1->fZeroPixel;
  // An arrowhead is left out where the vertical axis runs within nine pixels of that edge. In a
  // plot 200 wide, x0 = 5 drops the left arrow; x0 = -20 puts the axis out of view, so both are
  // kept.
  const bool left = x0 > 9 || x0 < 0, right = x0 < w - 9 || x0 > w;
  bool up = true, down = true;
  for (int16_t i = 2; i <= FieldCount(); ++i) {
    if (!Field(i)->fShown) continue;
    const int16_t y0 = Field(i)->fZeroPixel;
    if (y0 >= 0 && y0 <= h) {
      const int y = c.bottom - y0;
      skRGBForeColor(&kBlack);
      Line(c.left, y, c.left + w, y);
      up = y0 < h - 9;
      down = y0 > 9;
      if (left) skPlotIcon(Icon("LeftArrow"), c.left, static_cast<int16_t>(y));
      if (right) skPlotIcon(Icon("RightArrow"), c.right, static_cast<int16_t>(y));
    }
    // Only the first shown field gets a horizontal axis. If its zero is off the scale none is
    // drawn, and up and down stay true.
    break;
  }
  if (x0 >= 0 && x0 <= w) {
    f1->SetForeColour();
    Line(c.left + x0, c.top, c.left + x0, c.bottom);
    if (up) skPlotIcon(Icon("UpArrow"), static_cast<int16_t>(c.left + x0), c.top);
    if (down) skPlotIcon(Icon("DownArrow"), static_cast<int16_t>(c.left + x0), c.bottom);
  }
  skRGBForeColor(&kBlack);
}

void TOutput::DrawCurveFrames(int16_t first, int16_t last, const SKRect& c, const SKRect& clip) {
  auto* world = dynamic_cast<TRunWorld*>(fOwner);
  if (world == nullptr) return;
  // The callback captures nothing, so what it needs travels through the void pointer. The struct
  // lives on this stack frame, so it is valid only during the walk.
  struct Walk {
    TOutput* self;
    const SKRect* content;
    const SKRect* clip;
    int16_t prev;
  } walk{this, &c, &clip, kNoPreviousFrame};
  world->EachRecorderFrameDo(
      first, last, this,
      [](int16_t frame, THistory* history, void* p) {
        auto* w = static_cast<Walk*>(p);
        TOutput* self = w->self;
        if (self->Field(1)->Contains(frame)) {
          // Field 1 lay outside its scale: the point would fall outside the plot.
          w->prev = frame;
          return;
        }
        THistoryFrameCursor cursor(history);
        // Overwrites the fields' values with those of this frame, and DrawGraphPoint computes its
        // pixels from them; the order of the two calls matters.
        self->LoadFrameValues(frame, &cursor, false);
        // Frame 8 after 7 is joined to it; frame 9 after 7 starts a new segment.
        self->DrawGraphPoint(*w->content, *w->clip, std::abs(frame - w->prev) > 1);
        self->fDrawnFrame = frame;
        w->prev = frame;
      },
      &walk);
}

void TOutput::DrawGraph(const SKRect& update) {
  SKRect c = GetContentRect(), r;
  if (!Meets(c, update, &r) || FieldCount() == 0) return;
  ComputeZeroPixels();
  // Grid, labels and axes come first so that the curve lies on top of them.
  if (fShowGrid) DrawGrid(GetContentSize(), c, r);
  if ((fShowLabels || fShowUnits) && GetUnitHandler()) DrawAxisLabels(c);
  if (fShowAxes) DrawAxes(c);
  if (FieldCount() < 2) return;
  skClipRect(&r);
  DrawCurveFrames(Field(1)->FirstGap(), Field(1)->LastGap(), c, r);
  // The shown frame again: the fields return to its values and its point starts a segment.
  if (auto* world = dynamic_cast<TRunWorld*>(fOwner); world && world->GetCurrentFrame() >= 0) {
    const int16_t current = world->GetCurrentFrame();
    // A walk of one frame has no previous one, hence the new segment. When the point is drawn,
    // fDrawnFrame and the previous pixels are left at the shown frame, and DrawTrace can carry the
    // curve on from there.
    DrawCurveFrames(current, current, c, r);
  }
  skClipRect(&update);
}

void TOutput::DrawGraphPoint(const SKRect& c, const SKRect& r, bool newSegment) {
  ComputeValuePixels();
  TMeterField* f1 = Field(1);
  const int x = c.left + f1->fPixel;
  // Without connecting lines each point is a two-pixel dot. With them a new segment starts as a
  // single dot, and the points after it are joined by lines from the previous pixels.
  if (newSegment || !fConnectPoints) {
    if (!fConnectPoints) skPenSize(2, 2);
    if (r.left <= x && x <= r.right)
      for (int16_t i = 2; i <= FieldCount(); ++i) {
        TMeterField* f = Field(i);
        if (!f->fShown) continue;
        const int y = c.bottom - f->fPixel;
        if (y < r.top || y > r.bottom) continue;
        f->SetForeColour();
        // The 2-by-2 pen covers x - 1..x, y - 1..y.
        if (!fConnectPoints) Line(x - 1, y - 1, x - 1, y - 1);
        else Line(x, y, x, y);
      }
    skPenSize(1, 1);
  } else {
    const int px = c.left + f1->fPrevPixel;
    if ((r.left <= x && x <= r.right) || (r.left <= px && px <= r.right))
      for (int16_t i = 2; i <= FieldCount(); ++i) {
        TMeterField* f = Field(i);
        if (!f->fShown) continue;
        const int y = c.bottom - f->fPixel, py = c.bottom - f->fPrevPixel;
        if ((y < r.top || y > r.bottom) && (py < r.top || py > r.bottom)) continue;
        f->SetForeColour();
        Line(px, py, x, y);
      }
  }
  // Runs even when the point fell outside the clip and nothing was drawn, so the next line starts
  // from where this point really lies.
  for (int16_t i = 2; i <= FieldCount(); ++i)
    if (Field(i)->fShown) Field(i)->fPrevPixel = Field(i)->fPixel;
  f1->fPrevPixel = f1->fPixel;
  skRGBForeColor(&kBlack);
}

void TOutput::DrawTrace(const SKRect& rect, bool restart) {
  if (fStyle != kMeterGraph || FieldCount() < 2) return;
  SKRect c = GetContentRect(), r;
  // Leaving here keeps fDrawnFrame as it was, so a later trace more than one frame on starts a new
  // segment instead of bridging the frames not drawn.
  if (!Meets(c, rect, &r)) return;
  skClipRect(&r);
  // After frame 12 was drawn, 13 is joined to it and 20 starts a new segment. The initial
  // fDrawnFrame of -67 makes the first trace start one too.
  DrawGraphPoint(c, r, restart || std::abs(fLoadedFrame - fDrawnFrame) > 1);
  fDrawnFrame = fLoadedFrame;
  skClipRect(&rect);
}

void TOutput::DrawBody(const SKRect& rect, uint8_t flags) {
  if (flags & 1) return;  // drawn as tracked
  SKRect c = GetContentRect(), clip;
  if (!Meets(c, rect, &clip)) return;
  skClipRect(&clip);
  SKFontMetrics m = Metrics();
  if (fStyle == kMeterText) {
    SKRect v = Inset(c, 2);
    v.top = static_cast<int16_t>(v.top + m.ascent);
    if (fShowUnits)
      v.right = static_cast<int16_t>(fShowLabels ? (v.left + 2 * v.right) / 3 : (v.left + v.right) / 2);
    TUnitHandler* handler = GetUnitHandler();
    const bool read = FramesRead();
    int baseline = v.top;
    skRGBForeColor(&kBlack);
    for (int16_t i = 2; i <= FieldCount(); ++i) {
      TMeterField* f = Field(i);
      if (!f->fShown) continue;
      // Stands in every row until a frame has been read; the bar and graph styles draw nothing in
      // that case.
      PString text = gNoValueText;
      if (read) f->GetValueText(handler, kDisplayFormat, &text);
      DrawAt(v.right - skStringWidth(text), baseline, text);
      baseline += fLineHeight;
    }
  } else if (fStyle == kMeterBar) {
    DrawBars(rect);
  } else if (FramesRead() && FieldCount() >= 2) {
    // The bead marks the loaded frame's point and needs fresh pixels. It is left out for a field
    // whose point lies outside the plot.
    ComputeValuePixels();
    const int x = c.left + Field(1)->fPixel;
    if (c.left <= x && x <= c.right)
      for (int16_t i = 2; i <= FieldCount(); ++i) {
        TMeterField* f = Field(i);
        if (!f->fShown) continue;
        const int y = c.bottom - f->fPixel;
        if (y >= c.top && y <= c.bottom) skPlotIcon(Icon("BeadIcon"), static_cast<int16_t>(x), static_cast<int16_t>(y));
      }
  }
  skClipRect(&rect);
}
