/*
 * Builds, once per process, the logical processor count and a 64-entry order for spreading
 * threads. Both are kept in file-level globals read by processor_count and processor_order. The
 * order comes from the system's core and package masks when it reports them. Otherwise it is a
 * fixed pattern chosen by the CPUID hyper-threading flag. Until lumo_count_processors has run,
 * readers see count 1 and an all-zero order.
 */
#include "threads/processors.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace lumo {
namespace {

uint32_t g_count = 1;
uint8_t g_order[kMaxProcessors] = {};
std::once_flag g_once;

bool read_text(const std::string& path, std::string* out) {
  std::ifstream f(path);
  if (!f) return false;
  std::getline(f, *out);
  return true;
}

bool cpu_reports_hyper_threading() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  // CPUID leaf 1 reports the HTT flag in EDX bit 28; other architectures report none.
  if (__get_cpuid(1, &a, &b, &c, &d)) return (d & (1u << 28)) != 0;
#endif
  return false;
}

void build_once() {
  const uint32_t reported = system_processor_count();
  // A reported 0 keeps the current count, which is 1 on the first build. Any count is then held to
  // 1..64.
  uint32_t count = reported > 0 ? reported : g_count;
  count = std::min<uint32_t>(std::max<uint32_t>(count, 1), kMaxProcessors);
  uint8_t order[kMaxProcessors];
  CpuTopology topo;
  if (!system_cpu_topology(&topo) || !order_from_topology(count, topo, order)) {
    order_without_topology(count, cpu_reports_hyper_threading(), order);
  }
  std::memcpy(g_order, order, sizeof g_order);
  g_count = count;
}

}  // namespace

int lumo_count_processors() {
  int built = 0;
  std::call_once(g_once, [&] {
    build_once();
    built = 1;
  });
  // Only the call that ran the build returns 1.
  return built;
}

uint32_t processor_count() { return g_count; }
uint8_t processor_order(uint32_t index) { return g_order[index % kMaxProcessors]; }

uint64_t parse_cpu_list(const std::string& text) {
  uint64_t mask = 0;
  std::stringstream ss(text);
  std::string part;
  while (std::getline(ss, part, ',')) {
    if (part.empty()) continue;
    unsigned lo = 0, hi = 0;
    const size_t dash = part.find('-');
    try {
      lo = static_cast<unsigned>(std::stoul(part.substr(0, dash)));
      hi =
          dash == std::string::npos ? lo : static_cast<unsigned>(std::stoul(part.substr(dash + 1)));
    } catch (...) {
      continue;
    }
    // A reversed range such as 5-2 adds nothing, and unparsable parts are skipped: "0-3,8" gives
    // bits 0 to 3 and 8.
    for (unsigned k = lo; k <= hi && k < 64; ++k) mask |= uint64_t{1} << k;
  }
  return mask;
}

bool read_cpu_topology(const std::string& cpu_root, CpuTopology* out) {
  out->cores.clear();
  out->packages.clear();
  for (unsigned k = 0; k < kMaxProcessors; ++k) {
    const std::string dir = cpu_root + "/cpu" + std::to_string(k);
    std::string online;
    // A processor without an online file counts as online; only an explicit 0 skips it.
    if (read_text(dir + "/online", &online) && online == "0") continue;
    std::string core_list, package_list;
    if (!read_text(dir + "/topology/thread_siblings_list", &core_list)) continue;
    if (!read_text(dir + "/topology/core_siblings_list", &package_list)) package_list.clear();
    const uint64_t core = parse_cpu_list(core_list);
    const uint64_t package = parse_cpu_list(package_list);
    // Sibling processors list the same mask, so each core and each package is kept once.
    if (core && std::find(out->cores.begin(), out->cores.end(), core) == out->cores.end()) {
      out->cores.push_back(core);
    }
    if (package &&
        std::find(out->packages.begin(), out->packages.end(), package) == out->packages.end()) {
      out->packages.push_back(package);
    }
  }
  return !out->cores.empty();
}

