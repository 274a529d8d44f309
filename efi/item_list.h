// Reading the comma-separated lists in option values.
#pragma once

#include "freestanding.h"

inline bool starts_with(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Steps over the prefix if it is there.
inline bool skip_prefix(const char*& text, const char* prefix) {
  const bool found = starts_with(text, prefix);
  text += found ? strlen(prefix) : 0;
  return found;
}

inline bool is_item_end(const char* text) { return *text == ',' || *text == '\0'; }

inline bool item_is(const char* item, const char* word) {
  return skip_prefix(item, word) && is_item_end(item);
}

// Behind the next comma, or at the list's end.
inline const char* next_item(const char* item) {
  const char* comma = strchr(item, ',');
  return comma != nullptr ? comma + 1 : item + strlen(item);
}
