/*
 * Makes a uniquely named directory under /tmp, hands it to another user if asked, and removes the
 * whole tree on destruction.
 */
#include "RuntimeDirectory.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace testsupport {

RuntimeDirectory::RuntimeDirectory(uid_t owner, gid_t group)
{
    std::string directory = "/tmp/swapmeter-wl-XXXXXX";
    if (!mkdtemp(directory.data())) // made mode 700
        throw std::runtime_error("cannot make a runtime directory under /tmp");
    _path = directory;
    // The value -1 means no owner was given and leaves the directory ours.
    if (owner != static_cast<uid_t>(-1) && chown(_path.c_str(), owner, group) != 0) {
        // The destructor does not run when a constructor throws, so the directory is removed here.
        rmdir(_path.c_str());
        throw std::runtime_error("cannot hand the runtime directory " + _path + " to uid " + std::to_string(owner));
    }
}

RuntimeDirectory::~RuntimeDirectory()
{
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

} // namespace testsupport
