/*
 * Asks sysconf for the online processor count, giving 0 on failure, and reads topology from sysfs.
 */
#include <unistd.h>

#include "threads/processors.h"

namespace lumo {

uint32_t system_processor_count() {
  const long reported = sysconf(_SC_NPROCESSORS_ONLN);
  return reported > 0 ? static_cast<uint32_t>(reported) : 0;
}

bool system_cpu_topology(CpuTopology* out) {
  return read_cpu_topology("/sys/devices/system/cpu", out);
}

}  // namespace lumo
