#include "run/runworld.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "app/application.h"
#include "run/input.h"
#include "run/runcmd.h"
#include "run/runstatus.h"
#include "toolbox/ext_image.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "toolbox/validate.h"
#include "toolbox/worldstream.h"
#include "world/constraint.h"
#include "world/historycursor.h"
#include "world/mass.h"
#include "world/body_points.h"
#include "world/zeromass.h"

namespace {

constexpr int16_t kEngineStream = 1;

// The application's last command keeps undo copies; committing it frees them.
bool CommitApplicationLastCommand() {
  if (!gApplication || !gApplication->GetLastCommand()) return false;
  gApplication->CommitLastCommand();
  return true;
}

CommitLastCommandHook gCommitLastCommand = CommitApplicationLastCommand;

// Keeps the history block locked for a region and restores the lock state it found.
class HistoryLock {
 public:
  explicit HistoryLock(THistory* h) : fHistory(h), fWasLocked(h->Lock(1)) {}
  ~HistoryLock() {
    if (!fWasLocked) fHistory->Lock(0);
  }
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;

 private:
  THistory* fHistory;
  int16_t fWasLocked;
};

// Inserts the link so that the list stays in ascending id order.
void InsertById(TObjectList* list, TLink* link) {
  if (ListGetIndex(link, list) > 0) return;
  int32_t n = ListGetSize(list);
  int32_t at = n + 1;
  for (int32_t i = 1; i <= n; ++i) {
    if (static_cast<TLink*>(ListAt(i, list))->fID > link->fID) {
      at = i;
      break;
    }
  }
  ListInsertAt(list, link, at);
}

void Remove(TObjectList* list, TLink* link) {
  if (list && ListGetIndex(link, list) > 0) ListDelete(link, list);
}

}  // namespace

void SetCommitLastCommandHook(CommitLastCommandHook hook) { gCommitLastCommand = hook; }

TRunWorld::~TRunWorld() {
  // A run command outlives its world only in the application's queue: it must not come back.
  if (fRunCommands) {
    fClosing = 1;
    StopRunCommands();
    for (int32_t i = ListGetSize(fRunCommands); i >= 1; --i)
      static_cast<TRunCmd*>(ListAt(i, fRunCommands))->fWorld = nullptr;
  }
  for (TObjectList** list : {reinterpret_cast<TObjectList**>(&fRecorders), &fInputs, &fRunCommands}) {
    if (*list) (*list)->Free();
    *list = nullptr;
  }
  fInputValues = FreeHandle(fInputValues);
}

void TRunWorld::Initialize() {
  fEngine = nullptr;
  fEngineLoaded = 0;
  fRunState = 0;
  fEndFrame = kNoEndFrame;
  fWrapAllowed = 1;
  fAskBeforeWrap = 1;
  TXWorld::Initialize();
  fRecorders = new (std::nothrow) TWorldLinkList;
  FailIfNull(fRecorders);
  ListInit(fRecorders);
  fRecorders->Insert(this);
  fInputs = NewList();
  FailIfNull(fInputs);
  fRunCommands = NewList();
  FailIfNull(fRunCommands);
  fInputValues = AllocHandle(4);
  FailIfNull(fInputValues);
  std::memset(HandleData(fInputValues), 0, 4);
}

bool TRunWorld::IsBody(TLink* o) { return o->IsMember(kMassClass) && !o->IsMember(TZeroMass::kClassId); }
bool TRunWorld::IsPoint(TLink* o) { return o->IsMember(kPointClass); }

namespace {
// Every body and point records its own value fields after the frame's states; the ground
// records nothing, so the world (id 1) stays the first recorder.
bool Records(TLink* o) {
  return (o->IsRecorder() || o->IsMember(kMassClass) || o->IsMember(kPointClass)) && !o->IsMember(TZeroMass::kClassId);
}
}  // namespace

