// A library planted where a program might look for the libraries it loads:
// loaded, it leaves a marker named after its own path in the folder that
// SWAPMETER_PLANTED_MARKERS names, so that a test sees it ran.

#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void leaveMarker()
{
    const char* folder = getenv("SWAPMETER_PLANTED_MARKERS");
    Dl_info self{};
    if (!folder || !dladdr(reinterpret_cast<void*>(&leaveMarker), &self) || !self.dli_fname)
        return;
    char name[4096];
    size_t at = 0;
    for (const char* c = self.dli_fname; *c && at + 1 < sizeof name; ++c)
        name[at++] = *c == '/' ? '_' : *c;
    name[at] = '\0';
    char path[8192];
    if (snprintf(path, sizeof path, "%s/%s", folder, name) >= static_cast<int>(sizeof path))
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

} // namespace
