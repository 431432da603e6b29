/*
 * Gives drawable objects their visibility, name display, selection and marks, and gives those with
 * text one style for all of it. Properties, commands and records are picked by code or tag;
 * whatever a class does not know goes on to its base class. WriteRecord and ReadRecord must agree
 * field by field, since the stream is read back in the order written. After Initialize, a change
 * of text style goes through SetStyle, which keeps the font measurements and line height in step
 * with the style and invalidates around the change.
 */
#include "world/drawlink.h"

#include "world/world.h"
#include "world/world_commands.h"

SKFontInfo gDefaultFontInfo;

namespace {
constexpr FourCharCode kShow = MakeFourCharCode("show");
constexpr FourCharCode kShowName = MakeFourCharCode("shoN");
constexpr FourCharCode kHideName = MakeFourCharCode("hidN");
constexpr FourCharCode kTextColor = MakeFourCharCode("colT");
constexpr FourCharCode kTextFont = MakeFourCharCode("fonT");
constexpr FourCharCode kTextSize = MakeFourCharCode("sizT");
// The face bit of the face commands; the order of 32 and 16 is as the menu has it.
int16_t FaceBitOf(int16_t command) {
  // The result is a mask, and 0 means the command sets no face bit. Plain text also gives 0, so
  // callers test for cPlainText separately.
  switch (command) {
    case cBoldText: return 1;
    case cItalicText: return 2;
    case cUnderlineText: return 4;
    case cOutlineText: return 8;
    case cCondensedText: return 32;
    case cShadowText: return 16;
    case cExtendedText: return 64;
    default: return 0;
  }
}
}  // namespace

// ---- TDrawLink ----

TrackerMakers& WorldTrackerMakers() {
  // Built on the first call and shared from then on, so makers can be registered during startup
  // whatever the order of static initialization.
  static TrackerMakers makers;
  return makers;
}

TCommand* TDrawLink::NewMoveTracker(void* view, TLink* world) {
  // With no maker registered the answer is null, and no move tracker is made.
  auto make = WorldTrackerMakers().moveObject;
  return make ? make(view, world, this) : nullptr;
}

void TDrawLink::Initialize() {
  fShow = 1;
  fShowName = 0;
  fDrawState = 0;
  TNamedLink::Initialize();
}

int16_t TDrawLink::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  // The hide code is the inverse view of fShowName, with no state of its own: fShowName 1 reads as
  // 0 under it.
  if (code == kShow || code == kShowName || code == kHideName) {
    *value = code == kShow ? fShow : code == kShowName ? fShowName : !fShowName;
    if (enabled) *enabled = 1;
    return 1;
  }
  return TNamedLink::GetBooleanProperty(code, value, enabled);
}

void TDrawLink::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (code == kShow)
    SetShown(value);
  else if (code == kShowName)
    SetShowName(value);
  else if (code == kHideName)
    SetShowName(value ? 0 : 1);
  else
    TNamedLink::SetBooleanProperty(code, value);
}

int16_t TDrawLink::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kDrawLinkRecord) return TNamedLink::ReadRecord(reader, tag);
  // The reference to the object in front comes first in the record and is handed to
  // ReadLinkedObject, so only the flags are read here.
  reader->NoteLink(kDrawLinkRecord, this);
  fShow = reader->ReadBoolean() ? 1 : 0;
  SetShowName(reader->ReadBoolean() ? 1 : 0);
  int16_t selected = reader->ReadBoolean() ? 1 : 0;
  // Inside a world the selection goes through the world; without one the object sets its own bit.
  // Neither asks for a redraw.
  if (TWorld* world = WorldOf(this))
    world->SetSelectedState(this, selected, 0);
  else
    SetSelected(selected, 0);
  reader->SkipReserved(2);
  return 1;
}

void TDrawLink::ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                                 TStreamObject* found) {
  if (recordType != kDrawLinkRecord) {
    TNamedLink::ReadLinkedObject(reader, tag, recordType, found);
    return;
  }
  // A null object or one of another type leaves nothing in front.
  auto* inFront = dynamic_cast<TDrawLink*>(found);
  if (inFront == this) inFront = nullptr;  // an object is never in front of itself
  // The old neighbour has to be fetched for ReplaceLink before SetInFront puts the new one in
  // place.
  TLink::ReplaceLink(this, GetInFront(), inFront);
  SetInFront(inFront, 0);
}

