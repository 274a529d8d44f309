#pragma once

#include "efi/uefi/system_table.h"

// Succeeds with a key, or ends in Status::timeout; Status::unsupported without a console input.
[[nodiscard]] Status wait_key_or_timeout(uint32_t microseconds, InputKey& key);
