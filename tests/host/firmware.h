// A fake UEFI firmware, strict where real ones forgive. Misuse is thrown as std::logic_error.
// Its memory lies below 4 GiB, and the sanitizer knows which of it is allocated.
#pragma once

#include <list>
#include <map>

#include "efi/uefi/protocols.h"
#include "efi/uefi/system_table.h"
#include "efi/uefi/tcg.h"
#include "tests/common/system.h"

enum class Service {
  allocate_pages,
  free_pages,
  get_memory_map,
  allocate_pool,
  free_pool,
  create_event,
  set_timer,
  wait_for_event,
  close_event,
  handle_protocol,
  locate_handle,
  locate_device_path,
  install_configuration_table,
  exit_boot_services,
  stall,
  disconnect_controller,
  locate_protocol,
  output_string,
  read_key_stroke,
  open_volume,
  open,
  close,
  read,
  get_info,
  load_file,
  get_rng,
  get_location,
  pci_read,
  pci_write,
  query_mode,
  set_mode,
  get_event_log,
  // These two outlive the exit.
  set_virtual_address_map,
  get_variable,
};

// From its text form, so that no test takes a GUID from the code that it tests.
Guid guid_of(const char* text);

MemoryDescriptor free_memory(uint64_t start, uint64_t size);
MemoryDescriptor runtime_memory(uint64_t start, uint64_t size);

struct Display {
  std::vector<GraphicsModeInfo> modes;
  uint32_t current = 0;
  bool is_console = false;
  uint64_t base = 0x90000000;
};

struct PciDevice {
  uint32_t bus;
  uint16_t kind;
  uint16_t command = 7;
};

struct Variable {
  Bytes value;
  uint32_t attributes = 6;
};

// What uefi_handover_entry throws.
struct HandOver {
  uint32_t kernel;
  uint32_t tree;
  uint32_t tree_size;
};

class Firmware {
 public:
  static constexpr uint32_t ram = 0x40000000;
  static constexpr uint32_t ram_size = 0x8000000;
  static constexpr uint32_t largest_pool_block = 0x400000;

  // Also gives the stub's globals their initial values.
  Firmware();
  Firmware(const Firmware&) = delete;
  ~Firmware();

  // Memory that the firmware keeps for itself, and a pool block that the stub may free.
  uint32_t place(const Bytes& bytes);
  void* place_in_pool(const Bytes& bytes);

  void set_load_options(std::u16string_view text);
  void install(const Guid& guid, void* table);
  void install(const Guid& guid, const Bytes& table);
  void add(const Display& display);
  void add(const PciDevice& device);

  // Fails `times` calls of a service, after letting `skip` more succeed.
  void fail(Service service, Status status, size_t skip = 0, size_t times = 1);
  void fail_call(size_t number, Status status) { failures_by_number_[number] = status; }

  // Starts the stub: success means that it handed over.
  Status boot();

  [[nodiscard]] size_t count(Service service) const;
  [[nodiscard]] void* table(const Guid& guid) const;
  // A table's whole pool block, which has to be of the given type; empty if there is no table.
  [[nodiscard]] Bytes table_block(const Guid& guid, MemoryType type) const;
  // The sizes of the pool blocks that are not published as tables.
  [[nodiscard]] std::vector<uint32_t> loose_pools() const;
  [[nodiscard]] std::vector<MemoryDescriptor> memory_map() const;

  // The machine, as a test sets it up.
  SystemTable* system_table;
  LoadedImage image{};
  uint32_t cpsr = 0x13;
  uint32_t sctlr = 0x1005;
  uint32_t hsctlr = 0x30c51804;
  uint32_t id_mmfr0 = 0x10201105;
  uint64_t kernel_size = 0x100000;
  std::vector<MemoryDescriptor> regions{free_memory(ram, ram_size)};
  uint32_t descriptor_size = 48;
  std::vector<MemoryDescriptor> regions_added_at_exit;  // which makes the first key stale
  std::map<std::u16string, Bytes> files;
  std::optional<uint64_t> claimed_file_size;
  std::optional<Bytes> initrd;
  std::map<std::u16string, Variable> variables;
  bool has_rng = false;
  bool key_is_pressed = false;
  struct EventLog {
    uint64_t start;
    uint64_t last_entry;
  };
  std::map<EventLogFormat, EventLog> event_logs;

  // What the stub has done.
  std::vector<Service> calls;
  std::vector<std::u16string> console_calls;
  std::string console;  // ASCII only, without carriage returns
  Words journal;        // releases, withdrawals and what is done to devices, in order
  std::vector<Bytes> freed_pools;
  std::map<uint32_t, uint64_t> pages_held;  // address and size
  std::vector<std::u16string> names_opened;
  size_t things_open = 0;  // files and events
  uint64_t timer_setting = 0;
  std::optional<std::vector<MemoryDescriptor>> virtual_map;
  std::optional<HandOver> hand_over;

 private:
  friend struct Services;

  struct PoolBlock {
    uint32_t size;
    MemoryType type;
  };
  struct OpenFile : File {
    const Bytes* contents = nullptr;  // null for the volume
    size_t position = 0;
    bool is_open = true;
  };
  struct Graphics : GraphicsOutput {
    Display display;
    GraphicsMode state;
  };
  struct Pci : PciIo {
    PciDevice device;
    size_t number;
  };
  struct Protocol {
    Handle handle;
    Guid guid;
    void* interface;
  };

  Status enter(Service service);
  void* allocate(uint32_t size);
  [[nodiscard]] std::vector<Protocol> protocols();

  BootServices boot_services_{};
  RuntimeServices runtime_services_{};
  SimpleTextInput input_{};
  SimpleTextOutput output_{};
  SimpleFileSystem file_system_{};
  LoadFile2 load_file_{};
  Rng rng_{};
  Tcg2 tpm_{};
  std::list<OpenFile> open_files_;
  std::list<Graphics> displays_;
  std::list<Pci> pci_devices_;
  std::vector<ConfigurationTable> tables_;
  std::map<uint32_t, PoolBlock> pools_;
  std::map<std::pair<Service, size_t>, Status> failures_;
  std::map<size_t, Status> failures_by_number_;
  uint32_t next_pool_;
  uint32_t map_key_ = 1;
  bool has_exited_ = false;
};
