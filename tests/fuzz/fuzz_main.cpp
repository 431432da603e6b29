// The libFuzzer glue of one target, chosen at compile time by SK_FUZZ_TARGET.
#ifdef SK_DOCUMENT_TARGETS
#include "document_targets.h"
#else
#include "fuzz_targets.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return skfuzz::SK_FUZZ_TARGET(data, size);
}
