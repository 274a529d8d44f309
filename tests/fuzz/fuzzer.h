// What every harness defines, and what it has to work with.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "tests/common/system.h"

// Sound inputs to start from.
std::vector<Bytes> seeds();

void try_input(Bytes input);

inline void check(bool condition, const char* rule) {
  if (!condition) {
    fprintf(stderr, "broken: %s\n", rule);
    abort();
  }
}
