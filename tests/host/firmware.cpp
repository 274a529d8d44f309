/*
 * Plays the UEFI firmware, the processor and the kernel's entry for the stub, inside an ordinary
 * host process. The constructor fills the service tables with functions of Services, which reach
 * the current Firmware through the global self, so an object must exist before a service is
 * called. Each call through a table is first logged by enter, which may answer with a planned
 * failure, and then acts on the pools, pages, files and devices kept in the object. Memory lies at
 * fixed low addresses and is poisoned for AddressSanitizer except while handed out. boot runs the
 * stub until it returns an error or throws HandOver, and a broken rule ends in an exception from
 * require.
 */
#include "tests/host/firmware.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "bytes.h"
#include "cpu.h"
#include "efi/console.h"
#include "efi/entry.h"
#include "efi/firmware.h"
#include "efi/options.h"
#include "efi/placement.h"
#include "efi/runtime_map.h"
#include "efi/video_option.h"
#include "freestanding.h"
#include "handover.h"

namespace {

// The pool follows the RAM directly, so that one mapping and one range check cover both.
constexpr uint32_t pool_zone = Firmware::ram + Firmware::ram_size;
constexpr uint32_t pool_zone_size = 0x1000000;
// Fills memory as it is handed out, so that code counting on zeroed memory shows itself.
constexpr uint8_t junk = 0xa5;

// The services are plain function pointers without a context argument and find their state here.
// The newest Firmware takes it over.
Firmware* self = nullptr;

// Handles and events are just distinct addresses.
char identities[5];
const auto image_handle = reinterpret_cast<Handle>(&identities[0]);
const auto volume_handle = reinterpret_cast<Handle>(&identities[1]);
const auto other_handle = reinterpret_cast<Handle>(&identities[2]);
const auto key_event = reinterpret_cast<Event>(&identities[3]);
const auto timer_event = reinterpret_cast<Event>(&identities[4]);

// The exception passes up through the stub to the test, because boot catches HandOver only.
void require(bool condition, const char* rule) {
  if (!condition) {
    throw std::logic_error(std::string("firmware: ") + rule);
  }
}

// Addresses are handled as 32-bit numbers, so the memory must sit at a fixed low place.
// MAP_FIXED_NOREPLACE makes the mapping fail rather than overwrite something already there.
void map_memory_once() {
  constexpr uint32_t size = Firmware::ram_size + pool_zone_size;
  // Static, so the mapping is made once per process and serves one Firmware after another.
  static void* const memory = [] {
    void* start = mmap(pointer_to(Firmware::ram), size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASAN_POISON_MEMORY_REGION(pointer_to(Firmware::ram), size);
    return start;
  }();
  require(memory != MAP_FAILED, "its addresses must be free on this host");
}

// Regions elsewhere serve for arithmetic only.
bool is_backed(uint64_t address, uint64_t size) {
  return address >= Firmware::ram && address + size <= pool_zone + pool_zone_size;
}

void hand_out(uint64_t address, uint64_t size) {
  if (is_backed(address, size)) {
    // Must come before the fill, which would otherwise be reported as an access to poisoned
    // memory.
    ASAN_UNPOISON_MEMORY_REGION(pointer_to(address), size);
    memset(pointer_to(address), junk, size);
  }
}

void take_back(uint64_t address, uint64_t size) {
  if (is_backed(address, size)) {
    ASAN_POISON_MEMORY_REGION(pointer_to(address), size);
  }
}

// The end is exclusive: the first address after the region.
uint64_t end_of(const MemoryDescriptor& region) {
  return region.physical_start + region.number_of_pages * page_size;
}

// Fills a caller's buffer in the manner of most services.
Status deliver(const void* data, uint32_t size, uint32_t* room, void* buffer) {
  // The needed size is stored in either case, so a caller with too little room learns what to ask
  // for: 10 bytes offered for 24 leave 24 in room and nothing copied.
  if (std::exchange(*room, size) < size) {
    return Status::buffer_too_small;
  }
  std::copy_n(static_cast<const uint8_t*>(data), size, static_cast<uint8_t*>(buffer));
  return Status::success;
}

}  // namespace

Guid guid_of(const char* text) {
  Guid guid{};
  uint8_t* rest = guid.rest.data();
  // Three numbers and eight single bytes; a shorter text converts fewer fields and throws.
  require(sscanf(text, "%8x-%4hx-%4hx-%2hhx%2hhx-%2hhx%2hhx%2hhx%2hhx%2hhx%2hhx", &guid.first,
                 &guid.second, &guid.third, rest, rest + 1, rest + 2, rest + 3, rest + 4, rest + 5,
                 rest + 6, rest + 7) == 11,
          "a GUID has eleven fields");
  return guid;
}

// A size that is not a multiple of the page size is rounded down.
MemoryDescriptor free_memory(uint64_t start, uint64_t size) {
  return {MemoryType::conventional, start, 0, size / page_size, 0xf};
}

MemoryDescriptor runtime_memory(uint64_t start, uint64_t size) {
  return {MemoryType::runtime_services_data, start, 0, size / page_size, 1ULL << 63 | 0xf};
}

// The bodies behind the service tables. They have the signatures of the table slots, and serve
// stands between each of them and the stub.
struct Services {
  // A release counts even where it is made to fail: the stub can do no more than ask.
  template <Service service, auto body, typename... Arguments>
  static Status serve(Arguments... arguments) {
    constexpr bool is_release = service == Service::free_pages || service == Service::free_pool ||
                                service == Service::close || service == Service::close_event;
    // Logs the call even when it is about to fail. With a failure planned, an ordinary body is not
    // run at all, while a release does its work and still reports the failure.
    const Status injected = self->enter(service);
    const Status status = is_release || !failed(injected) ? body(arguments...) : injected;
    return failed(injected) ? injected : status;
  }
// One word names both the Service enumerator and the body, so the two must be spelled alike.
#define SERVICE(name) Services::serve<Service::name, Services::name>

