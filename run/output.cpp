/*
 * Runs a meter: a list of fields shown as text, bars or a graph, with their playback, export,
 * stored records, properties and buttons. Recorded values keep their order when the display is
 * rotated, so code that moves values to or from a recording maps positions through fRotation. For
 * each frame TellFrame loads the values, lets the fields adjust their scales, and invalidates
 * content and caches if one did. Field 1 stands apart: it carries the meter's wrap flag and is
 * left out of the shown-field walks and counts. Property calls decode a four-character code to a
 * field and then use the ordinary field setters.
 */
#include "run/output.h"

#include "toolbox/shapes.h"

#include <algorithm>
#include <string>
#include <new>
#include <vector>

#include "run/run_history.h"
#include "run/runworld.h"
#include "toolbox/resources.h"
#include "world/historycursor.h"
#include "world/unithandler.h"
#include "world/world.h"

// Filled by RegisterOutputClass; stays empty when the string resource is missing.
PString gNoValueText;

namespace {

constexpr FourCharCode Code(const char (&s)[5]) { return MakeFourCharCode(s); }
// None of these codes ends in a digit from 0 to 4, so ForFieldCode cannot mistake one for the code
// of a field.
constexpr FourCharCode kLabels = Code("o Lb"), kUnits = Code("o Un"), kFramed = Code("o Fr"),
                       kWrapCode = Code("o Wr"), kAxes = Code("o Ax"), kConnect = Code("o Cp"),
                       kGrid = Code("o Gr"), kGridNumbers = Code("o Gn"), kTextStyle = Code("  Tx"),
                       kBarStyle = Code("  Br"), kGraphStyle = Code("  Gr"), kCycle = Code("o uf");
constexpr int16_t kNoValueString = 52065;
// Put into fLoadedFrame when the loaded frame is discarded; it differs from the -1 of a meter that
// has loaded nothing yet.
constexpr int16_t kForgottenFrame = -42;

// The mapping is its own inverse: 'd' becomes 0xC6 and 0xC6 becomes 'd'. A new pair must be added
// in both directions, or labels would not survive a save and a load.
uint8_t SwapLabelByte(uint8_t c) {
  switch (c) {
    case 0xBF: return 0xD8;
    case 0xD8: return 0xBF;
    case 0xC6: return 'd';
    case 'd': return 0xC6;
    default: return c;
  }
}

PString SwapLabel(const PString& text) {
  PString out = text;
  // The text of a PString starts at b[1], so the loop runs from 1 up to and including the length.
  for (int i = 1; i <= out.length(); ++i) out.b[i] = SwapLabelByte(out.b[i]);
  return out;
}

}  // namespace

PString MeterLabelToStream(const PString& label) { return SwapLabel(label); }
PString MeterLabelFromStream(const PString& stored) { return SwapLabel(stored); }

// Answers null instead of throwing when memory is short, so the caller has to check.
TOutput* NewOutput() { return new (std::nothrow) TOutput; }

void RegisterOutputClass() {
  RegisterClassOf<TOutput>("TOutput", Code("oupt"));
  Handle text = skGetResource(Code("STR "), kNoValueString);
  gNoValueText = PString();
  if (text != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(text->data);
    size_t size = GetHandleSize(text);
    if (size > 0) {
      // The first byte gives the string's length, but it is capped by the bytes that follow it: a
      // resource of 6 bytes with a length byte of 9 yields 5 characters.
      size_t n = std::min<size_t>(bytes[0], size - 1);
      gNoValueText = PString(std::string_view(reinterpret_cast<const char*>(bytes + 1), n));
    }
    skDisposeHandle(text);
  }
}

// ---------------------------------------------------------------- life

TOutput::~TOutput() {
  // Freeing the list does not free the fields in it, so they go first.
  if (fFields) {
    ListFreeAll(fFields);
    fFields->Free();
  }
}

void TOutput::Initialize() {
  TInOutput::Initialize();
  fFields = NewList();
  // Without a list the initialization fails here, before any setting relies on it.
  FailIfNull(fFields);
  fRotation = 0;
  fUnitHandler = nullptr;
  fStyle = kMeterText;
  fShowLabels = fShowUnits = 0;
  fFramed = 1;
  fBarVertical = 1;
  fBarThickness = 10;
  fBarLength = 100;
  fMeterTextWidth = 150;
  fGraphSize = MakeSKPoint(150, 100);
  fWrap = 1;
  fShowAxes = 1;
  fConnectPoints = 0;
  fShowGrid = 0;
  fGridNumbers = 1;
  fTrackedButton = fButtonDown = 0;
  fLoadedFrame = -1;
  fDrawnFrame = -67;
}

void TOutput::UnlinkAll() {
  if (fFields) ListFreeAll(fFields);
  TInOutput::UnlinkAll();
}

// Positions count from 1. Any other position, or a meter without a list, gives null, and the
// public accessors turn that into a zero or empty answer or do nothing.
TMeterField* TOutput::Field(int16_t i) const {
  return fFields && i >= 1 && i <= FieldCount() ? static_cast<TMeterField*>(ListAt(i, fFields)) : nullptr;
}

// Turns a recorded position, counted from 0, into a display position, counted from 1. With three
// fields and a rotation of 1, recorded positions 0, 1 and 2 are shown at 2, 3 and 1. The second
// modulo keeps the result in range even for a negative sum.
int16_t TOutput::RecordedToDisplay(int16_t k) const {
  int16_t n = FieldCount();
  return n == 0 ? 0 : static_cast<int16_t>(((fRotation + k) % n + n) % n + 1);
}

void TOutput::InvalidateContent() { RedrawArea(); }

// ---------------------------------------------------------------- fields

void TOutput::SetFieldCount(int16_t n) {
  n = std::clamp<int16_t>(n, 0, kMaxMeterFields);
  while (FieldCount() > n) {
    auto* last = static_cast<TMeterField*>(ListPopLast(fFields));
    last->Free();
  }
  while (FieldCount() < n) {
    // A field that cannot be made fails with memory full; the fields added so far stay.
    TMeterField* field = InitializeOrFree(NewMeterField(), [](TMeterField& f) { f.Initialize(); });
    ListInsertLast(field, fFields);
  }
  // The first field may be new, so it is given the meter's wrap flag again.
  if (TMeterField* first = Field(1)) first->fWrap = fWrap;
  // A rotation must stay below the number of fields. One read from a record before its fields is
  // checked here once the count is known.
  if (fRotation >= std::max<int16_t>(1, n)) fRotation = 0;
  FitSize();
  InvalidateFieldCaches();
  BroadcastToLinks(1);
}

