/*
 * Simulates a display's retraces by making each buffer swap wait for a computed time on the
 * monotonic clock. The first swap fixes the origin of one process-wide timeline, and later swaps
 * are placed on it by retrace index. holdSwap picks the index, sleeps if the interval asks for it,
 * and logs the result. The rate and the log file are read from the environment at first use and
 * stay fixed from then on.
 */
#include "SimRetraces.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace simdisplay::shim {

namespace {

constexpr double defaultHz = 60.0;

double retraceHz()
{
    static const double hz = [] {
        const char* text = std::getenv("SWAPMETER_SIM_HZ");
        if (!text || !*text)
            return defaultHz;
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(text, &end);
        // The whole text must be a number, so "60Hz" falls back to the default, as do zero,
        // infinity and values out of range. This keeps the division in periodNs valid.
        if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value <= 0.0) {
            std::fprintf(stderr, "swapmeter_simdisplay: SWAPMETER_SIM_HZ='%s' is not a positive number; using %g\n",
                         text, defaultHz);
            return defaultHz;
        }
        return value;
    }();
    return hz;
}

int logFd()
{
    static const int fd = [] {
        const char* path = std::getenv("SWAPMETER_SIM_LOG");
        if (!path || !*path)
            return -1;
        // Truncated once at opening; O_APPEND then puts each write at the file's current end.
        const int opened = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (opened < 0)
            std::fprintf(stderr, "swapmeter_simdisplay: cannot open SWAPMETER_SIM_LOG '%s': %s\n", path,
                         std::strerror(errno));
        return opened;
    }();
    return fd;
}

struct Timeline {
    std::mutex mutex; // held across the wait, so swaps are released one at a time
    bool started = false;
    std::int64_t t0 = 0;
    std::int64_t previousK = 0;

    std::int64_t boundaryNs(std::int64_t k) const
    {
        // Multiplied out from t0 instead of adding up rounded periods, so rounding errors do not
        // accumulate: at 60 Hz, k = 3 is exactly 50000000 ns after t0.
        return t0 + static_cast<std::int64_t>(std::llround(static_cast<double>(k) * periodNs()));
    }
};

Timeline& timeline()
{
    static Timeline* const instance = new Timeline; // never destroyed: swaps may come during exit
    return *instance;
}

} // namespace

std::int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * nsPerSecond + t.tv_nsec;
}

void sleepUntil(std::int64_t t)
{
    timespec when{};
    when.tv_sec = static_cast<time_t>(t / nsPerSecond);
    when.tv_nsec = static_cast<long>(t % nsPerSecond);
    // The call returns its error instead of setting errno. The wake time is absolute, so a retry
    // after a signal does not lengthen the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

double periodNs()
{
    return 1e9 / retraceHz();
}

bool logging()
{
    return logFd() >= 0;
}

void logLine(const char* line, int length)
{
    const int fd = logFd();
    if (fd < 0 || length <= 0)
        return;
    const char* at = line;
    std::size_t left = static_cast<std::size_t>(length);
    while (left > 0) {
        // A short write continues with the remaining bytes; an error other than EINTR drops the
        // rest of the line.
        const ssize_t written = write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
}

void holdSwap(HeldBy (*current)())
{
    Timeline& line = timeline();
    std::lock_guard<std::mutex> lock(line.mutex);
    // Asked under the lock, so a swap that queued behind another uses the interval in force when
    // its turn comes.
    const HeldBy setting = current();
    const int interval = setting.interval;
    const std::int64_t now = nowNs();
    std::int64_t k = 0;
    std::int64_t releaseNs = now;
    const std::int64_t arrivalNs = now;
    if (!line.started) {
        line.started = true;
        line.t0 = now;
    } else if (interval <= 0) {
        // Without an interval the swap is not held: k is the last retrace at or before now, and
        // may equal the previous swap's. The loop corrects a quotient that disagrees with the
        // rounded boundary.
        k = static_cast<std::int64_t>(std::floor(static_cast<double>(now - line.t0) / periodNs()));
        while (k > 0 && line.boundaryNs(k) > now)
            --k;
    } else {
        k = static_cast<std::int64_t>(std::ceil(static_cast<double>(now - line.t0) / periodNs()));
        while (line.boundaryNs(k) < now)
            ++k;
        // At least `interval` retraces separate this swap from the previous one. With previousK 5
        // and interval 2, a swap at 5.3 periods rounds up to 6 and is held to 7; one at 8.2 goes
        // at 9, with no attempt to catch up.
        if (k < line.previousK + interval)
            k = line.previousK + interval;
        releaseNs = line.boundaryNs(k);
        sleepUntil(releaseNs);
    }
    // Recorded for unheld swaps too, so a later interval counts from them.
    line.previousK = k;
    logEvent("swap %" PRId64 " %" PRId64 " %" PRId64 " %d %s\n", releaseNs, k, arrivalNs, interval, setting.setter);
}

} // namespace simdisplay::shim
