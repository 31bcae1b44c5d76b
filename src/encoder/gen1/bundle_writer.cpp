/*
 * Turns the per-row bundle values and inline bits of one plane into a byte stream. PlaneWriter
 * joins every row's values into one list per bundle, colours converted by stored_colour, then
 * plans for each of the nine bundles where a refill is sent and how many values it carries, then
 * picks a symbol-order descriptor per bundle from the very symbols those refills will send. write
 * emits the descriptors, then for each row the refills due at its start, in Kind order, followed
 * by that row's inline bits. The colour context runs across refills and rows, and
 * choose_descriptors replays it the same way from 0.
 */
#include "encoder/gen1/bundle_writer.h"

#include <cstdlib>

#include "gen1/gen1_bundles.h"
#include "encoder/gen1/descriptor.h"

namespace lumo::enc::gen1 {
namespace {

// One refill: the row at whose start it is sent, its offset into the joined values and its value
// count.
struct Refill {
  uint32_t row;
  size_t start;
  uint32_t count;  // 0: the bundle is ended for the rest of the plane
};

// Refills of one bundle: whenever the decoder finds it empty at the start of
// a row, as many whole rows as the count limit allows (at least up to the
// next row that takes a value); a count of 0 once nothing more is taken.
std::vector<std::vector<Refill>> plan(const std::vector<size_t>& per_row, uint32_t limit) {
  // at[r] holds the refills sent at row r, at most one per row.
  std::vector<std::vector<Refill>> at(per_row.size());
  size_t remaining = 0, next = 0;
  bool dead = false;
  for (uint32_t r = 0; r < per_row.size(); ++r) {
    // Example with per_row {3, 4, 2} and limit 8: row 0 takes rows 0 and 1 (7 values, adding row 2
    // would make 9), row 1 uses up the rest, and row 2 gets a refill of 2 starting at offset 7.
    if (!dead && remaining == 0) {
      size_t n = 0;
      uint32_t k = r;
      while (k < per_row.size() && n + per_row[k] <= limit) n += per_row[k++];
      at[r].push_back({r, next, static_cast<uint32_t>(n)});
      // A count of 0 (the next row alone exceeds the limit, or no values remain) ends the bundle;
      // no refill is planned after it.
      if (n == 0) dead = true;
      remaining = n;
      next += n;
    }
    remaining -= per_row[r];
  }
  return at;
}

template <typename T>
bool all_equal(const T* v, uint32_t n) {
  for (uint32_t k = 1; k < n; ++k) {
    if (v[k] != v[0]) return false;
  }
  return true;
}

// Type symbols of one refill: values below 12, and 12..15 repeating the
// previous value 4, 8, 12 or 32 times.
std::vector<uint8_t> type_symbols(const uint8_t* v, uint32_t n) {
  // Longest repeat first: a run of 13 equal values after the first gives one 14, then the last
  // value plainly.
  static constexpr uint32_t kRepeat[4] = {32, 12, 8, 4};
  static constexpr uint8_t kSymbol[4] = {15, 14, 13, 12};
  std::vector<uint8_t> out;
  // prev starts at 0, so leading zeros can be sent as a repeat symbol straight away. Example:
  // {3,3,3,3,3,3} gives 3, 12, 3.
  uint8_t prev = 0;
  uint32_t k = 0;
  while (k < n) {
    if (v[k] == prev) {
      uint32_t same = 0;
      while (k + same < n && v[k + same] == prev) ++same;
      bool repeated = false;
      for (int i = 0; i < 4; ++i) {
        if (kRepeat[i] <= same) {
          out.push_back(kSymbol[i]);
          k += kRepeat[i];
          repeated = true;
          break;
        }
      }
      if (repeated) continue;
    }
    prev = v[k++];
    out.push_back(prev);
  }
  return out;
}

// Values of all rows joined per bundle, in row order; Refill.start indexes into these.
struct Bundles {
  std::vector<uint8_t> types, sub_types, colours, patterns, runs;
  std::vector<int8_t> x_offsets, y_offsets;
  std::vector<int16_t> intra_dc, inter_dc;
};

// Plans of the nine bundles, in refill order.
enum Kind { kTypes, kSubTypes, kColours, kPatterns, kX, kY, kIntraDc, kInterDc, kRuns, kKinds };

class PlaneWriter {
 public:
  // Counts per row per bundle drive the plans; the joined values feed both descriptor choice and
  // writing.
  PlaneWriter(uint32_t width, const std::vector<BundleValues>& rows, bool old_colours)
      : sizes_(lumo::gen1::gen1_bundle_sizes(width)), old_(old_colours) {
    std::vector<size_t> counts[kKinds];
    for (auto& c : counts) c.resize(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      const BundleValues& v = rows[r];
      counts[kTypes][r] = v.types.size();
      counts[kSubTypes][r] = v.sub_types.size();
      counts[kColours][r] = v.colours.size();
      counts[kPatterns][r] = v.patterns.size();
      counts[kX][r] = v.x_offsets.size();
      counts[kY][r] = v.y_offsets.size();
      counts[kIntraDc][r] = v.intra_dc.size();
      counts[kInterDc][r] = v.inter_dc.size();
      counts[kRuns][r] = v.runs.size();
      all_.types.insert(all_.types.end(), v.types.begin(), v.types.end());
      all_.sub_types.insert(all_.sub_types.end(), v.sub_types.begin(), v.sub_types.end());
      for (uint8_t c : v.colours) all_.colours.push_back(stored_colour(c, old_));
      all_.patterns.insert(all_.patterns.end(), v.patterns.begin(), v.patterns.end());
      all_.runs.insert(all_.runs.end(), v.runs.begin(), v.runs.end());
      all_.x_offsets.insert(all_.x_offsets.end(), v.x_offsets.begin(), v.x_offsets.end());
      all_.y_offsets.insert(all_.y_offsets.end(), v.y_offsets.begin(), v.y_offsets.end());
      all_.intra_dc.insert(all_.intra_dc.end(), v.intra_dc.begin(), v.intra_dc.end());
      all_.inter_dc.insert(all_.inter_dc.end(), v.inter_dc.begin(), v.inter_dc.end());
    }
    const uint32_t limits[kKinds] = {
        sizes_.types_limit,    sizes_.sub_types_limit, sizes_.colours_limit,
        sizes_.patterns_limit, sizes_.offsets_limit,   sizes_.offsets_limit,
        sizes_.dc_limit,       sizes_.dc_limit,        sizes_.runs_limit};
    const uint32_t widths[kKinds] = {
        sizes_.types_width,    sizes_.sub_types_width, sizes_.colours_width,
        sizes_.patterns_width, sizes_.offsets_width,   sizes_.offsets_width,
        sizes_.dc_width,       sizes_.dc_width,        sizes_.runs_width};
    // Some limits are one more than their count field can hold.
    for (int k = 0; k < kKinds; ++k) {
      // Count field maximum, e.g. 511 for a 9-bit width; the limit is clamped to it so every
      // planned count fits its field.
      const uint32_t field_max = widths[k] >= 32 ? UINT32_MAX : (1u << widths[k]) - 1;
      plans_[k] = plan(counts[k], limits[k] < field_max ? limits[k] : field_max);
    }
    // Needs the final plans and joined values, so it runs last.
    choose_descriptors();
  }