void TOutput::DeleteField(int16_t i) {
  TMeterField* field = Field(i);
  if (field == nullptr) return;
  // With the rotation back at 0, the remaining display order becomes the recorded order.
  fRotation = 0;
  ListDeleteAt(i, fFields);
  field->Free();
  // Deleting field 1 moves another field into its place, and that one must now carry the wrap
  // flag.
  if (TMeterField* first = Field(1)) first->fWrap = fWrap;
  InvalidateFieldCaches();
  BroadcastToLinks(1);
}

void TOutput::CycleFields() {
  int16_t n = FieldCount();
  if (n <= 1) return;
  // The wrap flag belongs to the first position, not to the field, so it is taken off before the
  // move and given to the new first field after it.
  Field(1)->fWrap = 0;
  NonAbstractObject* last = ListPopLast(fFields);
  ListInsertFirst(last, fFields);
  Field(1)->fWrap = fWrap;
  // The step matches the move of the last field to the front. Fields A, B, C become C, A, B with
  // rotation 1, and recorded position 0 still finds A, now at display position 2.
  fRotation = static_cast<int16_t>((fRotation + 1) % n);
  InvalidateFieldCaches();
  // Another field is now first and thus uncounted, so the number of shown fields can change, and
  // with it the size of text and bar meters.
  if (fStyle != kMeterGraph) FitSize();
  InvalidateContent();
}

TEquation* TOutput::GetFieldSource(int16_t i) {
  TMeterField* f = Field(i);
  return f ? f->fSource : nullptr;
}

void TOutput::SetFieldSource(int16_t i, TEquation* value) {
  TMeterField* f = Field(i);
  if (f == nullptr || value == nullptr) return;
  SetValueFromObject(this, f->fSource, value);
  // The field takes the unit of its new formula when parsing returns 0; otherwise it keeps the
  // unit it had.
  UnitCode unit = 0;
  if (f->fSource->ParseEquationText(&unit, 1) == 0) SetFieldUnit(i, unit);
}

Extended TOutput::GetFieldValue(int16_t i) {
  TMeterField* f = Field(i);
  return f ? f->Value() : 0;
}

bool TOutput::IsFieldShown(int16_t i) {
  TMeterField* f = Field(i);
  return f && f->fShown;
}

void TOutput::SetFieldShown(int16_t i, int16_t on) {
  TMeterField* f = Field(i);
  // Both sides are compared as truth values, so any nonzero argument counts as on and a repeated
  // setting causes no redraw.
  if (f == nullptr || (f->fShown != 0) == (on != 0)) return;
  f->fShown = on ? 1 : 0;
  InvalidateContent();
  // Text and bar meters reserve room for each shown field, so their size follows the change.
  FitSize();
}

void TOutput::GetFieldRange(int16_t i, Extended* lo, Extended* hi, Extended* span) {
  TMeterField* f = Field(i);
  *lo = f ? f->fMin : 0;
  *hi = f ? f->fMax : 0;
  *span = f ? f->fSpan : 0;
}

void TOutput::SetFieldRange(int16_t i, Extended lo, Extended hi) {
  TMeterField* f = Field(i);
  if (f == nullptr) return;
  f->SetRange(lo, hi);
  InvalidateContent();
  // SetRange changes the scale but leaves the cached pixels, which would still show positions on
  // the old one.
  InvalidateFieldCaches();
}

PString TOutput::GetFieldLabel(int16_t i) {
  TMeterField* f = Field(i);
  return f ? f->fLabel : PString();
}

void TOutput::SetFieldLabel(int16_t i, const PString& label) {
  TMeterField* f = Field(i);
  if (f == nullptr) return;
  f->fLabel = label;
  // A label that is not displayed needs no redraw.
  if (fShowLabels) InvalidateContent();
}

SKColor TOutput::GetFieldColour(int16_t i) {
  TMeterField* f = Field(i);
  return f ? f->fColour : SKColor{};
}

void TOutput::SetFieldColour(int16_t i, const SKColor& colour) {
  TMeterField* f = Field(i);
  if (f == nullptr) return;
  f->fColour = colour;
  InvalidateContent();
}

int16_t TOutput::GetFieldAutoRange(int16_t i) {
  TMeterField* f = Field(i);
  return f ? f->fAutoRange : 0;
}

void TOutput::SetFieldAutoRange(int16_t i, int16_t on) {
  // Nothing is redrawn, because the flag first matters when TellFrame next lets the field adjust
  // its scale.
  if (TMeterField* f = Field(i)) f->fAutoRange = on ? 1 : 0;
}

int16_t TOutput::GetFieldDashFlag(int16_t i) {
  TMeterField* f = Field(i);
  return f ? f->fDashFlag : 0;
}

void TOutput::SetFieldDashFlag(int16_t i, int16_t on) {
  TMeterField* f = Field(i);
  if (f == nullptr) return;
  f->SetDashFlag(on ? 1 : 0);
  InvalidateContent();
  // Changing the flag sets the scale again inside the field, so the positions are computed afresh
  // too.
  InvalidateFieldCaches();
}

void TOutput::SetFieldUnit(int16_t i, UnitCode unit) {
  TMeterField* f = Field(i);
  if (f == nullptr) return;
  f->SetUnit(unit);
  InvalidateContent();
}

// Starts at 2, so field 1 is not visited even if its shown flag is set. The routine receives the
// display position, not the recorded one.
void TOutput::ForEachShownField(FieldRoutine routine, void* data) {
  for (int16_t i = 2; i <= FieldCount(); ++i)
    if (Field(i)->fShown) routine(Field(i), i, data);
}

// Counts the fields ForEachShownField visits. It can be 0, so code that divides by it raises it to
// 1 first.
int16_t TOutput::ShownFieldCount() {
  int16_t n = 0;
  for (int16_t i = 2; i <= FieldCount(); ++i) n = static_cast<int16_t>(n + (Field(i)->fShown ? 1 : 0));
  return n;
}

void TOutput::ForFirstShownField(FieldRoutine routine, void* data) {
  for (int16_t i = 2; i <= FieldCount(); ++i)
    if (Field(i)->fShown) {
      routine(Field(i), i, data);
      return;
    }
}