void TDrawLink::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kDrawLinkRecord) {
    TNamedLink::WriteRecord(tag, writer);
    return;
  }
  writer->WriteObjectRef(GetInFront());
  writer->WriteBoolean(fShow);
  writer->WriteBoolean(fShowName);
  writer->WriteBoolean(IsSelected() ? 1 : 0);
  writer->WriteReserved(2);
}

void TDrawLink::WriteRecords(TTagWriter* writer) {
  // The most derived record goes out first: a styled object writes its style, then this record,
  // then those of the base classes.
  writer->WriteTag(kDrawLinkRecord, this);
  TNamedLink::WriteRecords(writer);
}

void TDrawLink::DoToProperty(FourCharCode code, int16_t* handled, TagRoutine routine, void* data) {
  if (code == kShow || code == kShowName) {
    routine(kDrawLinkRecord, data);
    return;
  }
  TNamedLink::DoToProperty(code, handled, routine, data);
}

void TDrawLink::CursorsChanged() {
  // A hidden object passes no change on.
  if (fShow == 1) TNamedLink::CursorsChanged();
}

void TDrawLink::SetName(const PString& name) {
  TNamedLink::SetName(name);
  if (fShowName == 1) CursorsChanged();
}

// Stores nothing at this level; only the redraw request is acted on.
void TDrawLink::SetInFront(TDrawLink*, int16_t redraw) {
  if (redraw) RequestRedraw();
}

void TDrawLink::SetMark2(int16_t on) {
  // fDrawState packs three flags: 1 selected, 2 mark 1, 4 mark 2. Each setter touches its own bit,
  // so a selected object with mark 2 holds 5.
  if (on) fDrawState |= 4u; else fDrawState &= ~4u;
}

void TDrawLink::SetMark1(int16_t on) {
  if (on) fDrawState |= 2u; else fDrawState &= ~2u;
}

void TDrawLink::SetSelected(int16_t on, int16_t redraw) {
  bool want = on != 0;
  // SelectionChanged runs only on a real change; selecting twice notifies once.
  if (want == IsSelected()) return;
  if (want) fDrawState |= 1u; else fDrawState &= ~1u;
  SelectionChanged(on, redraw);
}

void TDrawLink::SetValueFormula(TEquation* value, const PString& formula, Extended* oldValue) {
  // The old constant must be taken before SetText replaces it. If the value was already a formula,
  // oldValue stays as the caller left it.
  if (!value->IsFormula() && oldValue) *oldValue = value->GetConstant();
  value->SetText(formula);
  Changed(value);
}

void TDrawLink::SetMarks(int16_t mark2, int16_t, int16_t mark1) {
  SetMark1(mark1);
  SetMark2(mark2);
}

void TDrawLink::RequestRedraw() {
  // The owner does the redrawing; an object without one, or owning itself, has nobody to ask.
  if (fOwner && fOwner != this) fOwner->LinkNeedsRedraw(this);
}

bool TDrawLink::HitTestDeep(SKPoint point, TDrawLink** out) {
  // On a miss, out is left untouched.
  if (!IsSelectable()) return false;
  if (!HitTest(point)) return false;
  *out = this;
  return true;
}

void TDrawLink::SetShowName(int16_t on) {
  if (on == fShowName) return;
  fShowName = on;
  InvalidateAll();
}

void TDrawLink::SetShown(int16_t on) {
  if (on == fShow) return;
  fShow = on;
  InvalidateAll();
}

void TDrawLink::DrawLayers(const SKRect& rect, uint8_t mode) {
  // The background goes first so that the scene lands on top of it.
  DrawBackgroundLayer(rect, mode);
  DrawSceneLayer(rect, mode);
}

void TDrawLink::ForEachSubLink() {
  for (TLink* o : LinksSnapshot()) o->LinkMoved(this);
}

// ---- TSingleStyleLink ----

void TSingleStyleLink::Initialize() {
  // The fields are set directly rather than through SetStyle, so nothing is invalidated before the
  // base class is initialized.
  fTextStyle = gDefaultTextStyle;
  fFontInfo = gDefaultFontInfo;
  fLineHeight = static_cast<int16_t>(fFontInfo.ascent + fFontInfo.descent);
  fEditView = nullptr;
  TDrawLink::Initialize();
  StyleChanged();
}

int16_t TSingleStyleLink::GetShortProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (code == kTextSize) {
    *value = fTextStyle.size;
    if (enabled) *enabled = 1;
    return 1;
  }
  return TDrawLink::GetShortProperty(code, value, enabled);
}

