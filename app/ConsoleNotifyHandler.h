// Where OpenSceneGraph's notes go: each line as one of the program's own, on
// stderr through platform/Console.h, never bare on stdout as the library's
// default handler writes its notices.
#pragma once

#include <osg/Notify>

class ConsoleNotifyHandler : public osg::NotifyHandler {
public:
    // Makes this the library's handler. Unless OSG_NOTIFY_LEVEL (or
    // OSGNOTIFYLEVEL) names a level, only warnings and worse are let through:
    // the library's notices are chatter for its developers, and the GL errors
    // it reports among them include the one a frame drawn while another
    // client destroys the window raises.
    static void install();

    // One line each, "OpenSceneGraph: " first; empty lines are dropped.
    void notify(osg::NotifySeverity severity, const char* message) override;

protected:
    ~ConsoleNotifyHandler() override = default;
};
