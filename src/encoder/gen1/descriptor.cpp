/*
 * Builds the symbol orders that map the sixteen symbols of a bundle onto the codes of one of
 * sixteen codeword tables, writes them and picks the cheapest for a set of symbol counts. A
 * descriptor is the identity order, a list of leading symbols followed by the rest in increasing
 * order, or a full order sent as the choices of a bottom-up merge of sixteen one-symbol runs.
 * choose_descriptor tries both sent forms on tables 1..15 and keeps the one with the fewest
 * payload plus descriptor bits.
 */
#include "encoder/gen1/descriptor.h"

#include <algorithm>
#include <vector>

#include "gen1/gen1_code_tables.h"

namespace lumo::enc::gen1 {
namespace {

struct CodewordTables {
  Codeword c[16][16];
  CodewordTables() {
    for (uint32_t t = 0; t < 16; ++t) {
      for (uint32_t i = 0; i < 16; ++i) {
        const char* text = lumo::gen1::gen1_codeword(t, i);
        Codeword cw{0, 0};
        // Character i of the code text becomes bit i, so the first character lands in the lowest
        // bit.
        for (; text[cw.length] != '\0'; ++cw.length) {
          if (text[cw.length] == '1') cw.bits |= 1u << cw.length;
        }
        c[t][i] = cw;
      }
    }
  }
};

const CodewordTables& tables() {
  // Built once, on first use.
  static const CodewordTables t;
  return t;
}

// Merge passes over runs of single values ordered by `rank`; the bits say
// for every step whether the value came from the second run. Returns false
// when `passes` passes do not reach `order`.
bool merge_bits(const uint8_t order[16], uint32_t passes, std::vector<bool>* bits) {
  uint8_t rank[16];
  for (uint32_t k = 0; k < 16; ++k) rank[order[k]] = static_cast<uint8_t>(k);
  std::vector<std::vector<uint8_t>> runs(16);
  for (uint8_t v = 0; v < 16; ++v) runs[v] = {v};
  bits->clear();
  // Each pass merges neighbouring runs pairwise, one bit per comparison; four passes leave one run
  // of 16, so any permutation is reached by then.
  for (uint32_t p = 0; p < passes; ++p) {
    std::vector<std::vector<uint8_t>> next;
    for (size_t r = 0; r + 1 < runs.size(); r += 2) {
      const auto& a = runs[r];
      const auto& b = runs[r + 1];
      std::vector<uint8_t> m;
      size_t i = 0, j = 0;
      while (i < a.size() && j < b.size()) {
        const bool second = rank[b[j]] < rank[a[i]];
        bits->push_back(second);
        m.push_back(second ? b[j++] : a[i++]);
      }
      while (i < a.size()) m.push_back(a[i++]);
      while (j < b.size()) m.push_back(b[j++]);
      next.push_back(std::move(m));
    }
    if (runs.size() % 2) next.push_back(runs.back());
    runs = std::move(next);
  }
  std::vector<uint8_t> got;
  for (const auto& r : runs) got.insert(got.end(), r.begin(), r.end());
  return std::equal(got.begin(), got.end(), order);
}

void finish(Descriptor* d) {
  // index_of becomes the inverse of order: order maps code index to symbol, index_of maps symbol
  // to code index.
  for (uint32_t k = 0; k < 16; ++k) d->index_of[d->order[k]] = static_cast<uint8_t>(k);
}

uint64_t payload_bits(const Descriptor& d, const SymbolCounts& counts) {
  uint64_t bits = 0;
  for (uint32_t s = 0; s < 16; ++s) bits += static_cast<uint64_t>(counts[s]) * d.symbol_bits(s);
  return bits;
}

}  // namespace

const Codeword& codeword(uint32_t table, uint32_t index) {
  // Table and index are masked to 0..15.
  return tables().c[table & 15][index & 15];
}

Descriptor plain_descriptor() {
  Descriptor d;
  for (uint32_t k = 0; k < 16; ++k) d.order[k] = static_cast<uint8_t>(k);
  finish(&d);
  return d;
}

uint32_t descriptor_bits(const Descriptor& d) {
  switch (d.form) {
    case OrderForm::kIdentity:
      return 4;
    case OrderForm::kList:
      // Table 4, form flag 1, count 3, plus 4 per listed symbol.
      return 4 + 1 + 3 + 4u * d.list_count;
    case OrderForm::kMerge: {
      std::vector<bool> bits;
      merge_bits(d.order, d.merge_passes, &bits);
      return 4 + 1 + 2 + static_cast<uint32_t>(bits.size());
    }
  }
  return 4;
}

void write_descriptor(BitWriter& w, const Descriptor& d) {
  if (d.form == OrderForm::kIdentity) {
    w.put_bits(0, 4);
    return;
  }
  // Table 0 in the header marks the identity; choose_descriptor only produces other forms for
  // tables 1..15.
  w.put_bits(d.table, 4);
  if (d.form == OrderForm::kList) {
    w.put_bit(true);
    w.put_bits(d.list_count - 1u, 3);
    for (uint32_t k = 0; k < d.list_count; ++k) w.put_bits(d.order[k], 4);
    return;
  }
  w.put_bit(false);
  w.put_bits(d.merge_passes - 1u, 2);
  std::vector<bool> bits;
  merge_bits(d.order, d.merge_passes, &bits);
  for (bool b : bits) w.put_bit(b);
}

Descriptor choose_descriptor(const SymbolCounts& counts) {
  Descriptor best = plain_descriptor();
  uint64_t total = 0;
  for (uint32_t c : counts) total += c;
  // Baseline of the identity descriptor, counted at 4 bits per symbol plus its 4-bit header; with
  // no symbols the identity is returned.
  uint64_t best_bits = 4 + 4 * total;
  if (total == 0) return best;

  // Symbols by falling count; ties by value.
  uint8_t by_count[16];
  for (uint32_t s = 0; s < 16; ++s) by_count[s] = static_cast<uint8_t>(s);
  std::stable_sort(by_count, by_count + 16,
                   [&](uint8_t a, uint8_t b) { return counts[a] > counts[b]; });
  uint32_t used = 0;
  while (used < 16 && counts[by_count[used]] > 0) ++used;

  for (uint32_t t = 1; t < 16; ++t) {
    // Code indices by length; within a table the lengths never fall.
    uint8_t by_length[16];
    for (uint32_t k = 0; k < 16; ++k) by_length[k] = static_cast<uint8_t>(k);
    std::stable_sort(by_length, by_length + 16, [&](uint8_t a, uint8_t b) {
      return codeword(t, a).length < codeword(t, b).length;
    });

    // Full order by merging: the most frequent symbol on the shortest code.
    Descriptor m;
    m.table = static_cast<uint8_t>(t);
    m.form = OrderForm::kMerge;
    // by_length[j] is the j-th shortest code index, so the j-th most frequent symbol gets it.
    for (uint32_t j = 0; j < 16; ++j) m.order[by_length[j]] = by_count[j];
    finish(&m);
    std::vector<bool> bits;
    // Fewest passes whose merge reproduces the order, since each pass can add bits.
    for (uint32_t passes = 1; passes <= 4; ++passes) {
      if (merge_bits(m.order, passes, &bits)) {
        m.merge_passes = static_cast<uint8_t>(passes);
        break;
      }
    }
    const uint64_t mb = payload_bits(m, counts) + descriptor_bits(m);
    if (mb < best_bits) {
      best_bits = mb;
      best = m;
    }

    // Leading values listed, the rest in increasing order.
    for (uint32_t n = 1; n <= 8 && n <= used; ++n) {
      Descriptor l;
      l.table = static_cast<uint8_t>(t);
      l.form = OrderForm::kList;
      l.list_count = static_cast<uint8_t>(n);
      bool listed[16] = {};
      for (uint32_t k = 0; k < n; ++k) {
        l.order[k] = by_count[k];
        listed[by_count[k]] = true;
      }
      uint32_t k = n;
      for (uint32_t s = 0; s < 16; ++s) {
        if (!listed[s]) l.order[k++] = static_cast<uint8_t>(s);
      }
      finish(&l);
      const uint64_t lb = payload_bits(l, counts) + descriptor_bits(l);
      if (lb < best_bits) {
        best_bits = lb;
        best = l;
      }
    }
  }
  return best;
}

}  // namespace lumo::enc::gen1
