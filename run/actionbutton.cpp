/*
 * Implements buttons that perform a program command, and a variant that opens another document. A
 * mouse press and release go through TrackMouse to DoAction, which has the current event target
 * make a command and posts it to the application. While the button does not show its own name, its
 * label follows the action's name and sets its least width in ConstrainSize. The open button posts
 * a TOpenDocumentCommand, which is given the document's details and the owner's path up front and
 * finds the file through ResolveButtonDocument when it runs.
 */
#include "run/actionbutton.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/application.h"
#include "app/document.h"
#include "platform/msgbox.h"
#include "run/runworld.h"
#include "toolbox/failure.h"
#include "toolbox/menus.h"
#include "toolbox/files.h"
#include "toolbox/port.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"
#include "toolbox/shapes.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "toolbox/text.h"
#include "toolbox/utilities.h"

namespace {

// Takes exactly four characters; the fifth array element is the terminating zero.
constexpr FourCharCode Code(const char (&s)[5]) { return MakeFourCharCode(s); }
const SKColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

SKRect Inset(SKRect r, int16_t d) {
  return SKRect{static_cast<int16_t>(r.left + d), static_cast<int16_t>(r.top + d),
                static_cast<int16_t>(r.right - d), static_cast<int16_t>(r.bottom - d)};
}

}  // namespace

// Menu actions are stored mirrored around 5679, so that DecodeAction can tell them by their
// negative sign; other commands are stored unchanged.
int16_t EncodeAction(int16_t command) {
  if (command >= kFirstMenuAction && command < kLastMenuAction) return static_cast<int16_t>(5679 - command);
  return command;
}

// The same subtraction undoes the mirroring: a stored -321 gives 5679 + 321 = 6000.
int16_t DecodeAction(int16_t stored) { return stored < 0 ? static_cast<int16_t>(5679 - stored) : stored; }

// A menu action is accepted by its range alone, any other by its entry in the action list. The
// marker is refused before the search, so it does not count as an action even if the list holds
// it.
bool IsListedAction(int16_t action) {
  if (action >= kFirstMenuAction && action <= kLastMenuAction) return true;
  if (action == kMenuActionsMarker) return false;
  for (const ActionEntry& e : LoadActionEntries(kActionListResource))
    if (e.action == action) return true;
  return false;
}

// Answers false and leaves name untouched when an action outside the menu range has no entry, so
// callers can keep their old text.
bool GetActionName(PString* name, int16_t action) {
  constexpr int kNameLimit = 240;
  if (action >= kFirstMenuAction && action <= kLastMenuAction) {
    // The cast through uint16_t keeps a negative action from being sign-extended into the wider
    // UINT.
    GetMenuItemText(0, plat::UINT(uint16_t(action)), plat::MF_BYCOMMAND, kNameLimit, name);
    return true;
  }
  for (const ActionEntry& e : LoadActionEntries(kActionNamesResource))
    if (e.action == action) {
      *name = e.name;
      return true;
    }
  return false;
}

// ---- TActionButton ----

void TActionButton::Initialize() {
  fAction = kActionRun;
  fEnabled = 1;
  fPressed = 0;
  fColor = kWhite;
  fLabel = PString();
  fJustPlaced = 0;
  fFixedSize = 0;
  fListed = 1;
  fPerformed = 0;
  TGadget::Initialize();
}

int16_t TActionButton::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  // Reported as 1 with enabled 0, whatever the button's state. The enabled pointer is optional
  // here and in the other property getters.
  if (code == Code("shoN")) {
    *value = 1;
    if (enabled) *enabled = 0;
    return 1;
  }
  return TGadget::GetBooleanProperty(code, value, enabled);
}

// While the button does not show its own name, the "name" property reads as the action's label and
// is reported as not enabled. SetStringProperty ignores writes in that state, so the label cannot
// end up stored as the name.
int16_t TActionButton::GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) {
  if (code == Code("name") && !fShowName) {
    *value = fLabel;
    if (enabled) *enabled = 0;
    return 1;
  }
  return TGadget::GetStringProperty(code, value, enabled);
}