// Hidden fields are included, so a field shown later does not draw from an old cache.
void TOutput::InvalidateFieldCaches() {
  for (int16_t i = 1; i <= FieldCount(); ++i) {
    Field(i)->fCacheValid = 0;
    Field(i)->fZeroValid = 0;
  }
}

void TOutput::SetStyle(int16_t style) {
  // The graph's size is saved before the style changes, since fSize still belongs to the old style
  // at this point. Later it would be lost to the size of text or bars.
  if (fStyle == kMeterGraph) fGraphSize = fSize;
  fStyle = style;
  if (style == kMeterGraph) {
    SKPoint size = fGraphSize;
    // ConstrainSize goes by fStyle, so the new style must already be in place.
    ConstrainSize(&size);
    SetSize(size);
  }
  // A valid flag may stand for a text in one style and for a pixel in another, so it cannot be
  // carried over.
  InvalidateFieldCaches();
  FitSize();
  BroadcastToLinks(0);
}

// The meter keeps the setting and field 1 holds a working copy, which AutoScale reads.
void TOutput::SetWrap(int16_t on) {
  fWrap = on ? 1 : 0;
  if (TMeterField* first = Field(1)) first->fWrap = fWrap;
  BroadcastToLinks(0);
}

// While the graph is displayed fSize is its current size; fGraphSize is refreshed when the style
// is left.
SKPoint TOutput::GetGraphSize() { return fStyle == kMeterGraph ? fSize : fGraphSize; }

// The handler is looked up on first need: the world links one to this meter and LinkAdded stores
// it, which is why the pointer is tested again. A meter without an owner can still get null, and
// its value texts are then empty.
TUnitHandler* TOutput::GetUnitHandler() {
  if (fUnitHandler == nullptr)
    if (auto* world = dynamic_cast<TWorld*>(fOwner)) world->LinkToUnitHandler(this);
  // A world without a unit handler of its own shows and exports its meters' values through
  // the program-wide one, rather than leaving every text empty.
  if (fUnitHandler == nullptr && fOwner != nullptr) return gGlobalUnitHandler;
  return fUnitHandler;
}

// ---------------------------------------------------------------- links and notices

void TOutput::LinkAdded(TLink* object) {
  TInOutput::LinkAdded(object);
  // The class is checked before the cast, as other kinds of objects are linked to a meter too.
  if (object && object->IsMember(TUnitHandler::kClassId)) fUnitHandler = static_cast<TUnitHandler*>(object);
}

void TOutput::RelayToDependents(TLink* sender, TLink* first, TLink* second, TLinkChangeRecorder* command) {
  // A second object that is not this meter and not yet linked is first taken in as a link,
  // provided the sender is one of this meter's dependents. In every other case the inherited relay
  // does the work.
  if (second && second != this && fDependents && fDependents->fCount > 0 && !IsLinkedTo(second) &&
      HasDependent(sender)) {
    AddLinksAndRelay(second, nullptr, command);
    return;
  }
  TInOutput::RelayToDependents(sender, first, second, command);
}

void TOutput::LinkRemoved(TLink* object) {
  // The pointer is dropped with the link, so the handler is not used after it is gone;
  // GetUnitHandler then looks for one again.
  if (object == fUnitHandler) fUnitHandler = nullptr;
  TInOutput::LinkRemoved(object);
}

void TOutput::EachValue(ValueRoutine routine, void* data) {
  TInOutput::EachValue(routine, data);
  // Hidden fields count too, so their formulas are visited along with those on display.
  for (int16_t i = 1; i <= FieldCount(); ++i) routine(Field(i)->fSource, data);
}

void TOutput::UnitsChanged() {
  // Units and number formats alter the text but not where zero lies, so fZeroValid is kept.
  for (int16_t i = 1; i <= FieldCount(); ++i) Field(i)->fCacheValid = 0;
  InvalidateContent();
}

void TOutput::NumberFormatChanged() { UnitsChanged(); }

// ---------------------------------------------------------------- recording and playback

void TOutput::LoadFrameValues(int16_t frame, THistoryCursor* cursor, bool track) {
  fLoadedFrame = frame;
  int16_t n = FieldCount();
  for (int16_t k = 0; k < n; ++k) {
    TMeterField* f = Field(RecordedToDisplay(k));
    Extended x = HistoryReadValue(cursor);
    HistoryNextValue(cursor);
    if (track) f->RecordValue(frame, x, true);
    else f->SetValue(x, false);
  }
}

void TOutput::TellFrame(int16_t frame, THistoryCursor* cursor) {
  // The values come first, because AutoScale below works on the value just loaded.
  if (cursor != nullptr) LoadFrameValues(frame, cursor, true);
  if (fStyle != kMeterText) {
    // Ranges may grow on frames 3, 7, 11 and so on, and shrink on 63, 127 and so on. Each of the
    // latter is also a growing frame, so a shrink is never lost to skip. Paging does not wait for
    // either.
    const bool skip = frame % 4 != 3, mayShrink = frame % 64 == 63;
    bool changed = false;
    for (int16_t i = 1; i <= FieldCount(); ++i) {
      TMeterField* f = Field(i);
      // Bars range their shown fields from the second on; a graph every shown field.
      if (!f->fShown || (fStyle == kMeterBar && i == 1)) continue;
      changed |= f->AutoScale(skip, mayShrink);
    }
    if (changed) {
      // One changed scale invalidates the whole meter, so every field is placed anew.
      InvalidateContent();
      InvalidateFieldCaches();
    }
  }
  TInOutput::TellFrame(frame, cursor);
}

void TOutput::ForgetFrames(int16_t frame) {
  // Values loaded from a later frame no longer have a frame behind them.
  if (fLoadedFrame > frame) fLoadedFrame = kForgottenFrame;
  for (int16_t i = 1; i <= FieldCount(); ++i) {
    Field(i)->ResetExtremes();
    // Frames from this one on leave the out-of-range sets. A negative frame stands for everything,
    // so the lowest 16-bit number is used and no member remains.
    Field(i)->TruncateFrom(frame < 0 ? static_cast<int16_t>(-32768) : frame);
  }
  TInOutput::ForgetFrames(frame);
}

// ---------------------------------------------------------------- export

int16_t TOutput::ExportedFieldCount(bool includeFirst) {
  if (FieldCount() == 0) return 0;
  return static_cast<int16_t>((includeFirst ? 1 : 0) + ShownFieldCount());
}

