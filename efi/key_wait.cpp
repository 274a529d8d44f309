#include "efi/key_wait.h"

#include "efi/firmware.h"

namespace {

constexpr uint64_t timer_units_per_microsecond = 10;

struct CloseEvent {
  void operator()(Event event) const { boot_services().close_event(event); }
};

}  // namespace

Status wait_key_or_timeout(uint32_t microseconds, InputKey& key) {
  SimpleTextInput* input = firmware_system_table->con_in;
  if (input == nullptr) {
    return Status::unsupported;
  }

  BootServices& services = boot_services();
  Event timer = nullptr;
  if (const Status status = services.create_event(event_type_timer, 0, nullptr, nullptr, &timer);
      failed(status)) {
    return status;
  }
  const std::unique_ptr<OpaqueEvent, CloseEvent> owner(timer);
  if (const Status status = services.set_timer(timer, TimerDelay::relative,
                                               microseconds * timer_units_per_microsecond);
      failed(status)) {
    return status;
  }

  std::array events{input->wait_for_key, timer};
  uint32_t index = 0;
  if (const Status status = services.wait_for_event(events.size(), events.data(), &index);
      failed(status)) {
    return status;
  }
  return index == 0 ? input->read_key_stroke(input, &key) : Status::timeout;
}