void TRunWorld::LinkAdded(TLink* o) {
  TXWorld::LinkAdded(o);
  if (auto* engine = dynamic_cast<TEngine*>(o)) fEngine = engine;
  if (Records(o)) {
    ResetRecording(0);
    if (ListGetIndex(o, fRecorders) <= 0) fRecorders->Insert(o);
  }
  if (o->IsMember(TInput::kClassId) && ListGetIndex(o, fInputs) <= 0) InsertById(fInputs, o);
}

void TRunWorld::LinkRemoved(TLink* o) {
  // First: stopping the runs below would give the leaving target a last step.
  if (auto* target = dynamic_cast<RunDragTarget*>(o)) ForgetDrag(target);
  if (o != this && ListGetIndex(o, fRecorders) > 0) {
    CatchFailure([&] { ResetRecording(0); });
    ListDelete(o, fRecorders);
  }
  Remove(fInputs, o);
  if (o == fEngine) fEngine = nullptr;
  TXWorld::LinkRemoved(o);
}

void TRunWorld::LinkIDChanged(TLink* o, int16_t oldId) {
  // The lists keep ascending ids: the object moves to its new place.
  if (ListGetIndex(o, fRecorders) > 0) fRecorders->Sort();
  if (ListGetIndex(o, fInputs) > 0) {
    Remove(fInputs, o);
    InsertById(fInputs, o);
  }
  TXWorld::LinkIDChanged(o, oldId);
}

void TRunWorld::LinkChanged(TLink* sender, int16_t code) {
  TXWorld::LinkChanged(sender, code);
  // An input's change keeps the frames up to the current one; any other change forgets them.
  if (code != 0 && sender && sender->IsMember(TInput::kClassId)) InputValueChanged();
  else if (code != 0 || (sender && sender == fEngine)) ResetRecording(0);
}

void TRunWorld::FreeLinkedObjects() {
  // Nothing runs or posts frame commands while the objects go. A world emptied to be filled
  // again (the default world's objects giving way to a document's) runs afterwards; a closing
  // world has set the flag before and keeps it.
  const int16_t closing = fClosing;
  fClosing = 1;
  TXWorld::FreeLinkedObjects();
  fClosing = closing;
}

// ---- run path ----

void TRunWorld::ResetRecording(int16_t force) {
  THistory* history = History();
  if (!force && history && !fEngineLoaded) return;
  StopRunCommands();
  fEngineLoaded = 0;
  fCheckLayout = 0;
  fInputChangePending = 0;
  if (fRecordHistory) {
    if (!history) {
      history = NewHistory();
      FailIfNull(history);
      history->Allocate();  // frees the history when it fails
      SetHistory(history);
    }
    int16_t hadFrame = history->CurrentFrame();
    history->Clear();
    if (hadFrame >= 0) NotifyFrameChanged(-1);
  }
  if (fAutoFrameZero) PostFrameCommand(kComputeFrameZeroCommand, 0);
}

void TRunWorld::SetStoredFrames(int32_t n) {
  THistory* history = History();
  if (!history || n >= history->FrameCount()) return;
  history->SetFrameCount(n);
  // The engine would go on from the frame it computed last.
  if (fEngineLoaded) UnlockEngineWorld();
}

bool TRunWorld::IsEngineBody(TLink* body) {
  auto* mass = dynamic_cast<TMass*>(body);
  return mass && mass->IsEngineBody();
}

int16_t TRunWorld::FrameValueCount(TLink* recorder) {
  int16_t n = recorder->CountValues();
  if (n <= 0) return 0;
  // The engine records the values of the objects it takes, and only of those: a plain body
  // and a constraint without an element never reach it.
  if (recorder->IsMember(kMassClass) && !IsEngineBody(recorder)) return 0;
  if (auto* constraint = dynamic_cast<TConstraint*>(recorder); constraint && !constraint->WritesEngineElement())
    return 0;
  return n;
}

int32_t TRunWorld::CountFrameValues() {
  int32_t n = 3 * ListGetSize(fPointsById);
  for (int32_t i = 1; i <= ListGetSize(fBodiesById); ++i)
    if (IsEngineBody(static_cast<TLink*>(ListAt(i, fBodiesById)))) n += 8;
  for (int32_t i = 1; i <= ListGetSize(fRecorders); ++i)
    n += FrameValueCount(static_cast<TLink*>(ListAt(i, fRecorders)));
  return n;
}

