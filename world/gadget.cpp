/*
 * Manages rectangular objects that sit in the world at a position with a size, and a kind of them
 * that shows a picture. Moves and size changes go through OffsetBy and SetSize, which mark the old
 * and the new area for redrawing, so other methods call these two instead of writing the members.
 * A picture gadget can be hidden by the value of a formula and can be attached to a body, which
 * then keeps it as its picture. The values read from a record depend on flags read before them, so
 * readers and writers must keep the same order.
 */
#include "world/gadget.h"

#include <algorithm>
#include <new>

#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "world/historycursor.h"
#include "world/mass.h"
#include "world/world.h"

namespace {

constexpr FourCharCode Code(const char (&s)[5]) { return MakeFourCharCode(s); }

// Takes sums in 32 bits and narrows each part to 16, so a coordinate outside -32768 to 32767 is
// not kept.
SKPoint Pack(int32_t h, int32_t v) {
  return MakeSKPoint(static_cast<int16_t>(h), static_cast<int16_t>(v));
}

}  // namespace

// ---- TGadget ----

void TGadget::Initialize() {
  // These are set before the base call, so they already hold defined values should it reach an
  // override such as StyleChanged.
  fPosition = 0;
  fSize = 0;
  fInFrontG = nullptr;
  fTextWidthValid = 0;
  TSingleStyleLink::Initialize();
}

bool TGadget::IsKindOfSignature(FourCharCode signature) {
  // Refused before the base class is asked, so a gadget is not taken for a body whatever the base
  // would answer.
  if (signature == Code("mass")) return false;
  if (signature == Code("gadg")) return true;
  return TSingleStyleLink::IsKindOfSignature(signature);
}

int16_t TGadget::GetShortProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  // The result is gathered here first, so *value is written only for the four codes handled above
  // the fallback.
  int16_t v;
  if (code == Code("gph_")) v = SKPointH(fPosition);
  else if (code == Code("gpv_")) v = SKPointV(fPosition);
  else if (code == Code("gsh_")) v = Width();
  else if (code == Code("gsv_")) v = Height();
  else return TSingleStyleLink::GetShortProperty(code, value, enabled);
  *value = v;
  if (enabled) *enabled = 1;
  return 1;
}

void TGadget::SetShortProperty(FourCharCode code, int16_t value) {
  // A position is set as a distance from the present one: from 30 to 50 is a move by 20. That way
  // OffsetBy takes care of both redraws.
  if (code == Code("gph_")) OffsetBy(static_cast<int16_t>(value - SKPointH(fPosition)), 0);
  else if (code == Code("gpv_")) OffsetBy(0, static_cast<int16_t>(value - SKPointV(fPosition)));
  else if (code == Code("gsh_")) Resize(Pack(value, Height()), 3);
  else if (code == Code("gsv_")) Resize(Pack(Width(), value), 3);
  else TSingleStyleLink::SetShortProperty(code, value);
}

void TGadget::LinkRemoved(TLink* object) {
  // The gadget does not own this object, so the pointer must go when the object does.
  if (object == fInFrontG) fInFrontG = nullptr;
  TSingleStyleLink::LinkRemoved(object);
}

void TGadget::SetName(const PString& name) {
  // The width is marked stale on both sides of the base call, because a measurement during that
  // call could store the width of the old name.
  fTextWidthValid = 0;
  TSingleStyleLink::SetName(name);
  fTextWidthValid = 0;
}

void TGadget::SetInFront(TDrawLink* object, int16_t redraw) {
  if (object == fInFrontG) return;
  fInFrontG = object;
  if (redraw) RedrawArea();
}

void TGadget::RequestRedraw() { RedrawArea(); }

void TGadget::RedrawArea() {
  // Without a world as owner there is nothing to redraw and the call has no effect.
  if (auto* world = dynamic_cast<TWorld*>(fOwner)) world->InvalidateRect(GetInvalRect());
}