void TOutput::ForEachExportedField(bool includeFirst, FieldRoutine routine, void* data) {
  if (FieldCount() == 0) return;
  // The first field is exported on request whether or not it is shown.
  if (includeFirst) routine(Field(1), 1, data);
  ForEachShownField(routine, data);
}

// Puts each recorded value into its field for a moment, formats it with that field's unit, and
// restores the value the field had. The recorded array is in recorded order and must hold one
// value for every field, hidden ones included.
void TOutput::ExportValues(const Extended* recorded, bool includeFirst, ExportRoutine routine, void* data) {
  struct Context {
    TOutput* self;
    const Extended* recorded;
    ExportRoutine routine;
    void* data;
  } context{this, recorded, routine, data};
  // The callback captures nothing, as it is passed with a plain data pointer; what it needs
  // travels in context, which lives until the walk returns.
  ForEachExportedField(
      includeFirst,
      [](TMeterField* f, int16_t number, void* p) {
        auto* c = static_cast<Context*>(p);
        TOutput* self = c->self;
        const Extended kept = f->Value();
        const int16_t keptAuto = f->fAutoRange;
        // For bars and graphs the flag covers the pixel position, so it is cleared and the
        // position is computed again at the next drawing.
        if (self->fStyle != kMeterText) f->fCacheValid = 0;
        int16_t n = self->FieldCount();
        // The recorded position k of display position number.
        int16_t k = static_cast<int16_t>(((number - 1 - self->fRotation) % n + n) % n);
        // Exporting is not recording, so the value is stored without tracking. This is the reverse
        // of RecordedToDisplay: with three fields and a rotation of 1, display position 1 takes
        // recorded value 2.
        f->SetValue(c->recorded[k], false);
        PString text;
        f->GetValueText(self->GetUnitHandler(), kExportFormat, &text);
        c->routine(f, text, number, c->data);
        // The old value returns only after the routine has run, so the routine sees the field
        // holding the exported value.
        f->SetValue(kept, keptAuto != 0);
      },
      &context);
}

void TOutput::ExportFrame(int16_t frame, bool includeFirst, ExportRoutine routine, void* data) {
  if (fFields == nullptr || FieldCount() == 0) return;
  auto* world = dynamic_cast<TRunWorld*>(fOwner);
  // A meter outside a running world has no recorded frames to export.
  if (world == nullptr) return;
  struct Context {
    TOutput* self;
    bool includeFirst;
    ExportRoutine routine;
    void* data;
  } context{this, includeFirst, routine, data};
  // Giving the same frame as start and end limits the walk to that one frame.
  world->EachRecorderFrameDo(
      frame, frame, this,
      [](int16_t, THistory* history, void* p) {
        auto* c = static_cast<Context*>(p);
        // All values are read before any is exported: the history delivers them in recorded order,
        // while the export goes by display order.
        std::vector<Extended> values(static_cast<size_t>(c->self->FieldCount()));
        for (size_t k = 0; k < values.size(); ++k) {
          values[k] = HistoryReadValue(history);
          HistoryNextValue(history);
        }
        c->self->ExportValues(values.data(), c->includeFirst, c->routine, c->data);
      },
      &context);
}

// ---------------------------------------------------------------- records

int16_t TOutput::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag == kMeterRecord) {
    int16_t style = reader->ReadByte();
    fShowLabels = reader->ReadBoolean();
    fShowUnits = reader->ReadBoolean();
    fFramed = reader->ReadBoolean();
    uint8_t bits = reader->ReadByte();
    fRotation = reader->ReadShort();
    if (fRotation < 0) fRotation = 0;  // a rotation is a count of steps forward
    uint8_t horizontal = reader->ReadByte();
    fBarThickness = reader->ReadShort();
    fBarLength = reader->ReadShort();
    fMeterTextWidth = reader->ReadShort();
    fGraphSize = reader->ReadPoint();
    // Bit 0 is wrap, then come axes, connected points, grid and grid numbers. A byte of 19 is 16 +
    // 2 + 1: grid numbers, axes and wrap, the settings of a new meter.
    SetWrap(bits & 1);
    fShowAxes = (bits >> 1) & 1;
    fConnectPoints = (bits >> 2) & 1;
    fShowGrid = (bits >> 3) & 1;
    fGridNumbers = (bits >> 4) & 1;
    fBarVertical = horizontal ? 0 : 1;
    // Style 2 is a bar meter with horizontal bars.
    if (style == 2) {
      style = kMeterBar;
      fBarVertical = 0;
    }
    // An unknown style falls back to text, so the layout code meets no other value.
    if (style != kMeterText && style != kMeterBar && style != kMeterGraph) style = kMeterText;
    // Applied last, because SetStyle sizes the meter from the bar, text and graph measures read
    // above.
    SetStyle(style);
    return 1;
  }
  if (tag == kMeterFieldsRecord) {
    int16_t n = reader->ReadShort();
    // An impossible count is rejected before any field is made. SetFieldCount alone would clamp
    // it, and the reads below would then run out of step with the data.
    if (n < 0 || n > kMaxMeterFields) RaiseFailure(kBadBinaryData, 0);
    SetFieldCount(n);
    for (int16_t i = 1; i <= n; ++i) {
      int16_t quoted = 0;
      PString label;
      reader->ReadString(&quoted, &label);
      // The value the field showed when saved: shown until a frame is read, and kept so that
      // a document reads back to the bytes it was written from.
      Extended value = reader->ReadExtended();
      Extended lo = reader->ReadExtended();
      Extended hi = reader->ReadExtended();
      SKColor colour = reader->ReadColor();
      int16_t shown = reader->ReadBoolean();
      int16_t dash = reader->ReadBoolean();
      int16_t autoRange = reader->ReadBoolean();
      UnitCode unit = static_cast<UnitCode>(reader->ReadLong());
      SetFieldLabel(i, MeterLabelFromStream(label));
      // Bounds stored in the wrong order are swapped on the way in.
      SetFieldRange(i, lo, hi);
      SetFieldColour(i, colour);
      // Set directly, because SetFieldShown would fit the meter's size once per field; a single
      // FitSize follows the loop.
      Field(i)->fShown = shown ? 1 : 0;
      SetFieldDashFlag(i, dash);
      SetFieldAutoRange(i, autoRange);
      SetFieldUnit(i, unit);
      // Not tracked, so a value that was saved with the document does not enter the extremes used
      // for automatic ranging.
      Field(i)->SetValue(value, false);
    }
    FitSize();
    return 1;
  }
  return TInOutput::ReadRecord(reader, tag);
}

