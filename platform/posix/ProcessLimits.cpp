#include "ProcessLimits.h"

#include "WindowBackend.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>

namespace platform::posix {

namespace {
std::optional<unsigned long long> limitOf(int resource)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<unsigned long long>(limit.rlim_cur);
}

// Measured with llvmpipe (Mesa 22.3 and 25): the program needs about 640 MiB
// of address space with no rasterizer thread, and each thread about 160 MiB
// more; with too little, Mesa crashes in context creation rather than fail.
constexpr unsigned long long mib = 1024ull * 1024;
constexpr unsigned long long baseNeed = 640 * mib;
constexpr unsigned long long threadNeed = 160 * mib;
} // namespace

std::string threadStartCause(int error, std::optional<unsigned long long> addressSpace,
                             std::optional<unsigned long long> processes)
{
    std::string cause = std::strerror(error);
    if (error != EAGAIN)
        return cause;
    // A thread's stack is mapped as it starts: where the address space is
    // limited, that is what runs out first.
    if (addressSpace)
        return cause + " (this process may map " + std::to_string(*addressSpace / mib) +
               " MiB of address space: ulimit -v)";
    if (processes)
        return cause + " (this user may run " + std::to_string(*processes) +
               " processes and threads: ulimit -u)";
    return cause + " (the system's limit on threads is reached)";
}

std::string threadStartCause(int error)
{
    return threadStartCause(error, limitOf(RLIMIT_AS), limitOf(RLIMIT_NPROC));
}

std::optional<unsigned> rasterizerThreadsFor(std::optional<unsigned long long> bytes, unsigned cores)
{
    if (!bytes || *bytes >= baseNeed + threadNeed * cores)
        return std::nullopt;
    return *bytes <= baseNeed ? 0u : static_cast<unsigned>((*bytes - baseNeed) / threadNeed);
}

void fitRasterizerToAddressSpace()
{
    // HACK: llvmpipe starts a rasterizer thread per core and crashes in
    // glXCreateNewContext when their memory cannot be mapped (ulimit -v
    // 400 MB to 2 GB); fewer threads draw the same frames, only slower.
    if (std::getenv("LP_NUM_THREADS"))
        return;
    const std::optional<unsigned> threads =
        rasterizerThreadsFor(limitOf(RLIMIT_AS), std::max(1u, std::thread::hardware_concurrency()));
    if (threads)
        setenv("LP_NUM_THREADS", std::to_string(*threads).c_str(), 1);
}

} // namespace platform::posix

namespace platform {

std::string threadStartCause(int error)
{
    return posix::threadStartCause(error);
}

// pthread_create returns its error: nothing is kept from before.
void clearThreadStartCause() {}

} // namespace platform
