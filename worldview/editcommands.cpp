#include "worldview/editcommands.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <vector>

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
#include "world/gadget.h"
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

// The clipboard's picture record of a picture: isotropic mapping, the picture's size in
// hundredths of a millimetre (the screen's pixels through the metric mapping) and its metafile,
// which the clipboard copies.
Handle PictureRecordOf(const SKPicture* picture) {
  POINT size{picture->frame.right - picture->frame.left, picture->frame.bottom - picture->frame.top};
  HDC screen = GetDC(nullptr);
  SetMapMode(screen, MM_HIMETRIC);
  const bool converted = DPtoLP(screen, &size, 1);
  ReleaseDC(nullptr, screen);
  if (!converted) size = {picture->xExt, picture->yExt};
  const METAFILEPICT record{MM_ISOTROPIC, int16_t(std::abs(size.x)), int16_t(std::abs(size.y)),
                            uint16_t(picture->metafile)};
  Handle block = AllocHandleFromData(reinterpret_cast<const uint8_t*>(&record), sizeof record);
  FailIfNull(block);
  return block;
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
}

void TClearCommand::HandleSnapshotMemoryFull(int16_t, int32_t message) {
  constexpr int16_t kNoUndoWarning = 1511;
  PString label;
  GetCommandLabel(fNumber, label);
  skParamText(label, PString(), PString(), PString());
  if (!WarningAlert(kNoUndoWarning)) RaiseFailure(kCancelled, message);
}

void TClearCommand::DoChange() {
  if (fDeleteList) fDeleteList->FreeLinkedObjects();
  TWorldChangeCommand::DoChange();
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
  UniqueHandle records(WriteSelectionStream(fWorld, copied, copy, kClipboardStreamKind));
  FailIfNull(records.get());
  // The clipboard's picture record: a picture of the copied objects with extents in 0.01 mm, so
  // that it is pasted back at the size it was drawn.
  std::unique_ptr<SKPicture, PictureDeleter> picture(DrawCopyPicture(copied));
  UniqueHandle pictureRecord(picture ? PictureRecordOf(picture.get()) : nullptr);
  UniqueHandle values(copy ? CopiedMeterValues(copied) : nullptr);
  // Seam: the clipboard view of the program's own kind (which keeps the records privately and
  // publishes them on deactivation) takes these three; until it is built they go to the
  // clipboard at once, in the order it publishes them: records, picture, text.
  FailOnError(skEmptyClipboard() ? skPutClipboard(kScrapPrivate, records.get()) : int16_t(kNullHandleErr));
  // A further representation the clipboard refuses is dropped: the records are what a paste
  // of the program reads.
  if (pictureRecord) skPutClipboard(kScrapPict, pictureRecord.get());
  if (values) skPutClipboard(kScrapText, values.get());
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
