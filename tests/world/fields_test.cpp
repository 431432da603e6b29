// Force fields: switching kinds moves their groups, the kinds with nothing to act write no
// element, and the custom field's samples come from the resource library.
#include <gtest/gtest.h>

#include "fields_fixture.h"
#include "world/unitcode.h"

using namespace fieldtest;

TEST(ForceFields, GravityKindsSetTheirGroupsAndInvalidateOnlyOnChange) {
  Scene s;
  TGravGroup* group = s.Group<TGravGroup>(50);
  TGravCnstr* gravity = s.Add<TGravCnstr>(51);
  gravity->SetGroup(group);
  EXPECT_TRUE(TermsOf(gravity).empty());  // none: no element
  EXPECT_FALSE(gravity->WritesEngineElement());
  gravity->SetKindAndValue(1, 9.81L);
  EXPECT_EQ(group->Code(), 3);
  EXPECT_EQ(gravity->fRefBody, s.ground);
  TermsOf(gravity);
  // The same kind again changes nothing and keeps the elements valid.
  gravity->SelectRadioProperty(MakeFourCharCode("line"));
  EXPECT_EQ(gravity->fElementsValid, 1);
  // Planet: the list emptied, code 4, no reference body; and back.
  group->ExcludeObject(s.Disc(5, 0, 0));
  gravity->SelectRadioProperty(MakeFourCharCode("plan"));
  EXPECT_EQ(group->Code(), 4);
  EXPECT_EQ(group->fPairs->fCount, 0);
  EXPECT_EQ(gravity->fRefBody, nullptr);
  EXPECT_EQ(gravity->fElementsValid, 0);
  gravity->SetRealProperty(MakeFourCharCode("grPl"), 6.674e-11L);
  std::vector<Term> planet = TermsOf(gravity);
  ASSERT_EQ(planet.size(), 1u);
  EXPECT_EQ(planet[0].component, 0);
  EXPECT_EQ(gravity->EngineReferenceId(), -1);
  Extended value = 0;
  UnitCode unit = 0;
  int16_t enabled = 0;
  ASSERT_TRUE(gravity->GetRealProperty(MakeFourCharCode("grPl"), &value, nullptr, nullptr, &unit, &enabled));
  EXPECT_EQ(unit, units::kGravitation);
  EXPECT_EQ(enabled, 1);
  gravity->SelectRadioProperty(MakeFourCharCode("line"));
  EXPECT_EQ(group->Code(), 3);
  EXPECT_EQ(gravity->fRefBody, s.ground);
  // A field is never selected or marked.
  EXPECT_FALSE(gravity->IsSelectable());
}

TEST(ForceFields, ElectricOffAndAirKinds) {
  Scene s;
  TElectCnstr* electric = s.Add<TElectCnstr>(55);
  EXPECT_TRUE(TermsOf(electric).empty());
  EXPECT_EQ(electric->ActsOnSingleBodies(), 0);
  TAirCnstr* air = s.Add<TAirCnstr>(53);
  PString text;
  ASSERT_TRUE(air->GetStringProperty(MakeFourCharCode("aST1"), &text, nullptr));
  EXPECT_EQ(Str(text), "");
  air->SetKindAndValue(2, 0.25L);
  air->GetStringProperty(MakeFourCharCode("aST1"), &text, nullptr);
  EXPECT_EQ(Str(text), "Quadratic: the force is c times the square of the speed, against the motion");
  EXPECT_EQ(TermsOf(air), (std::vector<Term>{{0, 0, 0, "-|self.v|*self.v.x*section(self,self.v)*(0.25)"},
                                       {0, 0, 1, "-|self.v|*self.v.y*section(self,self.v)*(0.25)"}}));
  Extended lower = -1;
  Extended value = 0;
  ASSERT_TRUE(air->GetRealProperty(MakeFourCharCode("aiV2"), &value, &lower, nullptr, nullptr, nullptr));
  EXPECT_EQ(lower, 0);
}

