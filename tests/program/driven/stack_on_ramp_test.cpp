// A user puts a low, wide stack of two boxes on a ramp in the real program: the ramp is a
// rectangle turned to the slope and held by an anchor, the friction of the ramp and of the
// boxes is set in each body's dialog (opened by a double click), the standard preset in the
// simulation settings, a stop condition ends the run, and the run is the program's Run command
// under the session's clock.
// Below the friction angle the stack rests without drift for 10 s; well above it the stack
// slides down as one with the acceleration g (sin θ − μd cos θ), fitted from the recorded
// frames. The window's images of each step are in the artifacts folder.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "run/engine_binding.h"
#include "run/stopwhen.h"
#include "tests/session/program_session.h"
#include "tests/worldview/world_builder.h"
#include "world/group.h"
#include "world/body_points.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "world/zeromass.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "world/world_commands.h"

using namespace plat;

namespace {

constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }
constexpr double kG = 9.81;
// The ramp's friction; the boxes' own is higher, so that the stack moves as one body (a
// contact takes the lesser friction of its two bodies).
constexpr double kRampStatic = 0.6, kRampKinetic = 0.5, kBoxFriction = 0.9;
// The ramp: 6 m by 0.4 m, its centre at the origin. Each box 1.2 m wide and 0.2 m high.
constexpr double kRampLength = 6, kRampThickness = 0.4, kBoxWidth = 1.2, kBoxHeight = 0.2;
// 40 pixels a metre, the world's origin at (240, 150) of the main view.
constexpr double kScale = 40, kOriginH = 240, kOriginV = 150;

struct Place {
  double x, y;
};

