/*
 * Measures by trial how many descriptors can still be opened, then words the shortage by the errno
 * that stopped the trial.
 */
#include "Descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace platform::posix {

std::string descriptorShortage(int needed)
{
    std::vector<int> probes;
    int cause = 0;
    // Every probe stays open until counting ends, since closing one early would free its number
    // for the next. With needed 4 and two free, the third open fails and left is 2.
    while (static_cast<int>(probes.size()) < needed) {
        const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (probe < 0) {
            cause = errno;
            break;
        }
        probes.push_back(probe);
    }
    const std::size_t left = probes.size();
    for (int probe : probes)
        close(probe);
    if (static_cast<int>(left) >= needed)
        return {};
    const std::string counted = left == 0 ? std::string("no file descriptor left")
                                          : "only " + std::to_string(left) +
                                                (left == 1 ? " file descriptor left" : " file descriptors left");
    if (cause == ENFILE)
        return "the system has " + counted;
    // Failures other than the two descriptor limits give an empty string.
    if (cause != EMFILE)
        return {};
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return counted + " (this process may open " + std::to_string(limit.rlim_cur) + ")";
    return counted;
}

} // namespace platform::posix
