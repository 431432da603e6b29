// Reading the items' settings resources: bounds-checked fields of one resource's bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "toolbox/failure.h"
#include "toolbox/blocks.h"
#include "toolbox/resources.h"

class ResourceBytes {
 public:
  ResourceBytes(FourCharCode type, int16_t id) : handle_(skGetResource(type, id)) {
    if (handle_) {
      data_ = HandleData(handle_.get());
      size_ = GetHandleSize(handle_.get());
    }
  }
  explicit operator bool() const { return handle_ != nullptr; }
  uint32_t Size() const { return size_; }
  bool Has(uint32_t offset, uint32_t n) const { return handle_ && offset + n <= size_; }
  // A field beyond the resource's end is a bad resource: the resource error.
  int16_t I16(uint32_t offset) const {
    Need(offset, 2);
    return int16_t(data_[offset] | (data_[offset + 1] << 8));
  }
  int32_t I32(uint32_t offset) const {
    Need(offset, 4);
    return int32_t(uint32_t(data_[offset]) | uint32_t(data_[offset + 1]) << 8 | uint32_t(data_[offset + 2]) << 16 |
                   uint32_t(data_[offset + 3]) << 24);
  }
  FourCharCode Code(uint32_t offset) const { return FourCharCode(I32(offset)); }
  // The zero-terminated text at the offset, at most `limit` characters and never past the end.
  std::string Text(uint32_t offset, uint32_t limit = 255) const {
    if (!handle_ || offset >= size_) return {};
    const char* p = reinterpret_cast<const char*>(data_ + offset);
    return std::string(p, strnlen(p, std::min(limit, size_ - offset)));
  }

 private:
  void Need(uint32_t offset, uint32_t n) const {
    if (!Has(offset, n)) RaiseFailure(kMissingErr, 0);
  }
  UniqueHandle handle_;
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};