  std::vector<uint8_t> write(const std::vector<BitWriter>& inline_rows) {
    BitWriter w;
    write_descriptor(w, types_desc_);
    write_descriptor(w, sub_types_desc_);
    for (const Descriptor& d : high_desc_) write_descriptor(w, d);
    write_descriptor(w, low_desc_);
    write_descriptor(w, patterns_desc_);
    write_descriptor(w, x_desc_);
    write_descriptor(w, y_desc_);
    write_descriptor(w, runs_desc_);
    // Reset so the colour context starts at 0 as in choose_descriptors.
    context_ = 0;
    for (size_t r = 0; r < inline_rows.size(); ++r) {
      for (const Refill& f : plans_[kTypes][r])
        write_types(w, all_.types, f, sizes_.types_width, types_desc_);
      for (const Refill& f : plans_[kSubTypes][r])
        write_types(w, all_.sub_types, f, sizes_.sub_types_width, sub_types_desc_);
      for (const Refill& f : plans_[kColours][r]) write_colours(w, f);
      for (const Refill& f : plans_[kPatterns][r]) write_patterns(w, f);
      for (const Refill& f : plans_[kX][r]) write_offsets(w, all_.x_offsets, f, x_desc_);
      for (const Refill& f : plans_[kY][r]) write_offsets(w, all_.y_offsets, f, y_desc_);
      for (const Refill& f : plans_[kIntraDc][r]) write_dc(w, all_.intra_dc, f, true);
      for (const Refill& f : plans_[kInterDc][r]) write_dc(w, all_.inter_dc, f, false);
      for (const Refill& f : plans_[kRuns][r]) write_runs(w, f);
      w.append(inline_rows[r]);
    }
    return w.bytes();
  }