Extended TRunWorld::InputValueOf(TLink* link) {
  auto* input = dynamic_cast<TInput*>(link);
  return input ? input->fValue : 0;
}

void TRunWorld::InputValueChanged() {
  if (fInEngineCall || (gCurrRunCmd && gCurrRunCmd->fWorld == this)) {
    fInputChangePending = 1;
    return;
  }
  THistory* history = History();
  if (!history) return;
  fInputChangePending = 0;
  // Frame 0 is the start the user drew; it stays whatever the input says.
  SetStoredFrames(std::max(history->CurrentFrame() + 1, 1));
  DriveVelocitiesFromInputs();
}

void TRunWorld::ApplyPendingInputChange() {
  if (!fInputChangePending || fInEngineCall) return;
  fInputChangePending = 0;
  THistory* history = History();
  if (!history) return;
  SetStoredFrames(std::max(history->CurrentFrame() + 1, 1));
  DriveVelocitiesFromInputs();
}

void TRunWorld::DriveVelocitiesFromInputs() {
  THistory* history = History();
  if (!history || !history->fHist || ListGetSize(fInputs) == 0) return;
  const int16_t last = history->LastFrame();
  if (last < 1 || last < history->WrappedFrames()) return;
  // The input a velocity formula names alone ("input[id]"), or null.
  auto inputOf = [&](TEquation* value) -> TLink* {
    if (!value || !value->IsFormula()) return nullptr;
    std::string text(value->GetTextPtr(), static_cast<size_t>(value->GetTextLength()));
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int32_t i = 1; i <= ListGetSize(fInputs); ++i) {
      auto* input = static_cast<TLink*>(ListAt(i, fInputs));
      if (text == "input[" + std::to_string(input->fID) + "]") return input;
    }
    return nullptr;
  };
  bool wrote = false;
  {
    HistoryLock lock(history);
    uint8_t* frame = history->FramePtr(last);
    int32_t body = 0;
    for (int32_t i = 1; i <= ListGetSize(fBodiesById); ++i) {
      auto* link = static_cast<TLink*>(ListAt(i, fBodiesById));
      if (!IsEngineBody(link)) continue;
      auto* mass = dynamic_cast<TMass*>(link);
      TEquation* velocity[3] = {mass->fVX, mass->fVY, mass->fOmega};
      for (int k = 0; k < 3; ++k)
        if (TLink* input = inputOf(velocity[k])) {
          PutExt(frame + (body * 8 + 3 + k) * kHistoryValueSize, InputValueOf(input));
          wrote = true;
        }
      ++body;
    }
  }
  // The engine goes on from the frame as it is stored now, not from its own last state.
  if (wrote && fEngineLoaded) UnlockEngineWorld();
}

void TRunWorld::FillInputValues() {
  int32_t n = ListGetSize(fInputs);
  uint32_t size = static_cast<uint32_t>(n) * kInputValueSize + 4;
  if (GetHandleSize(fInputValues) != size) SetHandleSizeOrFail(fInputValues, size);
  BlockLock lock(fInputValues);
  uint8_t* p = lock.bytes();
  for (int32_t i = 1; i <= n; ++i, p += kInputValueSize) {
    auto* input = static_cast<TLink*>(ListAt(i, fInputs));
    int32_t id = input->fID;
    std::memcpy(p, &id, 4);
    PutExt(p + 4, InputValueOf(input));
  }
  std::memset(p, 0, 4);
}

