#include "Descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform::posix {

std::string descriptorShortage()
{
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0) {
        close(probe);
        return {};
    }
    if (errno == ENFILE)
        return "the system has no file descriptor left";
    if (errno != EMFILE)
        return {};
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return "no file descriptor left (this process may open " + std::to_string(limit.rlim_cur) + ")";
    return "no file descriptor left";
}

} // namespace platform::posix