class StackOnRamp : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s_.Started());
    ASSERT_EQ(s_.Documents().size(), 1u);
    world_ = s_.Documents()[0]->fSKWorld;
    ASSERT_NE(world_->fMainView, nullptr);
    world_->fWindow->Locate(0, 0, true);
    world_->fRefFrame->fScale->SetValue(kScale);
    world_->fRefFrame->SetOriginFromPoint(MakeSKPoint(int16_t(kOriginH), int16_t(kOriginV)));
    world_->fMainView->TransformChanged();
    world_->fMainView->InvalAllWhole();
    s_.WaitForIdle();
  }
  void TearDown() override {
    EXPECT_EQ(UnansweredDialogs(), 0);
    for (const std::string& box : UnansweredBoxTexts()) ADD_FAILURE() << "unanswered: " << box;
  }

  // The world: the ramp at `degrees`, the stack's bottom box with its centre `along` metres up
  // the slope from the ramp's centre, gravity, and a stop condition at `seconds`.
  void Build(double degrees, double along, double seconds) {
    theta_ = degrees * std::numbers::pi / 180;
    // A new world has no ground body and no gravity, and no command makes them yet: both in code.
    if (!world_->GetZeroMass()) {
      TZeroMass* ground = NewZeroMass();  // the ground keeps id 0
      TLink::LinkAdd(world_, ground);
    }
    ramp_ = NewRectangle();
    ramp_->SetID(301);
    TLink::LinkAdd(world_, ramp_);
    ramp_->fShapeSize = {kRampLength, kRampThickness};
    ramp_->CalcRadius();
    ramp_->SetWorldPose(ExtTriple{0, 0, theta_});
    TAnchor* anchor = NewAnchor();
    anchor->SetID(302);
    TLink::LinkAdd(world_, anchor);
    anchor->SetWorldPose(ExtTriple{0, 0, 0});
    anchor->SetAnchorKind(1);
    anchor->AttachToMass(ramp_);
    int16_t id = 303;
    for (int i = 0; i < 2; ++i) {
      TRectangle* box = NewRectangle();
      box->SetID(id++);
      TLink::LinkAdd(world_, box);
      box->fShapeSize = {kBoxWidth, kBoxHeight};
      box->CalcRadius();
      const Place c = OnSlope(along, kRampThickness / 2 + kBoxHeight / 2 + i * kBoxHeight);
      box->SetWorldPose(ExtTriple{c.x, c.y, theta_});
      box->SetPopupProperty(C("fiPa"), 1);  // filled with the first (solid) pattern
      boxes_.push_back(box);
    }
    world_builder::Gravity(world_, world_->GetZeroMass(), 310, 311);
    // Every pair of bodies collides, as a new collision group has it.
    TCollisionGroup* collisions = NewGroupOf<TCollisionGroup>();
    collisions->SetID(312);
    TLink::LinkAdd(world_, collisions);
    world_builder::StopWhen(world_, 320, "time > " + std::to_string(seconds - 1e-6));
    world_->fMainView->InvalAllWhole();
    s_.WaitForIdle();
  }

  // The world point `along` metres up the slope from the ramp's centre, `above` off its axis.
  Place OnSlope(double along, double above) const {
    return {along * std::cos(theta_) - above * std::sin(theta_), along * std::sin(theta_) + above * std::cos(theta_)};
  }
  // Main-view pixels of a world point.
  static QPoint Pixel(Place p) { return QPoint(int(std::lround(kOriginH + kScale * p.x)), int(std::lround(kOriginV - kScale * p.y))); }
  POINT Screen(Place p) {
    const QPoint q = Pixel(p);
    return s_.ScreenPoint(world_->fMainView, {q.x(), q.y()});
  }

  // A double click on the body at `at` opens its dialog; the static and kinetic friction are
  // set there and kept with OK.
  void SetInDialog(Place at, const std::string& staticFriction, const std::string& kineticFriction) {
    s_.Click(Screen({0, -3}));  // empty space first: the press right after activation starts nothing
    s_.WaitForIdle();
    std::vector<DialogStep> steps = {TypeText(13, staticFriction), TypeText(16, kineticFriction), FocusItem(4)};
    steps.push_back(Look([this](HWND dlg) { s_.WriteArtifact(s_.Grab(dlg), Artifact("dialog-" + std::to_string(dialogs_++))); }));
    steps.push_back(PressButton(IDOK));
    QueueDialogAnswer(std::move(steps));
    const POINT p = Screen(at);
    s_.Gesture({[=, this] { s_.Press(p); }, [=, this] { s_.Release(p); }, [=, this] { s_.PressAgain(p); },
                [=, this] { s_.Release(p); }});
    s_.WaitForIdle();
  }
  // The ramp's friction and then each box's, through their dialogs.
  void SetFrictions(double along) {
    SetInDialog(OnSlope(along > 0 ? -2.2 : 2.2, 0), Text(kRampStatic), Text(kRampKinetic));
    for (int i = 0; i < 2; ++i)
      SetInDialog(OnSlope(along, kRampThickness / 2 + kBoxHeight / 2 + i * kBoxHeight), Text(kBoxFriction),
                  Text(kBoxFriction));
    EXPECT_EQ(Friction(ramp_, "sfri"), kRampStatic);
    EXPECT_EQ(Friction(ramp_, "dfri"), kRampKinetic);
    for (TRectangle* box : boxes_) EXPECT_EQ(Friction(box, "dfri"), kBoxFriction);
  }
  static std::string Text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
  }
  static double Friction(TMass* body, const char (&code)[5]) {
    Extended lower = 0, upper = 0;
    UnitCode unit = 0;
    int16_t enabled = 0;
    TEquation* v = body->GetValueProperty(C(code), &lower, &upper, &unit, &enabled);
    return v ? double(v->fValue) : -1;
  }

  // The standard preset in the simulation settings (a new world runs on the fast one).
  void ChooseStandardPreset() {
    int16_t handled = 0;
    TCommand* c = world_->fEngine->DoMenuCommand(cSimulationSettings, &handled);
    ASSERT_NE(c, nullptr);
    QueueDialogAnswer({PressButton(5), Look([this](HWND dlg) { s_.WriteArtifact(s_.Grab(dlg), Artifact("settings")); }),
                       PressButton(IDOK)});
    s_.Application()->PostCommand(c);
    s_.WaitForIdle();
    EXPECT_EQ(world_->fEngine->fAccuracy, kPresetStandard);
  }

  // The program's Run command, the session's clock advancing, until the stop condition ends it.
  void Run() {
    s_.ChooseCommand(kRunCommand);
    for (int i = 0; i < 2000 && (world_->fRunState != 0 || i == 0); ++i) {
      s_.AdvanceTicks(2);
      s_.WaitForIdle();
    }
    ASSERT_EQ(world_->fRunState, 0) << "the run ended";
    frames_ = world_->History() ? world_->History()->LastFrame() : -1;
    dt_ = double(world_->CurrentTimeStep());
  }

  struct State {
    double x, y, angle, vx, vy, omega;
  };
  State At(TMass* body, int16_t frame) {
    world_->GoToFrame(frame, 0);
    return {double(body->fX->fValue),  double(body->fY->fValue),  double(body->fAngle->fValue),
            double(body->fVX->fValue), double(body->fVY->fValue), double(body->fOmega->fValue)};
  }

  std::string Artifact(const std::string& step) const {
    return "StackOnRamp." + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "." + step;
  }
  QImage Seen(const std::string& step) {
    world_->fMainView->InvalAllWhole();
    s_.WaitForIdle();
    const QImage frame = s_.Grab(s_.Frame());
    s_.WriteArtifact(frame, Artifact(step));
    // The main view's part of the frame's image.
    QWidget* frameWidget = WindowWidget(s_.Frame());
    QWidget* viewWidget = WindowWidget(world_->fMainView->fOwlView->fHWindow);
    if (!frameWidget || !viewWidget || !frameWidget->isAncestorOf(viewWidget)) return {};
    const QPoint at = viewWidget->mapTo(frameWidget, QPoint(0, 0));
    const SKLongPoint size = world_->fMainView->fSize;
    QImage part = frame.copy(at.x(), at.y(), size.h, size.v);
    s_.WriteArtifact(part, Artifact(step) + "-view");
    return part;
  }
  // The share of black pixels over the stack's outline with its bottom centre `along` metres up
  // the slope, sampled every centimetre 4 cm inside its edges: the filled boxes are black,
  // the world around them white.
  double FilledAt(const QImage& view, double along) const {
    int black = 0, all = 0;
    for (double u = -kBoxWidth / 2 + 0.04; u <= kBoxWidth / 2 - 0.04; u += 0.01)
      for (double v = 0.04; v <= 2 * kBoxHeight - 0.04; v += 0.01) {
        const QPoint p = Pixel(OnSlope(along + u, kRampThickness / 2 + v));
        if (!view.rect().contains(p)) continue;
        ++all;
        black += qGray(view.pixel(p)) < 64;
      }
    return all ? double(black) / all : 0;
  }

  session::ProgramSession s_;
  TUIWorld* world_ = nullptr;
  TRectangle* ramp_ = nullptr;
  std::vector<TRectangle*> boxes_;
  double theta_ = 0;
  int16_t frames_ = -1;
  double dt_ = 0;
  int dialogs_ = 0;
};