void TActionButton::SetStringProperty(FourCharCode code, const PString& value) {
  if (code == Code("name") && !fShowName) return;
  TGadget::SetStringProperty(code, value);
}

int16_t TActionButton::GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) {
  if (code != Code("colr")) return TGadget::GetColorProperty(code, color, enabled);
  *color = fColor;
  if (enabled) *enabled = 1;
  return 1;
}

void TActionButton::SetColorProperty(FourCharCode code, const SKColor& color) {
  if (code != Code("colr")) return TGadget::SetColorProperty(code, color);
  fColor = color;
  RedrawArea();
}

int16_t TActionButton::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag == kActionButtonRecord) {
    // The fields have to be read in the order WriteRecord puts them: size, action, colour,
    // reserved.
    SKPoint size = reader->ReadPoint();
    int16_t action = DecodeAction(reader->ReadShort());
    fColor = reader->ReadColor();
    reader->SkipReserved(3);
    SetActionKind(action);
    // A stored size of zero leaves the present size in place.
    if (size != 0) SetSize(size);
    return 1;
  }
  // The link-only record may free the button: nothing of it is touched afterwards.
  if (tag == kLinkOnlyRecord) return TGadget::ReadRecord(reader, tag);
  // The size record 5241 gave survives the gadget's records that follow it.
  fFixedSize = fSize;
  // The destructor clears fFixedSize on each way out of the inherited call, a thrown failure
  // included. Otherwise ConstrainSize would go on forcing the stored size.
  struct Release {
    SKPoint& fixed;
    ~Release() { fixed = 0; }
  } release{fFixedSize};
  return TGadget::ReadRecord(reader, tag);
}

void TActionButton::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kActionButtonRecord) return TGadget::WriteRecord(tag, writer);
  writer->WritePoint(fSize);
  writer->WriteShort(EncodeAction(fAction));
  writer->WriteColor(fColor);
  writer->WriteReserved(3);
}

void TActionButton::WriteRecords(TTagWriter* writer) {
  // The button's own record must come first: ReadRecord takes the size from it and holds that size
  // while the gadget's records follow.
  writer->WriteTag(kActionButtonRecord, this);
  TGadget::WriteRecords(writer);
}

void TActionButton::EndRead(TTagReader* reader) {
  TGadget::EndRead(reader);
  // fFixedSize is 0 again once the records are read, so ConstrainSize now applies its minimum
  // sizes instead of the stored one.
  FitSize();
}

void TActionButton::SetShowName(int16_t on) {
  TGadget::SetShowName(on);
  FitSize();
}

// Works on the face, which lies 4 inside the button on each side: 8 is taken off both dimensions
// first and added back at the end. The face must hold one line of text and 4 more in height, and
// the shown text in width.
void TActionButton::ConstrainSize(SKPoint* size) {
  if (fFixedSize != 0) {
    *size = fFixedSize;
    return;
  }
  SKFontMetrics font;
  skGetStyleFontInfo(&fTextStyle, &font);
  int16_t w = static_cast<int16_t>(std::max(SKPointH(*size) - 8, 0));
  // Clearing the lowest bit rounds down to an even number: a height of 31 gives 23, then 22.
  int16_t h = static_cast<int16_t>(std::max(SKPointV(*size) - 8, 0) & ~1);
  h = std::max<int16_t>(h, static_cast<int16_t>(font.ascent + font.descent + 4));
  w = static_cast<int16_t>(w & ~1);
  if (fShowName) {
    w = std::max<int16_t>(w, static_cast<int16_t>(GetTextWidth() + 12));
  } else {
    // The width depends on the current font, so the button's own style has to be selected before
    // measuring.
    skTextFont(&fTextStyle);
    // The least width is one and a half times the wider of "Reset" and the label, so short labels
    // share a common minimum. A text width of 40 gives a face of 60 and a button of 68.
    int16_t m = std::max(skStringWidth(PString("Reset")), skStringWidth(fLabel));
    skSystemFont();
    if (3 * m / 2 > w) w = static_cast<int16_t>(3 * m / 2);
  }
  *size = MakeSKPoint(static_cast<int16_t>(w + 8), static_cast<int16_t>(h + 8));
}

