// The vector display: the handler's settings and arrows, the formulas every shown vector gives
// the engine through record 1600, and a recorded frame read back into every entry.
#include <numbers>

#include "fixture.h"
#include "world/world_commands.h"

namespace bodytest {
namespace {

FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }

// Records the pen's moves and lines as text.
class TRecordingCanvas : public TVectorCanvas {
 public:
  void MoveTo(int16_t h, int16_t v) override { log += "M" + std::to_string(h) + "," + std::to_string(v) + " "; }
  void LineTo(int16_t h, int16_t v) override { log += "L" + std::to_string(h) + "," + std::to_string(v) + " "; }
  void Line(int16_t dh, int16_t dv) override { log += "l" + std::to_string(dh) + "," + std::to_string(dv) + " "; }
  void PaintOval(int16_t l, int16_t t, int16_t r, int16_t b) override {
    log += "O" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b) + " ";
  }
  void DrawLabel(const PString& text, int16_t, int16_t) override { log += std::string("T") + text.c_str() + " "; }
  std::string log;
};

TEST_F(BodiesTest, HandlerSettingsAndRecord) {
  TGlobalVectorHandler* h = AddHandler();
  h->SetScales(-1, 0.5L, 7);
  EXPECT_EQ(h->fVelocityScale, 0);
  EXPECT_EQ(h->fAccelerationScale, 0.5L);
  EXPECT_EQ(h->fForceScale, 1);
  // The last component shown cannot be switched off; names always can.
  int16_t value = 0, enabled = 1;
  h->GetBooleanProperty(C("vdCm"), &value, &enabled);
  EXPECT_EQ(enabled, 0);
  enabled = 1;
  h->GetBooleanProperty(C("vdCn"), &value, &enabled);
  EXPECT_EQ(enabled, 1);
  h->SelectRadioProperty(C("d4  "));
  EXPECT_EQ(h->fDrawFromObject, 0);
  int16_t sum = 0, tail = 1;
  h->GetKindFlags(1, &sum, &tail);
  EXPECT_EQ(tail, 1) << "accelerations always start at the object";
  h->GetKindFlags(2, &sum, &tail);
  EXPECT_EQ(tail, 0);

  // Record 5250 with pen width 0 reads back as 2, and writes 2 from then on.
  h->fVectorPenWidth = 0;
  std::string bytes = Write({h}, 1, 1);
  TTestWorld* other = NewTestWorld();
  ASSERT_EQ(ReadInto(bytes, 1, other), kNone);
  auto* read = dynamic_cast<TGlobalVectorHandler*>(other->GetVectorHandler());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->fVectorPenWidth, 2);
  EXPECT_EQ(read->fDrawFromObject, 0);
  EXPECT_EQ(read->fAccelerationScale, 0.5L);
  FreeWorld(other);
}