  // Searches the current map from its last region back and takes the top of the first free one
  // with room. With AllocateType::address the place is given and only has to lie within a free
  // region. Zero pages are never found.
  static Status allocate_pages(AllocateType how, MemoryType type, uint32_t pages,
                               uint64_t* address) {
    require(type == MemoryType::loader_data && *address >> 32 == 0, "pages are low loader data");
    const uint64_t size = uint64_t{pages} * page_size;
    const auto map = self->memory_map();
    for (auto region = map.rbegin(); region != map.rend() && size != 0; ++region) {
      // The address passed in is the highest byte allowed, hence the one added: 0x1fffff permits
      // an end at 0x200000.
      const uint64_t limit = std::min(end_of(*region), align_down(*address + 1, page_size));
      const uint64_t start = how == AllocateType::address ? *address : limit - size;
      // The middle test catches wrapping: with 0x4000 bytes wanted below a limit of 0x3000, start
      // becomes a huge number that passes the other two tests.
      if (region->type == MemoryType::conventional && start >= region->physical_start &&
          start < end_of(*region) && start + size <= end_of(*region)) {
        require(start % page_size == 0 && start + size <= 1ULL << 32, "whole pages below 4 GiB");
        self->pages_held[start] = size;
        // Each change to the map makes keys given out earlier stale, which exit_boot_services
        // checks.
        ++self->map_key_;
        hand_out(start, size);
        *address = start;
        return Status::success;
      }
    }
    return how == AllocateType::address ? Status::not_found : Status::out_of_resources;
  }

  // Part of an allocation may be freed: of held pages 0 to 4, freeing page 1 leaves page 0 and
  // pages 2 to 4 as two entries. The range must lie within a single entry, even if two entries
  // touch.
  static Status free_pages(uint64_t address, uint32_t pages) {
    auto& held = self->pages_held;
    const uint64_t end = address + uint64_t{pages} * page_size;
    const auto run = std::ranges::find_if(held, [&](const auto& entry) {
      return entry.first <= address && end <= entry.first + entry.second;
    });
    require(run != held.end() && pages != 0 && address % page_size == 0, "free only held pages");
    // Copied before the erase, which ends the life of the entry.
    const auto [start, size] = *run;
    held.erase(run);
    if (start != address) {
      held[start] = address - start;
    }
    if (end != start + size) {
      held[end] = start + size - end;
    }
    ++self->map_key_;
    take_back(address, end - address);
    self->journal.push_back("free " + std::to_string(pages) + " pages");
    return Status::success;
  }

