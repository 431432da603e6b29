/*
 * Keeps one number that the user sets with a slider or button, or that a recorded frame supplies,
 * and draws it as a slider, button or number field. Mouse tracking turns a point into a value, and
 * SetValue limits it, redraws and tells the links. WriteValues adds the value to the frame's
 * values and TellFrame takes it back on replay, unless the user has just chosen another. The
 * range, the span derived from it and the pressed state must be up to date before SetValue or the
 * slider arithmetic uses them.
 */
#include "run/input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "run/textbox.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "toolbox/text.h"
#include "world/equation.h"
#include "world/historycursor.h"

namespace {
// Takes four characters and the terminator, so a code of another length does not compile.
constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }
const FourCharCode kMinimumCode = C("  Mi"), kMaximumCode = C("  Ma"), kStepsCode = C("  #d"),
                   kFieldCode = C("  Tx"), kSliderCode = C("  Sl"), kButtonCode = C("  Bt"),
                   kShowValueCode = C("  S "), kWholePartCode = C("    "), kMomentaryCode = C("  m "),
                   kColorCode = C("colr"), kShowNameCode = C("shoN");
// The colour of a new input's control.
constexpr SKColor kDefaultInputColor{0x0000, 0xC000, 0x4000};
}  // namespace

TInput* NewInput() {
  auto* input = new (std::nothrow) TInput;
  FailIfNull(input);
  input->Initialize();
  return input;
}

void TInput::Initialize() {
  TInOutput::Initialize();
  fValue = 1;
  fMinimum = 0;
  fMaximum = 1;
  fSpan = 1;
  fWholeMinimum = 0;
  fStyle = kInputSlider;
  fVertical = 1;
  fMomentary = 1;
  fSteps = 0;
  fShowValue = 0;
  fWholePart = 0;
  fPressed = 0;
  fColor = kDefaultInputColor;
  fFieldWidth = 80;
  fSliderBreadth = 12;
  fSliderLength = 120;
  fButtonSize = MakeSKPoint(80, 20);
}

// Shared last step of the setters: the layout is marked stale and the area redrawn.
void TInput::ValueShown() {
  fLayoutStale = 1;
  RedrawArea();
}

void TInput::SetValue(Extended x, int16_t tell) {
  // A button ignores x and takes its value from fPressed, so callers set fPressed first. For the
  // other styles, 5 in a range of 0 to 1 becomes 1.
  Extended v = fStyle == kInputButton ? (fPressed ? fMaximum : fMinimum) : std::clamp(x, fMinimum, fMaximum);
  // An unchanged value causes neither a redraw nor a message to the links.
  if (v == fValue) return;
  fValue = v;
  ValueShown();
  if (tell) BroadcastToLinks(1);
}

void TInput::GetRange(Extended* minimum, Extended* maximum) {
  *minimum = fMinimum;
  *maximum = fMaximum;
}

// Accepts the ends in either order. It leaves fValue alone, so a caller that narrows the range has
// to limit the value afterwards, as SetRealProperty and ReadRecord do.
void TInput::SetRange(Extended a, Extended b) {
  fMinimum = std::min(a, b);
  fMaximum = std::max(a, b);
  if (fWholePart) {
    fWholeMinimum = std::trunc(fMinimum);
    // Only the span and fWholeMinimum lose their fractions: 1.5 to 4.7 gives a whole minimum of 1
    // and a span of 4 - 1 = 3, while fMinimum and fMaximum stay as given.
    fSpan = std::trunc(fMaximum) - fWholeMinimum;
  } else {
    fSpan = fMaximum - fMinimum;
  }
  ValueShown();
}

void TInput::SetWholePart(int16_t on) {
  fWholePart = on ? 1 : 0;
  // Switching on lifts a lower minimum to 1, so 0 to 10 becomes 1 to 10 with a span of 9.
  // Switching off does not bring the old minimum back.
  if (fWholePart && fMinimum < 1) fMinimum = 1;
  SetRange(fMinimum, fMaximum);
}

