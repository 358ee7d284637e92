// The record the bench and its swap counter (an LD_PRELOAD library in the
// measured process) share through one small mapped file: how many frames have
// been presented, and when.
#pragma once

#include <atomic>
#include <cstdint>

namespace bench {

constexpr std::uint64_t swapRecordMagic = 0x73776170636e7431ULL; // "swapcnt1"

// One writer (the process's swapping thread), any number of readers. The
// sequence number is odd while count and lastNs change, so a reader can take
// the two as one pair without a lock.
struct SwapRecord {
    std::uint64_t magic;
    std::atomic<std::uint64_t> sequence;
    std::atomic<std::uint64_t> count;  // glXSwapBuffers calls that have returned
    std::atomic<std::int64_t> firstNs; // CLOCK_MONOTONIC when the first one returned, 0 before
    std::atomic<std::int64_t> lastNs;  // when the latest one returned
    std::atomic<std::int64_t> execNs;  // set by the bench just before exec
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the record is shared between processes");

// The record's file is named by this variable in the measured process.
constexpr const char* swapRecordVariable = "SWAPMETER_BENCH_SWAPS";

} // namespace bench
