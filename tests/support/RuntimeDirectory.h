// A private XDG_RUNTIME_DIR for a test's compositor: under /tmp, so that a
// socket's path fits a socket address whatever the build tree's, mode 700 as
// Wayland wants it, removed with all that is left in it.
#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport {

class RuntimeDirectory {
public:
    // Owned by `owner` (a compositor that will not run as root), or by us.
    explicit RuntimeDirectory(uid_t owner = static_cast<uid_t>(-1), gid_t group = static_cast<gid_t>(-1));
    ~RuntimeDirectory();
    RuntimeDirectory(const RuntimeDirectory&) = delete;
    RuntimeDirectory& operator=(const RuntimeDirectory&) = delete;

    const std::string& path() const { return _path; }

private:
    std::string _path;
};

} // namespace testsupport
