// One private Xvfb for the whole test binary, named by DISPLAY before any test
// runs, so the code under test opens it the way the program opens the user's.
#pragma once

#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <string>

class PrivateDisplay : public testing::Environment {
public:
    static const std::string& name() { return instance()->_server->displayName(); }
    static PrivateDisplay* instance()
    {
        static PrivateDisplay* const environment =
            static_cast<PrivateDisplay*>(testing::AddGlobalTestEnvironment(new PrivateDisplay));
        return environment;
    }

    // A test connection to the display. XClient installs an Xlib error handler
    // that drops every error; in place of the platform layer's handler, the
    // platform's error traps would see nothing once a test has realized a
    // window in this process. So keep the handler that was there, unless that
    // is Xlib's default, which exits on any error.
    static std::unique_ptr<testsupport::XClient> openClient()
    {
        const XErrorHandler before = XSetErrorHandler(nullptr);
        const XErrorHandler xlibDefault = XSetErrorHandler(nullptr);
        auto client = std::make_unique<testsupport::XClient>(name());
        const XErrorHandler ignoring = XSetErrorHandler(before);
        if (before == xlibDefault)
            XSetErrorHandler(ignoring);
        return client;
    }

    void SetUp() override
    {
        _server = std::make_unique<testsupport::XvfbServer>();
        setenv("DISPLAY", _server->displayName().c_str(), 1);
    }
    void TearDown() override { _server.reset(); }

private:
    PrivateDisplay() = default;
    std::unique_ptr<testsupport::XvfbServer> _server;
};

// Registers the environment while gtest_main has not yet run the tests.
inline PrivateDisplay* const privateDisplayRegistration = PrivateDisplay::instance();
