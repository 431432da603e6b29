#include "worldview/editcommands.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "app/application.h"
#include "app/clipboard_views.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "run/dataexport.h"
#include "run/exportcmd.h"
#include "toolbox/bytestream.h"
#include "toolbox/clipboard.h"
#include "toolbox/dynarray.h"
#include "toolbox/failure.h"
#include "toolbox/menus.h"
#include "toolbox/pictures.h"
#include "toolbox/port.h"
#include "toolbox/resources.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/drawlink.h"
#include "world/gadget.h"
#include "world/world.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

using namespace plat;

namespace {
void FreeList(TRootLink*& list) {
  if (!list) return;
  list->UnlinkAll();
  list->Free();
  list = nullptr;
}

std::vector<TDrawLink*> DrawnIn(TLink* list) {
  std::vector<TDrawLink*> out;
  for (int32_t i = 1; list && i <= list->fCount; ++i)
    if (auto* o = dynamic_cast<TDrawLink*>(list->LinkedAt(i))) out.push_back(o);
  return out;
}

// The records Copy writes: the tag writer's native binary form.
constexpr int16_t kClipboardStreamKind = 1;
// The drawing flags of the clipboard's picture of copied objects.
constexpr uint8_t kClipboardDrawing = 16;

struct PictureDeleter {
  void operator()(SKPicture* picture) const { skKillPicture(picture); }
};

// Gives the picture the extents the clipboard's picture record carries: its size in hundredths
// of a millimetre (the screen's pixels through the metric mapping), so that a paste gives it
// back at the size it was drawn. The metafile keeps its own logical extent.
void UseClipboardExtents(SKPicture* picture) {
  POINT size{picture->frame.right - picture->frame.left, picture->frame.bottom - picture->frame.top};
  HDC screen = GetDC(nullptr);
  SetMapMode(screen, MM_HIMETRIC);
  const bool converted = DPtoLP(screen, &size, 1);
  ReleaseDC(nullptr, screen);
  if (!converted) return;
  picture->xExt = int16_t(std::abs(size.x));
  picture->yExt = int16_t(std::abs(size.y));
}
}  // namespace

// ---- Clear, Cut and Copy ----

TClearCommand::~TClearCommand() {
  FreeList(fDeleteList);
  FreeList(fCopyList);
}

void TClearCommand::IClearCommand(int16_t number, TUIWorld* world, int16_t canUndo, int16_t copy) {
  fDeleteList = fCopyList = nullptr;
  fWorld = world;
  OnFailure(
      [&] {
        IWorldChangeCommand(number, nullptr, world, canUndo);
        if (fCanUndo) {
          fDeleteList = NewRootLink();
          FailIfNull(fDeleteList);
        }
        if (copy) {
          fAffectsClipboard = 1;
          fCopyList = NewRootLink();
          FailIfNull(fCopyList);
        }
        world->EachSelectedLinkAndRelay(fCopyList, fDeleteList, this);
      },
      [&](const Failure&) { Free(); });
}

void TClearCommand::PrepareChange() {
  TWorldChangeCommand::PrepareChange();
  if (!fCanUndo || !fDeleteList) return;
  for (int32_t i = 1; i <= fDeleteList->fCount; ++i) {
    TLink* o = fDeleteList->LinkedAt(i);
    if (fBeforeWriter) fBeforeWriter->QueueObject(0, o);
    if (fAfterWriter) fAfterWriter->QueueObject(1, o);
  }
  // An object drawn just behind a deleted one is put behind the next one instead: its place in
  // the drawing order goes into the snapshots too.
  if (TWorld* world = TargetWorld())
    for (TLink* o : world->LinksSnapshot())
      if (auto* drawn = dynamic_cast<TDrawLink*>(o); drawn && ListGetIndex(drawn, fDeleteList) <= 0)
        if (TDrawLink* front = drawn->GetInFront(); front && ListGetIndex(front, fDeleteList) > 0)
          AddToSnapshots(drawn, kDrawLinkRecord);
}

void TClearCommand::HandleSnapshotMemoryFull(int16_t, int32_t message) {
  constexpr int16_t kNoUndoWarning = 1511;
  PString label;
  GetCommandLabel(fNumber, label);
  skParamText(label, PString(), PString(), PString());
  if (!WarningAlert(kNoUndoWarning)) RaiseFailure(kCancelled, message);
}

void TClearCommand::DoChange() {
  // Each object leaves the world before its other links go, so that the world's drawing order
  // closes up behind it while the object still knows what was drawn in front of it.
  if (TWorld* world = TargetWorld(); world && fDeleteList)
    for (int32_t i = 1; i <= fDeleteList->fCount; ++i)
      if (TLink* o = fDeleteList->LinkedAt(i); o && ListGetIndex(o, world) > 0) TLink::LinkRemove(world, o);
  if (fDeleteList) fDeleteList->FreeLinkedObjects();
  TWorldChangeCommand::DoChange();
  // What the removed objects covered, background included, is drawn again without them; the
  // change is done, so a redraw that cannot be set up does not undo it.
  if (fWorld) CatchFailure([&] { fWorld->InvalidateAll(); });
}

void TCutCopyCommand::ICutCopyCommand(int16_t number, TUIWorld* world, int16_t canUndo, TMainWorldView* view) {
  IClearCommand(number, world, canUndo, 1);
  fView = view;
  fResetsRecording = canUndo;
  // Copy changes only the clipboard: the document stays unchanged and nothing is kept for undo.
  fCausesChange = canUndo;
}

