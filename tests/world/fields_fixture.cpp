/*
 * Builds and tears down the small world that the constraint, group and field tests run in, and
 * turns its objects into values a test can compare. Constructing a Scene first prepares what the
 * whole process shares, the application and the class registry, then compiles and installs a
 * resource library, and last makes the world with its ground. The destructor releases the world
 * before the library. The free functions below read elements and equations back as plain text, or
 * hand a written stream to the engine.
 */
#include "fields_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <QGuiApplication>

#include "platform/resource_library.h"
#include "rc_compile.h"
#include "toolbox/services.h"

namespace fieldtest {

namespace {

// Worlds of these tests record nothing.
class TNoHistory : public TWorldHistory {
 public:
  void Allocate() override {}
  int16_t TruncateAfterCurrent() override { return 0; }
  int16_t WrappedFrames() override { return 0; }
  // Last and current frame are both -1, with no wrapped frames: a history that holds nothing.
  int16_t LastFrame() override { return -1; }
  void Purge(int16_t) override {}
  int16_t CurrentFrame() const override { return -1; }
};

// The sources of the resource library, beside the record type table.
std::string Source(const char* name) {
  std::string path = SK_RECORD_TABLE_SOURCE;
  // The slash is kept by the + 1. A path without one works too: rfind gives npos, which wraps to
  // 0, so the name stands alone.
  path = path.substr(0, path.rfind('/') + 1) + name;
  // A source that cannot be opened gives an empty text here, not an error.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Scene::Scene() {
  // Text styles are read through the platform's fonts, which need the application.
  static int argc = 1;
  static char name[] = "world_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
  (void)app;
  streamtest::SetUpClasses();
  static bool registered = false;
  // The registry belongs to the process, so only the first Scene fills and finishes it.
  if (!registered) {
    registered = true;
    RegisterBodyClasses();
    skFinishClassRegistry();
  }
  std::vector<uint8_t> bytes;
  std::string error;
  bool compiled = rc::Compile({{"records.txt", Source("records.txt")},
                               {"materials.txt", Source("materials.txt")},
                               {"vectors.txt", Source("vectors.txt")},
                               {"fields.txt", Source("fields.txt")}},
                              &bytes, &error);
  // A constructor cannot use ASSERT, which returns, so it carries on after a failed compile.
  EXPECT_TRUE(compiled) << error;
  library = plat::LoadLibraryFromBytes(std::move(bytes));
  SetResourceInstance(library);
  SetWorldHistoryFactory([]() -> TWorldHistory* { return new TNoHistory(); });
  world = new TTestWorld();
  world->Initialize();
  ground = NewZeroMass();
  // GetZeroMass answers from fGround, so the field is set before the first object is linked.
  world->fGround = ground;
  TLink::LinkAdd(world, ground);
}

Scene::~Scene() {
  world->FreeLinkedObjects();
  world->Free();
  // The global instance is cleared before the library it pointed to is freed.
  SetResourceInstance(nullptr);
  plat::FreeLibrary(library);
}

TOval* Scene::Disc(int16_t id, Extended x, Extended y, Extended charge) {
  TOval* d = NewOval();
  d->SetID(id);
  d->SetDefaultSize(1);
  d->SetWorldPose(ExtTriple{x, y, 0});
  d->fCharge->SetValue(charge);
  TLink::LinkAdd(world, d);
  return d;
}

TPoint* Scene::Dot(int16_t id, TMass* body, Extended dx, Extended dy) {
  TPoint* p = NewPoint();
  p->SetID(id);
  TLink::LinkAdd(world, p);
  ExtTriple base{0, 0, 0};
  if (body) body->GetWorldPose(&base, 1);
  // The offsets run along the world's axes, whatever the body's rotation: on a body at (3, 4), dx
  // = 1 puts the point at (4, 4). Without a body they count from the origin.
  p->SetWorldPose(ExtTriple{base.x + dx, base.y + dy, 0});
  if (body) p->AttachToMass(body);
  return p;
}

void Scene::Attach(TConstraint* c, std::initializer_list<TPoint*> points) {
  for (TPoint* p : points) p->AddAttached(c);
}

std::vector<TStreamObject*> Scene::Without(const std::vector<TLink*>& skip) const {
  std::vector<TStreamObject*> out;
  for (TLink* o : world->LinksSnapshot()) {
    // A Scene that reads the stream back already has a ground of its own.
    if (o == ground) continue;
    bool skipped = false;
    for (TLink* s : skip) skipped = skipped || s == o;
    if (!skipped) out.push_back(o);
  }
  return out;
}

int32_t EngineRead(const std::string& bytes) {
  // Started on every call: a suite that frees the engine when it ends may have run before.
  init_engine();
  int32_t handle = new_world();
  int32_t code = read_world(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                            static_cast<int32_t>(bytes.size()));
  free_world(handle);
  return code;
}

std::string Str(const PString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

std::string TextOf(const TEquation& e) {
  PString t;
  e.GetText(&t);
  return Str(t);
}

std::vector<Term> TermsOf(TConstraint* c) {
  // Elements are brought up to date before they are counted; their numbers start at 1.
  c->PrepareElements();
  std::vector<Term> out;
  for (int16_t i = 1; i <= c->ElementCount(); ++i) {
    TConstraintElement* e = c->ElementAt(i);
    out.push_back({e->fKind, e->fSense, e->fComponent, TextOf(*e)});
  }
  return out;
}

}  // namespace fieldtest