void TInput::SetMomentary(int16_t on) {
  fMomentary = on ? 1 : 0;
  ValueShown();
}

void TInput::SetSteps(int16_t n) {
  // Limited before the cast because fSteps is one byte: 300 becomes 255 and -4 becomes 0. Zero
  // lets a slider move without steps; a number field uses the count as its decimals.
  fSteps = static_cast<uint8_t>(std::clamp<int16_t>(n, 0, 255));
  ValueShown();
}

void TInput::SetStyle(int16_t style) {
  if (style == fStyle) return;
  // Redrawn once while the old style still applies, and again below with the new one.
  RedrawArea();
  fStyle = style;
  // Derives the value again under the new style: 0.4 in a range of 0 to 1 becomes 0 when the input
  // turns into a button that is not pressed.
  SetValue(fValue, 1);
  ValueShown();
}

void TInput::SetShowValue(int16_t on) {
  fShowValue = on ? 1 : 0;
  ValueShown();
}

// ---- properties ----

int16_t TInput::GetShortProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (code == kStepsCode) {
    *value = fSteps;
    *enabled = 1;
    return 1;
  }
  return TInOutput::GetShortProperty(code, value, enabled);
}

void TInput::SetShortProperty(FourCharCode code, int16_t value) {
  if (code == kStepsCode) return SetSteps(value);
  TInOutput::SetShortProperty(code, value);
}

int16_t TInput::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  // The three flags share one path; a null field means the code is none of them.
  int16_t* field = code == kShowValueCode ? &fShowValue : code == kWholePartCode ? &fWholePart
                   : code == kMomentaryCode ? &fMomentary : nullptr;
  if (field) {
    *value = *field;
    *enabled = 1;
    return 1;
  }
  if (code == kShowNameCode && fStyle == kInputButton) {
    // A button shows its name on itself: the label is always on.
    *value = 1;
    *enabled = 0;
    return 1;
  }
  return TInOutput::GetBooleanProperty(code, value, enabled);
}

void TInput::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (code == kShowValueCode) return SetShowValue(value);
  if (code == kWholePartCode) return SetWholePart(value);
  if (code == kMomentaryCode) return SetMomentary(value);
  TInOutput::SetBooleanProperty(code, value);
}

int16_t TInput::GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) {
  // -1 marks a code that names no style, which the base class then answers.
  int16_t style = code == kFieldCode ? kInputNumberField : code == kSliderCode ? kInputSlider
                  : code == kButtonCode ? kInputButton : -1;
  if (style < 0) return TInOutput::GetRadioProperty(code, selected, enabled);
  *selected = fStyle == style;
  *enabled = 1;
  return 1;
}

void TInput::SelectRadioProperty(FourCharCode code) {
  if (code == kFieldCode) return SetStyle(kInputNumberField);
  if (code == kSliderCode) return SetStyle(kInputSlider);
  if (code == kButtonCode) return SetStyle(kInputButton);
  TInOutput::SelectRadioProperty(code);
}

int16_t TInput::GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                                UnitCode* unit, int16_t* enabled) {
  if (code != kMinimumCode && code != kMaximumCode)
    return TInOutput::GetRealProperty(code, value, lower, upper, unit, enabled);
  *value = code == kMinimumCode ? fMinimum : fMaximum;
  *enabled = 1;
  return 1;
}

void TInput::SetRealProperty(FourCharCode code, Extended value) {
  if (code == kMinimumCode) {
    // A minimum above the maximum swaps the ends: 7 against a maximum of 5 gives the range 5 to 7.
    SetRange(value, fMaximum);
  } else if (code == kMaximumCode) {
    SetRange(fMinimum, value);
  } else {
    return TInOutput::SetRealProperty(code, value);
  }
  // Brings the current value into the new range and tells the links if it moved: 8 becomes 5 when
  // the maximum drops to 5.
  SetValue(fValue, 1);
}

