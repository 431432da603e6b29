/*
 * Prepares the process-wide state that the world tests share, and turns worlds into bytes and
 * back. SetUpClasses starts the application, the fonts, the class registry and the modules once,
 * and the environment's TearDown closes the unit module and the registry after the tests have run.
 * WriteWorldBytes and ReadWorldBytes pass the stream through a plain string, so a test can search
 * or alter it between writing and reading.
 */
#include "fixture.h"

#include <gtest/gtest.h>

#include <new>

#include <QGuiApplication>

#include "run/run_history.h"
#include "toolbox/fonts.h"

namespace worldtest {

namespace {
class Environment : public ::testing::Environment {
 public:
  void TearDown() override {
    TermUnitModule();
    skFreeClassRegistry();
  }
};
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new Environment);
}  // namespace

void SetUpClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  // Fonts are measured with the platform's font metrics, which need the application.
  static int argc = 1;
  static char name[] = "worldbase_tests";
  static char* argv[] = {name, nullptr};
  // QGuiApplication keeps references to argc and argv, so these are statics that live as long as
  // the application, which is not deleted.
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  for (const char* face : {"Arial", "Arial Black", "Courier", "Times"}) skGetFontNumber(PString(face));
  RegisterLinkClasses();
  RegisterTableClasses();
  InitHistoryModule();
  InitUnitModule();
  skFinishClassRegistry();
  gDefaultTextStyle.font = skGetFontNumber(PString("Arial"));
}

TTestBody* NewTestBody(const char* name) {
  auto* b = new TTestBody();
  b->Initialize();
  b->SetName(PString(name));
  return b;
}

TThing* NewThing(const char* name) {
  auto* t = new TThing();
  t->Initialize();
  t->SetName(PString(name));
  return t;
}

std::string WriteWorldBytes(TWorld* world, int16_t kind, int16_t document) {
  // The world first, then every object linked to it in link order.
  std::vector<TStreamObject*> objects;
  for (int32_t i = 1; i <= world->fCount; ++i) objects.push_back(world->LinkedAt(i));
  TTagWriter* writer = WriteWorldObjects(objects, document, world, kind, nullptr);
  Handle block = writer->DetachHandle();
  delete writer;
  // The size is given explicitly because the stream may hold zero bytes. The copy must be made
  // before the handle is freed.
  std::string bytes(reinterpret_cast<const char*>(HandleData(block)), GetHandleSize(block));
  FreeHandle(block);
  return bytes;
}

int16_t ReadWorldBytes(const std::string& bytes, int16_t kind, TWorld* world) {
  Handle block = AllocHandleFromData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // CodeOf catches the failure, so the block is freed below on either outcome.
  int16_t code = CodeOf([&] {
    TTagReader* reader = ReadWorldFromHandle(block, kind, world, nullptr, nullptr);
    reader->FinishAndFree();
  });
  FreeHandle(block);
  return code;
}

}  // namespace worldtest