 private:
  // Skips count 0 refills, which only end a bundle and carry no symbols.
  template <typename F>
  void each_refill(Kind k, F&& f) {
    for (const auto& row : plans_[k]) {
      for (const Refill& r : row) {
        if (r.count) f(r);
      }
    }
  }

  void choose_descriptors() {
    // The counts mirror the writers: an all-equal refill of two or more is sent as one 4-bit value
    // and adds nothing, a colour fill counts one colour, and the DC bundles use no descriptor.
    SymbolCounts types{}, sub_types{}, patterns{}, x{}, y{}, runs{}, low{};
    SymbolCounts high[16] = {};
    each_refill(kTypes, [&](const Refill& r) {
      if (r.count >= 2 && all_equal(&all_.types[r.start], r.count)) return;
      for (uint8_t s : type_symbols(&all_.types[r.start], r.count)) ++types[s];
    });
    each_refill(kSubTypes, [&](const Refill& r) {
      if (r.count >= 2 && all_equal(&all_.sub_types[r.start], r.count)) return;
      for (uint8_t s : type_symbols(&all_.sub_types[r.start], r.count)) ++sub_types[s];
    });
    uint32_t context = 0;
    each_refill(kColours, [&](const Refill& r) {
      const uint32_t n = (r.count >= 2 && all_equal(&all_.colours[r.start], r.count)) ? 1 : r.count;
      for (uint32_t k = 0; k < n; ++k) {
        const uint8_t c = all_.colours[r.start + k];
        // The high nibble is counted in the table chosen by the previous colour's high nibble; all
        // low nibbles share one table.
        ++high[context][c >> 4];
        ++low[c & 15];
        context = c >> 4;
      }
    });
    each_refill(kPatterns, [&](const Refill& r) {
      for (uint32_t k = 0; k < r.count; ++k) {
        ++patterns[all_.patterns[r.start + k] & 15];
        ++patterns[all_.patterns[r.start + k] >> 4];
      }
    });
    auto offsets = [&](Kind kind, const std::vector<int8_t>& v, SymbolCounts& counts) {
      each_refill(kind, [&](const Refill& r) {
        if (r.count >= 2 && all_equal(&v[r.start], r.count)) return;
        for (uint32_t k = 0; k < r.count; ++k) ++counts[std::abs(v[r.start + k])];
      });
    };
    offsets(kX, all_.x_offsets, x);
    offsets(kY, all_.y_offsets, y);
    each_refill(kRuns, [&](const Refill& r) {
      if (r.count >= 2 && all_equal(&all_.runs[r.start], r.count)) return;
      for (uint32_t k = 0; k < r.count; ++k) ++runs[all_.runs[r.start + k]];
    });
    types_desc_ = choose_descriptor(types);
    sub_types_desc_ = choose_descriptor(sub_types);
    for (int k = 0; k < 16; ++k) high_desc_[k] = choose_descriptor(high[k]);
    low_desc_ = choose_descriptor(low);
    patterns_desc_ = choose_descriptor(patterns);
    x_desc_ = choose_descriptor(x);
    y_desc_ = choose_descriptor(y);
    runs_desc_ = choose_descriptor(runs);
  }

  // Count field first, 0 ending the bundle; then flag 1 with one 4-bit value for an all-equal
  // refill, or flag 0 with the repeat-coded symbols.
  void write_types(BitWriter& w, const std::vector<uint8_t>& v, const Refill& r, uint32_t width,
                   const Descriptor& d) {
    w.put_bits(r.count, width);
    if (r.count == 0) return;
    if (r.count >= 2 && all_equal(&v[r.start], r.count)) {
      w.put_bit(true);
      w.put_bits(v[r.start], 4);
      return;
    }
    w.put_bit(false);
    for (uint8_t s : type_symbols(&v[r.start], r.count)) d.put_symbol(w, s);
  }

  // The high nibble uses the descriptor picked by the previous colour's high nibble, then updates
  // context_.
  void put_colour(BitWriter& w, uint8_t c) {
    high_desc_[context_].put_symbol(w, c >> 4);
    low_desc_.put_symbol(w, c & 15);
    context_ = c >> 4;
  }

  void write_colours(BitWriter& w, const Refill& r) {
    w.put_bits(r.count, sizes_.colours_width);
    if (r.count == 0) return;
    const bool fill = r.count >= 2 && all_equal(&all_.colours[r.start], r.count);
    w.put_bit(fill);
    const uint32_t n = fill ? 1 : r.count;
    for (uint32_t k = 0; k < n; ++k) put_colour(w, all_.colours[r.start + k]);
  }