void TRunWorld::LoadWorldIntoEngine() {
  if (fEngineLoaded) return;
  // The engine object comes with the default world; a world without one cannot run.
  if (!fEngine) RaiseFailure(kBadWorldResource, 0);
  THistory* history = History();
  std::vector<TStreamObject*> objects;
  for (int32_t i = 1; i <= fCount; ++i) objects.push_back(LinkedAt(i));
  TTagWriter* writer = WriteWorldObjects(objects, 0, this, kEngineStream, nullptr);
  Handle block = writer->DetachHandle();
  delete writer;
  OnFailure(
      [&] {
        BlockLock lock(block);
        FailIfMemoryLow();
        FailOnError(fEngine->ClearWorld());
        FailOnError(fEngine->ReadWorld(lock.bytes(), static_cast<int32_t>(GetHandleSize(block))));
      },
      [&](const Failure&) { FreeHandle(block); });
  FreeHandle(block);
  if (history->FrameCount() == 0) {
    int32_t values = CountFrameValues();
    if (values > INT16_MAX) RaiseFailure(kMemFullErr, 0);
    history->SetValuesPerFrame(static_cast<int16_t>(values));
  }
  fEngineLoaded = 1;
  fCheckLayout = 1;
}

void TRunWorld::UnlockEngineWorld() {
  if (fEngine) FailOnError(fEngine->UnlockWorld());
}

int16_t TRunWorld::HandleRunStatus(int32_t code, int32_t message) {
  return HandleRunStatusWithChoice(static_cast<int16_t>(code), message, 1);
}

int16_t TRunWorld::HandleRunStatusWithChoice(int16_t code, int32_t, int16_t flag) {
  return HandleEngineRunStatus(fEngine, code, flag);
}

void TRunWorld::WrapHistory(const Failure& failure) {
  THistory* history = History();
  if (!fWrapAllowed || history->IsWrapping() || history->FrameCount() < 2)
    RaiseFailure(failure.code, failure.message);
  if (fAskBeforeWrap && !WarningAlert(kWrapQuestion)) RaiseFailure(kCancelled, 0);
  history->SetWrap(1);
}

void TRunWorld::GrowHistory() {
  THistory* history = History();
  bool budgetReached = false;
  auto grow = [&] {
    uint64_t next = static_cast<uint64_t>(history->BlockSize()) + static_cast<uint64_t>(history->fGrowthChunk);
    if (fHistoryBudget != 0 && next > fHistoryBudget) {
      budgetReached = true;
      RaiseFailure(kMemFullErr, 0);
    }
    history->Grow();
  };
  auto memoryFull = [](const Failure& f) { return f.code == kMemFullErr ? Handled::Resume : Handled::PassOn; };
  auto firstTry = Guard(grow, memoryFull);
  if (!firstTry) return;
  // Committing the last command frees its undo copies, which helps only when memory ran out:
  // a history at its budget stays there, and the user keeps the undo.
  if (!budgetReached && gCommitLastCommand && gCommitLastCommand()) {
    auto secondTry = Guard(grow, memoryFull);
    if (!secondTry) return;
    WrapHistory(*secondTry);
    return;
  }
  WrapHistory(*firstTry);
}

void TRunWorld::StopAtLastFrame() {
  // The run ends here, and says why: no frame number is left for another frame.
  PString reason;
  skGetIndString(reason, static_cast<uint16_t>(kRunMessageList), kLastFrameMessage);
  ShowRunStopped(reason);
  RaiseFailure(0, 0);
}