  static Status get_memory_map(uint32_t* size, MemoryDescriptor* buffer, uint32_t* key,
                               uint32_t* descriptor_size, uint32_t* version) {
    Bytes map;
    for (const MemoryDescriptor& region : self->memory_map()) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(&region);
      map.insert(map.end(), bytes, bytes + sizeof region);
      // Stretches or cuts the record just added to the reported descriptor size and pads it with
      // 0xee. A caller that steps by its own sizeof goes astray, and set_virtual_address_map looks
      // for the padding.
      map.resize(map.size() - sizeof region + std::max<size_t>(self->descriptor_size, 8), 0xee);
    }
    *descriptor_size = self->descriptor_size;
    *version = 1;
    *key = self->map_key_;
    return deliver(map.data(), map.size(), size, buffer);
  }

  static Status allocate_pool(MemoryType type, uint32_t size, void** buffer) {
    if (size > Firmware::largest_pool_block) {
      return Status::out_of_resources;
    }
    *buffer = self->allocate(size);
    // free_pool gets no size from its caller and takes it from here; the type goes into the memory
    // map.
    self->pools_[address_of(*buffer)] = {size, type};
    ++self->map_key_;
    return Status::success;
  }

  static Status free_pool(void* buffer) {
    // Taking the entry out makes a second release of the same block come back empty.
    const auto block = self->pools_.extract(address_of(buffer));
    require(!block.empty(), "free a pool block once, and nothing else");
    require(std::ranges::count(self->tables_, buffer, &ConfigurationTable::vendor_table) == 0,
            "withdraw a table before freeing it");
    const uint32_t size = block.mapped().size;
    // The contents are copied for the tests while the block is still readable; take_back below
    // ends that.
    self->freed_pools.emplace_back(pointer_to(block.key()), pointer_to(block.key() + size));
    self->journal.push_back("free " + std::to_string(size) + " bytes");
    ++self->map_key_;
    // Poison works in units of eight bytes, so a block of 13 is closed up to 16.
    take_back(block.key(), align_up(size, 8));
    return Status::success;
  }

  static Status create_event(uint32_t type, uint32_t, void* notify, void*, Event* event) {
    require(type == 0x80000000 && notify == nullptr, "plain timers only");
    // Counts timers and open files together; close_event and close count down again.
    ++self->things_open;
    *event = timer_event;
    return Status::success;
  }

  static Status set_timer(Event event, TimerDelay delay, uint64_t time) {
    require(event == timer_event && static_cast<int>(delay) == 2, "relative timers only");
    self->timer_setting = time;
    return Status::success;
  }

  // Returns at once with the event that would fire: the key if pressed, else the timer. For {key,
  // timer} without a key the index is 1. If the awaited event is not in the list, or no timer was
  // set, it throws where real firmware would hang.
  static Status wait_for_event(uint32_t count, Event* events, uint32_t* index) {
    *index =
        std::find(events, events + count, self->key_is_pressed ? key_event : timer_event) - events;
    require(*index < count && self->timer_setting != 0, "this wait would never end");
    return Status::success;
  }

  static Status close_event(Event event) {
    require(event == timer_event && self->things_open-- != 0, "close an event once");
    return Status::success;
  }

  // A null handle means any handle, and the first match in the order of protocols wins.
  static Status handle_protocol(Handle handle, const Guid* guid, void** interface) {
    for (const auto& protocol : self->protocols()) {
      if ((handle == nullptr || protocol.handle == handle) && protocol.guid == *guid) {
        *interface = protocol.interface;
        return Status::success;
      }
    }
    return handle != nullptr ? Status::unsupported : Status::not_found;
  }

  static Status locate_protocol(const Guid* guid, void*, void** interface) {
    // Calls the body directly, so the log shows one locate_protocol and no handle_protocol.
    return handle_protocol(nullptr, guid, interface);
  }

  static Status locate_handle(LocateSearchType, const Guid* guid, void*, uint32_t* size,
                              Handle* buffer) {
    std::vector<Handle> handles;
    for (const auto& protocol : self->protocols()) {
      if (protocol.guid == *guid) {
        handles.push_back(protocol.handle);
      }
    }
    return handles.empty() ? Status::not_found
                           : deliver(handles.data(), handles.size() * sizeof(Handle), size, buffer);
  }