  // Patterns have no all-equal form and no end flag handling; each byte goes as low nibble, then
  // high nibble.
  void write_patterns(BitWriter& w, const Refill& r) {
    w.put_bits(r.count, sizes_.patterns_width);
    for (uint32_t k = 0; k < r.count; ++k) {
      patterns_desc_.put_symbol(w, all_.patterns[r.start + k] & 15);
      patterns_desc_.put_symbol(w, all_.patterns[r.start + k] >> 4);
    }
  }

  void write_runs(BitWriter& w, const Refill& r) {
    w.put_bits(r.count, sizes_.runs_width);
    if (r.count == 0) return;
    if (r.count >= 2 && all_equal(&all_.runs[r.start], r.count)) {
      w.put_bit(true);
      w.put_bits(all_.runs[r.start], 4);
      return;
    }
    w.put_bit(false);
    for (uint32_t k = 0; k < r.count; ++k) runs_desc_.put_symbol(w, all_.runs[r.start + k]);
  }

  // Magnitudes go through the descriptor; the sign bit follows only non-zero values, here and in
  // the all-equal form.
  void write_offsets(BitWriter& w, const std::vector<int8_t>& v, const Refill& r,
                     const Descriptor& d) {
    w.put_bits(r.count, sizes_.offsets_width);
    if (r.count == 0) return;
    auto sign = [&w](int8_t x) {
      if (x != 0) w.put_bit(x < 0);
    };
    if (r.count >= 2 && all_equal(&v[r.start], r.count)) {
      w.put_bit(true);
      w.put_bits(static_cast<uint32_t>(std::abs(v[r.start])), 4);
      sign(v[r.start]);
      return;
    }
    w.put_bit(false);
    for (uint32_t k = 0; k < r.count; ++k) {
      d.put_symbol(w, static_cast<uint32_t>(std::abs(v[r.start + k])));
      sign(v[r.start + k]);
    }
  }

  // The first value is raw: 11 bits for intra, or a 10-bit magnitude plus a sign when non-zero for
  // inter. The rest go as differences from the previous value in groups of up to 8, each group led
  // by a 4-bit width; width 0 means all its differences are zero and nothing else is sent.
  void write_dc(BitWriter& w, const std::vector<int16_t>& v, const Refill& r, bool intra) {
    w.put_bits(r.count, sizes_.dc_width);
    if (r.count == 0) return;
    const int32_t first = v[r.start];
    if (intra) {
      w.put_bits(static_cast<uint32_t>(first), 11);
    } else {
      w.put_bits(static_cast<uint32_t>(std::abs(first)), 10);
      if (first != 0) w.put_bit(first < 0);
    }
    for (uint32_t k = 1; k < r.count; k += 8) {
      const uint32_t end = k + 8 < r.count ? k + 8 : r.count;
      uint32_t largest = 0;
      for (uint32_t i = k; i < end; ++i) {
        const auto m = static_cast<uint32_t>(std::abs(v[r.start + i] - v[r.start + i - 1]));
        if (m > largest) largest = m;
      }
      const uint32_t width = lumo::gen1::bit_width(largest);
      w.put_bits(width, 4);
      if (width == 0) continue;
      for (uint32_t i = k; i < end; ++i) {
        const int32_t delta = v[r.start + i] - v[r.start + i - 1];
        w.put_bits(static_cast<uint32_t>(std::abs(delta)), width);
        if (delta != 0) w.put_bit(delta < 0);
      }
    }
  }

  lumo::gen1::Gen1BundleSizes sizes_;
  bool old_;
  Bundles all_;
  std::vector<std::vector<Refill>> plans_[kKinds];
  Descriptor types_desc_, sub_types_desc_, high_desc_[16], low_desc_, patterns_desc_, x_desc_,
      y_desc_, runs_desc_;
  uint32_t context_ = 0;
};

}  // namespace

// Old streams fold around 128: 200 is sent as 72, 5 as 251, and 0 as 255, the same as 1, matching
// shown_colour.
uint8_t stored_colour(uint8_t colour, bool old_colours) {
  if (!old_colours) return colour;
  if (colour >= 128) return static_cast<uint8_t>(colour - 128);
  if (colour == 0) colour = 1;
  return static_cast<uint8_t>(256 - colour);
}

std::vector<uint8_t> write_plane(uint32_t width, const std::vector<BundleValues>& rows,
                                 const std::vector<BitWriter>& inline_rows, bool old_colours) {
  PlaneWriter p(width, rows, old_colours);
  return p.write(inline_rows);
}

}  // namespace lumo::enc::gen1