SKRect TActionButton::GetFaceRect() { return Inset(GetRect(), 4); }

// Rectangles that merely touch do not intersect, as right and bottom lie outside, the same rule
// GadgetHit uses.
bool TActionButton::FaceIntersects(const SKRect& rect) {
  SKRect f = GetFaceRect();
  return f.left < rect.right && rect.left < f.right && f.top < rect.bottom && rect.top < f.bottom;
}

void TActionButton::ReshapeRegions(SKRegion* hit, SKRegion* text, SKRegion* gadget, int16_t tool) {
  TGadget::ReshapeRegions(hit, text, gadget, tool);
  // The caller may pass no hit region. The regions depend on the enabled state, which is why
  // MenuSetupHook calls CursorsChanged when that state changes.
  if (hit && IsShown() && IsEnabled()) {
    SKRect face = GetFaceRect();
    skMoveRectBetweenRgns(&face, hit, gadget);
  }
}

bool TActionButton::GadgetHit(SKPoint point) {
  SKRect f = GetFaceRect();
  int16_t h = SKPointH(point), v = SKPointV(point);
  return h >= f.left && h < f.right && v >= f.top && v < f.bottom;
}

// Phase 0 presses the button, phase 1 follows the mouse and phase 2 releases it. fPressed makes
// DrawGadget invert the face; phase 1 answers true only when the mouse has crossed the edge of the
// face.
bool TActionButton::TrackMouse(int16_t phase, SKPoint, SKPoint, SKPoint next, bool moved) {
  switch (phase) {
    case 0:
      fPressed = 1;
      return true;
    case 1: {
      if (!moved) return false;
      int16_t inside = GadgetHit(next) ? 1 : 0;
      if (inside == fPressed) return false;
      fPressed = inside;
      return true;
    }
    case 2:
      // Released off the face: nothing is performed.
      if (fPressed) {
        // Cleared before the action, so that any drawing the action causes shows the button
        // released.
        fPressed = 0;
        DoAction();
      }
      return true;
    default:
      return true;
  }
}

void TActionButton::SetActionKind(int16_t action) {
  fAction = action;
  // A document may name any number; only the commands of the action list are performed.
  fListed = IsListedAction(action) ? 1 : 0;
  UpdateActionName();
}

void TActionButton::SetLabel(const PString& text, bool refit) {
  if (text == fLabel) return;
  fLabel = text;
  // The size depends on the label only while the label is what the button shows. UpdateActionName
  // passes refit as false and so changes the text without resizing.
  if (refit && !fShowName) {
    FitSize();
    BroadcastToLinks(0);
  }
}

// The run-or-stop action takes the name of what it would do now: stop while the world's fRunState
// is nonzero, otherwise run, also when the button lies in no run world. Answers true only if the
// label changed, which MenuSetupHook uses to decide on a redraw.
bool TActionButton::UpdateActionName() {
  int16_t a = fAction;
  if (a == kActionRunOrStop) {
    auto* world = dynamic_cast<TRunWorld*>(WorldOf(this));
    a = world && world->fRunState != 0 ? kActionStop : kActionRun;
  }
  PString name;
  if (GetActionName(&name, a) && !(name == fLabel)) {
    SetLabel(name, false);
    return true;
  }
  return false;
}

// Answers null for a button outside a run world, so callers have to check.
TDocument* TActionButton::ButtonDocument() {
  auto* world = dynamic_cast<TRunWorld*>(WorldOf(this));
  return world ? world->RunDocument() : nullptr;
}