void TRunWorld::RunToFrame(int16_t target, engine_progress_fn callback) {
  THistory* history = History();
  if (!history || !history->fHist) RaiseFailure(kMemFullErr, 0);
  if (target == 0 && history->WrappedFrames() > 0) {
    // Frame 0 alone first, so that the ring's frames never outnumber its slots.
    SetStoredFrames(1);
    history->SetWrap(0);
    GoToFrame(0, 1);
    return;
  }
  if (target > kLastFrameNumber) {
    if (history->LastFrame() >= kLastFrameNumber) StopAtLastFrame();
    target = kLastFrameNumber;
  }
  if (target < history->WrappedFrames() || history->LastFrame() >= target) return;
  LoadWorldIntoEngine();
  while (history->LastFrame() < target) {
    // A history keeps at most its frame cap; the run goes on in a ring that keeps frame 0.
    if (!history->IsWrapping() && history->FrameCount() >= kMaxHistoryFrames) {
      if (!fWrapAllowed || history->FrameCount() < 2) StopAtLastFrame();
      WrapHistory(Failure(kMemFullErr, MakeMessage(kRunMessageList, kLastFrameMessage)));
    }
    FillInputValues();
    int16_t code;
    {
      HistoryLock lock(history);
      BlockLock inputs(fInputValues);
      ++fInEngineCall;
      code = fEngine->RunWorld(inputs.bytes(), history->BlockPtr(), history->BlockSize(), callback);
      --fInEngineCall;
    }
    bool stored = code == 0 || (code >= kFirstRunStatusErr && code <= kLastRunStatusErr && code != kRunAbortedErr);
    if (stored && fCheckLayout) {
      fCheckLayout = 0;
      if (history->HeaderLong(kFrameSizeOffset) != history->ValuesPerFrame()) {
        // The frame just stored cannot be read back: nothing of this loading is kept.
        CatchFailure([&] { UnlockEngineWorld(); });
        ResetRecording(1);
        RaiseFailure(kBadBinaryData, MakeMessage(kRunMessageList, kFrameLayoutMessage));
      }
    }
    if (stored) {
      // Validation builds check every frame, not only the first after a load.
      SK_CHECK(history->HeaderLong(kFrameSizeOffset) == history->ValuesPerFrame() &&
                   history->ValuesPerFrame() == CountFrameValues(),
               "the engine's frame layout is the program's");
      ValidateHistory(history);
    }
    if (code == 0) continue;
    if (!fTracking) UnlockEngineWorld();
    if (code == kHistoryFullErr) {
      GrowHistory();
      continue;
    }
    if (code == kRunAbortedErr) RaiseFailure(code, 0);
    if (code >= kFirstRunStatusErr && code <= kLastRunStatusErr) {
      if (HandleRunStatusWithChoice(code, 0, 1)) continue;
      RaiseFailure(kRunDeclinedErr, 0);
    }
    RaiseFailure(code, MakeMessage(kRunMessageList, kFrameNotComputedMessage));
  }
}

int16_t TRunWorld::EndFrame() {
  if (fEndFrame == kNoEndFrame) return kNoEndFrame;
  THistory* history = History();
  if (history && fEndFrame < history->FrameCount()) return fEndFrame;
  fEndFrame = kNoEndFrame;
  return kNoEndFrame;
}

void TRunWorld::SetEndFrame(int16_t frame) { fEndFrame = std::min(frame, EndFrame()); }

void TRunWorld::AfterRun() {
  THistory* history = History();
  if (!history) return;
  int16_t current = history->CurrentFrame();
  if (current != 0) {
    SetStoredFrames(current + 1);
    NotifyFrameChanged(history->LastFrame());
  } else {
    ResetRecording(1);
    NotifyFrameChanged(-1);
  }
}

int16_t TRunWorld::NextRunFrame() {
  THistory* history = History();
  int16_t current = history ? history->CurrentFrame() : -1;
  int16_t step = fFrameStep > 0 ? fFrameStep : 1;
  if (fRunState == 1 && history) return static_cast<int16_t>(std::min<int32_t>(current + step, history->FrameCount()));
  if (fRunState == 2) return static_cast<int16_t>(std::max(current - step, 0));
  return static_cast<int16_t>(current + 1);
}

// ---- playback ----

void TRunWorld::ReadBodyFrame(TLink* body, const Extended v[8]) {
  if (auto* mass = dynamic_cast<TMass*>(body))
    mass->SetFrameState(ExtTriple{v[0], v[1], v[2]}, ExtTriple{v[3], v[4], v[5]}, v[6], v[7]);
}

