// What liblzma refuses we refuse, and what we accept is the same bytes. The output has exactly the
// room that the input's first two bytes give, so the sanitizer sees any store past the bound.

#include "bytes.h"
#include "tests/common/image.h"
#include "tests/common/xz_oracle.h"
#include "tests/fuzz/fuzzer.h"
#include "tests/host/boot.h"

std::vector<Bytes> seeds() {
  const Bytes code = code_like_bytes(300);
  const Bytes far_match = code + Bytes(3700) + code;
  std::vector<Bytes> inputs;
  for (const Bytes& data : {code, random_bytes(40), far_match}) {
    // Without a check, damage to the data gets as far as the comparison.
    for (const XzSettings& settings :
         {XzSettings{}, XzSettings{.check = LZMA_CHECK_NONE, .dictionary_size = 4096},
          XzSettings{.branch_filter = 0, .check = LZMA_CHECK_NONE, .block_size = 2001}}) {
      inputs.push_back(little_endian(data.size(), 2) + xz_encode(data, settings));
    }
  }
  const Bytes run(200, 'a');
  const Bytes chunks = Bytes{1, 0, 0, 'x'} + lzma2_chunk(0xc0, run) + Bytes{2, 0, 0, 'x'} +
                       lzma2_chunk(0xa0, run) + lzma2_chunk(0xe0, run);
  inputs.push_back(little_endian(602, 2) + xz_stream_of(chunks, 602));
  return inputs;
}

void try_input(Bytes input) {
  if (input.size() < 2) {
    return;
  }
  const size_t room = load_le16(input.data());
  const auto stream = std::span(input).subspan(2);
  repair_xz_crcs(stream);

  reset_boot_heap();
  const Unpacked ours = unpack(stream, room);
  if (ours.error.find("not supported") != std::string::npos) {
    return;
  }
  std::optional<Bytes> expected = xz_decode(stream, room);
  check(ours.error.empty() == expected.has_value(), "we accept exactly what liblzma accepts");
  if (expected) {
    expected->resize(room);
    check(ours.output == expected, "the output is liblzma's");
  }
}
