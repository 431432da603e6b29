// The diagnostic words of the language (frame, mindt, steps, kinetic, groupcofm, ...) join
// the function list here, after the end markers of the types, constants and operators.
// None is part of this build yet.
#include "engine/equation_context.h"

namespace eng {

void register_diagnostic_words(symbol_table& table) { (void)table; }

}  // namespace eng
