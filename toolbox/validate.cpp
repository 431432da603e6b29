/*
 * Flushes the message before aborting, because abort need not write out buffered output.
 */
#include "toolbox/validate.h"

#include <cstdio>
#include <cstdlib>

void validation::Failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "validation failed: %s (%s:%d)\n", what, file, line);
  std::fflush(stderr);
  std::abort();
}