  // Only the exact 24 bytes match. The path then moves on by 20 bytes to the last four, which
  // start with the 0x7f that load_file asks for.
  static Status locate_device_path(const Guid*, const DevicePath** path, Handle* handle) {
    if (!self->initrd || memcmp(*path,
                                "\x04\x03\x14\x00\x27\xe4\x68\x55\xfc\x68\x3d\x4f\xac\x74\xca\x55"
                                "\x52\x31\xcc\x68\x7f\xff\x04\x00",
                                24) != 0) {
      return Status::not_found;
    }
    *path += 20 / sizeof(DevicePath);
    *handle = other_handle;
    return Status::success;
  }

  static Status load_file(LoadFile2*, const DevicePath* path, bool boot_policy, uint32_t* size,
                          void* buffer) {
    require(path->type == 0x7f && !boot_policy, "Load File 2 takes the rest of the path");
    // A call with too little room only reports the size, so a loader asks first and then loads
    // into a buffer that fits.
    return deliver(self->initrd->data(), self->initrd->size(), size, buffer);
  }

  static Status install_configuration_table(const Guid* guid, void* table) {
    self->install(*guid, table);
    if (table == nullptr) {
      // Journalled like the releases, so a test can see that a table is withdrawn before its
      // memory is freed.
      self->journal.push_back("withdraw");
    }
    return Status::success;
  }

  static Status exit_boot_services(Handle image, uint32_t key) {
    require(image == image_handle, "the exit takes the image's handle");
    // The list is emptied by the first attempt. That attempt then fails on its stale key, and a
    // second one with a fresh map can succeed.
    for (const MemoryDescriptor& region : std::exchange(self->regions_added_at_exit, {})) {
      self->regions.push_back(region);
      ++self->map_key_;
    }
    self->has_exited_ = key == self->map_key_;
    // Bit 7 is set by a successful exit only; a failed one leaves the register as it was.
    self->cpsr |= self->has_exited_ ? 0x80 : 0;
    return self->has_exited_ ? Status::success : Status::invalid_parameter;
  }

  static Status stall(uint32_t microseconds) {
    self->journal.push_back("stall " + std::to_string(microseconds));
    return Status::success;
  }

  static Status set_virtual_address_map(uint32_t size, uint32_t descriptor_size, uint32_t version,
                                        MemoryDescriptor* map) {
    require(self->has_exited_ && !self->virtual_map, "set the virtual map once, after the exit");
    require(descriptor_size == self->descriptor_size && version == 1, "descriptors as reported");
    // Done before the entries are read, so that even an empty map counts as set and a second call
    // throws.
    self->virtual_map.emplace();
    for (uint32_t offset = 0; offset < size; offset += descriptor_size) {
      const uint8_t* entry = reinterpret_cast<uint8_t*>(map) + offset;
      // get_memory_map pads with 0xee, so this byte is missing if only the known fields were
      // copied. It needs a descriptor size larger than the structure.
      require(entry[descriptor_size - 1] == 0xee, "copy descriptors whole");
      self->virtual_map->push_back(*reinterpret_cast<const MemoryDescriptor*>(entry));
    }
    return Status::success;
  }

  static Status get_variable(const char16_t* name, const Guid* vendor, uint32_t* attributes,
                             uint32_t* size, void* data) {
    const auto variable = self->variables.find(name);
    // The vendor follows from the first letter of the name. A known name under the wrong vendor is
    // as absent as an unknown one.
    if (variable == self->variables.end() ||
        *vendor != guid_of(name[0] == 'M' ? "605DAB50-E046-4300-ABB6-3DD810DD8B23"
                                          : "8BE4DF61-93CA-11D2-AA0D-00E098032B8C")) {
      return Status::not_found;
    }
    if (attributes != nullptr) {
      *attributes = variable->second.attributes;
    }
    return deliver(variable->second.value.data(), variable->second.value.size(), size, data);
  }

  static Status output_string(SimpleTextOutput*, const char16_t* text) {
    // The units of each call are kept as they came, while the plain text drops carriage returns
    // and shows a question mark per unit outside ASCII, thus two for a surrogate pair.
    for (const char16_t unit : self->console_calls.emplace_back(text)) {
      self->console += unit == '\r' ? "" : std::string(1, unit < 0x80 ? unit : '?');
    }
    // Consoles do allocate.
    ++self->map_key_;
    return Status::success;
  }