int16_t TInput::GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) {
  if (code != kColorCode) return TInOutput::GetColorProperty(code, color, enabled);
  *color = fColor;
  *enabled = 1;
  return 1;
}

void TInput::SetColorProperty(FourCharCode code, const SKColor& color) {
  if (code != kColorCode) return TInOutput::SetColorProperty(code, color);
  fColor = color;
  RedrawArea();
}

// ---- the user's mouse ----

int16_t TInput::ThumbLength() {
  // A quarter of the slider's length, at least 5, but no more than the larger of one and a half
  // breadths and 12. The default 120 by 12 slider gives the smaller of 30 and 18, so 18.
  return static_cast<int16_t>(std::min(std::max(fSliderLength / 4, 5), std::max(fSliderBreadth * 3 / 2, 12)));
}

SKRect TInput::SliderRect() {
  SKRect r = GetContentRect();
  int16_t h = r.left, v = r.top;
  if (fVertical) return SKRect{h, v, static_cast<int16_t>(h + fSliderBreadth), static_cast<int16_t>(v + fSliderLength)};
  return SKRect{h, v, static_cast<int16_t>(h + fSliderLength), static_cast<int16_t>(v + fSliderBreadth)};
}

SKRect TInput::TrackRect() { return SliderRect(); }

// Measures the point against the travel of the thumb's centre. With the default size the thumb is
// 18 and the travel 102; for a vertical track ending at 200, v = 191 gives the minimum, v = 89 the
// maximum and v = 140 the middle.
Extended TInput::SliderValueAt(SKPoint point) {
  SKRect track = TrackRect();
  int16_t half = static_cast<int16_t>(ThumbLength() / 2);
  // A vertical slider has its minimum at the bottom.
  Extended p = fVertical ? static_cast<Extended>(track.bottom - half - SKPointV(point))
                         : static_cast<Extended>(SKPointH(point) - (track.left + half));
  Extended travel = fSliderLength - ThumbLength();
  // A slider no longer than its thumb has no travel, so it answers the minimum instead of dividing
  // by zero.
  Extended v = travel > 0 ? fMinimum + p * fSpan / travel : fMinimum;
  if (fSteps > 0 && fSpan > 0) {
    Extended step = fSpan / fSteps;
    // Rounds to the nearest step counted from the minimum: with a range of 0 to 1 and 4 steps, 0.6
    // is 2.4 steps, which becomes 2 and gives 0.5.
    v = fMinimum + std::round((v - fMinimum) / step) * step;
  }
  // The mouse may be dragged past either end of the track.
  return std::clamp(v, fMinimum, fMaximum);
}

void TInput::TrackMouse(int16_t phase, SKPoint point) {
  fTracking = phase != 2;
  // Stays set after the release, so that TellFrame still keeps the user's value for one more
  // frame.
  fUserSet = 1;
  if (fStyle == kInputButton) {
    if (phase == 0) {
      // A momentary button is down until the release; any other toggles on the press and ignores
      // the release.
      fPressed = fMomentary ? 1 : !fPressed;
      // The argument does not decide the value here: a toggle that has just gone up takes the
      // minimum, because SetValue looks at fPressed.
      SetValue(fMaximum, 1);
    } else if (phase == 2 && fMomentary) {
      fPressed = 0;
      SetValue(fMinimum, 1);
    }
    return;
  }
  if (fStyle == kInputSlider) {
    Extended v = SliderValueAt(point);
    if (v != fValue) SetValue(v, 1);
  }
}

SKRect TInput::ControlRect() {
  if (fStyle == kInputSlider) return TrackRect();
  if (fStyle == kInputButton) return GetContentRect();
  return SKRect{};
}