TEST_F(BodiesTest, ArrowHeadsAndZeroMarks) {
  TGlobalVectorHandler* h = AddHandler();
  struct {
    const char* what;
    SKPoint a, b;
    int16_t penWidth;
    std::string drawn;
  } cases[] = {
      {"pointing down", MakeSKPoint(10, 10), MakeSKPoint(10, 40), 1, "M10,10 L10,40 l4,-4 M10,40 l-4,-4 M13,37 Tv "},
      {"pointing up", MakeSKPoint(10, 40), MakeSKPoint(11, 10), 1, "M10,40 L11,10 l-4,4 M11,10 l4,4 M14,7 Tv "},
      {"pen width 3 moves both ends", MakeSKPoint(10, 10), MakeSKPoint(10, 40), 3, "M9,9 L9,39 l4,-4 M9,39 l-4,-4 M12,36 Tv "},
      {"to the right", MakeSKPoint(0, 0), MakeSKPoint(30, 0), 1, "M0,0 L30,0 l-4,-4 M30,0 l-4,4 M33,-3 Tv "},
      {"too short", MakeSKPoint(10, 10), MakeSKPoint(15, 5), 1, "O8,8,12,12 "},
  };
  for (const auto& c : cases) {
    h->fVectorPenWidth = c.penWidth;
    TRecordingCanvas canvas;
    h->DrawVector(&canvas, c.a, c.b, gVectorNames[0], true);
    EXPECT_EQ(canvas.log, c.drawn) << c.what;
  }
  h->fVectorPenWidth = 1;
  // A component whose tip has the tail's h gets the leftward head; its label has the suffix.
  h->SetComponents(1, 0, 0, 1);
  TRecordingCanvas canvas;
  h->DrawVector(&canvas, MakeSKPoint(10, 10), MakeSKPoint(10, 40), gVectorNames[1], false);
  EXPECT_EQ(canvas.log, "M10,10 L10,10 l4,-4 M10,10 l4,4 M13,22 Tax ");
  int16_t part = 0;
  EXPECT_TRUE(h->HitArrow(MakeSKPoint(12, 12), MakeSKPoint(10, 10), MakeSKPoint(10, 40), &part));
  EXPECT_EQ(part, 3);
  EXPECT_FALSE(h->HitArrow(MakeSKPoint(10, 40), MakeSKPoint(10, 10), MakeSKPoint(10, 40), &part));
}

TEST_F(BodiesTest, FieldsComeAndGo) {
  TGlobalVectorHandler* h = AddHandler();
  auto* gravity = new TTestGravity();
  gravity->Initialize();
  auto* second = new TTestGravity();
  second->Initialize();
  TLink::LinkAdd(h, gravity);
  TLink::LinkAdd(h, second);
  EXPECT_EQ(h->fGravityField, gravity) << "a second field does not replace the first";
  EXPECT_EQ(h->GetFieldNumber(6), 7);
  gravity->UnlinkAll();
  EXPECT_EQ(h->fGravityField, nullptr) << "a field that leaves is forgotten";
  EXPECT_EQ(h->GetFieldNumber(6), 0);
  second->UnlinkAll();
}

// Body 3 with a point 5 on it; the body shows acceleration, force and its contact normals,
// the point velocity, acceleration and constraint force; gravity per pair of bodies.
class VectorFormulas : public BodiesTest {
 protected:
  void SetUp() override {
    BodiesTest::SetUp();
    handler = AddHandler();
    gravity = new TTestGravity();
    gravity->Initialize();
    gravity->SetID(8);
    TLink::LinkAdd(world, gravity);
    TLink::LinkAdd(handler, gravity);
    body = Add(NewRectangle(), 3);
    point = Add(NewPoint(), 5);
    point->AttachToMass(body);
    for (int16_t command : {1150, 1151, 1152, 1153, 1157}) body->DoObjectCommand(command, 1);
    for (int16_t command : {1150, 1151, 1152}) point->DoObjectCommand(command, 1);
  }
  TGlobalVectorHandler* handler = nullptr;
  TTestGravity* gravity = nullptr;
  TRectangle* body = nullptr;
  TPoint* point = nullptr;
};

std::vector<std::string> PairFormulas(const std::string& prefix, const std::string& count) {
  std::vector<std::string> out{count};
  for (int k = 1; k <= 5; ++k)
    for (const char* c : {"x", "y"}) out.push_back(prefix + std::to_string(k) + ")." + c);
  return out;
}