void TOutput::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == kMeterRecord) {
    writer->WriteByte(static_cast<uint8_t>(fStyle));
    writer->WriteBoolean(fShowLabels);
    writer->WriteBoolean(fShowUnits);
    writer->WriteBoolean(fFramed);
    // The bits are the ones ReadRecord takes apart, from wrap in the lowest to grid numbers in the
    // fifth.
    writer->WriteByte(static_cast<uint8_t>((fWrap ? 1 : 0) | (fShowAxes ? 2 : 0) | (fConnectPoints ? 4 : 0) |
                                           (fShowGrid ? 8 : 0) | (fGridNumbers ? 16 : 0)));
    writer->WriteShort(fRotation);
    writer->EndLine();  // group mark 1
    // Stored as a horizontal flag, the opposite of fBarVertical.
    writer->WriteByte(fBarVertical ? 0 : 1);
    writer->WriteShort(fBarThickness);
    writer->WriteShort(fBarLength);
    writer->WriteShort(fMeterTextWidth);
    // GetGraphSize is used because fGraphSize is out of date while the graph is displayed.
    writer->WritePoint(GetGraphSize());
    return;
  }
  if (tag == kMeterFieldsRecord) {
    int16_t n = FieldCount();
    writer->WriteShort(n);
    for (int16_t i = 1; i <= n; ++i) {
      TMeterField* f = Field(i);
      // As a quoted field, so that the text form reads the label back as one token, an empty
      // or blank label too; the binary forms write the same bytes as a plain string.
      writer->WriteStringArg(1, MeterLabelToStream(f->fLabel));
      writer->WriteExtended(f->Value());
      writer->WriteExtended(f->fMin);
      writer->WriteExtended(f->fMax);
      writer->WriteColor(f->fColour);
      writer->WriteBoolean(f->fShown);
      writer->WriteBoolean(f->fDashFlag);
      writer->WriteBoolean(f->fAutoRange);
      writer->WriteLong(static_cast<int32_t>(f->fUnit));
      writer->EndLine();  // group mark 2
    }
    return;
  }
  TInOutput::WriteRecord(tag, writer);
}

void TOutput::WriteValues(TTagWriter* writer) {
  TInOutput::WriteValues(writer);
  // Written in recorded order, so the sequence does not depend on how far the display has been
  // cycled.
  for (int16_t k = 0; k < FieldCount(); ++k) writer->WriteValue(*Field(RecordedToDisplay(k))->fSource);
}

void TOutput::ReadValues(TTagReader* reader, int16_t count) {
  // Takes no more values than there are fields and leaves the rest to the inherited reader: with a
  // count of 5 and three fields, 2 remain. A negative count reads nothing here.
  int16_t n = std::min<int16_t>(count, FieldCount());
  for (int16_t k = 0; k < n; ++k) {
    TEquation* value = Field(RecordedToDisplay(k))->fSource;
    reader->ReadValue(value);
    Changed(value);
  }
  TInOutput::ReadValues(reader, static_cast<int16_t>(count - std::max<int16_t>(n, 0)));
}

void TOutput::WriteRecords(TTagWriter* writer) {
  // The settings precede the fields, so the wrap flag and the rotation are known when
  // SetFieldCount makes the fields and checks them.
  writer->WriteTag(kMeterRecord, this);
  writer->WriteTag(kMeterFieldsRecord, this);
  TInOutput::WriteRecords(writer);
}

// ---------------------------------------------------------------- layout

int16_t TOutput::FrameLeftMargin() { return FieldCount() > 2 ? 26 : 4; }

SKRect TOutput::GetContentRect() {
  SKRect r = GetRect();
  if (!fFramed) {
    r.left = static_cast<int16_t>(r.left + 3);
    r.top = static_cast<int16_t>(r.top + 3);
    r.right = static_cast<int16_t>(r.right - 3);
    r.bottom = static_cast<int16_t>(r.bottom - 3);
    return r;
  }
  // These margins are the ones ContentToOuterSize adds for a framed meter, so both have to change
  // together. With two fields and no name, an outer width of 100 leaves 100 - 4 - 4 = 92.
  r.left = static_cast<int16_t>(r.left + FrameLeftMargin());
  r.top = static_cast<int16_t>(r.top + 4 + (fShowName ? fLineHeight : 0));
  r.right = static_cast<int16_t>(r.right - 4);
  r.bottom = static_cast<int16_t>(r.bottom - 4);
  return r;
}

// Derives the text and bar measures from the new size, the reverse of FitSize.
void TOutput::SizeChanged() {
  SKPoint content = GetContentSize();
  const int16_t w = SKPointH(content), h = SKPointV(content);
  if (fStyle == kMeterText) {
    fMeterTextWidth = w;
  } else if (fStyle == kMeterBar) {
    // Bars run along the longer side, and a square counts as horizontal. Content of 40 by 103 with
    // two shown fields gives vertical bars of length 100 and thickness 20.
    fBarVertical = w < h ? 1 : 0;
    const int16_t along = fBarVertical ? h : w, across = fBarVertical ? w : h;
    fBarLength = static_cast<int16_t>(along - 3);
    fBarThickness = std::max<int16_t>(7, static_cast<int16_t>(across / std::max<int16_t>(1, ShownFieldCount())));
  }
}

// Computes the size from the stored measures. Three shown fields with vertical bars of thickness
// 10 and length 100 need 30 by 103; a meter with no shown field still keeps room for one.
void TOutput::FitSize() {
  const int16_t lines = std::max<int16_t>(1, ShownFieldCount());
  if (fStyle == kMeterText) {
    SetContentSize(MakeSKPoint(fMeterTextWidth, static_cast<int16_t>(lines * fLineHeight)));
  } else if (fStyle == kMeterBar) {
    const int16_t across = static_cast<int16_t>(lines * fBarThickness);
    const int16_t along = static_cast<int16_t>(fBarLength + 3);
    SetContentSize(fBarVertical ? MakeSKPoint(across, along) : MakeSKPoint(along, across));
  } else {
    TInOutput::FitSize();
  }
}

void TOutput::SetSize(SKPoint size) {
  TInOutput::SetSize(size);
  // Pixel positions were scaled to the old extent.
  InvalidateFieldCaches();
}

