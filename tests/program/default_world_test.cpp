// The world every new document starts from (world 10 of the resource library): written back by
// the document writer it is the resource byte for byte, and in the real program a new world has
// a finite, positive scale, its vector handler and units of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/session/program_session.h"
#include "toolbox/blocks.h"
#include "toolbox/resources.h"
#include "toolbox/worldstream.h"
#include "world/equation.h"
#include "world/refframe.h"
#include "world/unitcode.h"
#include "world/unithandler.h"
#include "world/vectorhandler.h"
#include "worldview/uiworld.h"

namespace {

constexpr int16_t kDocumentStream = 2;  // big-endian binary, as documents and 'JqqX' resources

std::string WrittenWorld(TUIWorld* world) {
  std::vector<TStreamObject*> objects;
  for (int32_t i = 1; i <= world->fCount; ++i) objects.push_back(world->LinkedAt(i));
  TTagWriter* writer = WriteWorldObjects(objects, 1, world, kDocumentStream, nullptr);
  Handle block = writer->DetachHandle();
  delete writer;
  std::string bytes(HandleData<const char>(block), GetHandleSize(block));
  FreeHandle(block);
  return bytes;
}

std::string Resource(int16_t number) {
  Handle block = skGetResource(MakeFourCharCode("JqqX"), number);
  if (!block) return {};
  std::string bytes(HandleData<const char>(block), GetHandleSize(block));
  FreeHandle(block);
  return bytes;
}

// A new world, written as a document writes it before anything was changed, is its resource:
// the resource holds every record the world writes, each with the value it is read with.
TEST(DefaultWorld, ANewWorldWrittenBackIsItsResource) {
  session::ProgramSession s;
  const std::string resource = Resource(kDefaultWorldResource);
  ASSERT_FALSE(resource.empty());
  TUIWorld* world = NewUIWorld(nullptr);
  EXPECT_EQ(WrittenWorld(world), resource);
  world->FreeLinkedObjects();
  world->Free();
}

// The untitled world the program starts with can be drawn in at once: its view has a scale, so
// a point of the view is a finite world point, and velocities can be shown and dragged.
TEST(DefaultWorld, TheProgramsNewWorldHasAScaleAndAVectorHandler) {
  session::ProgramSession s;
  ASSERT_EQ(s.Documents().size(), 1u);
  TUIWorld* world = s.Documents()[0]->fSKWorld;
  const Extended scale = world->fRefFrame->fScale->GetConstant();
  EXPECT_TRUE(std::isfinite(static_cast<double>(scale)) && scale > 0) << static_cast<double>(scale);
  EXPECT_EQ(scale, 100);
  const ExtVector p = world->fRefFrame->ScreenToWorld(MakeSKPoint(200, 150));
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, -1.5L);
  EXPECT_NE(dynamic_cast<TGlobalVectorHandler*>(world->GetVectorHandler()), nullptr);
  // Its own units, which its dialogs, meters and rulers show: the program's unit system.
  auto* units = dynamic_cast<TUnitHandler*>(world->fUnitHandler);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units->GetOwner(), world);
  PString name;
  units->GetUnitName(units::kMass, &name);
  EXPECT_EQ(std::string(name.view()), "kg");
  units->GetUnitName(units::kLength, &name);
  EXPECT_EQ(std::string(name.view()), "m");
}

}  // namespace