bool TInput::ControlHit(SKPoint point) {
  const SKRect r = ControlRect();
  const int16_t h = SKPointH(point), v = SKPointV(point);
  // The right and bottom edges are outside, so the empty rectangle of a number field is never hit.
  return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

void TInput::ReshapeRegions(SKRegion* hit, SKRegion* text, SKRegion* gadget, int16_t tool) {
  TInOutput::ReshapeRegions(hit, text, gadget, tool);
  if (!hit || !IsShown()) return;
  SKRect control = ControlRect();
  // An empty control is skipped, which leaves the regions of a number field as the base class
  // built them.
  if (control.right > control.left && control.bottom > control.top) skMoveRectBetweenRgns(&control, hit, gadget);
}

bool TInput::TrackDrag(int16_t phase, SKPoint, SKPoint, SKPoint point, bool) {
  TrackMouse(phase, point);
  return true;
}

// ---- frames and records ----

void TInput::WriteValues(TTagWriter* writer) {
  // The gadget's values go first and the input's own last, the order in which TellFrame reads
  // them.
  TInOutput::WriteValues(writer);
  // The engine records the value it was handed for this input in every frame.
  TEquation value;
  value.Initialize();
  char text[32];
  // An input with id 7 writes the formula input[7], not the number in fValue.
  std::snprintf(text, sizeof text, "input[%d]", fID);
  value.SetText(PString(text));
  writer->WriteValue(value);
}

void TInput::ReadValues(TTagReader* reader, int16_t count) {
  // Asks the base class by name, since the input's own CountValues is one higher. With a base of 4
  // and a count of 5, four values go to the gadget and one is skipped.
  int16_t base = TInOutput::CountValues();
  TInOutput::ReadValues(reader, static_cast<int16_t>(std::min(count, base)));
  for (int16_t i = base; i < count; ++i) reader->SkipValue();
}

void TInput::TellFrame(int16_t frame, THistoryCursor* cursor) {
  // The gadget's own values come first.
  TInOutput::TellFrame(frame, cursor);
  if (!cursor) return;
  Extended recorded = cursor->ReadValue();
  // Moves on before the early return below, so the cursor ends up past this input's value whether
  // or not the value is used.
  cursor->NextValue();
  if (fTracking || fUserSet) {
    // The value the user just chose stays; it drives the frames computed from now on.
    if (!fTracking) fUserSet = 0;
    return;
  }
  // A button's value follows its state: the recorded frame says whether it was held.
  if (fStyle == kInputButton) fPressed = recorded > fMinimum ? 1 : 0;
  // Replay updates the display without telling the links.
  SetValue(recorded, 0);
}

// Reads the fields in exactly the order and widths WriteRecord uses; a change to one needs the
// same change in the other.
int16_t TInput::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kInputRecord) return TInOutput::ReadRecord(reader, tag);
  fStyle = reader->ReadByte();
  Extended value = reader->ReadExtended();
  Extended minimum = reader->ReadExtended();
  Extended maximum = reader->ReadExtended();
  fSteps = reader->ReadByte();
  fMomentary = reader->ReadBoolean();
  fShowValue = reader->ReadBoolean();
  fWholePart = reader->ReadBoolean();
  fFormat = reader->ReadChar();
  fColor = reader->ReadColor();
  fSliderBreadth = reader->ReadShort();
  fSliderLength = reader->ReadShort();
  fFieldWidth = reader->ReadShort();
  fButtonSize = reader->ReadPoint();
  // Stored the other way round: true in the record means horizontal.
  fVertical = reader->ReadBoolean() ? 0 : 1;
  reader->SkipReserved(2);
  // An unknown style byte, such as 2, falls back to the slider.
  if (fStyle != kInputNumberField && fStyle != kInputSlider && fStyle != kInputButton) fStyle = kInputSlider;
  // Comes after fWholePart has been read, because the span depends on it.
  SetRange(minimum, maximum);
  // Set directly and not through SetValue, so reading a record sends no message to the links: 9 in
  // a range of 0 to 5 is simply kept as 5.
  fValue = std::clamp(value, fMinimum, fMaximum);
  return 1;
}