void TActionButton::PostAction(int16_t action) {
  TEventHandler* target = gTarget ? gTarget : gApplication;
  if (!target || !gApplication) return;
  TCommand* command = target->DoMenuCommand(action);
  // If the plain number gives no command, the number with bit 0x4000 set is tried, so 100 becomes
  // 16484. If that fails too, nothing is posted.
  if (!command) command = target->DoMenuCommand(static_cast<int16_t>(action | 0x4000));
  if (command) gApplication->PostCommand(command);
}

void TActionButton::DoAction() {
  if (!IsEnabled()) return;
  if (fAction == kActionClose && !fJustPlaced) {
    // Closing through a button asks to save as any close does; in player mode the document
    // cannot have changed, and closes without a question.
    if (TDocument* d = ButtonDocument(); d && gPlayerMode) d->SetChangeCount(0);
  } else {
    // Reached for any action but close, and for a close on a just placed button; the flag lasts
    // only until this first action.
    fJustPlaced = 0;
  }
  fPerformed = fAction;
  PostAction(fAction);
  if (auto* world = dynamic_cast<TRunWorld*>(WorldOf(this))) world->UpdateMainView();
}

void TActionButton::MenuSetupHook() {
  auto redraw = [this] {
    if (TWorld* world = WorldOf(this)) world->LinkNeedsRedraw(this);
  };
  bool invalidated = false;
  if (IsShown()) {
    // Reduced to 0 or 1, because fEnabled is compared by value and any other nonzero state would
    // look like a change.
    const int16_t e = ::GetCommandState(fAction) ? 1 : 0;
    if (e != fEnabled) {
      fEnabled = e;
      redraw();
      invalidated = true;
      CursorsChanged();
    }
  }
  // UpdateActionName stands before IsShown, so a hidden button's label is kept current too. The
  // last test avoids a second redraw request in the same call.
  if (!fShowName && UpdateActionName() && IsShown() && !invalidated) redraw();
}

void TActionButton::DrawGadget(const SKRect& rect, uint8_t mode) {
  if (mode == kDrawOutline) return TGadget::DrawGadget(rect, mode);
  SKRect f = GetFaceRect();
  skPenSize(1, 1);
  skRGBBackColor(&fColor);
  SKRect fill{static_cast<int16_t>(f.left + 1), static_cast<int16_t>(f.top + 1), f.right, f.bottom};
  skEraseRoundRect(&fill, 10, 10);
  skFrameRoundRect(&f, 12, 12);
  PString text = fShowName ? fName : fLabel;
  skTextFont(&fTextStyle);
  SKFontMetrics font;
  skGetFontInfo(&font);
  int16_t w = skStringWidth(text);
  // The pen stands on the baseline, so centring needs ascent minus descent. With a height of 40,
  // an ascent of 12 and a descent of 4, the baseline lies (40 + 12 - 4) / 2 = 24 below the top.
  skMoveTo(static_cast<int16_t>(SKPointH(fPosition) + (Width() - w) / 2),
           static_cast<int16_t>(SKPointV(fPosition) + (Height() + font.ascent - font.descent) / 2));
  skDrawStringDimmed(text, !IsEnabled());
  skSystemFont();
  // Comes last, so that the frame and text are inverted together with the fill.
  if (fPressed) skInvertRoundRect(&f, 10, 10);
}

// ---- TOpenActionButton ----

void TOpenActionButton::Initialize() {
  fDocVolume = 0;
  fDocName = PString();
  fDocType = Code("    ");
  fDocExtra = 0;
  fCloseFirst = 1;
  TActionButton::Initialize();
  // Called last, because it fits the size, and that uses fields the inherited Initialize sets.
  SetShowName(1);
}