void TRunWorld::ReadPointFrame(TLink* point, const Extended v[3]) {
  auto* p = dynamic_cast<TPoint*>(point);
  if (!p) return;
  // A point whose place on its body is a number follows the body; only a place given by a
  // formula takes the recorded pose, so that no number of the document changes.
  if (p->fLocalX->IsFormula() || p->fLocalY->IsFormula() || p->fLocalAngle->IsFormula()) {
    ExtTriple pose{v[0], v[1], v[2]};
    p->WorldToLocal(&pose, 1);
    if (p->fLocalX->IsFormula()) p->fLocalX->StoreValue(pose.x);
    if (p->fLocalY->IsFormula()) p->fLocalY->StoreValue(pose.y);
    if (p->fLocalAngle->IsFormula()) p->fLocalAngle->StoreValue(pose.third);
  }
  p->PoseChanged();
}

void TRunWorld::ReadRecorderFrame(TLink* recorder, int16_t frame, THistoryCursor* cursor) {
  recorder->TellFrame(frame, cursor);
}

void TRunWorld::NotifyRecorders() {
  fFrameRead = 0;
  for (int32_t i = 1; i <= ListGetSize(fRecorders); ++i)
    static_cast<TLink*>(ListAt(i, fRecorders))->ForgetFrames(-1);
  InvalidateAll();
}

void TRunWorld::NotifyFrameChanged(int16_t frame) {
  if (frame < 0) NotifyRecorders();
  FrameChanged();
}

void TRunWorld::GoToFrame(int16_t frame, int16_t force) {
  THistory* history = History();
  if (!history) return;
  if (!force && history->CurrentFrame() == frame) return;
  // Frame 0 is always kept; a ring has dropped the frames between it and the first still kept.
  if (frame >= history->FrameCount() || (frame > 0 && frame < history->WrappedFrames())) frame = -1;
  history->SetCurrentFrame(frame < 0 ? -1 : frame);
  NotifyFrameChanged(frame);
  if (frame >= 0) {
    HistoryLock lock(history);
    history->SeekFrame(frame);
    Extended v[8];
    for (int32_t i = 1; i <= ListGetSize(fBodiesById); ++i) {
      auto* body = static_cast<TLink*>(ListAt(i, fBodiesById));
      if (!IsEngineBody(body)) continue;
      for (Extended& x : v) x = history->ReadNextValue();
      ReadBodyFrame(body, v);
    }
    for (int32_t i = 1; i <= ListGetSize(fPointsById); ++i) {
      for (int k = 0; k < 3; ++k) v[k] = history->ReadNextValue();
      ReadPointFrame(static_cast<TLink*>(ListAt(i, fPointsById)), v);
    }
    THistoryFrameCursor cursor(history);
    for (int32_t i = 1; i <= ListGetSize(fRecorders); ++i) {
      auto* recorder = static_cast<TLink*>(ListAt(i, fRecorders));
      int16_t count = FrameValueCount(recorder);
      if (count == 0) continue;
      // Each recorder starts on its own first value, whatever the one before it read.
      int32_t start = history->ValueIndex();
      ReadRecorderFrame(recorder, frame, &cursor);
      history->SkipValues(start + count - history->ValueIndex());
    }
    fFrameRead = 1;
  }
  InvalidateScene();
}

void TRunWorld::EachFrameDo(int16_t from, int16_t to, FrameRoutine routine, void* parameter) {
  THistory* history = History();
  if (!history) return;
  int16_t remembered = history->CurrentFrame();
  bool moved = false;
  OnFailure(
      [&] {
        int16_t last = std::min<int16_t>(to, history->LastFrame());
        for (int32_t frame = std::max<int16_t>(from, history->WrappedFrames()); frame <= last; ++frame) {
          GoToFrame(static_cast<int16_t>(frame), 0);
          if (frame != remembered) moved = true;
          routine(static_cast<int16_t>(frame), parameter);
        }
      },
      [&](const Failure&) {
        if (moved) CatchFailure([&] { GoToFrame(remembered, 0); });
      });
  if (moved) GoToFrame(remembered, 0);
}