  static Status read_key_stroke(SimpleTextInput*, InputKey* key) {
    require(self->key_is_pressed, "read a key only when there is one");
    *key = {0, 'k'};
    return Status::success;
  }

  // Null contents mark the root of the volume. Slots left null belong to services that are not
  // provided.
  static File* new_file(const Bytes* contents) {
    ++self->things_open;
    const File services{1,       SERVICE(open), SERVICE(close), nullptr,          SERVICE(read),
                        nullptr, nullptr,       nullptr,        SERVICE(get_info)};
    return &self->open_files_.emplace_back(Firmware::OpenFile{services, contents});
  }

  // A closed file keeps its entry and is only marked, so later use is noticed here.
  static Firmware::OpenFile& checked(File* file) {
    auto& open_file = *static_cast<Firmware::OpenFile*>(file);
    require(open_file.is_open, "a closed file is gone");
    return open_file;
  }

  static Status open_volume(SimpleFileSystem*, File** root) {
    *root = new_file(nullptr);
    return Status::success;
  }

  static Status open(File* volume, File** file, const char16_t* name, uint64_t mode, uint64_t) {
    require(checked(volume).contents == nullptr && mode == 1, "open on the volume, to read");
    // The name is recorded before the search, so attempts at missing files show as well.
    const auto found = self->files.find(self->names_opened.emplace_back(name));
    if (found == self->files.end()) {
      return Status::not_found;
    }
    *file = new_file(&found->second);
    return Status::success;
  }

  static Status close(File* file) {
    checked(file).is_open = false;
    --self->things_open;
    return Status::success;
  }

  static Status get_info(File* file, const Guid*, uint32_t* size, void* buffer) {
    FileInfo info{};
    // A test can make the file claim a size other than that of its contents. Calling this on the
    // volume is not allowed for, since that has no contents.
    info.file_size = self->claimed_file_size.value_or(checked(file).contents->size());
    return deliver(&info, sizeof info, size, buffer);
  }

  // Never more than a little at a time.
  static Status read(File* handle, uint32_t* size, void* buffer) {
    // A file of 10000 bytes asked for whole arrives as 4097, 4097 and 1806, so the caller has to
    // loop. At the end the size is 0 and the status still success.
    auto& file = checked(handle);
    *size = std::min<size_t>({*size, 0x1001, file.contents->size() - file.position});
    std::copy_n(file.contents->begin() + file.position, *size, static_cast<uint8_t*>(buffer));
    file.position += *size;
    return Status::success;
  }

  // Tells by its bytes which algorithm was asked for.
  static Status get_rng(Rng*, const Guid* algorithm, uint32_t size, uint8_t* buffer) {
    require(algorithm == nullptr || *algorithm == guid_of("E43176D7-B6E8-4827-B784-7FFDC4B68561"),
            "no such algorithm");
    memset(buffer, algorithm != nullptr ? 'r' : 'd', size);
    return Status::success;
  }

  static Status get_event_log(Tcg2*, EventLogFormat format, uint64_t* start, uint64_t* last_entry,
                              uint8_t* truncated) {
    // Checked first because the lookups below would create a missing entry, and protocols offers
    // the TPM as soon as there is one.
    if (!self->event_logs.contains(format)) {
      return Status::invalid_parameter;
    }
    *start = self->event_logs[format].start;
    *last_entry = self->event_logs[format].last_entry;
    *truncated = 1;
    return Status::success;
  }

  // Takes a protocol pointer or a controller handle: protocols uses the address of the Pci for
  // both, so the PciIo part must lie at its start.
  static Firmware::Pci& pci(void* interface) { return *static_cast<Firmware::Pci*>(interface); }

  static Status get_location(PciIo* io, uint32_t* segment, uint32_t* bus, uint32_t* device,
                             uint32_t* function) {
    *segment = *device = *function = 1;
    *bus = pci(io).device.bus;
    return Status::success;
  }

  static Status pci_read(PciIo* io, PciIo::Width, uint32_t offset, uint32_t count, void* word) {
    require(count == 1 && (offset == 4 || offset == 10), "the command and the class only");
    *static_cast<uint16_t*>(word) = offset == 4 ? pci(io).device.command : pci(io).device.kind;
    return Status::success;
  }