SKRect TGadget::GetRect() {
  int16_t h = SKPointH(fPosition), v = SKPointV(fPosition);
  return SKRect{h, v, static_cast<int16_t>(h + Width()), static_cast<int16_t>(v + Height())};
}

SKRect TGadget::GetInvalRect() {
  SKRect r = GetRect();
  // A negative inset grows the rectangle: 10 to 50 becomes 7 to 53. That covers the handles, which
  // reach beyond the corners.
  skInsetRect(&r, -3, -3);
  return r;
}

// Applies the size limits again after something they may depend on has changed; SetSize does
// nothing when the size already fits.
void TGadget::FitSize() {
  SKPoint size = fSize;
  ConstrainSize(&size);
  SetSize(size);
}

void TGadget::SetSize(SKPoint size) {
  // Sizes are never negative.
  size = Pack(std::max<int16_t>(0, SKPointH(size)), std::max<int16_t>(0, SKPointV(size)));
  if (size == fSize) return;
  // The area is marked before and after the change, since a shrinking gadget leaves its old edge
  // behind and a growing one covers new ground.
  RedrawArea();
  fSize = size;
  RedrawArea();
  Relayout();
}

// SetSize keeps the result from falling below 0, but ConstrainSize is not applied here.
void TGadget::GrowBy(int16_t dh, int16_t dv) { SetSize(Pack(Width() + dh, Height() + dv)); }

// The code is a handle number as HitHandle gives it: 0 top left, 1 top right, 2 bottom left, 3
// bottom right. The corner opposite the handle stays in place.
void TGadget::Resize(SKPoint size, int16_t code) {
  int16_t oldW = Width(), oldH = Height();
  ConstrainSize(&size);
  SetSize(size);
  // Measured from the size actually reached. A gadget at 10 with width 100, asked for 60 but held
  // to 80, moves by 20 under code 0, and its right edge stays at 110.
  int16_t dw = static_cast<int16_t>(oldW - Width()), dh = static_cast<int16_t>(oldH - Height());
  switch (code) {
    case 0: OffsetBy(dw, dh); break;
    case 1: OffsetBy(0, dh); break;
    case 2: OffsetBy(dw, 0); break;
    default: break;
  }
}

void TGadget::OffsetBy(int16_t dh, int16_t dv) {
  if (dh == 0 && dv == 0) return;
  RedrawArea();
  fPosition = Pack(SKPointH(fPosition) + dh, SKPointV(fPosition) + dv);
  RedrawArea();
}

void TGadget::DrawGadget(const SKRect& rect, uint8_t mode) {
  SKRect r = GetRect();
  if (mode == kDrawOutline) {
    SKColor grey{128, 128, 128};
    skRGBForeColor(&grey);
    skPenSize(1, 1);
    skFrameRect(&r);
    return;
  }
  // The font and the white background are set up for DrawContents, and the system font is put back
  // afterwards.
  skTextFont(&fTextStyle);
  SKColor white{0xFFFF, 0xFFFF, 0xFFFF};
  skRGBBackColor(&white);
  DrawContents(rect);
  skSystemFont();
}

void TGadget::DrawHandles(const SKRect&, int16_t oldState, int16_t newState) {
  // Inverting a square twice restores it, so handles that are already in the wanted state must not
  // be drawn again.
  if (oldState == newState) return;
  SKRect r = GetRect();
  SKPoint corners[4] = {Pack(r.left, r.top), Pack(r.right, r.top), Pack(r.right, r.bottom),
                        Pack(r.left, r.bottom)};
  for (SKPoint c : corners) {
    // Five pixels each way around the corner: a corner at 50 covers 48 to 52.
    SKRect square{static_cast<int16_t>(SKPointH(c) - 2), static_cast<int16_t>(SKPointV(c) - 2),
                  static_cast<int16_t>(SKPointH(c) + 3), static_cast<int16_t>(SKPointV(c) + 3)};
    skInvertRect(&square);
  }
}