void TInput::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kInputRecord) return TInOutput::WriteRecord(tag, writer);
  writer->WriteByte(static_cast<uint8_t>(fStyle));
  writer->WriteExtended(fValue);
  writer->WriteExtended(fMinimum);
  writer->WriteExtended(fMaximum);
  writer->WriteByte(fSteps);
  writer->WriteBoolean(fMomentary);
  writer->WriteBoolean(fShowValue);
  writer->WriteBoolean(fWholePart);
  writer->WriteChar(fFormat);
  writer->WriteColor(fColor);
  writer->WriteShort(fSliderBreadth);
  writer->WriteShort(fSliderLength);
  writer->WriteShort(fFieldWidth);
  writer->WritePoint(fButtonSize);
  writer->WriteBoolean(fVertical ? 0 : 1);
  writer->WriteReserved(2);
}

void TInput::WriteRecords(TTagWriter* writer) {
  // The input's own record goes ahead of the gadget's, the same order as in GetShapeTag.
  writer->WriteTag(kInputRecord, this);
  TInOutput::WriteRecords(writer);
}

// ---- drawing ----

void TInput::DrawContents(const SKRect& rect) {
  // A button carries its name on its face, so it gets no label above.
  if (fShowName && fStyle != kInputButton) DrawLabel(rect);
  SKRect frame = GetContentRect();
  char text[64];
  // A number field shows fSteps decimals, at most 12, so 0.5 with 2 steps reads 0.50; a slider's
  // value has three.
  std::snprintf(text, sizeof text, "%.*Lf", fStyle == kInputNumberField ? std::min<int>(fSteps, 12) : 3, fValue);
  skRGBForeColor(&fColor);
  if (fStyle == kInputSlider) {
    SKRect track = TrackRect();
    skFrameRect(&track);
    int16_t thumb = ThumbLength();
    Extended travel = fSliderLength - thumb;
    // The reverse of SliderValueAt: in the default slider 0.5 moves the thumb 0.5 * 102 = 51 from
    // the minimum end. An empty span leaves it there and avoids a division by zero.
    int16_t at = static_cast<int16_t>(fSpan > 0 ? (fValue - fMinimum) / fSpan * travel : 0);
    SKRect knob = fVertical ? SKRect{track.left, static_cast<int16_t>(track.bottom - at - thumb), track.right,
                                     static_cast<int16_t>(track.bottom - at)}
                            : SKRect{static_cast<int16_t>(track.left + at), track.top,
                                     static_cast<int16_t>(track.left + at + thumb), track.bottom};
    skPaintRect(&knob);
    if (fShowValue) {
      skMoveTo(static_cast<int16_t>(track.right + 4), static_cast<int16_t>(track.bottom));
      skDrawString(PString(text));
    }
  } else if (fStyle == kInputButton) {
    skFrameRect(&frame);
    if (fPressed) {
      SKRect inner = frame;
      // The inset keeps a gap between the frame and the filled face of a pressed button.
      skInsetRect(&inner, 2, 2);
      skPaintRect(&inner);
    }
    skTextFont(&fTextStyle);
    skMoveTo(static_cast<int16_t>(frame.left + 4), static_cast<int16_t>(frame.bottom - 5));
    skDrawString(fName);
    skSystemFont();
  } else {
    skFrameRect(&frame);
    skMoveTo(static_cast<int16_t>(frame.left + 3), static_cast<int16_t>(frame.bottom - 4));
    skDrawString(PString(text));
  }
}

void RegisterInstrumentClasses() {
  // The base class is registered ahead of TInput, which derives from it.
  RegisterClassOf<TInOutput>("TInOutput", MakeFourCharCode("inou"));
  RegisterTextAndButtonClasses();
  RegisterClassOf<TInput>("TInput", MakeFourCharCode("inpt"));
}
