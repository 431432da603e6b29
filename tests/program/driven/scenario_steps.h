// Steps the in-process whole tasks share: drawing with a tool in the world window, choosing a
// world command and performing what it makes, running to a frame, and settings made through
// the objects' own operations (gravity, the engine's time step, the number format); the
// scenarios on the real binary reach the same through the menus and dialogs.
#pragma once

#include <QPoint>

#include <gtest/gtest.h>

#include "app/application.h"
#include "platform/dialog.h"
#include "app/property_commands.h"
#include "toolbox/resources.h"
#include "run/engine_binding.h"
#include "run/input.h"
#include "run/output.h"
#include "run/runcmd.h"
#include "run/stopwhen.h"
#include "toolbox/object.h"
#include "toolbox/streamobject.h"
#include "tests/session/program_session.h"
#include "tests/session/session_driver.h"
#include "tests/worldview/world_builder.h"
#include "toolbox/types.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "world/unithandler.h"
#include "world/zeromass.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

namespace scenario {

// The instrument classes for the document reader (start-up does not register them yet): a
// meter, input or stop condition read from a document or a prototype needs them.
inline void RegisterInstrumentsUntilStartUpDoes() {
  if (TStreamObject* probe = NewStreamObjectBySignature(MakeFourCharCode("oupt"))) {
    probe->FreeStreamObject();
    return;
  }
  RegisterInstrumentClasses();
  RegisterOutputClass();
  RegisterStopWhen();
  skFinishClassRegistry();
}

// The world's command, as its menu item would send it; what it makes is performed by the
// application. Answers whether the world handled the number; a failure fails the test.
inline bool Perform(session::Session& s, TUIWorld* world, int16_t command) {
  int16_t handled = 0;
  TCommand* made = nullptr;
  std::optional<Failure> failed;
  auto perform = [&] {
    failed = CatchFailure([&] { made = world->DoMenuCommand(command, &handled); });
    EXPECT_FALSE(failed) << "command " << command << " failed with " << (failed ? failed->code : 0);
    if (made) gApplication->PostCommand(made);
  };
  if (command >= 5000 && command <= 5399 && world->fMainView) {
    // A Define or Measure gadget follows the mouse: a click at the view's top-left corner places it.
    const plat::POINT at = s.ScreenPoint(world->fMainView, {2, 2});
    s.MoveTo(at);
    s.WaitForIdle();
    s.Gesture({perform, [&] { s.Press(at); }, [&] { s.Release(at); }});
  } else {
    perform();
  }
  s.WaitForIdle();
  return handled != 0 && !failed;
}

// A value property of the object set to a number, through the property command a dialog's
// field makes, performed and committed at once as during a modal object dialog.
inline void SetValueProperty(session::Session& s, TUIWorld* world, int16_t dialog, TLink* object, const char* code,
                             Extended value) {
  TEquation number;
  number.SetValue(value);
  TSetValueObjectCommand* c = NewSetValueObjectCommand();
  ASSERT_NE(c, nullptr);
  c->ISetValueObjectCommand(dialog, world, 0, skOSTypeFromCStr(code), number);
  c->AddTarget(object);
  gApplication->PerformCommand(c);
  gApplication->CommitLastCommand();
  s.WaitForIdle();
}

// Runs until the frame is shown (with one document open a slice goes on until the run stops).
// Double-clicks the screen point `at` and lets the posted dialog command run with the
// answers. A click on `empty` comes first: the press right after activation starts nothing.
inline void DoubleClickWith(session::Session& s, plat::POINT empty, plat::POINT at, std::vector<plat::DialogStep> steps) {
  s.Click(empty);
  s.WaitForIdle();
  plat::QueueDialogAnswer(std::move(steps));
  s.Gesture({[&s, at] { s.Press(at); }, [&s, at] { s.Release(at); }, [&s, at] { s.PressAgain(at); },
             [&s, at] { s.Release(at); }});
}

// The object's own command, performed as the application performs a menu command, its
// dialog answered by the steps.
inline void CommandWith(session::Session& s, THandlerLink* object, int16_t command, std::vector<plat::DialogStep> steps) {
  int16_t handled = 0;
  TCommand* c = object->DoMenuCommand(command, &handled);
  EXPECT_EQ(handled, 1) << command;
  ASSERT_NE(c, nullptr) << command;
  plat::QueueDialogAnswer(std::move(steps));
  s.Application()->PostCommand(c);
  s.WaitForIdle();
}

inline void RunToFrame(session::Session& s, TUIWorld* world, int16_t frame) {
  if (TRunCmd* run = world->NewRunCommand(kRunCommand, frame, 0, 1)) gApplication->PostCommand(run);
  s.WaitForIdle();
}

// The body the press made: the last body of the world of the class.
template <class T>
T* LastOf(TUIWorld* world) {
  T* found = nullptr;
  for (TLink* o : world->LinksSnapshot())
    if (auto* t = dynamic_cast<T*>(o)) found = t;
  return found;
}

// A new world's window is not yet moved into place by the program: the user drags it into the
// frame's client area first, at (0, 0), keeping its size.
inline void BringWorldWindowIntoView(session::Session& s, TUIWorld* world) {
  plat::HWND window = world->fWindow->PlatformWindow();
  plat::RECT r{};
  plat::GetWindowRect(window, &r);
  plat::RECT client{};
  plat::GetWindowRect(s.Client(), &client);
  if (r.left >= client.left && r.top >= client.top && r.right <= client.right && r.bottom <= client.bottom) return;
  plat::MoveWindow(window, 0, 0, r.right - r.left, r.bottom - r.top, 1);
  s.WaitForIdle();
}

// The world's window at the top left of the frame's client area, its main view at `scale`
// pixels a metre with the world's origin at the view's point (h, v), drawn anew.
inline void PlaceWorldView(session::Session& s, TUIWorld* world, Extended scale, int16_t h, int16_t v) {
  world->fWindow->Locate(0, 0, true);
  world->fRefFrame->fScale->SetValue(scale);
  world->fRefFrame->SetOriginFromPoint(MakeSKPoint(h, v));
  world->fMainView->TransformChanged();
  world->fMainView->InvalAllWhole();
  s.WaitForIdle();
}

// The main view's width in metres, as the zoom dialog sets it, for a scenario that wants a
// particular width (a new world's view shows 100 pixels a metre).
inline void SetViewWidth(session::Session& s, TUIWorld* world, Extended metres) {
  world->SetRealProperty(MakeFourCharCode("zWin"), metres);
  s.WaitForIdle();
}

// The untitled world the program starts with, its window brought into view and its main view
// 8 m wide; null when the program did not start with one world.
inline TUIWorld* StartingWorld(session::ProgramSession& s) {
  EXPECT_EQ(s.Documents().size(), 1u);
  if (s.Documents().size() != 1) return nullptr;
  TUIWorld* world = s.Documents()[0]->fSKWorld;
  if (!world || !world->fMainView) return nullptr;
  BringWorldWindowIntoView(s, world);
  SetViewWidth(s, world, 8);
  return world;
}

// A circle drawn with the circle tool from its centre to a point of its rim (view pixels).
inline TOval* DrawCircle(session::Session& s, TUIWorld* world, SKLongPoint centre, SKLongPoint rim) {
  BringWorldWindowIntoView(s, world);
  world->SetTool(2500, 1);
  s.WaitForIdle();
  s.Drag(s.ScreenPoint(world->fMainView, centre), s.ScreenPoint(world->fMainView, rim));
  s.WaitForIdle();
  return LastOf<TOval>(world);
}

// The world's ground (body 0): a new world does not hold one yet.
inline TLink* Ground(TUIWorld* world) {
  if (!world->GetZeroMass()) TLink::LinkAdd(world, NewZeroMass());
  return world->GetZeroMass();
}

// Gravity of g on every body, made in code.
inline void AddGravity(TUIWorld* world, Extended g = 9.81L, int16_t groupId = 900, int16_t fieldId = 901) {
  world_builder::Gravity(world, Ground(world), groupId, fieldId, g);
}

// Fourth-order Runge-Kutta with a fixed step, set in code.
inline void FixTimeStep(TUIWorld* world, Extended dt) {
  world->fEngine->SetAccuracy(kPresetCustom);
  world->fEngine->fAutoTolerance = 0;
  world->fEngine->fTolerance = 1e-3L;  // the acceleration limit: 1 mm over a step squared
  world->fEngine->FixTimeStep(dt);
  world->fEngine->fMethod = 2;
  world->ResetRecording(1);
}

// The decimals the world's numbers show, set in code; a new world shows
// them through the program-wide unit handler. Answers what was set before.
inline int16_t SetDigits(TUIWorld* world, int16_t digits) {
  auto* units = dynamic_cast<TUnitHandler*>(world->fUnitHandler);
  if (!units) units = gGlobalUnitHandler;
  const int16_t before = units->fDigits;
  units->SetShortProperty(MakeFourCharCode("  ##"), digits);
  return before;
}

// Where the main view's origin lies in the image of the world window.
inline QPoint ViewOrigin(session::Session& s, TUIWorld* world) {
  plat::POINT p = s.ScreenPoint(world->fMainView, {0, 0});
  plat::RECT frame = s.WindowFrame(world->fWindow->PlatformWindow());
  return QPoint(p.x - frame.left, p.y - frame.top);
}

}  // namespace scenario