bool TGadget::HitTest(SKPoint p) {
  int32_t h = SKPointH(p), v = SKPointV(p);
  int32_t left = SKPointH(fPosition), top = SKPointV(fPosition);
  // The right and bottom edges are outside: from 10 with width 20, the points 10 to 29 hit. A
  // gadget without width or height is not hit.
  return left <= h && h < left + Width() && top <= v && v < top + Height();
}

bool TGadget::InRect(const SKRect& rect) {
  SKRect r = GetRect();
  // The gadget must lie wholly inside, though its edges may touch those of the rectangle.
  return r.left >= rect.left && r.right <= rect.right && r.top >= rect.top && r.bottom <= rect.bottom;
}

bool TGadget::HitHandle(SKPoint p, int16_t* handle) {
  SKRect r = GetRect();
  int32_t h = SKPointH(p), v = SKPointV(p);
  // The reach is wider than the square drawn: an edge at 50 accepts 48 to 54.
  auto near = [](int32_t x, int32_t edge) { return x >= edge - 2 && x <= edge + 4; };
  bool left = near(h, r.left), right = near(h, r.right);
  bool top = near(v, r.top), bottom = near(v, r.bottom);
  // A vertical and a horizontal edge must both be near, so only corners count. On a very small
  // gadget, where both sides are near, left and top win.
  if (!(left || right) || !(top || bottom)) return false;
  *handle = static_cast<int16_t>((right && !left ? 1 : 0) + (bottom && !top ? 2 : 0));
  return true;
}

TCommand* TGadget::MakeResizeTracker(void* view, TLink* world, int16_t handle, const TrackerPress& press) {
  // The tracker comes from a maker registered elsewhere; while there is none, the answer is null.
  auto make = WorldTrackerMakers().gadgetResize;
  return make ? make(view, world, this, handle, press) : nullptr;
}

void TGadget::SetShowName(int16_t on) {
  if (on == fShowName) return;
  TSingleStyleLink::SetShowName(on);
  FitSize();
  // Needed even after FitSize, because SetSize lays out again only when the size really changed.
  Relayout();
}

void TGadget::SetShown(int16_t on) {
  if (on == fShow) return;
  // The layout runs once with the old state and once with the new one.
  Relayout();
  TSingleStyleLink::SetShown(on);
  Relayout();
}

void TGadget::StyleChanged() {
  fTextWidthValid = 0;
  TSingleStyleLink::StyleChanged();
  // The extra space goes on top of the line height as the base call leaves it, so this belongs
  // after that call and before FitSize.
  fLineHeight = static_cast<int16_t>(fLineHeight + 4);
  FitSize();
}

// Measures the name only when the stored width is stale. Code that changes the name or the text
// style must clear the flag, or the old width stays in use.
int16_t TGadget::GetTextWidth() {
  if (!fTextWidthValid) {
    skTextFont(&fTextStyle);
    fTextWidth = skStringWidth(fName);
    skSystemFont();
    fTextWidthValid = 1;
  }
  return fTextWidth;
}

void TGadget::ReshapeToCurrent(int16_t code, SKRegion* region) {
  if (code == 2000) AddToRegion(GetRect(), region);
}

void TGadget::ReshapeRegions(SKRegion*, SKRegion*, SKRegion* gadget, int16_t tool) { ReshapeToCurrent(tool, gadget); }

void TGadget::AddToRegion(const SKRect& rect, SKRegion* region) {
  if (!region) return;
  // A scratch region for the rectangle, needed to add it to the given region or cut it out; it is
  // disposed of before returning.
  SKRegion* own = skNewRgnOrFail();
  skRectRgn(own, &rect);
  if (AddsToRegion())
    skUnionRgn(region, own, region);
  else
    skDiffRgn(region, own, region);
  skDisposeRgn(own);
}

