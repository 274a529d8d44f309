// The few arguments of the command line that the stub acts on itself.
#pragma once

#include "efi/uefi/base.h"

extern bool skip_initrd_flag;
extern bool no_virtual_map_flag;
extern bool disable_pci_dma_flag;
extern bool spare_efi_flag;

// Sets the flags above, message_level and video_request. `cmdline` may be null.
[[nodiscard]] Status apply_command_line_options(const char* cmdline);

// Cuts the argument at `text` into a name and a value (null without a '='), without their quotes,
// and returns the next argument.
char* split_next_argument(char* text, char*& name, char*& value);

// Whether `word` is a whole item of a comma-separated list.
bool option_list_has(const char* list, const char* word);

char* skip_whitespace(char* text);

// True while spare_efi_flag is clear.
bool spare_efi_flag_query();
