// The build includes this first in code that runs before the global offset table is fixed up.
// What is hidden cannot lie in another module, so the compiler reaches it from the program counter.
#pragma once

#pragma GCC visibility push(hidden)