int16_t TGadget::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kGadgetRecord) return TSingleStyleLink::ReadRecord(reader, tag);
  SKPoint p = reader->ReadPoint();
  reader->SkipReserved(2);
  // Moves by the difference, so from (10, 10) to a stored (30, 25) is an offset of 20 and 15, and
  // both places are redrawn.
  OffsetBy(static_cast<int16_t>(SKPointH(p) - SKPointH(fPosition)),
           static_cast<int16_t>(SKPointV(p) - SKPointV(fPosition)));
  return 1;
}

void TGadget::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kGadgetRecord) {
    TSingleStyleLink::WriteRecord(tag, writer);
    return;
  }
  writer->WritePoint(fPosition);
  writer->WriteReserved(2);
}

void TGadget::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kGadgetRecord, this);
  TSingleStyleLink::WriteRecords(writer);
}

// ---- TPictGadget ----

TPictGadget::~TPictGadget() {
  // The equation and the picture belong to the gadget; the attached body does not and is left
  // alone.
  fActive = ::FreeObject(fActive);
  DisposePicture();
}

void TPictGadget::Initialize() {
  fPicture = nullptr;
  fPictureId = 0;
  fAttachedMass = nullptr;
  fPictureFactor = 1.0L;
  fConditional = 0;
  fVisibleNow = 1;
  fActive = nullptr;
  TGadget::Initialize();
  // A new equation holds the number 0, which does not hide the gadget: only a formula makes
  // visibility conditional.
  fActive = NewEquation();
}

int16_t TPictGadget::GetSpecialProperty(FourCharCode code) {
  if (code != Code("defS")) return TGadget::GetSpecialProperty(code);
  if (!fPicture) return 0;
  SKRect f = fPicture->frame;
  // Answers 1 while fitting to the picture would change something: a picture of 100 by 50 in a
  // gadget of 100 by 60 does, one of equal size does not.
  return (f.right - f.left != Width() || f.bottom - f.top != Height()) ? 1 : 0;
}

void TPictGadget::SetSpecialProperty(FourCharCode code) {
  if (code == Code("defS"))
    FitToPicture();
  else
    TGadget::SetSpecialProperty(code);
}

int16_t TPictGadget::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  // Answers 0 at once, so the base class is not asked about this property.
  if (code == Code("shoN")) return 0;
  return TGadget::GetBooleanProperty(code, value, enabled);
}

TEquation* TPictGadget::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper,
                                         UnitCode* unit, int16_t* enabled) {
  if (code == Code("piAc")) {
    if (unit) *unit = 0;
    if (enabled) *enabled = 1;
    return fActive;
  }
  // TLink is called by name, past the classes in between.
  return TLink::GetValueProperty(code, lower, upper, unit, enabled);
}

void TPictGadget::SetValueProperty(FourCharCode code, TEquation* value) {
  if (code == Code("piAc"))
    SetActiveValue(value);
  else
    TLink::SetValueProperty(code, value);
}

void TPictGadget::SetActiveValue(TEquation* value) { SetValueFromObject(this, fActive, value); }

void TPictGadget::Changed(TEquation* part) {
  if (part == fActive) {
    fConditional = fActive->IsFormula() ? 1 : 0;
    // A number in place of the formula makes the gadget visible again, and a later formula starts
    // from that state until its first value arrives.
    if (!fConditional) fVisibleNow = 1;
    BroadcastToLinks(1);
    return;
  }
  TGadget::Changed(part);
}

void TPictGadget::LinkRemoved(TLink* object) {
  if (object == fAttachedMass) {
    fAttachedMass = nullptr;
    // A failure while redrawing is held here, so that the base class still learns of the removal.
    CatchFailure([&] { RedrawArea(); });
  }
  TGadget::LinkRemoved(object);
}

int16_t TPictGadget::IsShown() {
  // An attached gadget does not count as shown in its own right, because the body keeps it as its
  // picture.
  return fShow && !fAttachedMass && !(fConditional && !fVisibleNow);
}

void TPictGadget::DrawContents(const SKRect& rect) {
  // Only the active value is tested here; the shown flag and the attachment are the business of
  // IsShown.
  if (fConditional && !fVisibleNow) return;
  SKRect r = GetRect();
  if (!skRectsIntersect(&r, &rect)) return;
  if (SKPicture* picture = GetPicture()) skDrawPicture(picture, &r);
}

