// Decoding a frame's slices on the asynchronous workers: the dispatch deals
// the slices out from the frame's counter, the wait collects completions
// (also those of other handles sharing a worker) and ends the frame.
#include <algorithm>

#include "core/async_decode.h"
#include "core/handle.h"
#include "core/services.h"
#include "threads/async_workers.h"

namespace lumo {
namespace {

constexpr uint32_t kDispatched = 0x200;
constexpr uint32_t kNotCollected = 0x100;
// A waiter blocked on a done queue shared with other handles may miss the
// wake-up meant for it (another waiter can take it): it looks at its status
// words again at least this often.
constexpr int64_t kRecheckMicroseconds = 5000;

uint64_t run_work_message(uint64_t message) {
  auto* h = reinterpret_cast<HandleState*>(static_cast<uintptr_t>(message & ~uint64_t{0xFF}));
  const uint32_t result = lumo_decode_slices(h, static_cast<uint32_t>(message & 0xFF));
  // A worker done early takes slices from the end of a range still running,
  // so that the frame is not left to the slowest worker. Before the
  // completion is posted, so the frame cannot end meanwhile.
  if (result) decode_unclaimed_slices(h);
  return result;
}

void copy_async_error() {
  if (const char* text = async_error()) lumo_set_error(text);
}

}  // namespace

void async_close_hook(HLUMO h) {
  if (h) wait_async(state_of(h));
}

uint32_t decode_frame_async(HandleState* h) {
  // Checked before the frame start: starting the frame again would clear
  // state (seam records, change map) that the outstanding slices still write.
  if (async_outstanding(h)) {
    lumo_set_error("There is already an async decompression in progress on this HLUMO.");
    return 0;
  }
  if (!lumo_frame_start(h, lumo_milliseconds())) return 0;

  set_async_work(run_work_message);
  if (core_services().async_close != async_close_hook) {
    CoreServices with_hook = core_services();
    with_hook.async_close = async_close_hook;
    set_core_services(with_hook);
  }

  const uint32_t slices = std::max<uint32_t>(1, h->decode.slice_table.slice_count);
  const uint32_t workers = async_dispatch_count();
  const uint32_t per = workers ? std::max<uint32_t>(1, (slices + workers - 1) / workers) : slices;
  const uint64_t handle_bits = reinterpret_cast<uintptr_t>(h);
  bool dispatched = false, decoded_here = false;
  for (uint32_t i = 0; i < workers; ++i) {
    const uint32_t t = async_dispatch_worker(i);
    // An unusable worker takes no slices: they stay for the next worker or
    // for this thread.
    clear_async_error();
    if (t >= kMaxAsyncWorkers) {
      set_async_error("Out of range thread number.");
    } else if (!async_worker_started(t)) {
      set_async_error("Invalid thread number.");
    }
    if (async_error()) {
      copy_async_error();
      continue;
    }
    const uint32_t first = h->decode.slice_counter.fetch_add(per);
    if (first >= slices) break;
    const uint32_t count = std::min(per, slices - first);
    const uint64_t message = handle_bits | (count << 4) | first;
    if (async_queue_push(async_work_queue(t), &message, sizeof message)) {
      h->decode.slice_status[first].store(t | kDispatched | kNotCollected);
      dispatched = true;
    } else {
      // The range is taken from the counter already: decode it here rather
      // than lose it.
      copy_async_error();
      lumo_decode_slices(h, first | (count << 4));
      decoded_here = true;
    }
  }
  if (dispatched || decoded_here) {
    // Slices no worker took are decoded here too, so that the frame is
    // complete when the wait ends it; with nothing dispatched this ends it.
    if (h->decode.slice_counter.load() < slices) {
      const uint32_t rest = h->decode.slice_counter.fetch_add(slices);
      if (rest < slices) lumo_decode_slices(h, rest | ((slices - rest) << 4));
    }
    if (!dispatched) lumo_frame_end(h, lumo_milliseconds());
  }
  // From here the status words name every range's first slice: workers done
  // early may take the last slices of ranges under way.
  if (dispatched) h->decode.ranges_dealt.store(1);
  return dispatched ? 1 : 0;
}

uint32_t wait_async(HandleState* h) {
  if (!async_outstanding(h)) return 1;
  for (;;) {
    bool pending = false;
    for (uint32_t s = 0; s < kMaxSliceStatus; ++s) {
      const uint32_t word = h->decode.slice_status[s].load();
      if (!(word & kNotCollected)) continue;
      pending = true;
      const uint32_t t = word & ~(kDispatched | kNotCollected);
      clear_async_error();
      if (t >= kMaxAsyncWorkers) {
        set_async_error("Out of range thread number.");
      } else if (!async_worker_started(t)) {
        set_async_error("Invalid thread number.");
      }
      if (async_error()) {
        // Nothing can arrive from there; waiting for it would never end.
        h->decode.slice_status[s].fetch_and(~kNotCollected);
        continue;
      }
      int64_t timeout = kRecheckMicroseconds;
      for (;;) {
        uint64_t done[2] = {};
        if (async_queue_pop(async_done_queue(t), timeout, done, sizeof done) != sizeof done) break;
        timeout = 0;
        auto* owner =
            reinterpret_cast<HandleState*>(static_cast<uintptr_t>(done[0] & ~uint64_t{0xFF}));
        const uint32_t slice = static_cast<uint32_t>(done[0] & 15);
        owner->decode.slice_status[slice].fetch_and(~kNotCollected);
        // Another handle's completion: its waiter may be blocked on this
        // queue. Posted after the status changed, so that waiter sees it.
        if (owner != h) lumo_async_post_wakeup(t);
      }
    }
    if (!pending) break;
  }
  for (auto& s : h->decode.slice_status) s.store(0);
  lumo_frame_end(h, lumo_milliseconds());
  return 1;
}

}  // namespace lumo

extern "C" uint32_t lumo_decode_frame_async(HLUMO h) {
  return h ? lumo::decode_frame_async(lumo::state_of(h)) : 0;
}

extern "C" uint32_t lumo_wait_async(HLUMO h) { return h ? lumo::wait_async(lumo::state_of(h)) : 1; }
