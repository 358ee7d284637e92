/*
 * Cuts each OpenSceneGraph message into lines and prints them one by one under a prefix, once the
 * handler has been installed.
 */
#include "ConsoleNotifyHandler.h"

#include <platform/Console.h>

#include <cstdlib>
#include <string>

void ConsoleNotifyHandler::install()
{
    osg::setNotifyHandler(new ConsoleNotifyHandler);
    if (!std::getenv("OSG_NOTIFY_LEVEL") && !std::getenv("OSGNOTIFYLEVEL"))
        osg::setNotifyLevel(osg::WARN);
}

void ConsoleNotifyHandler::notify(osg::NotifySeverity, const char* message)
{
    // A null message becomes empty text, so the loop below does not run.
    const std::string text = message ? message : "";
    std::string::size_type from = 0;
    while (from < text.size()) {
        std::string::size_type end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            platform::printMessage("OpenSceneGraph: " + line);
        // Steps past the newline; after a last line without one, from ends beyond the text's size
        // and the loop stops.
        from = end + 1;
    }
}