// 10 degrees against a friction angle of atan 0.6 = 31 degrees: at rest for 10 s.
TEST_F(StackOnRamp, BelowTheFrictionAngleTheStackRestsWithoutDrift) {
  Build(10, 0, 10);
  SetFrictions(0);
  ChooseStandardPreset();
  // The stack drawn filled where it stands on the slope (1.2 m by 0.4 m: 48 by 16 pixels),
  // and nothing a box width beside it.
  const QImage before = Seen("1-built");
  EXPECT_GT(FilledAt(before, 0), 0.8);
  EXPECT_LT(FilledAt(before, 1.3), 0.02);

  Run();
  ASSERT_GT(frames_, 0);
  EXPECT_NEAR(frames_ * dt_, 10, dt_ + 1e-9) << "the stop condition ended the run at 10 s";
  // Each box's motion along the slope, into it, and its turn, over all ten seconds; and its
  // speed and displacement once the contacts have settled (from 2 s on).
  const double ux = std::cos(theta_), uy = std::sin(theta_);
  const int16_t settled = int16_t(std::lround(2 / dt_));
  double along = 0, into = 0, turned = 0, fastest = 0, moved = 0;
  for (TRectangle* box : boxes_) {
    const State first = At(box, 0), calm = At(box, settled);
    for (int16_t k = 0; k <= frames_; ++k) {
      const State s = At(box, k);
      along = std::max(along, std::fabs((s.x - first.x) * ux + (s.y - first.y) * uy));
      into = std::max(into, std::fabs(-(s.x - first.x) * uy + (s.y - first.y) * ux));
      turned = std::max(turned, std::fabs(s.angle - first.angle));
      if (k < settled) continue;
      fastest = std::max({fastest, std::hypot(s.vx, s.vy), std::fabs(s.omega) * kBoxWidth / 2});
      moved = std::max(moved, std::hypot(s.x - calm.x, s.y - calm.y));
    }
  }
  // The stack settles into its two contacts by the engine's contact tolerance (under a
  // centimetre each) and slips less than a millimetre down the slope while it does; then it
  // stands still: no box moves faster than a micrometre a second or a micrometre in all.
  EXPECT_LT(along, 1e-3);
  EXPECT_LT(into, 0.02);
  EXPECT_LT(turned, 1e-9);
  EXPECT_LT(fastest, 1e-6);
  EXPECT_LT(moved, 1e-6);

  const QImage after = Seen("2-after-10s");
  EXPECT_GT(FilledAt(after, 0), 0.8);
  EXPECT_LT(FilledAt(after, 1.3), 0.02);
  EXPECT_LT(FilledAt(after, -1.3), 0.02);
}

