// A resource library compiled from resource source text, installed as the toolbox's
// resource instance for the fixture's life.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/resource_library.h"
#include "rc_compile.h"
#include "toolbox/services.h"

class ScopedResources {
 public:
  explicit ScopedResources(const std::string& source) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!rc::Compile({{"fixture", source}}, &bytes, &error)) ADD_FAILURE() << error;
    instance_ = plat::LoadLibraryFromBytes(std::move(bytes));
    EXPECT_NE(instance_, nullptr) << plat::LoadLibraryError();
    SetResourceInstance(instance_);
  }
  ~ScopedResources() {
    SetResourceInstance(nullptr);
    plat::FreeLibrary(instance_);
  }
  HINSTANCE instance() const { return instance_; }

 private:
  HINSTANCE instance_ = nullptr;
};
