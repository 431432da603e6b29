// TRunWorld: the run side of a document world. It keeps the objects a frame records in the
// engine's order (bodies, points, recorders, each list in ascending id order; the world itself,
// id 1, is the first recorder), the inputs whose values drive the engine, the engine object and
// the history, and it loads the world into the engine once per loading, computes the missing
// frames into the history (growing it, or turning it into a ring of the latest frames), and
// reads any recorded frame back into its objects.
#pragma once

#include <cstdint>

#include "run/engine_binding.h"
#include "run/run_history.h"
#include "world/xworld.h"

class THistoryCursor;
class TRunCmd;
class TDocument;

constexpr int16_t kNoEndFrame = 0x7FFF;
constexpr int16_t kInputValueSize = 14;
// The user declined to go on after a run status.
constexpr int16_t kRunDeclinedErr = -25008;
constexpr int16_t kWrapQuestion = 1504;
// String list and entries of the run path's own failure messages.
constexpr int16_t kRunMessageList = 39999;
constexpr int16_t kFrameNotComputedMessage = 35;
constexpr int16_t kFrameLayoutMessage = 36;
constexpr int16_t kLastFrameMessage = 37;
// Frame numbers are 16-bit and 0x7FFF means none: the last frame a run can reach.
constexpr int16_t kLastFrameNumber = kNoEndFrame - 1;
// The frame commands of the Run menu and the buttons are in world/world_commands.h.
// The texts of command 1035: entry 3 (run) or 4 (stop) of this list.
constexpr int16_t kRunOrStopTexts = 989;

// What the run path does when the history cannot grow: commit the application's last command,
// freeing what it keeps for undo (the default), answering whether there was one to commit.
using CommitLastCommandHook = bool (*)();
void SetCommitLastCommandHook(CommitLastCommandHook hook);

using FrameRoutine = void (*)(int16_t frame, void* parameter);
using RecorderFrameRoutine = void (*)(int16_t frame, THistory* history, void* parameter);

class TRunWorld : public TXWorld {
 public:
  ~TRunWorld() override;
  void Initialize() override;

  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  void LinkIDChanged(TLink* object, int16_t oldId) override;
  void LinkChanged(TLink* sender, int16_t code) override;
  void FreeLinkedObjects() override;

  // ---- run path ----
  THistory* History() const { return dynamic_cast<THistory*>(fHistory); }
  // Forgets every frame (unless the engine is loaded and force is 0): the engine world must be
  // loaded again and the history starts empty.
  virtual void ResetRecording(int16_t force);
  // Computes the stored frames up to target; the progress callback may abort (-27898).
  virtual void RunToFrame(int16_t target, engine_progress_fn callback);
  // No frame number is left: the plain status message says so and the run ends silently.
  [[noreturn]] void StopAtLastFrame();
  virtual void LoadWorldIntoEngine();
  void UnlockEngineWorld() override;
  int16_t HandleRunStatus(int32_t code, int32_t message) override;
  virtual int16_t HandleRunStatusWithChoice(int16_t code, int32_t message, int16_t flag);
  int16_t EndFrame() override;
  virtual void SetEndFrame(int16_t frame);
  void AfterRun() override;
  int16_t NextRunFrame() override;
  virtual void SetRunning(int16_t state);
  // The frame size the program expects: 8 per body, 3 per point, the recorders' own counts.
  int32_t CountFrameValues();
  // The values a recorder adds to every frame: its own count when the engine takes it, else 0.
  static int16_t FrameValueCount(TLink* recorder);
  // Writes the InputValue array of the inputs list into fInputValues (sized to the inputs).
  void FillInputValues();
  // The value an input gadget hands the engine now: the input's own value.
  virtual Extended InputValueOf(TLink* input);
  // An input's value changed: the frames after the current one were computed with the old
  // value and are dropped; the frames up to it stay. During a slice the cut waits until the
  // engine call has returned.
  virtual void InputValueChanged();
  // Applies an input change that came while the engine was computing.
  void ApplyPendingInputChange();
  // A free body's velocity that a formula gives as one input alone (input[id]) takes the
  // input's value in the last kept frame, which the run goes on from: the input drives the
  // velocity from that frame on, as it drives a force.
  void DriveVelocitiesFromInputs();
  bool InEngineCall() const { return fInEngineCall != 0; }