TEST_F(VectorFormulas, GoldenFormulasAndAFrameReadBack) {
  std::vector<std::string> bodyExpected{"Mass[3].a.x", "Mass[3].a.y", "Mass[3].mass * Mass[3].a.x",
                                        "Mass[3].mass * Mass[3].a.y"};
  for (const std::string& s : PairFormulas("constraintforcepair(7,3,", "constraintpairs(7,3)")) bodyExpected.push_back(s);
  for (const std::string& s : PairFormulas("normalforcepair(3,", "contactpairs(3)")) bodyExpected.push_back(s);
  for (const std::string& s : PairFormulas("contactpair(3,", "")) {
    if (!s.empty()) bodyExpected.push_back(s);
  }
  EXPECT_EQ(ValuesOf(body), bodyExpected);
  EXPECT_EQ(body->CountValues(), static_cast<int16_t>(bodyExpected.size()));
  EXPECT_EQ(body->fVectors[6] != nullptr, true) << "planetary gravity is the pairwise kind";
  const std::vector<std::string> pointExpected{"Point[5].v.x", "Point[5].v.y", "Point[5].a.x", "Point[5].a.y",
                                               "constraintforce(Point[5]).x", "constraintforce(Point[5]).y"};
  EXPECT_EQ(ValuesOf(point), pointExpected);

  // A frame of values 1, 2, 3, ... in record order sets every entry; the pair counts follow.
  std::vector<Extended> frame;
  for (size_t i = 0; i < bodyExpected.size(); ++i) frame.push_back(static_cast<Extended>(i + 1));
  frame[4] = 3;   // three gravity partners
  frame[15] = 2;  // two contacts
  TValueArrayCursor cursor(frame);
  body->TellFrame(0, &cursor);
  EXPECT_EQ(cursor.Position(), frame.size());
  size_t at = 0;
  for (int k = 0; k < kVectorKinds; ++k) {
    TVector* v = body->fVectors[k];
    if (!v) continue;
    for (int16_t i = 1; i <= v->ListSize(); ++i) EXPECT_EQ(v->ValueAt(i), frame[at++]) << k << ":" << i;
  }
  EXPECT_EQ(static_cast<TPairVector*>(body->fVectors[6])->fPairCount, 3);
  EXPECT_EQ(static_cast<TPairVector*>(body->fVectors[9])->fPairCount, 2);
}

TEST_F(VectorFormulas, FieldsDecideTheGravityVector) {
  // Uniform gravity: the single vector, one formula pair.
  gravity->fFieldKind = 1;  // along a line: one vector
  body->FieldChanged(gravity);
  ASSERT_NE(body->fVectors[3], nullptr);
  EXPECT_EQ(body->fVectors[6], nullptr);
  EXPECT_EQ(body->fVectors[3]->CountValues(), 2);
  std::vector<std::string> v = ValuesOf(body);
  EXPECT_NE(std::find(v.begin(), v.end(), "constraintforce(7,3).x"), v.end());
  // A field without a number yet leaves the vector unsettled: no formula, nothing drawn.
  gravity->fieldId = 0;
  body->fVectors[3]->fBuilt = 0;
  EXPECT_EQ(body->fVectors[3]->CountValues(), 0);
  EXPECT_FALSE(body->fVectors[3]->fSettled);
  // Hiding all vectors removes the chosen ones and clears the choices.
  body->DoObjectCommand(cHideAllVectors, 1);
  EXPECT_EQ(body->fVectorCount, 0);
  EXPECT_EQ(body->fGravityShown, 0);
  EXPECT_EQ(body->CountValues(), 0);
}

TEST_F(VectorFormulas, PairSumsSkipValuesNotRead) {
  auto* contacts = static_cast<TContactVector*>(body->fVectors[9]);
  contacts->CountValues();
  contacts->fPairCount = 2;
  contacts->EquationAt(2)->StoreValue(1);
  contacts->EquationAt(3)->StoreValue(2);
  // Pair 2 keeps kNoValue in x: it adds nothing instead of 3.4e38.
  contacts->EquationAt(5)->StoreValue(5);
  ExtVector total{0, 0}, v;
  for (int16_t k = 1; k <= 2; ++k) {
    contacts->GetPairValue(k, &v);
    total.x += v.x;
    total.y += v.y;
  }
  EXPECT_EQ(total.x, 1);
  EXPECT_EQ(total.y, 2);
}

}  // namespace
}  // namespace bodytest
