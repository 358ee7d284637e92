/*
 * Finds a name in a space-separated list by checking each substring hit for word boundaries.
 */
#include "ExtensionList.h"

#include <cstring>

namespace platform {

bool hasExtension(const char* extensions, const char* name)
{
    // An empty name would match at every position and never advance the search.
    if (!extensions || !name || !*name)
        return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = extensions; (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool startsWord = at == extensions || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

} // namespace platform
