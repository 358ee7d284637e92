// A display server that is not one: a Unix socket that takes connections and
// then says nothing, or closes them at once, or sends a few bytes and goes
// quiet; what a stopped compositor or X server, or a broken one, looks like
// to a client.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace testsupport {

class MuteServer {
public:
    enum class Behaviour {
        listenOnly,     // the kernel completes connections; nobody takes them
        closeAtOnce,    // each connection taken and closed
        sendAndGoQuiet, // each connection taken, `greeting` sent, then kept open
    };

    // At `path`, which must not exist yet.
    MuteServer(std::string path, Behaviour behaviour, std::string greeting = {});
    ~MuteServer();
    MuteServer(const MuteServer&) = delete;
    MuteServer& operator=(const MuteServer&) = delete;

    const std::string& path() const { return _path; }

    // One at the first X display from 900 that nobody else has taken.
    static std::unique_ptr<MuteServer> xDisplay(Behaviour behaviour, std::string greeting = {});
    // Its name, ":N", for a MuteServer made by xDisplay.
    const std::string& displayName() const { return _displayName; }

private:
    MuteServer() = default;
    bool listenAt(const std::string& path);
    void serve(Behaviour behaviour, std::string greeting);

    std::string _displayName;
    std::string _path;
    int _listener = -1;
    int _wake[2] = {-1, -1};
    std::thread _thread;
};

} // namespace testsupport