void TOutput::SetContentSize(SKPoint size) { SetSize(ContentToOuterSize(size)); }

SKPoint TOutput::ContentToOuterSize(SKPoint content) {
  int16_t w = SKPointH(content), h = SKPointV(content);
  if (!fFramed) return MakeSKPoint(static_cast<int16_t>(w + 6), static_cast<int16_t>(h + 5));
  w = static_cast<int16_t>(w + FrameLeftMargin() + 4);
  h = static_cast<int16_t>(h + 8 + (fShowName ? fLineHeight : 0));
  // Every field button ends at least 4 pixels above the bottom.
  if (FieldCount() > 2) {
    // The style button ends 16 below the top; field button i starts 3 + 16·(i - 2) below it
    // and is 14 high.
    const int16_t lastButtonBottom = static_cast<int16_t>(16 + 3 + 16 * (FieldCount() - 2) + 14);
    h = std::max<int16_t>(h, static_cast<int16_t>(lastButtonBottom + 4));
  }
  return MakeSKPoint(w, h);
}

// Takes off the margins, adjusts the content to what the style can show, and adds the margins
// again. Working on the content keeps them from being rounded along with the lines or bars.
void TOutput::ConstrainSize(SKPoint* size) {
  int16_t w = SKPointH(*size), h = SKPointV(*size);
  if (fFramed) {
    h = static_cast<int16_t>(h - 8 - (fShowName ? fLineHeight : 0));
    w = static_cast<int16_t>(w - (FrameLeftMargin() + 4));
  } else {
    h = static_cast<int16_t>(h - 5);
    w = static_cast<int16_t>(w - 6);
  }
  const int16_t m = std::max<int16_t>(1, ShownFieldCount());
  if (fStyle == kMeterText) {
    const int16_t line = std::max<int16_t>(1, fLineHeight);
    // Adding half a line rounds to the nearest whole number of lines: 40 pixels at 12 per line
    // give 46 / 12 = 3. The result stays between one line and one per shown field.
    const int16_t lines = std::clamp<int16_t>(static_cast<int16_t>((h + line / 2) / line), 1, m);
    h = static_cast<int16_t>(lines * line);
    // The width of "n" stands for the font's average character width.
    w = std::max<int16_t>(w, static_cast<int16_t>(4 * std::max<int16_t>(1, skStringWidth(PString("n"))) + 4));
  } else if (fStyle == kMeterBar) {
    // The references stand for h and w, so the assignments below change those directly in either
    // orientation.
    int16_t& along = fBarVertical ? h : w;
    int16_t& across = fBarVertical ? w : h;
    along = std::max<int16_t>(along, 20);
    // Rounded down to equal whole widths of at least 7 per bar: for three bars 50 becomes 48, and
    // 15 becomes 21.
    across = across < 7 * m ? static_cast<int16_t>(7 * m) : static_cast<int16_t>(across / m * m);
  }
  *size = ContentToOuterSize(MakeSKPoint(w, h));
}

// ---------------------------------------------------------------- properties

TMeterField* TOutput::ForFieldCode(FourCharCode code, char* letter, int16_t* number) {
  // The first character is in the lowest byte.
  const char c0 = static_cast<char>(code), c1 = static_cast<char>(code >> 8);
  const char c2 = static_cast<char>(code >> 16), c3 = static_cast<char>(code >> 24);
  // A field code is 'o', a space, a letter and a digit one below the field's position: "o i2" is
  // letter i of field 3. Other codes leave letter and number unset, so callers must test the
  // result before looking at either.
  if (c0 != 'o' || c1 != ' ' || c3 < '0' || c3 > '4') return nullptr;
  if (std::string_view("s-biaezn").find(c2) == std::string_view::npos) return nullptr;
  *letter = c2;
  *number = static_cast<int16_t>(c3 - '0' + 1);
  TMeterField* f = Field(*number);
  if (f == nullptr) return nullptr;
  // Hidden fields other than the first answer only their shown flag, source and label.
  const bool needsShown = std::string_view("-biaz").find(c2) != std::string_view::npos;
  // The first field is exempt because its shown flag does not decide whether it takes part.
  if (needsShown && *number != 1 && !f->fShown) return nullptr;
  return f;
}

FourCharCode TOutput::NextLabelCode() const {
  // The digit is the fourth character, in the highest byte.
  return MakeFourCharCode("o n0") + (static_cast<FourCharCode>(FieldCount()) << 24);
}

int16_t TOutput::GetSpecialProperty(FourCharCode code) {
  // Cycling is an action without a value, so the answer merely says that it is available.
  if (code == kCycle) return 1;
  return TInOutput::GetSpecialProperty(code);
}

void TOutput::SetSpecialProperty(FourCharCode code) {
  if (code == kCycle) CycleFields();
  else TInOutput::SetSpecialProperty(code);
}

int16_t TOutput::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  *enabled = 1;
  char letter;
  int16_t number;
  if (TMeterField* f = ForFieldCode(code, &letter, &number)) {
    switch (letter) {
      case 's': *value = f->fShown; return 1;
      case '-':
        // The flag is offered only for a scale that starts above zero; the answer 0 reports the
        // property as not available.
        if (!(f->fMin > 0)) return 0;
        *value = f->fDashFlag;
        return 1;
      // A wrapping first field reads as off whatever its stored flag says, since paging takes
      // precedence over automatic ranging in AutoScale.
      case 'b': *value = number == 1 && fWrap ? 0 : f->fAutoRange; return 1;
      default: break;
    }
  }
  if (code == kLabels) { *value = fShowLabels; return 1; }
  if (code == kUnits) {
    // A bar meter does not offer the units setting, and SetBooleanProperty ignores it there as
    // well.
    if (fStyle == kMeterBar) return 0;
    *value = fShowUnits;
    return 1;
  }
  if (code == kFramed) { *value = fFramed; return 1; }
  if (code == kWrapCode) { *value = fWrap; return 1; }
  if (code == kAxes) { *value = fShowAxes; return 1; }
  if (code == kConnect) { *value = fConnectPoints; return 1; }
  if (code == kGrid) { *value = fShowGrid; return 1; }
  // Without a grid the numbers read as off and disabled, while the stored flag keeps its value.
  if (code == kGridNumbers) {
    *enabled = fShowGrid;
    *value = fShowGrid && fGridNumbers ? 1 : 0;
    return 1;
  }
  return TInOutput::GetBooleanProperty(code, value, enabled);
}