  static Status pci_write(PciIo* io, PciIo::Width, uint32_t offset, uint32_t count, void* word) {
    require(count == 1 && offset == 4, "write the command only");
    // The write is only journalled; a later read still gives the command the device was added
    // with.
    self->journal.push_back("command " + std::to_string(pci(io).number) + " = " +
                            hex(*static_cast<uint16_t*>(word)));
    return Status::success;
  }

  static Status disconnect_controller(Handle controller, Handle driver, Handle child) {
    require(driver == nullptr && child == nullptr, "disconnect every driver");
    self->journal.push_back("disconnect " + std::to_string(pci(controller).number));
    ++self->map_key_;
    return Status::success;
  }

  static Status query_mode(GraphicsOutput* output, uint32_t number, uint32_t* size,
                           GraphicsModeInfo** info) {
    *size = sizeof **info;
    // Called directly, so the allocation is neither logged nor open to a planned failure. The
    // block counts as held until the stub frees it.
    allocate_pool(MemoryType::loader_data, *size, reinterpret_cast<void**>(info));
    **info = static_cast<Firmware::Graphics*>(output)->display.modes.at(number);
    return Status::success;
  }

  static Status set_mode(GraphicsOutput* output, uint32_t number) {
    // The mode structure is what the stub reads, so number and description change together. An
    // unknown number throws from at.
    output->mode->mode = number;
    output->mode->info = &static_cast<Firmware::Graphics*>(output)->display.modes.at(number);
    return Status::success;
  }
};

Firmware::Firmware() : next_pool_(pool_zone) {
  map_memory_once();
  // Set before the allocation below; from here on the services act on this object.
  self = this;

  BootServices& boot = boot_services_;
  boot.allocate_pages = SERVICE(allocate_pages);
  boot.free_pages = SERVICE(free_pages);
  boot.get_memory_map = SERVICE(get_memory_map);
  boot.allocate_pool = SERVICE(allocate_pool);
  boot.free_pool = SERVICE(free_pool);
  boot.create_event = SERVICE(create_event);
  boot.set_timer = SERVICE(set_timer);
  boot.wait_for_event = SERVICE(wait_for_event);
  boot.close_event = SERVICE(close_event);
  boot.handle_protocol = SERVICE(handle_protocol);
  boot.locate_handle = SERVICE(locate_handle);
  boot.locate_device_path = SERVICE(locate_device_path);
  boot.install_configuration_table = SERVICE(install_configuration_table);
  boot.exit_boot_services = SERVICE(exit_boot_services);
  boot.stall = SERVICE(stall);
  boot.disconnect_controller = SERVICE(disconnect_controller);
  boot.locate_protocol = SERVICE(locate_protocol);
  runtime_services_.set_virtual_address_map = SERVICE(set_virtual_address_map);
  runtime_services_.get_variable = SERVICE(get_variable);
  input_ = {nullptr, SERVICE(read_key_stroke), key_event};
  output_ = {nullptr, SERVICE(output_string)};
  file_system_ = {1, SERVICE(open_volume)};
  load_file_.load_file = SERVICE(load_file);
  rng_ = {nullptr, SERVICE(get_rng)};
  tpm_ = {nullptr, SERVICE(get_event_log)};
  image.device_handle = volume_handle;

  // Built in the low memory because the stub gets its address. It has no entry in pools_, so it
  // appears neither in the memory map nor among the loose blocks.
  system_table = new (allocate(sizeof(SystemTable))) SystemTable{};
  memcpy(&system_table->header.signature, "IBI SYST", 8);
  system_table->con_in = &input_;
  system_table->con_out = &output_;
  system_table->runtime_services = &runtime_services_;
  system_table->boot_services = &boot_services_;

  // These globals outlive a Firmware, so they are set back here or one test would leak into the
  // next.
  firmware_system_table = system_table;
  message_level = 7;
  video_request = {};
  skip_initrd_flag = no_virtual_map_flag = disable_pci_dma_flag = spare_efi_flag = false;
  keep_identity_runtime_map = false;
}

// Poisons everything handed out, so pointers kept from this object are caught while the next one
// runs. The mapping itself stays.
Firmware::~Firmware() {
  for (const auto& [address, size] : pages_held) {
    take_back(address, size);
  }
  take_back(pool_zone, next_pool_ - pool_zone);
}

