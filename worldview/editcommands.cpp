#include "worldview/editcommands.h"

#include <new>
#include <vector>

#include "app/application.h"
#include "app/clipboard_views.h"
#include "toolbox/bytestream.h"
#include "toolbox/clipboard.h"
#include "toolbox/failure.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/gadget.h"
#include "world/point.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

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

void TCutCopyCommand::DoChange() {
  const int16_t copy = fDeleteList ? 0 : 1;
  Handle block = WriteSelectionStream(fWorld, DrawnIn(fCopyList), copy, kClipboardStreamKind);
  FailIfNull(block);
  // The clip view keeps the records privately and publishes them when the program is left.
  TSKClipView* clip = NewClipView();
  if (!clip) {
    FreeHandle(block);
    RaiseFailure(kMemFullErr, 0);
  }
  clip->ISKClipView(block, fView);  // takes the block; frees itself when it fails
  // Seam: the picture of the copy list ('PICT') and, for Copy, the meters' recorded values
  // ('TEXT') are added here with AddToScrap by the copy's picture and export steps.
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
  // Placed at once at the cascade's place; the pasted objects are then selected for moving.
  fTracksMouse = 0;
}

void TPastePlaceTracker::BeforeChange() {
  TDragTracker::BeforeChange();
  const int16_t n = fWorld ? fWorld->fPasteCount : 0;
  if (n < 1) return;
  std::vector<TLink*> placed;
  EachTrackedGadget([](TLink* o, void* d) { static_cast<std::vector<TLink*>*>(d)->push_back(o); }, &placed);
  EachTrackedSimObject([](TLink* o, void* d) { static_cast<std::vector<TLink*>*>(d)->push_back(o); }, &placed);
  const auto pixels = static_cast<int16_t>(kPasteStepPixels * n);
  const Extended d = 2 * n * fWorld->PositionSnapStep();
  auto isPlaced = [&](TLink* o) {
    for (TLink* p : placed)
      if (p == o) return true;
    return false;
  };
  for (TLink* o : placed) {
    if (auto* g = dynamic_cast<TGadget*>(o)) {
      g->OffsetBy(pixels, pixels);
      continue;
    }
    auto* point = dynamic_cast<TPoint*>(o);
    if (point && point->fMass && isPlaced(point->fMass)) continue;  // it moves with its body
    if (auto* thing = dynamic_cast<TThing*>(o)) thing->MoveWorldBy(ExtVector{d, -d});
  }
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
