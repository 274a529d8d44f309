#include <cstdint>

// Started by firmware, the image answers EFI_UNSUPPORTED.
extern "C" uint32_t uefi_stub_entry() { return 0x80000003; }