void TPictGadget::DisposePicture() {
  if (fPicture) skKillPicture(fPicture);
  fPicture = nullptr;
  // The number must go as well, or GetPicture would load the same picture again.
  fPictureId = 0;
}

void TPictGadget::FitToPicture() {
  if (!fPicture) return;
  SKRect f = fPicture->frame;
  SetSize(MakeSKPoint(static_cast<int16_t>(f.right - f.left), static_cast<int16_t>(f.bottom - f.top)));
}

void TPictGadget::SetPictureData(SKPicture* picture, int16_t number) {
  if (picture) {
    // From here on the gadget owns the picture it was handed. The number is ignored and fPictureId
    // stays 0, as DisposePicture left it.
    DisposePicture();
    fPicture = picture;
  } else {
    SKPicture* loaded = number ? skGetBitmapPicture(number) : nullptr;
    // The new picture is loaded and checked before the old one is given up, so a failed load
    // leaves the gadget as it was. Null with number 0 simply removes the picture.
    if (number) FailIfNull(loaded);
    DisposePicture();
    fPicture = loaded;
    fPictureId = number;
  }
  FitToPicture();
}

SKPicture* TPictGadget::GetPicture() {
  // Loads by number on first need, and tries again at the next call if nothing came back.
  if (!fPicture && fPictureId) fPicture = skGetBitmapPicture(fPictureId);
  return fPicture;
}

void TPictGadget::AttachToBody(TLink* mass, int16_t attach) {
  // The body keeps the gadget as its picture: each side tells the other, and the equality
  // tests end the exchange.
  if (attach) {
    if (mass == fAttachedMass) return;
    if (TLink* former = fAttachedMass) {
      // Cleared before the former body is told, so that a call back from SetPicture finds no
      // attachment and returns.
      fAttachedMass = nullptr;
      if (auto* body = dynamic_cast<TMass*>(former)) body->SetPicture(this, 0);
      TLink::LinkRemove(this, former);
    }
    // Set before SetPicture for the same reason: a call back with this body then ends at the first
    // equality test.
    fAttachedMass = mass;
    if (mass) TLink::LinkAdd(this, mass);
    if (auto* body = dynamic_cast<TMass*>(mass)) body->SetPicture(this, 1);
  } else {
    // A null body means whichever one is attached; a body other than the attached one changes
    // nothing.
    if (!fAttachedMass || (mass && mass != fAttachedMass)) return;
    TLink* former = fAttachedMass;
    fAttachedMass = nullptr;
    if (auto* body = dynamic_cast<TMass*>(former)) body->SetPicture(this, 0);
    TLink::LinkRemove(this, former);
  }
  RedrawArea();
  BroadcastToLinks(0);
}

void TPictGadget::TakeActiveValue(Extended value) {
  if (!fConditional) return;
  // 0.5 shows the gadget, while 0 and negative values hide it.
  int16_t visible = value > 0 ? 1 : 0;
  if (visible == fVisibleNow) return;
  fVisibleNow = visible;
  RedrawArea();
}

void TPictGadget::EachValue(ValueRoutine routine, void* data) {
  routine(fActive, data);
  TGadget::EachValue(routine, data);
}