void TOpenActionButton::RebuildLabel() {
  PString label;
  GetActionName(&label, kActionOpen);
  // The label names the document by its file name; the folders it lies in stay in fDocName.
  const std::string_view path = fDocName.view();
  // Either kind of slash ends a folder: "worlds/old\town" gives "town", and a name without a slash
  // is used whole.
  const size_t slash = path.find_last_of("/\\");
  const PString file(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (skReplaceAllText(label, PString("^O"), file)) SetLabel(label, true);
}

void TOpenActionButton::DoAction() {
  if (!IsEnabled()) return;
  TDocument* own = ButtonDocument();
  // Taken before the close is posted, since the document may be gone by the time the open command
  // needs its path to resolve a relative name.
  const PString ownerPath = own ? own->fFileName : PString();
  if (fCloseFirst) {
    if (own && !fJustPlaced && gPlayerMode) own->SetChangeCount(0);
    PostAction(kActionClose);
    fJustPlaced = 0;
  }
  fPerformed = fAction;
  TOpenDocumentCommand* open = NewOpenDocumentCommand();
  FailIfNull(open);
  open->IOpenDocumentCommand(fDocVolume, fDocType, fDocExtra, fDocName, ownerPath);
  // The application takes over the posted command; without one, it has to be freed here.
  if (gApplication) gApplication->PostCommand(open);
  else open->Free();
}

// ---- TOpenDocumentCommand ----

TOpenDocumentCommand* NewOpenDocumentCommand() { return new (std::nothrow) TOpenDocumentCommand; }

void TOpenDocumentCommand::IOpenDocumentCommand(int16_t volume, FourCharCode type, int16_t extra,
                                                const PString& name, const PString& ownerPath) {
  InitCommand(this, kActionOpen, nullptr, nullptr, nullptr);
  // Opening a document can neither be undone nor count as a change to one.
  fCanUndo = 0;
  fCausesChange = 0;
  fVolume = volume;
  fType = type;
  fExtra = extra;
  fName = name;
  fOwnerPath = ownerPath;
}

void TOpenDocumentCommand::DoIt() {
  if (!gApplication) return;
  PString full;
  FourCharCode type = 0;
  std::optional<Failure> failed;
  if (ResolveButtonDocument(fOwnerPath, fName, &full, &type) == 0) {
    OpenFileReply reply;
    reply.good = 1;
    reply.fileType = type;
    reply.name = full;
    // A failure is caught here so that the message and the file dialog can follow. Opening the
    // file chosen in that dialog is not covered, so its failure goes on to the caller.
    failed = CatchFailure([&] { gApplication->OpenOld(kActionOpen, reply); });
    if (!failed) return;
  }
  // ResolveButtonDocument sets full even when it refuses the file, so the message can name the
  // path that was tried.
  const std::string caption(OpenFailedCaption().view()), text(OpenFailedText(full).view());
  plat::MessageBox(gApplication->fMainWindow, text.c_str(), caption.c_str(), plat::MB_ICONEXCLAMATION);
  OpenFileReply chosen;
  if (AskFileToOpen(gApplication, kActionOpen, &chosen) && chosen.good && !chosen.name.empty())
    gApplication->OpenOld(kActionOpen, chosen);
}

void TOpenActionButton::SetDocumentSpec(int16_t volume, FourCharCode type, int16_t extra, const PString& name) {
  fDocVolume = volume;
  fDocType = type;
  fDocExtra = extra;
  fDocName = name;
  RebuildLabel();
}

int16_t TOpenActionButton::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kOpenButtonRecord) return TActionButton::ReadRecord(reader, tag);
  PString name = reader->ReadPStr();
  int16_t volume = reader->ReadShort();
  // This value and the next are read only to get past them; WriteRecord puts zeros there.
  reader->ReadLong();
  reader->ReadBoolean();
  fCloseFirst = reader->ReadBoolean();
  FourCharCode type = reader->ReadOSType();
  int16_t extra = reader->ReadShort();
  reader->SkipReserved(2);
  SetDocumentSpec(volume, type, extra, name);
  return 1;
}

