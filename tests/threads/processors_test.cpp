// The order in which threads are spread over logical processors.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/test_support.h"
#include "threads/processors.h"
#include "threads/thread.h"

namespace lumo {
namespace {

// Copies the first n entries of an order array into a vector, so that a whole order compares in
// one expectation and prints in full on failure.
std::vector<int> first(const uint8_t* order, uint32_t n) {
  return std::vector<int>(order, order + n);
}

TEST(ProcessorOrder, FromTopologyFirstProcessorsOfEveryCoreComeFirst) {
  struct Case {
    const char* what;
    uint32_t count;
    CpuTopology topo;
    std::vector<int> order;
  };
  // Each mask sets one bit per processor. In the first case, core 0x3 holds processors 0 and 1 and
  // core 0xC holds 2 and 3. The expected order 0, 2, 3, 1 takes one processor from each core
  // before their siblings.
  const Case cases[] = {
      {"one package, two cores with two threads", 4, {{0x3, 0xC}, {0xF}}, {0, 2, 3, 1}},
      {"cores without a package", 4, {{0x3, 0xC}, {}}, {0, 2, 3, 1}},
      {"no hyper-threading", 2, {{0x1, 0x2}, {0x3}}, {0, 1}},
      {"two packages", 8, {{0x03, 0x0C, 0x30, 0xC0}, {0x0F, 0xF0}}, {4, 6, 0, 2, 3, 1, 7, 5}},
      {"siblings numbered apart", 4, {{0x5, 0xA}, {0xF}}, {0, 1, 3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t order[kMaxProcessors];
    ASSERT_TRUE(order_from_topology(c.count, c.topo, order));
    EXPECT_EQ(first(order, c.count), c.order);
  }
  uint8_t order[kMaxProcessors];
  // A topology with no cores and no packages makes order_from_topology report failure.
  EXPECT_FALSE(order_from_topology(4, CpuTopology{}, order));
}

TEST(ProcessorOrder, WithoutTopologyFollowsTheFallbackRule) {
  struct Case {
    uint32_t count;
    bool ht;
    std::vector<int> order;
  };
  const Case cases[] = {
      {8, true, {1, 3, 0, 2, 6, 4, 7, 5}},
      {6, true, {1, 2, 0, 3, 5, 4}},
      {4, true, {1, 0, 2, 3}},
      {3, true, {2, 0, 1}},
      {2, true, {0, 1}},
      {4, false, {1, 2, 3, 0}},
      {1, false, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    uint8_t order[kMaxProcessors];
    // The fallback takes only the count and whether hyper-threading is assumed, and a count of 4
    // gives different orders for the two.
    order_without_topology(c.count, c.ht, order);
    EXPECT_EQ(first(order, c.count), c.order);
  }
}

TEST(ProcessorOrder, ReadsTheKernelTopologyFiles) {
  namespace fs = std::filesystem;
  const fs::path root = test::temp_path("cpu_topology");
  auto cpu = [&](int n, const char* siblings, const char* package, const char* online) {
    const fs::path dir = root / ("cpu" + std::to_string(n)) / "topology";
    fs::create_directories(dir);
    std::ofstream(dir / "thread_siblings_list") << siblings << "\n";
    std::ofstream(dir / "core_siblings_list") << package << "\n";
    if (online) std::ofstream(root / ("cpu" + std::to_string(n)) / "online") << online << "\n";
  };
  // cpu0 gets no online file, yet its siblings land in the cores, so a missing online file counts
  // as online.
  cpu(0, "0,2", "0-3", nullptr);
  cpu(1, "1,3", "0-3", "1");
  cpu(2, "0,2", "0-3", "1");
  cpu(3, "1,3", "0-3", "1");
  cpu(4, "4", "4", "0");  // offline: ignored
  CpuTopology topo;
  ASSERT_TRUE(read_cpu_topology(root.string(), &topo));
  // cpu0 and cpu2 both list "0,2", and cpu1 and cpu3 both list "1,3", yet each core appears once:
  // 0x5 and 0xA.
  EXPECT_EQ(topo.cores, (std::vector<uint64_t>{0x5, 0xA}));
  EXPECT_EQ(topo.packages, (std::vector<uint64_t>{0xF}));
  // A root without the per-processor directories makes the read fail.
  EXPECT_FALSE(read_cpu_topology((root / "missing").string(), &topo));
}

TEST(ProcessorOrder, ParsesCpuLists) {
  // 0-3 gives 0xF, 8 gives 0x100 and 10-11 gives 0xC00, which together make 0xD0F.
  EXPECT_EQ(parse_cpu_list("0-3,8,10-11"), 0xD0Fu);
  // Numbers above 63 do not fit the 64-bit mask and are dropped, which leaves only bit 63.
  EXPECT_EQ(parse_cpu_list("63,64-70"), uint64_t{1} << 63);
  EXPECT_EQ(parse_cpu_list(""), 0u);
}

TEST(ProcessorSpec, ChoosesFromTheOrderOrByNumber) {
  const uint8_t order[4] = {0, 2, 3, 1};
  EXPECT_EQ(processor_for_spec(0x2FFF0, 0, 2, order), 0);  // entry 2 mod 2
  EXPECT_EQ(processor_for_spec(0x2FFF0, 0, 4, order), 3);  // entry 2
  EXPECT_EQ(processor_for_spec(0x3F1, 0, 4, order), 3);    // processor number in bits 8-15
  // Five threads started so far pick entry 5 mod 4 = 1, and order[1] is 2.
  EXPECT_EQ(processor_for_spec(0x1, 5, 4, order), 2);      // threads started so far
  // Specs 0 and 0x2 choose no processor and give -1.
  EXPECT_EQ(processor_for_spec(0, 0, 4, order), -1);
  EXPECT_EQ(processor_for_spec(0x2, 0, 4, order), -1);
}

TEST(ProcessorCount, IsBuiltOnce) {
  lumo_count_processors();
  // The first call builds the count, and a repeated call returns 0.
  EXPECT_EQ(lumo_count_processors(), 0);
  EXPECT_GE(processor_count(), 1u);
  EXPECT_LE(processor_count(), kMaxProcessors);
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// The system's list (the kernel's files here, the logical processor
// information on Windows) puts every logical processor in exactly one core,
// and the order built from it names each processor once.
TEST(ProcessorOrder, SystemTopologyCoversEveryProcessorOnce) {
  CpuTopology topology;
  ASSERT_TRUE(system_cpu_topology(&topology));
  uint64_t all = 0;
  for (uint64_t core : topology.cores) {
    EXPECT_EQ(all & core, 0u);
    all |= core;
  }
  const uint32_t count = system_processor_count();
  ASSERT_GE(count, 1u);
  // The order holds at most kMaxProcessors entries, so a larger machine skips the popcount and
  // order checks.
  if (count > kMaxProcessors) return;
  EXPECT_EQ(static_cast<uint32_t>(std::popcount(all)), count);
  uint8_t order[kMaxProcessors];
  ASSERT_TRUE(order_from_topology(count, topology, order));
  uint64_t named = 0;
  // Each named processor sets its bit. With count entries and popcount(all) equal to count,
  // matching the union of all cores means none is named twice or left out.
  for (uint32_t i = 0; i < count; ++i) named |= uint64_t{1} << order[i];
  EXPECT_EQ(named, all);
}

}  // namespace
}  // namespace lumo