int16_t TPictGadget::ReadRecord(TTagReader* reader, int16_t tag) {
  switch (tag) {
    case kPictureGadgetRecord: {
      // The reference to the body is first in the record, as WriteRecord puts it; the object
      // itself arrives through ReadLinkedObject.
      reader->NoteLink(kPictureGadgetRecord, this);
      fPictureFactor = reader->ReadExtended();
      uint8_t flags = reader->ReadByte();
      // Bit 0 says that a formula decides, bit 1 that the gadget was visible: 3 is conditional and
      // shown, 1 conditional and hidden, 0 unconditional.
      fConditional = flags & 1;
      if (fConditional) {
        int16_t visible = (flags >> 1) & 1;
        if (visible != fVisibleNow) {
          fVisibleNow = visible;
          RedrawArea();
        }
      } else {
        fVisibleNow = 1;
      }
      reader->SkipReserved(2);
      return 1;
    }
    case kPictureFrameRecord: {
      SKPoint size = reader->ReadPoint();
      SetSize(size);
      BroadcastToLinks(0);
      return 1;
    }
    case kPictureDataRecord: {
      // Reads past the picture data without keeping it, so the stream stands right for what
      // follows.
      ReadAndDropHandle(reader);
      return 1;
    }
    default:
      return TGadget::ReadRecord(reader, tag);
  }
}

void TPictGadget::ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                                   TStreamObject* found) {
  if (recordType != kPictureGadgetRecord) {
    TGadget::ReadLinkedObject(reader, tag, recordType, found);
    return;
  }
  // A null object is passed on as well, and ends an attachment that the gadget may have.
  auto* object = dynamic_cast<TLink*>(found);
  // Only a body (or none) takes a picture's place.
  if (!object || dynamic_cast<TMass*>(object)) AttachToBody(object, 1);
}

void TPictGadget::ReadValues(TTagReader* reader, int16_t count) {
  // Relies on the flags of the gadget record having been read before. The active value is the
  // first of the count: of three values, two are left for the base class.
  if (fConditional && count > 0) {
    reader->ReadValue(fActive);
    Changed(fActive);
    --count;
  }
  TGadget::ReadValues(reader, count);
}

void TPictGadget::WriteRecord(int16_t tag, TTagWriter* writer) {
  switch (tag) {
    case kPictureGadgetRecord:
      writer->WriteObjectRef(fAttachedMass);
      writer->WriteExtended(fPictureFactor);
      if (fConditional)
        writer->WriteByte(fVisibleNow ? 3 : 1);
      else
        writer->WriteBoolean(0);
      writer->WriteReserved(2);
      break;
    case kPictureFrameRecord:
      writer->WritePoint(fSize);
      break;
    case kPictureDataRecord:
      break;  // the metafile gadget writes the picture
    default:
      TGadget::WriteRecord(tag, writer);
  }
}

void TPictGadget::WriteValues(TTagWriter* writer) {
  // Written under the same condition and in the same place as ReadValues expects it.
  if (fConditional) writer->WriteValue(*fActive);
  TGadget::WriteValues(writer);
}

void TPictGadget::TellFrame(int16_t frame, THistoryCursor* cursor) {
  if (cursor && fConditional) {
    // Takes its own value and steps on, so that the base class finds the cursor at the next one.
    // Without a formula the cursor must not move.
    TakeActiveValue(HistoryReadValue(cursor));
    HistoryNextValue(cursor);
  }
  TGadget::TellFrame(frame, cursor);
}

void TPictGadget::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kPictureGadgetRecord, this);
  if (fPicture) writer->WriteTag(kPictureDataRecord, this);
  // Follows the picture data, so the saved size is read after the picture and not before it.
  writer->WriteTag(kPictureFrameRecord, this);
  TGadget::WriteRecords(writer);
}

TGadget* NewGadget() {
  return InitializeOrFree(new (std::nothrow) TGadget(), [](TGadget& g) { g.Initialize(); });
}

// Every picture gadget the program makes keeps its picture as a metafile.
TPictGadget* NewPictGadget() { return NewMetafileGadget(); }

// For picture gadgets the maker and the size must both name the metafile class, while the class id
// remains that of TPictGadget.
void RegisterGadgetClasses() {
  RegisterClassOf<TGadget>("TGadget", MakeFourCharCode("gadg"));
  // Every picture gadget read or made is a metafile gadget.
  skRegisterClass(PString("TPictGadget"), MakeFourCharCode("picg"), TPictGadget::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TMetafileGadget(); },
                  sizeof(TMetafileGadget));
}
