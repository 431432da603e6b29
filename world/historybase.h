// What a world asks of its recorded history. The run subsystem's THistory implements it and
// installs its factory when its module starts; a world made before that cannot get a history
// and fails with memory full, as when the history cannot be made.
#pragma once

#include <cstdint>

#include "toolbox/object.h"

class TWorldHistory : public NonAbstractObject {
 public:
  // Allocates the block; a failure passes on, the history staying its owner's to free.
  virtual void Allocate() = 0;
  virtual int16_t TruncateAfterCurrent() = 0;
  virtual int16_t WrappedFrames() = 0;
  virtual int16_t LastFrame() = 0;
  // 1 purges (unlocks) the block, 0 reloads it.
  virtual void Purge(int16_t purge) = 0;
  virtual int16_t CurrentFrame() const = 0;
};

using WorldHistoryFactory = TWorldHistory* (*)();
void SetWorldHistoryFactory(WorldHistoryFactory factory);
// A new, not yet allocated history; null without a factory or memory.
TWorldHistory* NewWorldHistory();
