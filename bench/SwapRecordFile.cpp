/*
 * Creates the record file, maps it shared and reads it while another process writes to it. The
 * constructor leaves the record all zero, so reset() has to run before the measured process
 * starts: the counter there uses a record only if its magic matches.
 */
#include "SwapRecordFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bench {

SwapRecordFile::SwapRecordFile(const std::string& path) : _path(path)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, sizeof(SwapRecord)) != 0)
        throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
    void* mapped = mmap(nullptr, sizeof(SwapRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED)
        throw std::runtime_error("cannot map " + path);
    _record = static_cast<SwapRecord*>(mapped);
}

SwapRecordFile::~SwapRecordFile()
{
    munmap(_record, sizeof(SwapRecord));
}

void SwapRecordFile::reset()
{
    std::memset(static_cast<void*>(_record), 0, sizeof(SwapRecord));
    _record->magic = swapRecordMagic;
}

SwapRecordFile::Sample SwapRecordFile::sample() const
{
    // A swap being recorded leaves sequence odd, and one recorded in between changes it: 4 before
    // and 6 after discards the pair and reads again.
    for (;;) {
        const std::uint64_t before = _record->sequence.load(std::memory_order_acquire);
        Sample s{_record->count.load(std::memory_order_relaxed), _record->lastNs.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (before % 2 == 0 && _record->sequence.load(std::memory_order_relaxed) == before)
            return s;
    }
}

} // namespace bench
