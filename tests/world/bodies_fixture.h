// Shared fixture of the body, point and vector tests: a resource library compiled from the
// project's own sources (record types, materials, vector names), the classes registered once,
// a drawing world that owns what is linked to it, and byte helpers for golden records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resource_library.h"
#include "rc_compile.h"
#include "stream_fixture.h"
#include "toolbox/services.h"
#include "world/bodies.h"
#include "world/historycursor.h"

namespace bodytest {

inline std::string ResourceSource(const char* name) {
  std::string path = SK_RECORD_TABLE_SOURCE;
  path = path.substr(0, path.rfind('/') + 1) + name;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The world the bodies live in: a drawing world (class 450) that owns its objects.
class TTestWorld : public TLink {
 public:
  SK_CLASS_CHAIN(450, 426, 422, 421, 591, 590, 589, 257)
  void LinkAdded(TLink* object) override {
    TLink::LinkAdded(object);
    object->fOwner = this;
  }
  TLink* GetOwner() override { return this; }
  void FreeObject() override {}
};

// A force field the vector display can depend on.
class TTestGravity : public TLink, public TVectorField {
 public:
  SK_CLASS_CHAIN(358, 357, 421, 591, 590, 589, 257)
  int16_t GetFieldID() override { return fieldId; }
  bool IsInEffect() override { return on; }
  bool ActsOnSingleBodies() override { return single; }
  int16_t fieldId = 7;
  bool on = true;
  bool single = false;
};

class BodiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    streamtest::SetUpClasses();
    static bool registered = false;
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
    if (!registered) {
      registered = true;
      RegisterBodyClasses();
      skFinishClassRegistry();
    }
    world = new TTestWorld();
    world->Initialize();
    ground = NewZeroMass();
    TLink::LinkAdd(world, ground);
  }
  void TearDown() override {
    streamtest::Clear(world);
    delete world;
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
    h->SetID(2);
    TLink::LinkAdd(world, h);
    TLink::LinkAdd(h, world);
    return h;
  }

  HINSTANCE library_ = nullptr;
  TTestWorld* world = nullptr;
  TZeroMass* ground = nullptr;
};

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
