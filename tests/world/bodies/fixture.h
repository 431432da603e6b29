// Shared fixture of the body, point and vector tests: the world classes registered once, a
// resource library compiled from the project's own sources (record types, materials, vector
// names), a drawing world that hands its bodies and points to the vector display, and byte
// helpers for golden records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>


#include "platform/resource_library.h"
#include "rc_compile.h"
#include "run/run_history.h"
#include "tests/platform/qt_app.h"
#include "toolbox/fonts.h"
#include "toolbox/services.h"
#include "toolbox/worldstream.h"
#include "world/bodies.h"
#include "world/drawworld.h"
#include "world/forcefields.h"
#include "world/historycursor.h"
#include "world/table.h"
#include "world/unithandler.h"

namespace bodytest {

constexpr int16_t kNone = 1;

template <class F>
int16_t CodeOf(F&& f) {
  auto r = CatchFailure(std::forward<F>(f));
  return r ? r->code : kNone;
}

inline std::string ResourceSource(const char* name) {
  std::ifstream in(std::string(SK_RESOURCE_SOURCE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The drawing world of the tests: its bodies and points are the things linked to it.
class TTestWorld : public TDrawWorld {
 public:
  void EachBodyAndPointDo(LinkRoutine routine, void* data) override {
    for (TLink* o : LinksSnapshot())
      if (dynamic_cast<TVectorThing*>(o)) routine(o, data);
  }
};

inline TTestWorld* NewTestWorld() {
  auto* w = new TTestWorld();
  w->Initialize();
  TLink::LinkAdd(w, NewZeroMass());
  return w;
}

inline void FreeWorld(TWorld* w) {
  w->FreeLinkedObjects();
  delete w;
}

// A gravity field between bodies whose number the test chooses.
class TTestGravity : public TGravCnstr {
 public:
  void Initialize() override {
    TGravCnstr::Initialize();
    fFieldKind = 2;
  }
  int16_t GetFieldID() override { return fieldId; }
  int16_t fieldId = 7;
};

namespace detail {
class Environment : public ::testing::Environment {
 public:
  void TearDown() override {
    TermUnitModule();
    skFreeClassRegistry();
  }
};
[[maybe_unused]] inline ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new Environment);
}  // namespace detail

class BodiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      registered = true;
      TestApp();  // fonts are measured with the platform's font metrics
      for (const char* face : {"Arial", "Arial Black"}) skGetFontNumber(PString(face));
      RegisterLinkClasses();
      RegisterTableClasses();
      InitHistoryModule();
      InitUnitModule();
      gDefaultTextStyle.font = skGetFontNumber(PString("Arial"));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(rc::Compile({{"records.txt", ResourceSource("records.txt")},
                             {"materials.txt", ResourceSource("materials.txt")},
                             {"vectors.txt", ResourceSource("vectors.txt")}},
                            &bytes, &error))
        << error;
    library_ = plat::LoadLibraryFromBytes(std::move(bytes));
    ASSERT_NE(library_, nullptr);
    SetResourceInstance(library_);
    static bool bodies = false;
    if (!bodies) {
      bodies = true;
      RegisterBodyClasses();  // the vector names come from the library
      skFinishClassRegistry();
    }
    world = NewTestWorld();
    ground = static_cast<TZeroMass*>(world->LinkedAt(1));
  }
  void TearDown() override {
    FreeWorld(world);
    SetResourceInstance(nullptr);
    plat::FreeLibrary(library_);
  }
  template <class T>
  T* Add(T* object, int16_t id) {
    object->SetID(id);
    TLink::LinkAdd(world, object);
    return object;
  }
  TGlobalVectorHandler* AddHandler() {
    TGlobalVectorHandler* h = NewGlobalVectorHandler();
    TLink::LinkAdd(world, h);
    return h;
  }

  HINSTANCE library_ = nullptr;
  TTestWorld* world = nullptr;
  TZeroMass* ground = nullptr;
};

// ---- streams ----
inline std::string Write(const std::vector<TStreamObject*>& objects, int16_t kind, int16_t document,
                         TStreamObject* first = nullptr) {
  TTagWriter* writer = WriteWorldObjects(objects, document, first, kind, nullptr);
  Handle block = writer->DetachHandle();
  delete writer;
  std::string bytes(reinterpret_cast<const char*>(HandleData(block)), GetHandleSize(block));
  FreeHandle(block);
  return bytes;
}

// The world's own sections first, then every object linked to it in link order.
inline std::string WriteWorld(TWorld* w, int16_t kind, int16_t document) {
  std::vector<TStreamObject*> objects;
  for (TLink* o : w->LinksSnapshot()) objects.push_back(o);
  return Write(objects, kind, document, w);
}

inline int16_t ReadInto(const std::string& bytes, int16_t kind, TLink* w) {
  Handle block = AllocHandleFromData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  int16_t code = CodeOf([&] {
    TTagReader* reader = ReadWorldFromHandle(block, kind, w, nullptr, nullptr);
    reader->FinishAndFree();
  });
  FreeHandle(block);
  return code;
}

// ---- little-endian record bytes, as the engine stream holds them ----
inline std::string Le16(int v) {
  std::string s(2, '\0');
  s[0] = static_cast<char>(v & 0xFF);
  s[1] = static_cast<char>((v >> 8) & 0xFF);
  return s;
}
inline std::string Ext(long double v) {
  char b[16] = {};
  std::memcpy(b, &v, sizeof v);
  return std::string(b, 10);
}
inline std::string Value(long double v) { return Le16(1) + Ext(v); }
inline std::string Formula(const std::string& text) { return Le16(0) + Le16(static_cast<int>(text.size())) + text; }

// A writer that keeps the value items handed to it, in order: formula texts as they are,
// constants as "=" and the number.
class TValueRecorder : public TTagWriter {
 public:
  TValueRecorder() { Initialize(nullptr); }
  void WriteValueText(const PString& text) override { items.emplace_back(text.c_str()); }
  void WriteFlaggedReal(Extended value) override { items.push_back("=" + std::to_string(static_cast<double>(value))); }
  std::vector<std::string> items;
};

inline std::vector<std::string> ValuesOf(TLink* object) {
  TValueRecorder recorder;
  object->WriteValues(&recorder);
  return recorder.items;
}

}  // namespace bodytest