// Addresses only move up and are not used again, so a freed block stays poisoned until the object
// ends.
void* Firmware::allocate(uint32_t size) {
  const uint32_t address = next_pool_;
  // At least 64 poisoned bytes follow each block to catch overruns: a block of exactly one page
  // takes two.
  next_pool_ += align_up(size + 64, page_size);
  require(is_backed(address, size), "out of pool");
  hand_out(address, size);
  return pointer_to(address);
}

// For data the stub may read but not free: the block is not entered in pools_, so free_pool would
// throw.
uint32_t Firmware::place(const Bytes& bytes) {
  void* memory = allocate(bytes.size());
  std::ranges::copy(bytes, static_cast<uint8_t*>(memory));
  return address_of(memory);
}

// Unlike place, this registers the block, so the stub may free it.
void* Firmware::place_in_pool(const Bytes& bytes) {
  const uint32_t address = place(bytes);
  pools_[address] = {static_cast<uint32_t>(bytes.size()), MemoryType::acpi_reclaim};
  return pointer_to(address);
}

void Firmware::set_load_options(std::u16string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // In bytes, and no closing zero is added, so the stub has to go by the size.
  image.load_options_size = 2 * text.size();
  image.load_options = pointer_to<char16_t>(place({bytes, bytes + image.load_options_size}));
}

void Firmware::install(const Guid& guid, void* table) {
  // An old entry with this GUID goes first, so a GUID appears once at most, and a null table just
  // removes it.
  std::erase_if(tables_, [&](const auto& entry) { return entry.vendor_guid == guid; });
  if (table != nullptr) {
    tables_.push_back({guid, table});
  }
  // Set again after each change, since a growing vector moves its entries.
  system_table->configuration_table = tables_.data();
  system_table->number_of_table_entries = tables_.size();
}

void Firmware::install(const Guid& guid, const Bytes& table) {
  install(guid, pointer_to<void>(place(table)));
}

void Firmware::add(const Display& display) {
  Graphics& device = displays_.emplace_back(
      Graphics{{SERVICE(query_mode), SERVICE(set_mode), nullptr, nullptr}, display, {}});
  // Points into the object itself, so it is set after the move into displays_, whose elements must
  // then stay in place.
  device.mode = &device.state;
  device.state.max_mode = display.modes.size();
  device.state.frame_buffer_base = display.base;
  Services::set_mode(&device, display.current);
}

void Firmware::add(const PciDevice& device) {
  // The number is the count of devices added before, so the first is 0; the journal uses it.
  Pci& io = pci_devices_.emplace_back(Pci{{}, device, pci_devices_.size()});
  io.pci_read = SERVICE(pci_read);
  io.pci_write = SERVICE(pci_write);
  io.get_location = SERVICE(get_location);
}

// Built anew for each lookup, so a test can switch devices on or off at any time. The order
// matters: a search without a handle finds the display that was added first.
std::vector<Firmware::Protocol> Firmware::protocols() {
  std::vector<Protocol> all{{image_handle, LoadedImage::guid(), &image},
                            {volume_handle, SimpleFileSystem::guid(), &file_system_},
                            {other_handle, LoadFile2::guid(), &load_file_}};
  if (has_rng) {
    all.push_back({other_handle, Rng::guid(), &rng_});
  }
  if (!event_logs.empty()) {
    all.push_back({other_handle, Tcg2::guid(), &tpm_});
  }
  for (Graphics& device : displays_) {
    const auto handle = reinterpret_cast<Handle>(&device);
    all.push_back({handle, GraphicsOutput::guid(), &device});
    if (device.display.is_console) {
      all.push_back({handle, guid_of("D3B36F2C-D551-11D4-9A46-0090273FC14D"), nullptr});
    }
  }
  for (Pci& device : pci_devices_) {
    all.push_back({reinterpret_cast<Handle>(&device), PciIo::guid(), &device});
  }
  return all;
}

void Firmware::fail(Service service, Status status, size_t skip, size_t times) {
  while (times-- != 0) {
    // With 2 calls made, skip 1 and times 2, the indexes 4 and 3 are marked. The next call passes
    // and the two after it fail.
    failures_[{service, count(service) + skip + times}] = status;
  }
}

