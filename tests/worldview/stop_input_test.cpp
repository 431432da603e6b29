// Stop conditions and inputs in running document worlds: conditions act on their false-to-true
// transitions, inputs hand the engine their values, record them per frame and play them back.
#include <gtest/gtest.h>

#include <vector>

#include "run/input.h"
#include "run/stopwhen.h"
#include "run_fixture.h"
#include <string>

#include "toolbox/bytestream.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/equation.h"

namespace headless {
namespace {

[[maybe_unused]] ::testing::Environment* const kModules = ::testing::AddGlobalTestEnvironment(new Modules);

constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }

// Each record of the tags, written by one object in the document form and read by another.
void CopyRecords(TLink* from, TLink* to, std::initializer_list<int16_t> tags) {
  for (int16_t tag : tags) {
    TTagWriter* w = NewJQQXWriter();
    w->Initialize(nullptr);
    w->fDocument = 1;
    from->WriteRecord(tag, w);
    std::string bytes(reinterpret_cast<const char*>(HandleData(w->fHandle)), w->fStream->GetPosition());
    delete w;
    Handle block = AllocHandleFromData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    TTagReader* r = NewJQQXReader();
    r->Initialize(MakeStream(2, block), nullptr, nullptr, nullptr);
    EXPECT_EQ(to->ReadRecord(r, tag), 1) << tag;
    delete r;
    FreeHandle(block);
  }
}
constexpr int16_t kValueFields = 1600;

struct StopConditions : RunCommands {
  // One condition with the formula and the action.
  TStopWhen* AddStopWhen(const char* formula, int16_t action) {
    stop = NewStopWhen();
    stop->SetSpecialProperty(C("  Ns"));
    TEquation value;
    value.Initialize();
    value.SetText(PString(formula));
    stop->SetValueProperty(C("e0  "), &value);
    stop->SetPopupProperty(C("m0  "), action);
    Add(stop, 30);
    return stop;
  }
  // Runs a command to completion as the application would.
  void RunToStop(int16_t command) {
    world->PostFrameCommand(command, 1);
    PerformQueued();
  }
  TStopWhen* stop = nullptr;
};

// True in frames 5 to 9 (time 0.5 to 0.9).
constexpr const char* kFramesFiveToNine = "(time > 0.45) * (time < 0.95)";

TEST_F(StopConditions, AConditionActsOnEveryFalseToTrueTransition) {
  AddStopWhen(kFramesFiveToNine, kStopAction);
  RunToStop(kRunCommand);
  EXPECT_EQ(world->GetCurrentFrame(), 5) << "the run stops where the condition turned true";
  // Going through the true frames does nothing more; after a false frame it acts again.
  stop->SetPopupProperty(C("m0  "), kRewindAction);
  world->RunToFrame(12, nullptr);
  for (int16_t k : {6, 7, 9}) world->GoToFrame(k, 0);
  EXPECT_EQ(Queued(), 0);
  world->GoToFrame(10, 0);
  world->GoToFrame(5, 0);
  ASSERT_EQ(Queued(), 1) << "rewind posts the go-to-frame-0 command";
  EXPECT_EQ(static_cast<TRunCmd*>(QueuedAt(1))->fNumber, kRewindCommand);
  world->GoToFrame(4, 0);
  world->GoToFrame(8, 0);
  EXPECT_EQ(Queued(), 1) << "the new rewind stopped and freed the queued one";
  PerformQueued();
  EXPECT_EQ(world->GetCurrentFrame(), 0);
}

TEST_F(StopConditions, AnEndFrameHoldsUntilTheActionChanges) {
  AddStopWhen("time > 1.15", kEndFrameAction);
  RunToStop(kRunCommand);
  EXPECT_EQ(world->GetCurrentFrame(), 12);
  EXPECT_EQ(world->EndFrame(), 12);
  // A later run stops there too.
  world->GoToFrame(3, 0);
  RunToStop(kRunCommand);
  EXPECT_EQ(world->GetCurrentFrame(), 12);
  EXPECT_EQ(History()->FrameCount(), 13);
  // Another action forgets the end frame; the run then stops only at the condition.
  stop->SetPopupProperty(C("m0  "), kStopAction);
  EXPECT_EQ(world->EndFrame(), kNoEndFrame);
  world->GoToFrame(3, 0);
  RunToStop(kRunCommand);
  EXPECT_EQ(world->GetCurrentFrame(), 12) << "the condition turns true again at frame 12";
  TRunCmd* on = world->NewRunCommand(kRunCommand, 20, 0, 1);
  on->DoIt();
  on->Free();
  EXPECT_EQ(world->GetCurrentFrame(), 20) << "already true: no transition, the run goes on";
}

TEST_F(StopConditions, RewindAndRunStartsOverFromFrameZero) {
  AddStopWhen("time > 0.55", kRewindAndRunAction);
  world->RunToFrame(8, nullptr);
  world->GoToFrame(6, 0);
  ASSERT_EQ(Queued(), 2);
  EXPECT_EQ(static_cast<TRunCmd*>(QueuedAt(1))->fNumber, kRewindCommand);
  EXPECT_EQ(static_cast<TRunCmd*>(QueuedAt(2))->fNumber, kRunCommand);
}

TEST_F(StopConditions, ConditionCodesAndTheirRecord) {
  TStopWhen* s = AddStopWhen("time > 2", kEndFrameAction);
  s->SetSpecialProperty(C("  Ns"));
  ASSERT_EQ(s->ConditionCount(), 2);
  PString text;
  s->ConditionAt(1)->GetText(&text);
  EXPECT_EQ(text.view(), "time > 1.0");
  EXPECT_EQ(s->ConditionAt(1)->fAction, kStopAction);
  // A code whose index names no condition does nothing; one of another shape goes on.
  Extended lower, upper;
  UnitCode unit;
  int16_t enabled = 0;
  EXPECT_EQ(s->GetValueProperty(C("e5  "), &lower, &upper, &unit, &enabled), nullptr);
  s->SetPopupProperty(C("m5  "), 2);
  int16_t item = -1;
  EXPECT_EQ(s->GetPopupProperty(C("m1  "), &item, &enabled), 1);
  EXPECT_EQ(item, kStopAction);
  s->SetPopupProperty(C("m1  "), kRewindAction);
  // Record 5006 and the formulas round trip through a document stream.
  s->ConditionAt(0)->fLastState = 1;
  TStopWhen* copy = NewStopWhen();
  copy->SetConditionCount(5);
  CopyRecords(s, copy, {kStopConditionRecord, kValueFields});
  ASSERT_EQ(copy->ConditionCount(), 2);
  EXPECT_EQ(copy->ConditionAt(0)->fLastState, 1);
  EXPECT_EQ(copy->ConditionAt(0)->fAction, kEndFrameAction);
  EXPECT_EQ(copy->ConditionAt(1)->fAction, kRewindAction);
  copy->ConditionAt(0)->GetText(&text);
  EXPECT_EQ(text.view(), "time > 2");
  copy->Free();
  // Deleting the end-frame condition forgets the end frame.
  world->fEndFrame = 0;
  s->SetPopupProperty(C("m0  "), -1);
  EXPECT_EQ(s->ConditionCount(), 1);
  EXPECT_EQ(world->fEndFrame, kNoEndFrame);
}

struct Inputs : RunCommands {
  TInput* AddInput(int16_t id) {
    TInput* input = NewInput();
    Add(input, id);
    return input;
  }
};

TEST_F(Inputs, RangeValueAndSteps) {
  TInput* in = AddInput(40);
  // Limits given the wrong way round are swapped.
  in->SetRealProperty(C("  Mi"), 5);
  EXPECT_EQ(in->fMinimum, 1);
  EXPECT_EQ(in->fMaximum, 5);
  EXPECT_EQ(in->fSpan, 4);
  in->SetRange(2, -2);
  EXPECT_EQ(in->fMinimum, -2);
  EXPECT_EQ(in->fMaximum, 2);
  // Clamped, and the same value twice tells the links once.
  int changes = 0;
  struct Listener : TLink {
    void LinkChanged(TLink*, int16_t) override { ++*count; }
    int* count = nullptr;
  } listener;
  listener.Initialize();
  listener.count = &changes;
  TLink::LinkAdd(in, &listener);
  in->SetValue(7, 1);
  EXPECT_EQ(in->fValue, 2);
  in->SetValue(7, 1);
  EXPECT_EQ(changes, 1);
  TLink::LinkRemove(in, &listener);
  // A slider of 4 steps over 0..1 takes only the quarters.
  in->SetRange(0, 1);
  in->SetSteps(4);
  in->fVertical = 0;
  in->fPosition = MakeSKPoint(0, 0);
  ASSERT_EQ(in->ThumbLength(), 18);
  std::vector<Extended> seen;
  for (int16_t h = -20; h <= 140; h += 3) {
    Extended v = in->SliderValueAt(MakeSKPoint(h, 5));
    if (seen.empty() || seen.back() != v) seen.push_back(v);
  }
  EXPECT_EQ(seen, (std::vector<Extended>{0, 0.25L, 0.5L, 0.75L, 1}));
  // The whole-part flag raises the minimum to 1.
  in->SetRange(0.2L, 3);
  in->SetBooleanProperty(C("    "), 1);
  EXPECT_EQ(in->fMinimum, 1);
}

TEST_F(Inputs, AValueChangeKeepsTheFramesUpToTheCurrentOne) {
  TInput* in = AddInput(40);
  in->fStyle = kInputNumberField;
  in->SetRange(0, 10);
  world->RunToFrame(20, nullptr);
  world->GoToFrame(8, 0);
  in->fUserSet = 1;
  in->SetValue(3, 1);
  EXPECT_EQ(History()->FrameCount(), 9);
  EXPECT_EQ(world->GetCurrentFrame(), 8);
  EXPECT_EQ(world->InputValueOf(in), 3);
}

// A free box whose x velocity is the input: a value changed at frame 10 drives the box from
// that frame on, as a slider dragged during a run does; the frames before keep the old one.
TEST_F(Inputs, AnInputDrivesAFreeBodysVelocityFromTheFrameItChangedAt) {
  TInput* in = AddInput(40);
  in->SetRange(-5, 5);
  in->SetValue(1, 0);
  box->fVX->SetText(PString("Input[40]"));
  world->ResetRecording(1);
  world->RunToFrame(10, nullptr);
  world->GoToFrame(10, 0);
  const Extended x10 = box->fX->fValue;
  in->fUserSet = 1;
  in->SetValue(3, 1);
  world->RunToFrame(20, nullptr);
  world->GoToFrame(5, 0);
  EXPECT_NEAR(double(box->fVX->fValue), 1, 1e-9);
  world->GoToFrame(15, 0);
  EXPECT_NEAR(double(box->fVX->fValue), 3, 1e-9) << "the new value drives the frames after the change";
  EXPECT_NEAR(double(box->fX->fValue - x10), 3 * 0.5, 1e-9) << "five frames of 0.1 s at 3 m/s";
}

// Pushes a box with the force 10 * input[40] along x: the engine reads the input's value.
TEST_F(Inputs, AMomentaryButtonIsRecordedWhileHeldAndPlayedBack) {
  TInput* button = AddInput(40);
  button->SetStyle(kInputButton);
  button->SetRange(0, 2);
  button->SetValue(0, 0);
  ASSERT_EQ(button->fValue, 0);
  auto press = [&](int16_t phase) {
    button->TrackMouse(phase, MakeSKPoint(1, 1));
  };
  world->RunToFrame(9, nullptr);
  world->GoToFrame(9, 0);
  press(0);
  EXPECT_EQ(button->fValue, 2);
  world->RunToFrame(20, nullptr);
  world->GoToFrame(20, 0);
  press(2);
  EXPECT_EQ(button->fValue, 0);
  world->RunToFrame(30, nullptr);
  std::vector<Extended> recorded;
  world->EachRecorderFrameDo(0, 30, button,
                             [](int16_t, THistory* h, void* p) {
                               static_cast<std::vector<Extended>*>(p)->push_back(HistoryReadValue(h));
                             },
                             &recorded);
  ASSERT_EQ(recorded.size(), 31u);
  for (int16_t k = 0; k <= 30; ++k) EXPECT_EQ(recorded[k], k >= 10 && k <= 20 ? 2 : 0) << k;
  // Played back, the button shows what each frame was computed with.
  for (int16_t k = 0; k <= 30; ++k) {
    world->GoToFrame(k, 0);
    EXPECT_EQ(button->fValue, recorded[k]) << k;
  }
}

TEST_F(Inputs, TheInputRecordRoundTrips) {
  TInput* in = AddInput(40);
  in->SetStyle(kInputNumberField);
  in->SetRange(-3, 9);
  in->SetValue(4.5L, 0);
  in->SetSteps(3);
  in->fMomentary = 0;
  in->fShowValue = 1;
  in->fVertical = 0;
  in->fColor = SKColor{1, 2, 3};
  TInput* copy = NewInput();
  CopyRecords(in, copy, {kInputRecord, kValueFields});
  EXPECT_EQ(copy->fStyle, kInputNumberField);
  EXPECT_EQ(copy->fMinimum, -3);
  EXPECT_EQ(copy->fMaximum, 9);
  EXPECT_EQ(copy->fValue, 4.5L);
  EXPECT_EQ(copy->fSteps, 3);
  EXPECT_EQ(copy->fMomentary, 0);
  EXPECT_EQ(copy->fShowValue, 1);
  EXPECT_EQ(copy->fVertical, 0);
  EXPECT_EQ(copy->fColor, (SKColor{1, 2, 3}));
  copy->Free();
}

}  // namespace
}  // namespace headless

