#pragma once

#include <cstdint>

enum class SecureBoot : uint32_t { unknown = 1, disabled = 2, enabled = 3 };

// Also "disabled" in setup mode, and where a first-stage boot loader does not validate images.
[[nodiscard]] SecureBoot get_secure_boot_state();
