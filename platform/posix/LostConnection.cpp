/*
 * The first thread to set the flag prints and exits; later ones loop, as a signal can end pause().
 */
#include "LostConnection.h"

#include <platform/Console.h>

#include <atomic>
#include <unistd.h>

namespace platform::posix {

void endForLostConnection(const std::string& message)
{
    static std::atomic_flag reported = ATOMIC_FLAG_INIT;
    if (reported.test_and_set())
        for (;;)
            pause();
    printMessage(message);
    flushMessages();
    _exit(1);
}

} // namespace platform::posix
