// An object's records as a document writer writes them, for tests that compare bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/blocks.h"
#include "toolbox/tagwriter.h"
#include "world/link.h"

inline std::vector<uint8_t> Written(TLink* object) {
  TTagWriter* writer = NewTagWriter();
  writer->Initialize(nullptr);
  object->WriteObject(writer, 0);
  writer->Finish();
  Handle block = writer->DetachHandle();
  delete writer;
  std::vector<uint8_t> bytes(HandleData(block), HandleData(block) + GetHandleSize(block));
  FreeHandle(block);
  return bytes;
}
