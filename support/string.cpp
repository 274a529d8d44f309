// The standard string routines. No access is ever unaligned: the MMU may be off.

#include <cstdint>

#include "bytes.h"
#include "freestanding.h"

namespace {

using Word [[gnu::may_alias]] = uint32_t;

bool is_word_aligned(const void* pointer) { return address_of(pointer) % sizeof(Word) == 0; }

// Compares as unsigned bytes whether or not the compiler's char is signed, so 0x80 ranks above
// 0x7f.
int difference(char a, char b) { return static_cast<uint8_t>(a) - static_cast<uint8_t>(b); }

// Safe also where `to` overlaps `from` from below.
void copy_upwards(uint8_t* to, const uint8_t* from, size_t size) {
  const uint8_t* const end = from + size;
  // Ends once both pointers are aligned. If they differ modulo 4, as with addresses ending in 1
  // and 2, that never happens and this loop copies everything byte by byte.
  while (from != end && !(is_word_aligned(to) && is_word_aligned(from))) {
    *to++ = *from++;
  }
  // Compares what is left instead of moving `from` ahead, so the last one to three bytes fall to
  // the loop below.
  for (; static_cast<size_t>(end - from) >= sizeof(Word);
       to += sizeof(Word), from += sizeof(Word)) {
    *reinterpret_cast<Word*>(to) = *reinterpret_cast<const Word*>(from);
  }
  while (from != end) {
    *to++ = *from++;
  }
}

}  // namespace

extern "C" {

void* memcpy(void* to, const void* from, size_t size) {
  copy_upwards(static_cast<uint8_t*>(to), static_cast<const uint8_t*>(from), size);
  return to;
}

void* memmove(void* to, const void* from, size_t size) {
  auto* target = static_cast<uint8_t*>(to);
  const auto* source = static_cast<const uint8_t*>(from);
  // One unsigned test covers both directions. With `to` 0x10 below `from` the difference wraps to
  // 0xfffffff0 and copying upwards is right. With `to` 0x10 above and a size of 0x20 it is 0x10,
  // so the copy runs from the end, or it would overwrite source bytes not yet read.
  if (address_of(to) - address_of(from) >= size) {
    copy_upwards(target, source, size);
  } else {
    while (size-- != 0) {
      target[size] = source[size];
    }
  }
  return to;
}

void* memset(void* to, int value, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    static_cast<uint8_t*>(to)[i] = static_cast<uint8_t>(value);
  }
  return to;
}

int memcmp(const void* left, const void* right, size_t size) {
  const auto* a = static_cast<const char*>(left);
  const auto* b = static_cast<const char*>(right);
  for (size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) {
      return difference(a[i], b[i]);
    }
  }
  return 0;
}

void* memchr(const void* memory, int value, size_t size) {
  for (const auto* byte = static_cast<const uint8_t*>(memory); size != 0; ++byte, --size) {
    if (*byte == static_cast<uint8_t>(value)) {
      return const_cast<uint8_t*>(byte);
    }
  }
  return nullptr;
}

size_t strnlen(const char* text, size_t limit) {
  size_t length = 0;
  // The limit is tested first, so text[limit] is never read.
  while (length < limit && text[length] != '\0') {
    ++length;
  }
  return length;
}

size_t strlen(const char* text) { return strnlen(text, SIZE_MAX); }

int strncmp(const char* a, const char* b, size_t limit) {
  for (size_t i = 0; i < limit; ++i) {
    // Where the bytes are equal both are the terminator, and the difference is 0.
    if (a[i] != b[i] || a[i] == '\0') {
      return difference(a[i], b[i]);
    }
  }
  return 0;
}

int strcmp(const char* a, const char* b) { return strncmp(a, b, SIZE_MAX); }

char* strchr(const char* text, int character) {
  // The terminator counts as part of the text, so a search for '\0' finds it.
  return static_cast<char*>(memchr(text, character, strlen(text) + 1));
}

char* strrchr(const char* text, int character) {
  // Starts at the terminator; the test sees the index before the decrement, so index 0 is still
  // looked at.
  for (size_t i = strlen(text) + 1; i-- != 0;) {
    if (text[i] == static_cast<char>(character)) {
      return const_cast<char*>(text + i);
    }
  }
  return nullptr;
}

char* strstr(const char* text, const char* wanted) {
  const size_t length = strlen(wanted);
  // An empty `wanted` matches at once. Near the end of `text` strncmp stops at the terminator, so
  // it reads nothing behind it.
  for (; strncmp(text, wanted, length) != 0; ++text) {
    if (*text == '\0') {
      return nullptr;
    }
  }
  return const_cast<char*>(text);
}
}
