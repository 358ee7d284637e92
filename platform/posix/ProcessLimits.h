// What the process limits mean for the program: a thread that cannot start
// says which limit stands in the way, and Mesa's software rasterizer is kept
// to as many threads as a limited address space holds.
#pragma once

#include <optional>
#include <string>

namespace platform::posix {

// Why a thread could not start (pthread_create's error), in words, with the
// limit that likely stands in the way: the address space (ulimit -v, in
// bytes) when limited, else the count of the user's processes and threads
// (ulimit -u). Pure, for the table that tests it.
std::string threadStartCause(int error, std::optional<unsigned long long> addressSpace,
                             std::optional<unsigned long long> processes);
// The same with this process's limits.
std::string threadStartCause(int error);

// How many rasterizer threads fit in an address space of `bytes`, or nothing
// when the driver's own choice fits (no limit, or room for `cores` of them).
std::optional<unsigned> rasterizerThreadsFor(std::optional<unsigned long long> bytes, unsigned cores);

// Sets LP_NUM_THREADS for llvmpipe when the address space is limited and the
// user has not set it. Before the first GL call.
void fitRasterizerToAddressSpace();

} // namespace platform::posix
