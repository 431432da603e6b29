// The engine-wide context of the equation language: made by init_engine, destroyed by
// free_engine, locked while a call uses it (held between the frames of a run).
#pragma once

#include "engine/handle_object.h"

namespace eng {

class equation_context : public handle_object {
 public:
  equation_context();
  ~equation_context() override;
};

}  // namespace eng