// The picture of the copied objects as the main view draws them, in a recording of the view's
// extent; null when it could not be drawn.
SKPicture* TCutCopyCommand::DrawCopyPicture(const std::vector<TDrawLink*>& copied) {
  if (!fView) return nullptr;
  const SKRect rect{0, 0, static_cast<int16_t>(fView->fSize.h), static_cast<int16_t>(fView->fSize.v)};
  fView->Focus();
  SKPicture* picture = skOpenPicture(&rect);
  if (!picture) return nullptr;
  // The metafile carries its own logical extent, so that a player scales it into the place it
  // is shown in.
  SetWindowOrg(gDraw.dc, 0, 0);
  SetWindowExt(gDraw.dc, rect.right, rect.bottom);
  gDraw.pictureDrawing = true;
  const std::optional<Failure> failed = CatchFailure([&] { fView->DrawObjectsInList(rect, copied, kClipboardDrawing); });
  gDraw.pictureDrawing = false;
  skClosePicture();
  if (failed || !picture->metafile) {
    skKillPicture(picture);
    return nullptr;
  }
  return picture;
}

// The recorded values of the copied meters as text, or null when there are none to give.
Handle TCutCopyCommand::CopiedMeterValues(const std::vector<TDrawLink*>& copied) {
  auto* keeper = dynamic_cast<ExportRangeKeeper*>(fView);
  if (!keeper || !fWorld->CanExportMeterData()) return nullptr;
  const ExportSettings options = keeper->GetExportRange();
  TObjectList* list = NewList();
  FailIfNull(list);
  Handle text = nullptr;
  OnFailure(
      [&] {
        for (TDrawLink* o : copied) ListInsertLast(o, list);
        text = ExportData(fNumber, list, fDocument, fWorld, fView, options.spare, options.firstFieldColumn,
                          options.headers);
      },
      [&](const Failure&) {
        ListDeleteAll(list);
        list->Free();
      });
  ListDeleteAll(list);
  list->Free();
  return text;
}

void TCutCopyCommand::DoChange() {
  const int16_t copy = fDeleteList ? 0 : 1;
  const std::vector<TDrawLink*> copied = DrawnIn(fCopyList);
  Handle block = WriteSelectionStream(fWorld, copied, copy, kClipboardStreamKind);
  FailIfNull(block);
  // The clip view keeps the records for pastes inside the program and publishes them to the
  // system clipboard once the command has succeeded.
  TSKClipView* clip = NewClipView();
  if (!clip) {
    FreeHandle(block);
    RaiseFailure(kMemFullErr, 0);
  }
  clip->ISKClipView(block, fView);  // takes the block; frees itself when it fails
  // Then a picture of the copied objects and, for Copy, the meters' recorded values as text;
  // a representation the view cannot hold is dropped: the records are what a paste reads.
  OnFailure(
      [&] {
        std::unique_ptr<SKPicture, PictureDeleter> picture(DrawCopyPicture(copied));
        if (picture) {
          UseClipboardExtents(picture.get());
          clip->AddToScrap(kScrapPict, picture.get());  // copies the metafile
        }
        if (Handle values = copy ? CopiedMeterValues(copied) : nullptr) clip->AddToScrap(kScrapText, values);
      },
      [&](const Failure&) { clip->Free(); });
  ClaimClipboard(gApplication, clip);
  FreeList(fCopyList);
  TClearCommand::DoChange();
  fWorld->InvalidateScene();
}

TClearCommand* NewClearCommand() { return new (std::nothrow) TClearCommand; }
TCutCopyCommand* NewCutCopyCommand() { return new (std::nothrow) TCutCopyCommand; }

// ---- placing pasted objects ----

void TPastePlaceTracker::IPastePlaceTracker(int16_t number, TUIWorld* world, Handle data, int16_t kind) {
  IDragTracker(number, world, 1, data, kind);
  fWorld = world;
  PlacementDrag::StartAtCursor(this);
}

TCommand* TPastePlaceTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TDragTracker::TrackPhase(phase, mouse, moved);
  return PlacementPhase(this, fDrag, phase, mouse, false);
}

void TPastePlaceTracker::BeforeChange() {
  TDragTracker::BeforeChange();
  const int16_t n = fWorld ? fWorld->fPasteCount : 0;
  if (n < 1) return;
  const auto pixels = static_cast<int16_t>(kPasteStepPixels * n);
  const Extended d = 2 * n * fWorld->PositionSnapStep();
  for (TGadget* g : PlacementDrag::PlacedGadgets(this)) g->OffsetBy(pixels, pixels);
  for (TThing* thing : PlacementDrag::PlacedThings(this)) thing->MoveWorldBy(ExtVector{d, -d});
}

TPastePlaceTracker* NewPastePlaceTracker(int16_t number, TUIWorld* world, Handle data) {
  auto* tracker = new (std::nothrow) TPastePlaceTracker;
  FailIfNull(tracker);
  OnFailure(
      [&] {
        Guard([&] { tracker->IPastePlaceTracker(number, world, data, kClipboardStreamKind); },
              [](const Failure& f) -> Handled {
                if (f.code == kBadBinaryData || f.code == kBadTextData || f.code == kEndOfStream)
                  RaiseFailure(kBadClipboardDataErr, f.message);
                return Handled::PassOn;
              });
      },
      [&](const Failure&) { tracker->Free(); });
  return tracker;
}