namespace headless {
namespace {

// The user moves a number field's value while a frame is computed.
struct ChangesInput : TRunCmd {
  void Progress(Extended, Extended, Extended) override {
    if (changed || fWorld->History()->FrameCount() < 6) return;
    changed = true;
    framesDuringCall = fWorld->History()->FrameCount();
    input->fUserSet = 1;
    input->SetValue(5, 1);
    framesAfterChange = fWorld->History()->FrameCount();
  }
  TInput* input = nullptr;
  bool changed = false;
  int framesDuringCall = 0, framesAfterChange = 0;
};

TEST_F(Inputs, AChangeDuringTheEngineCallTakesEffectAfterIt) {
  TInput* in = AddInput(40);
  in->SetStyle(kInputNumberField);
  in->SetRange(0, 10);
  in->SetValue(1, 0);
  gTickStep = 11;
  auto* run = new ChangesInput;
  run->Initialize();
  run->input = in;
  run->IRunCmd(kRunCommand, nullptr, nullptr, nullptr, world, 12, 0, 0);
  run->DoIt();
  EXPECT_TRUE(run->changed);
  EXPECT_EQ(run->framesAfterChange, run->framesDuringCall) << "the history is not cut under the engine";
  run->Free();
  EXPECT_EQ(History()->FrameCount(), 13);
  std::vector<Extended> recorded;
  world->EachRecorderFrameDo(0, 12, in,
                             [](int16_t, THistory* h, void* p) {
                               static_cast<std::vector<Extended>*>(p)->push_back(HistoryReadValue(h));
                             },
                             &recorded);
  // The frame being computed keeps the value it started with; the frames after it get the new.
  ASSERT_EQ(recorded.size(), 13u);
  int firstNew = -1;
  for (int k = 0; k <= 12; ++k)
    if (recorded[k] == 5 && firstNew < 0) firstNew = k;
  ASSERT_GT(firstNew, 5);
  for (int k = 0; k <= 12; ++k) EXPECT_EQ(recorded[k], k < firstNew ? 1 : 5) << k;
}

}  // namespace
}  // namespace headless
