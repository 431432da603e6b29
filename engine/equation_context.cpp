#include "engine/equation_context.h"

namespace eng {

equation_context::equation_context() = default;
equation_context::~equation_context() = default;

}  // namespace eng