void TOpenActionButton::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kOpenButtonRecord) return TActionButton::WriteRecord(tag, writer);
  writer->WriteStringArg(1, fDocName);
  writer->WriteShort(fDocVolume);
  writer->WriteLong(0);
  writer->WriteBoolean(0);
  writer->WriteBoolean(fCloseFirst);
  writer->WriteOSType(fDocType);
  writer->WriteShort(fDocExtra);
  writer->WriteReserved(2);
}

void TOpenActionButton::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kOpenButtonRecord, this);
  TActionButton::WriteRecords(writer);
}

// Both makers answer null when memory runs out, so callers have to check before using the button.
TActionButton* NewActionButton() { return new (std::nothrow) TActionButton(); }
TOpenActionButton* NewOpenActionButton() { return new (std::nothrow) TOpenActionButton(); }

// ---- the document of an open-document button ----

int16_t ResolveButtonDocument(const PString& ownerPath, const PString& name, PString* full, FourCharCode* type) {
  std::string n(name.view());
  const bool absolute = (!n.empty() && (n[0] == '\\' || n[0] == '/')) || (n.size() > 1 && n[1] == ':');
  std::string path = n;
  if (!absolute) {
    std::string owner(ownerPath.view());
    size_t cut = owner.find_last_of("\\/:");
    // A relative name is placed in the owner's folder: owner "C:\worlds\a" and name "b" give
    // "C:\worlds\b". If the owner's path has no separator, the name stays as it is.
    path = (cut == std::string::npos ? std::string() : owner.substr(0, cut + 1)) + n;
  }
  *full = PString(path);
  if (n.empty() || path.size() > 255) return kFileNotFoundErr;
  // Only world documents, in either form, told by their first bytes: any other file is refused.
  FileRef ref = -1;
  if (skOpenFileByName(*full, 0, 1, 0, kOpenRead, 0, &ref, nullptr) != 0) return kFileNotFoundErr;
  char head[4] = {0};
  int32_t count = 4;
  // count goes in as the bytes wanted and comes back as the bytes read, so a file shorter than
  // four bytes is refused. The file is closed before the result is tested, so no return leaves it
  // open.
  int16_t err = ReadFileBytes(ref, &count, head);
  CloseFileRef(ref);
  if (err != 0 || count != 4) return kFileNotFoundErr;
  const bool binary = std::memcmp(head, "JqqX", 4) == 0, text = std::memcmp(head, "KVMX", 4) == 0;
  // Also set to "TEXT" for a file that is refused just below, so the type means something only
  // when the result is 0.
  if (type) *type = MakeFourCharCode(binary ? "kv X" : "TEXT");
  return binary || text ? 0 : kFileNotFoundErr;
}

namespace {

// A string table entry of the resource library; empty when there is none.
std::string TableString(int16_t id) {
  std::string buf(256, '\0');
  // The buffer has room for 255 characters and the terminating zero. LoadString returns the length
  // without that zero, and the resize cuts the string to it.
  int n = plat::LoadString(GetResourceInstance(), static_cast<plat::UINT>(static_cast<uint16_t>(id)), buf.data(), 256);
  buf.resize(static_cast<size_t>(n > 0 ? n : 0));
  return buf;
}

}  // namespace

PString OpenFailedCaption() { return PString(TableString(kOpenFailedCaption)); }

PString OpenFailedText(const PString& fullPath) {
  // The text is the format with its one "%s" replaced; any other '%' stays as it is.
  std::string format = TableString(kOpenFailedText), path(fullPath.view());
  size_t at = format.find("%s");
  if (at == std::string::npos) return PString(format);
  // The result is cut to 255 characters, so a very long path costs the message its end.
  return PString(std::string_view(format.replace(at, 2, path)).substr(0, 255));
}