TEST(ForceFields, CustomFieldTakesItsTextsAndSamples) {
  Scene s;
  TCustomGroup* group = s.Group<TCustomGroup>(60);
  TCustomCnstr* custom = s.Add<TCustomCnstr>(61);
  custom->SetGroup(group);
  custom->SelectRadioProperty(MakeFourCharCode("cuRF"));
  EXPECT_EQ(group->Code(), 3);
  custom->fForceX->SetText(PString("1"));
  custom->fForceY->SetText(PString(""));
  custom->fTorque->SetText(PString("0.5*time"));
  custom->Invalidate();
  // An empty force y takes no element: x and the torque follow one another.
  EXPECT_EQ(TermsOf(custom), (std::vector<Term>{{0, 0, 0, "1"}, {0, 0, 2, "0.5*time"}}));
  EXPECT_EQ(custom->EngineReferenceId(), 0);

  custom->SetPopupProperty(MakeFourCharCode(" Smp"), 3);
  EXPECT_EQ(custom->fFieldKind, 2);
  EXPECT_EQ(TextOf(*custom->fForceX), "-10*self.mass*self.p.x");
  int16_t sample = 0;
  custom->GetPopupProperty(MakeFourCharCode(" Smp"), &sample, nullptr);
  EXPECT_EQ(sample, 3);
  custom->fTorque->SetText(PString("1"));
  custom->GetPopupProperty(MakeFourCharCode(" Smp"), &sample, nullptr);
  EXPECT_EQ(sample, 1);
  // Sample 4 acts between pairs.
  custom->SetPopupProperty(MakeFourCharCode(" Smp"), 4);
  EXPECT_EQ(group->Code(), 4);
  EXPECT_EQ(custom->fRefBody, nullptr);
  EXPECT_EQ(TermsOf(custom).size(), 1u);
  // A missing sample fails and leaves the field as it was.
  int16_t code = streamtest::CodeOf([&] { custom->SetPopupProperty(MakeFourCharCode(" Smp"), 99); });
  EXPECT_NE(code, streamtest::kNone);
  EXPECT_EQ(custom->fFieldKind, 1);
  EXPECT_EQ(TextOf(*custom->fForceX), "-self.mass*other.mass/sqr(self.p-other.p)");
  // None empties the texts.
  custom->SelectRadioProperty(MakeFourCharCode("cuRN"));
  EXPECT_EQ(TextOf(*custom->fForceX), "");
  EXPECT_TRUE(TermsOf(custom).empty());
}

TEST(ForceFields, ConstraintsWithoutPointsAndTheirElementCounts) {
  Scene s;
  TLRope* rope = s.Add<TLRope>(31);
  EXPECT_EQ(rope->GetQDPos(), kNoPosition);
  EXPECT_EQ(rope->fCurrentPoint, nullptr);
  TLink* first = s.ground;
  TLink* second = s.ground;
  rope->GetEndBodies(&first, &second);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  Extended length = 5, rotation = 5;
  rope->GetCurrentLength(&length);
  rope->GetCurrentRotation(&rotation);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(rotation, 0);
  rope->SetElementCount(-3);
  EXPECT_EQ(rope->ElementCount(), 0);
  rope->SetElementCount(2);
  rope->ElementAt(1)->SetValue(4);
  rope->SetElementCount(2);
  EXPECT_EQ(rope->ElementAt(1)->fValue, 4);
  // Points: the first attached is current; removing it hands on to the next.
  TOval* a = s.Disc(5, 0, 0);
  TOval* b = s.Disc(6, 3, 4);
  TPoint* p = s.Dot(10, a);
  TPoint* q = s.Dot(11, b);
  Scene::Attach(rope, {p, q});
  EXPECT_EQ(rope->fCurrentPoint, p);
  rope->GetCurrentLength(&length);
  EXPECT_EQ(length, 5);
  rope->GetEndBodies(&first, &second);
  EXPECT_EQ(first, a);
  EXPECT_EQ(second, b);
  TLink::LinkRemove(rope, p);
  EXPECT_EQ(rope->fCurrentPoint, q);
  EXPECT_TRUE(rope->WouldLackPoints(q));
}
