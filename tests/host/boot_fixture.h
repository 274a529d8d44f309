/*
 * Starts each test of the boot code with a fresh heap.
 */
#pragma once

#include <gmock/gmock.h>

#include "tests/host/boot.h"

class Boot : public testing::Test {
 protected:
  Boot() { reset_boot_heap(); }
};