void TRunWorld::EachRecorderFrameDo(int16_t from, int16_t to, TLink* recorder,
                                    RecorderFrameRoutine routine, void* parameter) {
  THistory* history = History();
  if (!history || ListGetIndex(recorder, fRecorders) <= 0) return;
  // The recorder's values end where those of the recorders after it begin.
  int32_t offset = history->ValuesPerFrame();
  for (int32_t i = ListGetSize(fRecorders); i >= 1; --i) {
    auto* r = static_cast<TLink*>(ListAt(i, fRecorders));
    offset -= FrameValueCount(r);
    if (r == recorder) break;
  }
  HistoryLock lock(history);
  int16_t last = std::min<int16_t>(to, history->LastFrame());
  for (int32_t frame = std::max<int16_t>(from, history->WrappedFrames()); frame <= last; ++frame) {
    history->SeekFrame(static_cast<int16_t>(frame));
    history->SkipValues(offset);
    routine(static_cast<int16_t>(frame), history, parameter);
  }
}

// ---- run commands ----

void TRunWorld::SetRunning(int16_t state) {
  if (state == fRunState) return;
  fRunState = state;
  if (state != 0) {
    DeselectAll();
    HideFloatersForRun();
  }
  EnableRunCommands(0);
  RunStateChanged(state);
}

void TRunWorld::PostFrameCommand(int16_t command, int16_t stopOthers) {
  if (fClosing) return;
  TRunCmd* run = NewFrameCommand(command, stopOthers);
  if (run && gApplication) gApplication->PostCommand(run);
  else if (run) run->Free();
}

TRunCmd* TRunWorld::NewFrameCommand(int16_t command, int16_t stopOthers) {
  THistory* history = History();
  int16_t current = GetCurrentFrame();
  int16_t first = history ? history->WrappedFrames() : 0;
  switch (command) {
    case kStopCommand:
      // Stop makes no frame command: it stops the world's runs at once.
      StopRunCommands();
      return nullptr;
    case kRewindCommand:
      return NewRunCommand(command, 0, 1, stopOthers);
    case kPlayBackCommand:
      return NewRunCommand(command, first, 0, stopOthers);
    case kComputeFrameZeroCommand:
      if (current >= 0) return nullptr;
      return NewRunCommand(command, 0, 1, 0);
    case kNextFrameCommand:
      return NewRunCommand(command, current < 0 ? 1 : static_cast<int16_t>(current + 1), 1, stopOthers);
    case kPreviousFrameCommand:
      return NewRunCommand(command, std::max<int16_t>(static_cast<int16_t>(current - 1), first), 1, stopOthers);
    default:
      return NewRunCommand(command, kNoEndFrame, 0, stopOthers);
  }
}

TRunCmd* TRunWorld::NewRunCommand(int16_t command, int16_t stopFrame, int16_t goTo, int16_t stopOthers) {
  if (fClosing) return nullptr;
  TRunCmd* run = NewRunCmd();
  FailIfNull(run);
  run->Initialize();
  OnFailure([&] { run->IRunCmd(command, RunDocument(), nullptr, nullptr, this, stopFrame, goTo, stopOthers); },
            [&](const Failure&) { run->Free(); });
  return run;
}

void TRunWorld::AddRunCommand(TRunCmd* command) {
  ListInsertLast(command, fRunCommands);
  if (!fCurrentRun) fCurrentRun = static_cast<TRunCmd*>(ListAt(1, fRunCommands));
}

void TRunWorld::RemoveRunCommand(TRunCmd* command) {
  if (!fRunCommands || ListGetIndex(command, fRunCommands) <= 0) return;
  ListDelete(command, fRunCommands);
  if (fCurrentRun == command)
    fCurrentRun = ListGetSize(fRunCommands) > 0 ? static_cast<TRunCmd*>(ListAt(1, fRunCommands)) : nullptr;
  if (ListGetSize(fRunCommands) == 0 && !fClosing) CatchFailure([&] { SetRunning(0); });
}

void TRunWorld::StopRunCommands() {
  if (!fRunCommands) return;
  std::vector<TRunCmd*> copy;
  for (int32_t i = 1; i <= ListGetSize(fRunCommands); ++i) copy.push_back(static_cast<TRunCmd*>(ListAt(i, fRunCommands)));
  for (TRunCmd* command : copy)
    if (ListGetIndex(command, fRunCommands) > 0) command->Stop();
  fTracking = 0;
}