// 45 degrees: the stack slides with g (sin 45° − 0.5 cos 45°) = 3.468 m/s².
TEST_F(StackOnRamp, AboveTheFrictionAngleTheStackSlidesWithTheKineticFriction) {
  const double along = 2.2;
  Build(45, along, 1);
  SetFrictions(along);
  ChooseStandardPreset();
  EXPECT_GT(FilledAt(Seen("1-built"), along), 0.8);

  Run();
  ASSERT_GT(frames_, 4);
  EXPECT_NEAR(frames_ * dt_, 1, dt_ + 1e-9);
  // The distance down the slope of the bottom box's centre, s(t), fitted by least squares to
  // s = s0 + v0 t + a t²/2 over every recorded frame.
  const State first = At(boxes_[0], 0);
  const double ux = std::cos(theta_), uy = std::sin(theta_);
  double S[5] = {}, R[3] = {};  // sums of t^0..t^4 and of s t^0..t^2
  for (int16_t k = 0; k <= frames_; ++k) {
    const State s = At(boxes_[0], k);
    const double t = k * dt_, down = -((s.x - first.x) * ux + (s.y - first.y) * uy);
    for (int p = 0; p < 5; ++p) S[p] += std::pow(t, p);
    for (int p = 0; p < 3; ++p) R[p] += down * std::pow(t, p);
    // The two boxes move together and stay on the slope.
    const State top = At(boxes_[1], k);
    // The two boxes move as one: no slip between them and no turn; the top one settles into
    // the bottom one by the engine's contact tolerance (under a centimetre) and no further.
    EXPECT_NEAR((top.x - s.x) * ux + (top.y - s.y) * uy, 0, 1e-9) << k;
    const double apart = -(top.x - s.x) * uy + (top.y - s.y) * ux;
    EXPECT_LE(apart, kBoxHeight + 1e-9) << k;
    EXPECT_GT(apart, kBoxHeight - 0.01) << k;
    EXPECT_NEAR(s.angle, theta_, 1e-9) << k;
    EXPECT_NEAR(top.angle, theta_, 1e-9) << k;
  }
  // Normal equations of the quadratic fit, solved by Cramer's rule.
  auto det3 = [](double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  };
  const double D = det3(S[0], S[1], S[2], S[1], S[2], S[3], S[2], S[3], S[4]);
  const double c2 = det3(S[0], S[1], R[0], S[1], S[2], R[1], S[2], S[3], R[2]) / D;
  const double fitted = 2 * c2;
  const double expected = kG * (std::sin(theta_) - kRampKinetic * std::cos(theta_));
  // Once the contacts have settled (a centimetre deep in the first 0.3 s, the engine's contact
  // tolerance) the motion is one of constant acceleration; the settling changes the normal
  // forces and with them the friction for those frames, which moves the fit over the whole
  // second by about 0.25 %. Half a percent allows twice that, and still tells the kinetic
  // friction from the static one (2.775 m/s², 20 % less).
  EXPECT_NEAR(fitted, expected, 0.005 * expected) << "fitted " << fitted << " m/s², expected " << expected;
  const State last = At(boxes_[0], frames_);
  const double speed = std::hypot(last.vx, last.vy);
  EXPECT_NEAR(speed, expected * frames_ * dt_, 0.01 * expected);

  // The boxes drawn at their place at the end, half a·t² further down the slope.
  const QImage after = Seen("2-slid");
  const double slid = expected * std::pow(frames_ * dt_, 2) / 2;
  EXPECT_GT(FilledAt(after, along - slid), 0.8);
  EXPECT_LT(FilledAt(after, along), 0.02) << "nothing is left where the stack stood";
}

}  // namespace