void TOutput::SetBooleanProperty(FourCharCode code, int16_t value) {
  char letter;
  int16_t number;
  if (ForFieldCode(code, &letter, &number) != nullptr) {
    switch (letter) {
      case 's': SetFieldShown(number, value); return;
      case '-':
        // The same condition as for reading, so a flag that is not offered cannot be changed.
        if (Field(number)->fMin > 0) SetFieldDashFlag(number, value);
        return;
      case 'b': SetFieldAutoRange(number, value); return;
      default: break;
    }
  }
  // Stored flags are 0 or 1, whatever nonzero value comes in.
  const int16_t on = value ? 1 : 0;
  if (code == kLabels) {
    fShowLabels = on;
    InvalidateContent();
  } else if (code == kUnits || code == kGrid) {
    if (code == kUnits) {
      if (fStyle == kMeterBar) return;
      fShowUnits = on;
    } else {
      fShowGrid = on;
    }
    // The grid numbers follow the grid and the units.
    fGridNumbers = fShowGrid && fShowUnits ? 1 : 0;
    InvalidateContent();
  } else if (code == kFramed) {
    // The content is invalidated before and after, because the frame changes the meter's size and
    // both the old and the new area need drawing.
    InvalidateContent();
    fFramed = on;
    FitSize();
    InvalidateContent();
  } else if (code == kWrapCode) {
    SetWrap(on);
  } else if (code == kAxes) {
    fShowAxes = on;
    InvalidateContent();
  } else if (code == kConnect) {
    fConnectPoints = on;
    InvalidateContent();
  } else if (code == kGridNumbers) {
    // Ignored without a grid, in step with the disabled state reported for it.
    if (!fShowGrid) return;
    fGridNumbers = on;
    InvalidateContent();
  } else {
    TInOutput::SetBooleanProperty(code, value);
  }
}

int16_t TOutput::GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) {
  int16_t style = code == kTextStyle ? kMeterText : code == kBarStyle ? kMeterBar : code == kGraphStyle ? kMeterGraph : -1;
  // The -1 marks a code that names no style.
  if (style < 0) return TInOutput::GetRadioProperty(code, selected, enabled);
  *selected = fStyle == style ? 1 : 0;
  *enabled = 1;
  return 1;
}

void TOutput::SelectRadioProperty(FourCharCode code) {
  if (code == kTextStyle) SetStyle(kMeterText);
  else if (code == kBarStyle) SetStyle(kMeterBar);
  else if (code == kGraphStyle) SetStyle(kMeterGraph);
  else TInOutput::SelectRadioProperty(code);
}

TEquation* TOutput::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                                     int16_t* enabled) {
  char letter;
  int16_t number;
  TMeterField* f = ForFieldCode(code, &letter, &number);
  // Letter e is a field's value object. The caller receives the field's own object, not a copy,
  // and lower and upper are left untouched.
  if (f == nullptr || letter != 'e') return TInOutput::GetValueProperty(code, lower, upper, unit, enabled);
  *unit = 0;
  *enabled = 1;
  return f->fSource;
}

void TOutput::SetValueProperty(FourCharCode code, TEquation* value) {
  char letter;
  int16_t number;
  // The null test has to come first, since letter may be unset when no field matched.
  if (ForFieldCode(code, &letter, &number) == nullptr || letter != 'e') {
    TInOutput::SetValueProperty(code, value);
    return;
  }
  // A value without formula text takes its field away.
  if (value == nullptr || (value->IsFormula() && value->GetTextLength() == 0)) DeleteField(number);
  else SetFieldSource(number, value);
}

int16_t TOutput::GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) {
  char letter;
  int16_t number;
  if (TMeterField* f = ForFieldCode(code, &letter, &number); f && letter == 'n') {
    *value = f->fLabel;
    *enabled = 1;
    return 1;
  }
  // The label code one past the last field reads empty: setting it adds a field.
  if (code == NextLabelCode() && FieldCount() < kMaxMeterFields) {
    *value = PString();
    *enabled = 1;
    return 1;
  }
  return TInOutput::GetStringProperty(code, value, enabled);
}

void TOutput::SetStringProperty(FourCharCode code, const PString& value) {
  char letter;
  int16_t number;
  if (ForFieldCode(code, &letter, &number) != nullptr && letter == 'n') {
    // An emptied label removes its field, just as an emptied formula does.
    if (value.empty()) DeleteField(number);
    else SetFieldLabel(number, value);
    return;
  }
  const int16_t n = FieldCount();
  if (code == NextLabelCode() && n < kMaxMeterFields) {
    // An empty label for the next position adds nothing, so storing back the empty text read from
    // it has no effect.
    if (value.empty()) return;
    // The field must exist before it can take the label; if it cannot be made, the failure leaves
    // before the label is set.
    SetFieldCount(static_cast<int16_t>(n + 1));
    SetFieldLabel(static_cast<int16_t>(n + 1), value);
    return;
  }
  TInOutput::SetStringProperty(code, value);
}

int16_t TOutput::GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                                 UnitCode* unit, int16_t* enabled) {
  char letter;
  int16_t number;
  TMeterField* f = ForFieldCode(code, &letter, &number);
  // Letter i is the lower end of the scale and a the upper one, both given in the field's unit.
  // The limits lower and upper are not filled in.
  if (f == nullptr || (letter != 'i' && letter != 'a'))
    return TInOutput::GetRealProperty(code, value, lower, upper, unit, enabled);
  *value = letter == 'i' ? f->fMin : f->fMax;
  *unit = f->fUnit;
  *enabled = 1;
  return 1;
}

void TOutput::SetRealProperty(FourCharCode code, Extended value) {
  char letter;
  int16_t number;
  TMeterField* f = ForFieldCode(code, &letter, &number);
  if (f == nullptr || (letter != 'i' && letter != 'a')) {
    TInOutput::SetRealProperty(code, value);
    return;
  }
  // The other end is kept, and ends that cross are swapped: setting the lower end to 15 on a scale
  // of 0..10 gives 10..15.
  if (letter == 'i') SetFieldRange(number, value, f->fMax);
  else SetFieldRange(number, f->fMin, value);
}

int16_t TOutput::GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) {
  char letter;
  int16_t number;
  TMeterField* f = ForFieldCode(code, &letter, &number);
  if (f == nullptr || letter != 'z') return TInOutput::GetColorProperty(code, color, enabled);
  *color = f->fColour;
  *enabled = 1;
  return 1;
}