Status Firmware::enter(Service service) {
  // Depends on the order of the enumerators: those from set_virtual_address_map on remain usable
  // after the exit.
  require(!has_exited_ || service >= Service::set_virtual_address_map, "boot services are gone");
  // Both lookups precede the push_back below, so calls are numbered from 0. A failure planned by
  // overall number goes before one planned by service.
  const Status by_number = failures_by_number_[calls.size()];
  const Status by_service = failures_[{service, count(service)}];
  calls.push_back(service);
  return failed(by_number) ? by_number : by_service;
}

Status Firmware::boot() {
  // The constructor has set it for direct tests of single functions; here the stub has to take it
  // from its argument.
  firmware_system_table = nullptr;
  try {
    // The call ends in one of two ways: a returned error, or the HandOver that uefi_handover_entry
    // throws in place of starting a kernel.
    const Status status = uefi_stub_entry(image_handle, system_table);
    require(failed(status) && !has_exited_, "return with an error only, and before the exit");
    return status;
  } catch (const HandOver& arguments) {
    require(has_exited_, "hand over after the exit");
    hand_over = arguments;
    return Status::success;
  }
}

size_t Firmware::count(Service service) const { return std::ranges::count(calls, service); }

void* Firmware::table(const Guid& guid) const {
  const auto entry = std::ranges::find(tables_, guid, &ConfigurationTable::vendor_guid);
  return entry != tables_.end() ? entry->vendor_table : nullptr;
}

// Empty if the table is not installed. A table that was placed outside pools_ makes at throw.
Bytes Firmware::table_block(const Guid& guid, MemoryType type) const {
  const uint32_t address = address_of(table(guid));
  if (address == 0) {
    return {};
  }
  require(pools_.at(address).type == type, "this table is in memory of another type");
  return {pointer_to(address), pointer_to(address + pools_.at(address).size)};
}

// The sizes of blocks neither freed nor installed as a table, which is what the stub has left
// behind.
std::vector<uint32_t> Firmware::loose_pools() const {
  std::vector<uint32_t> sizes;
  for (const auto& [address, block] : pools_) {
    if (std::ranges::count(tables_, pointer_to<void>(address), &ConfigurationTable::vendor_table) ==
        0) {
      sizes.push_back(block.size);
    }
  }
  return sizes;
}

// Cuts each region around the pages held in it: pages 0 to 9 with 3 and 4 held become free 0 to 2,
// loader data 3 to 4 and free 5 to 9. This relies on pages_held being in ascending order.
std::vector<MemoryDescriptor> Firmware::memory_map() const {
  std::vector<MemoryDescriptor> map;
  const auto add = [&map](MemoryDescriptor region, MemoryType type, uint64_t start, uint64_t end) {
    // Leaves out empty pieces, as when held pages start or end a region.
    if (end > start) {
      map.push_back({type, start, 0, (end - start) / page_size, region.attribute});
    }
  };
  for (const MemoryDescriptor& region : regions) {
    uint64_t next = region.physical_start;
    for (const auto& [address, size] : pages_held) {
      if (address >= next && address < end_of(region)) {
        add(region, region.type, next, address);
        next = address + size;
        add(region, MemoryType::loader_data, address, next);
      }
    }
    add(region, region.type, next, end_of(region));
  }
  for (const auto& [address, block] : pools_) {
    // Whole pages, and never more than allocate has set aside, so blocks do not overlap in the
    // map.
    add({}, block.type, address, address + align_up(block.size + 1, page_size));
  }
  return map;
}

// What the stub otherwise gets from the processor and from the rest of the image.

uint32_t read_cpsr() { return self->cpsr; }
uint32_t read_sctlr() { return self->sctlr; }
uint32_t read_id_mmfr0() { return self->id_mmfr0; }

uint32_t read_hsctlr() {
  // The low five bits are the processor mode, and reading this register in another mode would trap
  // on real hardware.
  require((self->cpsr & 0x1f) == 0x1a, "HSCTLR exists in HYP mode only");
  return self->hsctlr;
}

uint64_t kernel_memory_size() { return self->kernel_size; }

void bind_stack_guard() {}

void uefi_handover_entry(uint32_t kernel, uint32_t tree, uint32_t tree_size) {
  // The real entry does not return, and neither does this: the exception unwinds the stub's frames
  // back to boot.
  throw HandOver{kernel, tree, tree_size};
}
