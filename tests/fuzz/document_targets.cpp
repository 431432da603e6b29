/*
 * Feeds raw bytes to the program's world reader, as a document or as a clipboard block. Both entry
 * points pass a format kind to ReadInto, which starts the program's modules once, reads into a
 * fresh world and frees everything again. Failures raised along the way are caught, so the entry
 * points still answer 0.
 */
#include "document_targets.h"

#include <cstdlib>
#include <cstring>

#include <QGuiApplication>

#include "program/startup.h"
#include "toolbox/failure.h"
#include "toolbox/blocks.h"
#include "toolbox/worldstream.h"
#include "worldview/uiworld.h"

namespace skfuzz {

namespace {

// The classes and the fonts the worlds need, once for the process.
void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QGuiApplication keeps referring to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "fuzz_documents";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  InitAllModules();
  std::atexit([] { TermAllModules(); });
}

void ReadInto(const uint8_t* data, size_t size, int16_t kind) {
  Prepare();
  TUIWorld* world = nullptr;
  CatchFailure([&] { world = NewUIWorld(nullptr); });
  if (!world) return;
  Handle block = AllocHandleFromData(data, static_cast<uint32_t>(size));
  if (block) {
    CatchFailure([&] {
      world->FreeLinkedObjects();
      TTagReader* reader = ReadWorldFromHandle(block, kind, world, nullptr, nullptr);
      if (reader) reader->FinishAndFree();
      world->HistoryFitsLayout();
    });
    // Outside the caught block, so the handle is freed even when reading fails.
    FreeHandle(block);
  }
  world->FreeLinkedObjects();
  world->Free();
}

}  // namespace

int read_document(const uint8_t* data, size_t size) {
  const bool binary = size >= 4 && std::memcmp(data, "JqqX", 4) == 0;
  ReadInto(data, size, binary ? 2 : 0);
  return 0;
}

int read_clipboard(const uint8_t* data, size_t size) {
  ReadInto(data, size, 1);
  return 0;
}

}  // namespace skfuzz