bool order_from_topology(uint32_t count, const CpuTopology& topology,
                         uint8_t order[kMaxProcessors]) {
  std::memset(order, 0, kMaxProcessors);
  count = std::min<uint32_t>(std::max<uint32_t>(count, 1), kMaxProcessors);
  std::vector<uint64_t> cores(
      topology.cores.begin(),
      topology.cores.begin() + std::min<size_t>(topology.cores.size(), count));
  std::vector<uint64_t> packages(
      topology.packages.begin(),
      topology.packages.begin() + std::min<size_t>(topology.packages.size(), count));
  if (cores.empty()) return false;
  if (packages.empty()) {
    uint64_t all = 0;
    for (uint64_t c : cores) all |= c;
    packages.push_back(all);
  }
  // The front receives the first logical processor of every core, package by
  // package; the back, filled from the end, the other processors of each core.
  int front = 0, back = static_cast<int>(count) - 1;
  // Packages are walked from the last to the first. Example: cores {0,1} and {2,3} in one package
  // with count 4. The front gets 0 and then 2; the back gets 1 and then 3, filled from the end.
  // The order is 0, 2, 3, 1.
  for (size_t p = packages.size(); p-- > 0;) {
    uint64_t package = packages[p];
    for (unsigned k = 0; k < 64 && package; ++k) {
      const uint64_t bit = uint64_t{1} << k;
      if (!(package & bit)) continue;
      if (front <= back) order[front++] = static_cast<uint8_t>(k);
      package &= ~bit;
      for (uint64_t& core : cores) {
        if (!(core & bit)) continue;
        core &= ~bit;
        // Siblings above k are taken from the highest down. They are also cleared from the
        // package, so they never reach the front.
        for (unsigned l = 63; l > k && core; --l) {
          const uint64_t lb = uint64_t{1} << l;
          if (!(core & lb)) continue;
          if (front <= back) order[back--] = static_cast<uint8_t>(l);
          core &= ~lb;
          package &= ~lb;
        }
        break;
      }
    }
  }
  return true;
}

void order_without_topology(uint32_t count, bool hyper_threading, uint8_t order[kMaxProcessors]) {
  std::memset(order, 0, kMaxProcessors);
  const uint32_t n = std::min<uint32_t>(std::max<uint32_t>(count, 1), kMaxProcessors);
  if (!hyper_threading) {
    // Without hyper-threading, processor 0 goes last: count 4 gives 1, 2, 3, 0.
    for (uint32_t i = 0; i + 1 < n; ++i) order[i] = static_cast<uint8_t>(i + 1);
    order[n - 1] = 0;
    return;
  }
  uint32_t m = n, at = 0;
  // An odd count puts its highest processor first and orders the rest after it.
  if (n & 1) {
    order[0] = static_cast<uint8_t>(n - 1);
    m = n - 1;
    at = 1;
  }
  const uint32_t h = m / 2;
  uint8_t* first = order + at;
  if (m % 4 == 0) {
    uint32_t i = 0;
    for (uint32_t v = 1; v < m / 2; v += 2) first[i++] = static_cast<uint8_t>(v);
    for (uint32_t v = 0; v + 1 < m / 2; v += 2) first[i++] = static_cast<uint8_t>(v);
  } else {
    for (uint32_t i = 0; i + 1 < h; ++i) first[i] = static_cast<uint8_t>(i + 1);
    if (h > 0) first[h - 1] = 0;
  }
  // The second half mirrors the first, shifted by h. Example: count 8 gives 1, 3, 0, 2 in the
  // first half and 6, 4, 7, 5 in the second.
  for (uint32_t i = 0; i < h; ++i) first[h + i] = static_cast<uint8_t>(first[h - 1 - i] + h);
}

}  // namespace lumo
