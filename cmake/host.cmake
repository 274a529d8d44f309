# The toolchain for the tests. Clang, because the fuzzers need libFuzzer.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
