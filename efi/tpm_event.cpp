#include "efi/tpm_event.h"

#include <algorithm>
#include <optional>

#include "bytes.h"
#include "efi/uefi/tcg.h"
#include "freestanding.h"

namespace {

uint32_t length_or_zero(uint64_t length) {
  return length <= UINT32_MAX ? static_cast<uint32_t>(length) : 0;
}

bool is_spec_id_event(const uint8_t* event) {
  return load_le32(event + sha1_event::pcr_index) == 0 &&
         load_le32(event + sha1_event::type) == spec_id_event::type_no_action &&
         std::all_of(event + sha1_event::digest, event + sha1_event::data_size,
                     [](uint8_t byte) { return byte == 0; }) &&
         memcmp(event + sha1_event::data, spec_id_event::signature.data(),
                spec_id_event::signature.size()) == 0;
}

std::optional<uint16_t> digest_size(const uint8_t* header, uint16_t algorithm) {
  const uint8_t* entry = header + spec_id_event::algorithms;
  for (uint32_t left = load_le32(header + spec_id_event::algorithm_count); left != 0; --left) {
    if (load_le16(entry) == algorithm) {
      return load_le16(entry + sizeof algorithm);
    }
    entry += spec_id_event::algorithm_entry_size;
  }
  return std::nullopt;
}

}  // namespace

uint32_t sha1_event_length(const uint8_t* event) {
  return length_or_zero(uint64_t{load_le32(event + sha1_event::data_size)} + sha1_event::data);
}

uint32_t tcg2_event_length(const uint8_t* event, const uint8_t* header) {
  const uint32_t digest_count = load_le32(event + agile_event::digest_count);
  if (!is_spec_id_event(header) || digest_count == 0 ||
      digest_count != load_le32(header + spec_id_event::algorithm_count)) {
    return 0;
  }

  uint32_t length = agile_event::digests;
  for (uint32_t i = 0; i < digest_count; ++i) {
    const auto size = digest_size(header, load_le16(event + length));
    length = size ? length_or_zero(uint64_t{length} + sizeof(uint16_t) + *size) : 0;
    if (length == 0) {
      return 0;
    }
  }

  const uint32_t data_size = load_le32(event + length);
  if (data_size == 0 && load_le32(event + agile_event::type) == 0) {
    return 0;
  }
  return length_or_zero(uint64_t{length} + sizeof data_size + data_size);
}
