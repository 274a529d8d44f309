#pragma once

#include "efi/uefi/system_table.h"

// The PE entry point. Returns only if the boot has failed.
extern "C" Status uefi_stub_entry(Handle image_handle, SystemTable* system_table);
