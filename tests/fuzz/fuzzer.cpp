#include "tests/fuzz/fuzzer.h"

#include <fstream>

// Puts the seeds into the corpus, the directory that comes last on the command line.
extern "C" int LLVMFuzzerInitialize(int* count, char*** arguments) {
  const std::filesystem::path corpus = (*arguments)[*count - 1];
  if (std::filesystem::is_directory(corpus)) {
    int number = 0;
    for (const Bytes& seed : seeds()) {
      std::ofstream(corpus / ("seed-" + std::to_string(++number)))
          << std::string(seed.begin(), seed.end());
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try_input({data, data + size});
  return 0;
}
