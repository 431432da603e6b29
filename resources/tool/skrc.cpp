// skrc: compiles the resource sources into the resource file.
//   skrc -o OUTPUT SOURCE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rc_compile.h"

int main(int argc, char** argv) {
  std::string output;
  std::vector<rc::Source> sources;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
      continue;
    }
    std::ifstream in(a, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "skrc: cannot read %s\n", a.c_str());
      return 1;
    }
    // Read in binary, so carriage returns stay in the text; the compiler skips them as blanks.
    sources.push_back({a, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  if (output.empty()) {
    std::fprintf(stderr, "usage: skrc -o OUTPUT SOURCE...\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!rc::Compile(sources, &bytes, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The bytes go to a temporary file that is renamed over the output only once it is complete, so
  // a failed write leaves an earlier output as it was.
  std::string tmp = output + ".tmp";
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test, because buffered bytes may fail only when they are flushed.
  out.close();
  if (!out || std::rename(tmp.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "skrc: cannot write %s\n", output.c_str());
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
