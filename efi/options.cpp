#include "efi/options.h"

#include "efi/characters.h"
#include "efi/command_line.h"
#include "efi/console.h"
#include "efi/item_list.h"
#include "efi/video_option.h"
#include "freestanding.h"

bool skip_initrd_flag = false;
bool no_virtual_map_flag = false;
bool disable_pci_dma_flag = false;
bool spare_efi_flag = false;

namespace {

void apply_efi_option(const char* words) {
  no_virtual_map_flag = option_list_has(words, "novamap");
  spare_efi_flag = false;
  if (option_list_has(words, "disable_early_pci_dma")) {
    disable_pci_dma_flag = true;
  }
  if (option_list_has(words, "no_disable_early_pci_dma")) {
    disable_pci_dma_flag = false;
  }
  if (option_list_has(words, "debug")) {
    message_level = message_level_debug;
  }
}

void apply_option(const char* name, const char* value) {
  if (strcmp(name, "quiet") == 0) {
    message_level = message_level_quiet;
  } else if (strcmp(name, "noinitrd") == 0) {
    skip_initrd_flag = true;
  } else if (strcmp(name, "efi") == 0 && value != nullptr) {
    apply_efi_option(value);
  } else if (strcmp(name, "video") == 0 && value != nullptr && skip_prefix(value, "efifb:")) {
    parse_video_option(value);
  }
}

}  // namespace

Status apply_command_line_options(const char* cmdline) {
  if (cmdline == nullptr) {
    return Status::success;
  }
  // Splitting writes into the text, and the kernel is to get it whole.
  const auto length = static_cast<uint32_t>(strnlen(cmdline, longest_command_line));
  Pool<char> copy;
  if (const Status status = allocate_pool(copy, length + 1); failed(status)) {
    return status;
  }
  memcpy(copy.get(), cmdline, length);
  copy.get()[length] = '\0';

  for (char* next = skip_whitespace(copy.get()); *next != '\0';) {
    char* name = nullptr;
    char* value = nullptr;
    next = split_next_argument(next, name, value);
    if (value == nullptr && strcmp(name, "--") == 0) {
      break;
    }
    apply_option(name, value);
  }
  return Status::success;
}

char* split_next_argument(char* text, char*& name, char*& value) {
  bool in_quotes = *text == '"';
  bool expects_closing_quote = in_quotes;
  name = in_quotes ? text + 1 : text;
  value = nullptr;

  char* end = name;
  for (; *end != '\0' && (in_quotes || !is_white_space(*end)); ++end) {
    if (*end == '=' && end != name && value == nullptr) {
      *end = '\0';
      value = end + 1;
    }
    if (*end == '"') {
      in_quotes = !in_quotes;
    }
  }

  if (value != nullptr && *value == '"') {
    ++value;
    expects_closing_quote = true;
  }
  if (expects_closing_quote && end[-1] == '"') {
    end[-1] = '\0';
  }
  if (*end != '\0') {
    *end++ = '\0';
  }
  return skip_whitespace(end);
}

bool option_list_has(const char* list, const char* word) {
  for (; *list != '\0'; list = next_item(list)) {
    if (item_is(list, word)) {
      return true;
    }
  }
  return false;
}

char* skip_whitespace(char* text) {
  while (is_white_space(*text)) {
    ++text;
  }
  return text;
}

bool spare_efi_flag_query() { return !spare_efi_flag; }
