// Logical processor count and the order in which threads are spread over
// them: consecutive entries lie on distinct physical cores as long as possible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumo {

constexpr uint32_t kMaxProcessors = 64;

// Builds the count and order once per process; 1 when this call built them.
int lumo_count_processors();
uint32_t processor_count();
uint8_t processor_order(uint32_t index);

// Topology as the system lists it: one mask of logical processors per core
// and per package, in the system's order.
struct CpuTopology {
  std::vector<uint64_t> cores;
  std::vector<uint64_t> packages;
};

// What the system reports: the number of logical processors (0 when it
// cannot tell) and its topology list (false when it has none).
uint32_t system_processor_count();
bool system_cpu_topology(CpuTopology* out);

// Reads the kernel's topology below `cpu_root` (normally
// /sys/devices/system/cpu). False when nothing usable is there.
bool read_cpu_topology(const std::string& cpu_root, CpuTopology* out);

// Fills `order` (64 entries, zeroed first) from a topology. False when the
// topology has no cores; the caller then uses the fallback.
bool order_from_topology(uint32_t count, const CpuTopology& topology,
                         uint8_t order[kMaxProcessors]);

// The order for a machine without a topology list.
void order_without_topology(uint32_t count, bool hyper_threading, uint8_t order[kMaxProcessors]);

// Parses a kernel cpu list such as "0-3,8,10-11" into a mask (cpus >= 64 are dropped).
uint64_t parse_cpu_list(const std::string& text);

}  // namespace lumo
