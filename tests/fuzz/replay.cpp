// Feeds every kept input of a target's corpus folder through its entry point once, so that
// every fault found by fuzzing stays fixed. No new inputs are made here.
//   fuzz_replay CORPUS_DIR TARGET
#ifdef SK_DOCUMENT_TARGETS
#include "document_targets.h"
#else
#include "fuzz_targets.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR TARGET\n", argv[0]);
    return 2;
  }
  const skfuzz::fuzz_target* target = nullptr;
#ifdef SK_DOCUMENT_TARGETS
  const auto& targets = skfuzz::kDocumentTargets;
#else
  const auto& targets = skfuzz::kTargets;
#endif
  for (const auto& t : targets)
    if (std::strcmp(t.name, argv[2]) == 0) target = &t;
  if (!target) {
    std::fprintf(stderr, "no fuzz target %s\n", argv[2]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(argv[1]) / target->name;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  if (ec || files.empty()) {
    std::fprintf(stderr, "no corpus in %s\n", dir.c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of its own size, so that a read past the end is seen by the sanitizers.
    std::vector<uint8_t> data(bytes);
    target->entry(data.data(), data.size());
  }
  std::printf("%s: %zu inputs replayed\n", target->name, files.size());
  return 0;
}