void TRunWorld::ForgetDrag(const void* targetOrPartner) {
  if (!fRunCommands) return;
  for (int32_t i = 1; i <= ListGetSize(fRunCommands); ++i)
    static_cast<TRunCmd*>(ListAt(i, fRunCommands))->ForgetDrag(targetOrPartner);
}

bool TRunWorld::IsCurrentRun(TRunCmd* command) {
  if (command != fCurrentRun || !History()) return false;
  if (IsSelectionEmpty()) return true;
  // Hiding a palette sends its window messages, and a dialog's window procedure asks the queue
  // for a ready command again: that asking must not come back here and hide it once more.
  if (fCheckingReady) return false;
  fCheckingReady = 1;
  struct Clear {
    int16_t& flag;
    ~Clear() { flag = 0; }
  } clear{fCheckingReady};
  DeselectAll();
  HideFloatersForRun();
  return false;
}

TCommand* TRunWorld::DoMenuCommand(int16_t command, int16_t* out) {
  int16_t plain = static_cast<int16_t>(command & ~0x4000);
  *out = 1;
  switch (plain) {
    case kRunCommand:
      if (GetKeyState(plat::VK_SHIFT) < 0) {
        // Shift: show the last recorded frame at once, then run on from there.
        if (TRunCmd* toLast = NewRunCommand(kRunCommand, GetLastFrame(), 1, 0)) {
          toLast->fSynchronous = 1;
          if (gApplication) gApplication->PostCommand(toLast);
          else toLast->Free();
        }
        return NewFrameCommand(kRunCommand, 0);
      }
      return NewFrameCommand(kRunCommand, 1);
    case kRewindCommand:
    case kPlayBackCommand:
    case kNextFrameCommand:
    case kPreviousFrameCommand:
      return NewFrameCommand(plain, 1);
    case kStopCommand:
      StopRunCommands();
      return nullptr;
    case kRunOrStopCommand:
      if (fCurrentRun && !fCurrentRun->IsStopped() && fCurrentRun->IsRunMode())
        return DoMenuCommand(kStopCommand, out);
      return DoMenuCommand(kRunCommand, out);
    case kResetStartHereCommand:
      return NewResetStartHereCmd(this);
    case kResetRecordingCommand:
      StopRunCommands();
      return NewResetRecordingCmd(this);
    default:
      break;
  }
  return TXWorld::DoMenuCommand(command, out);
}

void TRunWorld::SetupMenus() {
  TXWorld::SetupMenus();
  EnableRunCommands(IsMemoryLow() ? 1 : 0);
}

namespace {
PString RunOrStopText(int16_t entry) {
  PString text;
  skGetIndString(text, kRunOrStopTexts, entry);
  return text;
}
}  // namespace

void TRunWorld::EnableRunCommands(int16_t busy) {
  int16_t current = GetCurrentFrame();
  int16_t last = GetLastFrame();
  EnableCommand(kRunCommand, busy == 0);
  EnableCommand(kNextFrameCommand, busy == 0);
  if (fRunState == 0) {
    EnableCommand(kRunOrStopCommand, busy == 0);
    SetCommandText(kRunOrStopCommand, RunOrStopText(3));
    EnableCommand(kStopCommand, 0);
  } else {
    EnableCommand(kRunOrStopCommand, 1);
    SetCommandText(kRunOrStopCommand, RunOrStopText(4));
    EnableCommand(kStopCommand, 1);
  }
  bool back = fRunState == 1 || current > 0;
  for (int16_t c : {kRewindCommand, kPlayBackCommand, kPreviousFrameCommand}) EnableCommand(c, back);
  EnableCommand(kResetStartHereCommand, (busy == 0 && last > 0) || fRunState == 1 || current > 0);
  EnableCommand(kResetRecordingCommand, busy == 0 && last > 0);
}
