// swapmeter_swapcounter: an LD_PRELOAD library that counts the frames a process
// presents. Each glXSwapBuffers goes to the real one; when it returns, the
// count and the time go into the record file named by SWAPMETER_BENCH_SWAPS
// (made and sized by the bench), which the bench reads while the process runs.
// No system call per frame beyond clock_gettime, so it costs the measured
// program nothing it could notice.

#pragma GCC visibility push(default)
#include <GL/glx.h>
#pragma GCC visibility pop

#include "SwapRecord.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace {

using SwapBuffersFn = void (*)(Display*, GLXDrawable);

std::int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bench::SwapRecord* mapRecord()
{
    const char* path = std::getenv(bench::swapRecordVariable);
    if (!path || !*path)
        return nullptr;
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* mapped = mmap(nullptr, sizeof(bench::SwapRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* record = static_cast<bench::SwapRecord*>(mapped);
    return record->magic == bench::swapRecordMagic ? record : nullptr;
}

bench::SwapRecord* record()
{
    static bench::SwapRecord* const mapped = mapRecord(); // kept to the end: swaps may come during exit
    return mapped;
}

void countSwap(std::int64_t t)
{
    bench::SwapRecord* r = record();
    if (!r)
        return;
    const std::uint64_t sequence = r->sequence.load(std::memory_order_relaxed);
    r->sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    if (r->count.load(std::memory_order_relaxed) == 0)
        r->firstNs.store(t, std::memory_order_relaxed);
    r->lastNs.store(t, std::memory_order_relaxed);
    r->count.fetch_add(1, std::memory_order_relaxed);
    r->sequence.store(sequence + 2, std::memory_order_release);
}

} // namespace

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable)
{
    static const auto real = reinterpret_cast<SwapBuffersFn>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    if (real)
        real(dpy, drawable);
    countSwap(nowNs());
}
