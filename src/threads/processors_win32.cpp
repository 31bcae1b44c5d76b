/*
 * Takes the processor count from GetSystemInfo and the topology from
 * GetLogicalProcessorInformation, which is looked up at run time.
 */
#include <windows.h>

#include <vector>

#include "threads/kernel32_lookup.h"
#include "threads/processors.h"

namespace lumo {

uint32_t system_processor_count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

bool system_cpu_topology(CpuTopology* out) {
  out->cores.clear();
  out->packages.clear();
  using GetInfoFn = BOOL(WINAPI*)(SYSTEM_LOGICAL_PROCESSOR_INFORMATION*, DWORD*);
  static const GetInfoFn get_info =
      kernel32_function_as<GetInfoFn>("GetLogicalProcessorInformation");
  if (!get_info) return false;
  DWORD bytes = 0;
  // The first call, with no buffer, only reports the bytes needed.
  get_info(nullptr, &bytes);
  if (bytes == 0) return false;
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> list(
      bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
  bytes = static_cast<DWORD>(list.size() * sizeof list[0]);
  if (!get_info(list.data(), &bytes)) return false;
  // The second call rewrites bytes with the amount it filled, and the list is trimmed to that.
  list.resize(bytes / sizeof list[0]);
  // At most one entry of each kind per logical processor, in the system's order.
  const size_t reported = system_processor_count();
  // No more core or package masks are kept than there are processors, at least 1 and at most 64.
  const size_t limit = reported == 0 ? 1 : reported > kMaxProcessors ? kMaxProcessors : reported;
  for (const auto& entry : list) {
    const uint64_t mask = static_cast<uint64_t>(entry.ProcessorMask);
    if (entry.Relationship == RelationProcessorCore && out->cores.size() < limit)
      out->cores.push_back(mask);
    if (entry.Relationship == RelationProcessorPackage && out->packages.size() < limit)
      out->packages.push_back(mask);
  }
  return !out->cores.empty();
}

}  // namespace lumo
