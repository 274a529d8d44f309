// The lengths of TPM events. Each is 0 where it cannot be worked out or does not fit in 32 bits.
#pragma once

#include <cstdint>

uint32_t sha1_event_length(const uint8_t* event);

// For a crypto-agile event; `header` is the first event of its log.
uint32_t tcg2_event_length(const uint8_t* event, const uint8_t* header);