void TOutput::SetColorProperty(FourCharCode code, const SKColor& color) {
  char letter;
  int16_t number;
  // Letter z is the field's colour; a hidden field other than the first does not answer to it and
  // falls through to the inherited setter.
  if (ForFieldCode(code, &letter, &number) == nullptr || letter != 'z') {
    TInOutput::SetColorProperty(code, color);
    return;
  }
  SetFieldColour(number, color);
}

// ---------------------------------------------------------------- attaching and buttons

namespace {
// Every mark in the text becomes with; without a mark, every fallback does.
bool ReplacePlaceholder(std::string& text, char mark, char fallback, std::string_view with) {
  const char target = text.find(mark) != std::string::npos ? mark : fallback;
  bool changed = false;
  // The search resumes behind the inserted text, so an ID that contains the target character is
  // not replaced again. With no mark present, "&+&" and an ID of 12 become "12+12".
  for (size_t at = text.find(target); at != std::string::npos; at = text.find(target, at + with.size())) {
    text.replace(at, 1, with);
    changed = true;
  }
  return changed;
}
}  // namespace

void TOutput::SetObjects(TLink* first, TLink* second) {
  TInOutput::SetObjects(first, second);
  // The dependencies are made before the formulas are parsed, since those may refer to the objects
  // by ID.
  if (first) AddDependent(first);
  if (second) AddDependent(second);
  for (int16_t i = 1; i <= FieldCount(); ++i) {
    TEquation* source = Field(i)->fSource;
    // Plain values have no text in which a placeholder could stand.
    if (!source->IsFormula()) continue;
    std::string text(source->GetTextPtr(), static_cast<size_t>(source->GetTextLength()));
    // Each placeholder has a mark and a plain fallback: '$' for this meter, '&' for the first
    // object and '@' for the second. Those of an absent object stay in the text.
    bool changed = ReplacePlaceholder(text, '\xA6', '$', fIDText);
    if (first) changed |= ReplacePlaceholder(text, '\xA5', '&', first->fIDText);
    if (second) changed |= ReplacePlaceholder(text, '\xB0', '@', second->fIDText);
    if (changed) source->SetTextBytes(text.data(), static_cast<int32_t>(text.size()));
    UnitCode unit = 0;
    // Parsed even when no text changed, so the field's unit follows its formula in either case.
    if (source->ParseEquationText(&unit, 1) == 0) SetFieldUnit(i, unit);
  }
}

// Finds the button under the point and remembers it in fTrackedButton: 1 for the style button,
// otherwise the position of the field. Field 1 has no button, which leaves the 1 free. On a miss
// fTrackedButton is not changed.
bool TOutput::HitButton(SKPoint point) {
  if (!fFramed) return false;
  SKRect style = GetStyleButtonRect();
  if (skPtInRect(point, &style)) {
    fTrackedButton = 1;
    return true;
  }
  // The same condition widens the left margin, so buttons are hit only when there is room for
  // them.
  if (FieldCount() > 2)
    for (int16_t i = 2; i <= FieldCount(); ++i) {
      SKRect b = GetFieldButtonRect(i);
      if (skPtInRect(point, &b)) {
        fTrackedButton = i;
        return true;
      }
    }
  return false;
}

void TOutput::ReshapeRegions(SKRegion* hit, SKRegion* text, SKRegion* gadget, int16_t tool) {
  TInOutput::ReshapeRegions(hit, text, gadget, tool);
  // Runs after the inherited call, which prepares the regions. Without a frame there are no
  // buttons, just as in HitButton.
  if (!hit || !fFramed || !IsShown()) return;
  SKRect style = GetStyleButtonRect();
  skMoveRectBetweenRgns(&style, hit, gadget);
  if (FieldCount() > 2)
    for (int16_t i = 2; i <= FieldCount(); ++i) {
      SKRect b = GetFieldButtonRect(i);
      skMoveRectBetweenRgns(&b, hit, gadget);
    }
}

bool TOutput::TrackDrag(int16_t phase, SKPoint, SKPoint, SKPoint point, bool) {
  if (phase == 0 && !HitButton(point)) return false;
  if (fTrackedButton == 0) return false;
  // TrackButton has to stand on the left, or the short circuit would skip it at the start and the
  // end of a drag. Moves report true only when the button's look changed.
  return TrackButton(phase, point) || phase != 1;
}

SKRect TOutput::GetTrackedButtonRect() {
  if (fTrackedButton == 1) return GetStyleButtonRect();
  SKRect r{};
  if (fTrackedButton >= 2) {
    r = GetFieldButtonRect(fTrackedButton);
    // A field button's tracking area is one pixel larger on each side than the button itself. With
    // nothing tracked the rectangle stays empty.
    r.left = static_cast<int16_t>(r.left - 1);
    r.top = static_cast<int16_t>(r.top - 1);
    r.right = static_cast<int16_t>(r.right + 1);
    r.bottom = static_cast<int16_t>(r.bottom + 1);
  }
  return r;
}

// Phase 0 presses the button, phase 1 follows the pointer, and any other phase releases it.
bool TOutput::TrackButton(int16_t phase, SKPoint point) {
  if (phase == 0) {
    fButtonDown = 1;
    return true;
  }
  if (phase == 1) {
    SKRect r = GetTrackedButtonRect();
    // Leaving the button lets it up and returning presses it again, so the user can still cancel
    // by moving away.
    const int16_t inside = skPtInRect(point, &r) ? 1 : 0;
    const bool changed = inside != fButtonDown;
    fButtonDown = inside;
    return changed;
  }
  // The state is copied and cleared before acting, so the button is no longer tracked when the
  // action redraws the meter. The release goes by the last move, not by its own point.
  const int16_t button = fTrackedButton;
  const bool act = fButtonDown != 0;
  fTrackedButton = 0;
  fButtonDown = 0;
  if (act && button == 1) {
    // Text, then graph, then bar, then text again.
    SetStyle(fStyle == kMeterText ? kMeterGraph : fStyle == kMeterGraph ? kMeterBar : kMeterText);
  } else if (act && button >= 2) {
    // The button toggles its field, which stays in the meter and keeps its place in the recording
    // while hidden.
    SetFieldShown(button, IsFieldShown(button) ? 0 : 1);
  }
  return act;
}
