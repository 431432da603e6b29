/*
 * Gives a gadget a name label above its rectangle and fills the placeholders in its name.
 * GetLabelRect is the one source of the label's place, so drawing, hit testing, invalidation and
 * reshaping agree on it. Changes of name or visibility invalidate the label through the owning
 * world. SetObjects supplies the names of the attached objects and renames the gadget through
 * SetName.
 */
#include "run/inoutput.h"

#include <new>
#include <string>

#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "world/world.h"

namespace {
constexpr FourCharCode kShowNameCode = MakeFourCharCode("shoN");
constexpr int16_t kReshapeAdd = 2000;

// Every mark in text becomes with; answers whether there was one.
bool ReplaceAll(std::string& text, char mark, std::string_view with) {
  bool found = false;
  // The search resumes behind the inserted text, so a name that itself contains the mark is not
  // expanded again and the loop ends.
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size())) {
    text.replace(at, 1, with);
    found = true;
  }
  return found;
}
}  // namespace

TInOutput* NewInOutput() { return new (std::nothrow) TInOutput; }

// The plain marks count only when the special byte is absent: "Speed of %" with the first name
// "Ball" becomes "Speed of Ball", but a name holding the 0xA5 byte keeps its "%".
PString FillNamePlaceholders(const PString& name, const PString& first, const PString& second, bool* changed) {
  std::string text(name.view());
  bool any = false;
  if (text.find(kFirstNameMark) != std::string::npos) any |= ReplaceAll(text, kFirstNameMark, first.view());
  else any |= ReplaceAll(text, '%', first.view());
  if (text.find(kSecondNameMark) != std::string::npos) any |= ReplaceAll(text, kSecondNameMark, second.view());
  else any |= ReplaceAll(text, '^', second.view());
  if (changed) *changed = any;
  return PString(std::string_view(text));
}

void TInOutput::InvalidateInOwner(const SKRect& rect) {
  // Without an owner, or with one that is not a TWorld, nothing is invalidated.
  if (auto* world = dynamic_cast<TWorld*>(fOwner)) world->InvalidateRect(rect);
}

SKRect TInOutput::GetLabelRect() {
  SKRect b = GetRect();
  int16_t w = GetTextWidth();
  SKRect r;
  r.top = static_cast<int16_t>(b.top - fLineHeight);
  r.bottom = b.top;
  // Centres the label on the gadget: edges 100 and 180 with a text width of 40 give 120 to 160.
  r.left = static_cast<int16_t>((b.left + b.right - w) / 2);
  r.right = static_cast<int16_t>(r.left + w);
  return r;
}

void TInOutput::DrawLabel(const SKRect&) {
  SKRect r = GetLabelRect();
  int16_t w = GetTextWidth();
  skTextFont(&fTextStyle);
  // Centres the line between top and bottom: 80 and 96 with ascent 12 and descent 4 put the
  // baseline at 92.
  skMoveTo(static_cast<int16_t>((r.left + r.right - w) / 2),
           static_cast<int16_t>((r.top + r.bottom + fFontInfo.ascent - fFontInfo.descent) / 2));
  skDrawString(fName);
  skSystemFont();
}

SKPoint TInOutput::GetContentSize() {
  SKRect r = GetContentRect();
  return MakeSKPoint(static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top));
}

void TInOutput::SetSize(SKPoint size) {
  TGadget::SetSize(size);
  SizeChanged();
}

void TInOutput::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (code == kShowNameCode && value != fShowName) {
    TGadget::SetBooleanProperty(code, value);
    // Only a real change of the flag fits the size again.
    FitSize();
    return;
  }
  TGadget::SetBooleanProperty(code, value);
}

void TInOutput::SetShowName(int16_t on) {
  if (on == fShowName) return;
  // Hiding clears where the label stood; showing draws where it will stand.
  SKRect label = on ? SKRect{} : GetLabelRect();
  TGadget::SetShowName(on);
  if (on) label = GetLabelRect();
  InvalidateInOwner(label);
}

void TInOutput::SetName(const PString& name) {
  if (!fOwner) {
    TGadget::SetName(name);
    return;
  }
  // The label is invalidated before and after the change because its width, and so its rectangle,
  // can differ between the two names.
  InvalidateInOwner(GetLabelRect());
  TGadget::SetName(name);
  InvalidateInOwner(GetLabelRect());
}

bool TInOutput::HitTest(SKPoint point) {
  if (TGadget::HitTest(point)) return true;
  if (!fShowName) return false;
  SKRect r = GetLabelRect();
  int16_t h = SKPointH(point), v = SKPointV(point);
  // All four edges of the label count as hits.
  return r.left <= h && h <= r.right && r.top <= v && v <= r.bottom;
}

SKRect TInOutput::GetInvalRect() {
  SKRect r = TGadget::GetInvalRect();
  if (fShowName) {
    SKRect label = GetLabelRect();
    skUnionRect(&r, &label, &r);
  }
  return r;
}

void TInOutput::ReshapeToCurrent(int16_t code, SKRegion* region) {
  TGadget::ReshapeToCurrent(code, region);
  if (code == kReshapeAdd && fShowName) AddToRegion(GetLabelRect(), region);
}

// The names are written into the gadget's own name, so the placeholders are used up by the first
// call. A null object, or one that is not a TNamedLink, has an empty name, which simply removes
// its mark.
void TInOutput::SetObjects(TLink* first, TLink* second) {
  auto nameOf = [](TLink* o) {
    auto* named = dynamic_cast<TNamedLink*>(o);
    return named ? named->fName : PString();
  };
  bool changed = false;
  PString name = FillNamePlaceholders(fName, nameOf(first), nameOf(second), &changed);
  if (changed) SetName(name);
}