  // ---- run commands ----
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override;
  void SetupMenus() override;
  virtual void EnableRunCommands(int16_t busy);
  // Makes the frame command and posts it to the application (nothing while the world closes).
  virtual void PostFrameCommand(int16_t command, int16_t stopOthers);
  virtual TRunCmd* NewFrameCommand(int16_t command, int16_t stopOthers);
  virtual TRunCmd* NewRunCommand(int16_t command, int16_t stopFrame, int16_t goTo, int16_t stopOthers);
  virtual void AddRunCommand(TRunCmd* command);
  virtual void RemoveRunCommand(TRunCmd* command);
  // Stops every run command of the world (over a copy of the list: a stopped command that is
  // still queued is freed at once).
  virtual void StopRunCommands();
  // A drag target leaving the world, or a partner view going: no run carries its drag on.
  void ForgetDrag(const void* targetOrPartner);
  // Whether the command may run now: it must be the current one and the world must have a
  // history; a selection is cleared first and the command becomes ready at a later asking.
  virtual bool IsCurrentRun(TRunCmd* command);
  // The main view draws its pending changes at once; the world window fills this in.
  virtual void UpdateMainView() {}
  // The document the world's commands belong to; the world document fills this in.
  virtual TDocument* RunDocument() { return nullptr; }
  // Floating windows hidden while the world runs; the world window fills this in.
  virtual void HideFloatersForRun() {}
  TRunCmd* CurrentRunCommand() const { return fCurrentRun; }
  // The satellite views learn the new run state; the world window fills this in.
  virtual void RunStateChanged(int16_t) {}

  // ---- playback ----
  using TXWorld::GoToFrame;  // the saved reference frames
  virtual void GoToFrame(int16_t frame, int16_t force);
  virtual void NotifyFrameChanged(int16_t frame);
  virtual void NotifyRecorders();
  using TWorld::EachFrameDo;
  // Shows every kept frame of from..to in turn and calls routine(frame, parameter); the frame
  // shown before is shown again afterwards, also when a failure ends the walk.
  virtual void EachFrameDo(int16_t from, int16_t to, FrameRoutine routine, void* parameter);
  // For every kept frame of from..to, the history cursor on the recorder's first value.
  virtual void EachRecorderFrameDo(int16_t from, int16_t to, TLink* recorder,
                                   RecorderFrameRoutine routine, void* parameter);
  // Hand a recorded state to a body (8 values), a point (3 values), a recorder (its own).
  virtual void ReadBodyFrame(TLink* body, const Extended values[8]);
  virtual void ReadPointFrame(TLink* point, const Extended values[3]);
  virtual void ReadRecorderFrame(TLink* recorder, int16_t frame, THistoryCursor* cursor);
  int16_t FrameReadFlag() const { return fFrameRead; }

  TEngine* fEngine = nullptr;
  // The bodies and points of a frame are the document world's lists in id order.
  TWorldLinkList* fRecorders = nullptr;
  TObjectList* fInputs = nullptr;
  TObjectList* fRunCommands = nullptr;
  TRunCmd* fCurrentRun = nullptr;
  Handle fInputValues = nullptr;
  int16_t fEngineLoaded = 0;
  int16_t fRunState = 0;
  int16_t fEndFrame = kNoEndFrame;
  int16_t fWrapAllowed = 1;
  int16_t fAskBeforeWrap = 1;
  int16_t fFrameRead = 0;
  int16_t fClosing = 0;
  // Set while a drag is carried by a run: a failed frame then keeps the engine world prepared.
  int16_t fTracking = 0;
  // The compute-frame-0 option ('b ck'): a reset recording computes and shows frame 0 at once.
  int16_t fAutoFrameZero = 0;
  // Largest size of the history block in bytes (0: as large as memory allows); reaching it
  // turns the recording into a ring as running out of memory does.
  uint32_t fHistoryBudget = 0;

 protected:
  // Lowers the stored-frame count; the engine then continues from the new last frame.
  void SetStoredFrames(int32_t n);
  static bool IsBody(TLink* object);
  static bool IsPoint(TLink* object);
  // A body with a shape: the engine records 8 values for it; a plain body is never written.
  static bool IsEngineBody(TLink* body);

 private:
  void GrowHistory();
  void WrapHistory(const Failure& failure);
  // The layout check of the first frame after a load is still to be made.
  int16_t fCheckLayout = 0;
  int16_t fInEngineCall = 0;
  int16_t fInputChangePending = 0;
  // Set while the readiness check clears the selection and hides the palettes.
  int16_t fCheckingReady = 0;
};