void TSingleStyleLink::SetShortProperty(FourCharCode code, int16_t value) {
  if (code != kTextSize) {
    TDrawLink::SetShortProperty(code, value);
    return;
  }
  SKTextStyle style = fTextStyle;
  style.size = value;
  SetStyle(style);
}

int16_t TSingleStyleLink::GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) {
  // The item is the size or font number itself, not a position in a menu.
  if (code == kTextSize || code == kTextFont) {
    *item = code == kTextSize ? fTextStyle.size : fTextStyle.font;
    if (enabled) *enabled = 1;
    return 1;
  }
  return TDrawLink::GetPopupProperty(code, item, enabled);
}

void TSingleStyleLink::SetPopupProperty(FourCharCode code, int16_t item) {
  if (code != kTextSize && code != kTextFont) {
    TDrawLink::SetPopupProperty(code, item);
    return;
  }
  // The change is made on a copy because SetStyle needs the old style still in fTextStyle for its
  // first invalidation.
  SKTextStyle style = fTextStyle;
  (code == kTextSize ? style.size : style.font) = item;
  SetStyle(style);
}

int16_t TSingleStyleLink::GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) {
  if (code == kTextColor) {
    *color = fTextStyle.color;
    if (enabled) *enabled = 1;
    return 1;
  }
  return TDrawLink::GetColorProperty(code, color, enabled);
}

void TSingleStyleLink::SetColorProperty(FourCharCode code, const SKColor& color) {
  if (code != kTextColor) {
    TDrawLink::SetColorProperty(code, color);
    return;
  }
  SKTextStyle style = fTextStyle;
  style.color = color;
  SetStyle(style);
}

int16_t TSingleStyleLink::GetCommandState(int16_t command, int16_t* enabled, int16_t* checked) {
  int16_t bit = FaceBitOf(command);
  // Plain is checked only when no face bit is set. With face 5, bold (1) and underline (4) are
  // checked, italic (2) and plain are not.
  if (command != cPlainText && bit == 0) return TDrawLink::GetCommandState(command, enabled, checked);
  *enabled = 1;
  *checked = command == cPlainText ? fTextStyle.face == 0 : (fTextStyle.face & bit) != 0;
  return 1;
}

void TSingleStyleLink::DoObjectCommand(int16_t command, int16_t on) {
  int16_t bit = FaceBitOf(command);
  if (command != cPlainText && bit == 0) {
    TDrawLink::DoObjectCommand(command, on);
    return;
  }
  SKTextStyle style = fTextStyle;
  // Plain clears every bit whatever the on argument; the others change one bit. From face 5,
  // italic on gives 7, then bold off gives 6.
  if (command == cPlainText)
    style.face = 0;
  else if (on)
    style.face = static_cast<int16_t>(style.face | bit);
  else
    style.face = static_cast<int16_t>(style.face & ~bit);
  SetStyle(style);
}

int16_t TSingleStyleLink::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kStyleRecord) return TDrawLink::ReadRecord(reader, tag);
  SetStyle(reader->ReadFont());
  reader->SkipReserved(2);
  return 1;
}

void TSingleStyleLink::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kStyleRecord) {
    TDrawLink::WriteRecord(tag, writer);
    return;
  }
  writer->WriteFont(fTextStyle);
  writer->WriteReserved(2);
}

void TSingleStyleLink::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kStyleRecord, this);
  TDrawLink::WriteRecords(writer);
}

void TSingleStyleLink::BeginTextEdit(void* editView, int32_t) { fEditView = editView; }
void TSingleStyleLink::EndTextEdit(void*) { fEditView = nullptr; }

// Draws nothing itself, only makes this style the current text font.
void TSingleStyleLink::DrawSceneLayer(const SKRect&, uint8_t) { skTextFont(&fTextStyle); }

void TSingleStyleLink::StyleChanged() {
  fLineHeight = static_cast<int16_t>(fFontInfo.ascent + fFontInfo.descent);
}

void TSingleStyleLink::SetStyle(const SKTextStyle& style) {
  // Invalidated once under the old style and again under the new one, as the text may take up a
  // different area. StyleChanged computes the line height from fFontInfo, so it must follow that
  // assignment.
  InvalidateAll();
  SKFontInfo info = StyleFontInfo(style);
  fTextStyle = style;
  fFontInfo = info;
  StyleChanged();
  InvalidateAll();
}
