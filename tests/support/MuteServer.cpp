/*
 * Opens a listening Unix socket and, unless connections are just to pile up in its queue, answers
 * them from one background thread. Both ways of making a server bind first and start serving
 * after, so the thread finds the listener in place. A pipe links the destructor to the thread: a
 * byte in it ends the poll loop, and the descriptors are closed after the thread is joined.
 */
#include "MuteServer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

bool MuteServer::listenAt(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte must be left for the closing zero, which the zeroed address supplies: with Linux's
    // 108-byte sun_path, 107 characters fit.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    path.copy(address.sun_path, path.size());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        throw std::runtime_error("cannot make a socket");
    // bind fails where a socket is already, so no other server's is taken.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0) {
        close(listener);
        return false;
    }
    // Set only once bind and listen have both succeeded, so a failed try leaves the object as it
    // was: xDisplay can try the next number on it, and the destructor unlinks no other server's
    // socket.
    _path = path;
    _listener = listener;
    return true;
}

MuteServer::MuteServer(std::string path, Behaviour behaviour, std::string greeting)
{
    if (!listenAt(path))
        throw std::runtime_error("cannot listen on " + path);
    serve(behaviour, std::move(greeting));
}

std::unique_ptr<MuteServer> MuteServer::xDisplay(Behaviour behaviour, std::string greeting)
{
    mkdir("/tmp/.X11-unix", 01777);
    std::unique_ptr<MuteServer> server(new MuteServer);
    for (int number = 900; number < 2000; ++number) {
        if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
            continue; // a real server's, which may not have made its socket yet
        if (server->listenAt("/tmp/.X11-unix/X" + std::to_string(number))) {
            server->_displayName = ":" + std::to_string(number);
            server->serve(behaviour, std::move(greeting));
            return server;
        }
    }
    throw std::runtime_error("no free X display number from 900 to 1999");
}

void MuteServer::serve(Behaviour behaviour, std::string greeting)
{
    if (pipe2(_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    if (behaviour == Behaviour::listenOnly)
        return;
    _thread = std::thread([this, behaviour, greeting = std::move(greeting)] {
        std::vector<int> kept;
        for (;;) {
            pollfd fds[2] = {{_listener, POLLIN, 0}, {_wake[0], POLLIN, 0}};
            // The pipe is looked at before the listener, so a stop wins over a connection that
            // arrives with it.
            if (poll(fds, 2, -1) < 0 || fds[1].revents)
                break;
            const int client = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            if (behaviour == Behaviour::closeAtOnce) {
                close(client);
                continue;
            }
            const ssize_t sent = write(client, greeting.data(), greeting.size());
            (void)sent;
            // Closing it here would show the client an end of file instead of silence.
            kept.push_back(client);
        }
        for (int client : kept)
            close(client);
    });
}

MuteServer::~MuteServer()
{
    if (_thread.joinable()) {
        const char stop = 0;
        const ssize_t written = write(_wake[1], &stop, 1);
        (void)written;
        _thread.join();
    }
    for (int fd : {_wake[0], _wake[1], _listener})
        if (fd >= 0)
            close(fd);
    // Closing a Unix socket leaves its file behind, and a later bind at that path would fail.
    if (_listener >= 0)
        unlink(_path.c_str());
}

} // namespace testsupport
