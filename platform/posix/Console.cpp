#include <platform/Console.h>

#include "LibraryLines.h"
#include "PreMainStreams.h"

#include "OutsideText.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Marks the program's own lines in the stream that carries the libraries' too.
constexpr char ownLineMark = '\x01';
// Below PIPE_BUF: a posted line goes into the pipe whole or not at all, never
// mixed with a library's write.
constexpr std::size_t postedLimit = 3000;

// Writes one whole line to `fd`, or drops it when `fd` takes nothing within
// `patienceMs`: a pipe nobody drains, a stopped terminal. Below PIPE_BUF, a
// write to a pipe that polls writable does not block. False when dropped.
bool writeLine(int fd, const std::string& line, int patienceMs)
{
    pollfd out{fd, POLLOUT, 0};
    if (poll(&out, 1, patienceMs) <= 0 || !(out.revents & POLLOUT))
        return false;
    const char* at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = write(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Every line the program prints, its own and the libraries' (their writes to
// fd 1 and fd 2 come into pipes of ours), goes out from here on a thread of
// its own: the frame loop posts a line into a pipe that never blocks, and
// never waits for whoever reads stderr.
class Relay {
public:
    static Relay* start();
    // The rest that has come, printed now, within `patience`.
    void flush(std::chrono::milliseconds patience);
    void hold();
    std::vector<std::string> endHold(bool print);
    void replay(const std::vector<std::string>& lines);
    // At exit, after the last flush: what is written later (a sanitizer's
    // report of leaks, a library's destructor) goes straight to stderr, and
    // stdout to nowhere, not into pipes nobody reads any more.
    void stop();

private:
    struct Stream {
        int fd = -1;
        std::string partial;
        bool ended = false; // every write end closed: nothing more can come
    };

    void run();
    // What the libraries wrote before main, printed now.
    void takePreMainLines();
    // Takes what `stream` holds now; the lock is held.
    void drain(Stream& stream);
    // Both streams, and the last line of each though it has no end yet.
    void drainWhole();
    void handle(const std::string& line);
    // Out on the real stderr; once a line could not go out, the next are not
    // waited for until one goes, so the lock is never held for long.
    void emit(const std::string& line);

    int _stderr = -1; // the stderr the program was given
    Stream _err, _out;
    std::mutex _mutex;
    LineFilter _filter;
    bool _holding = false;
    bool _stalled = false;
    bool _report = false;
    bool _preMain = false;
    const bool _waylandTrace = std::getenv("WAYLAND_DEBUG") != nullptr;
    std::vector<std::string> _held;
};

// Made once, never freed: its thread may still run while the process exits.
Relay* relay = nullptr;
// Set once the relay has stopped at exit: later lines (a library's note from
// a static destructor) are written straight out, as without the relay.
std::atomic<bool> relayStopped{false};

Relay* Relay::start()
{
    // The pipes made before main, or new ones now. Three descriptors or none:
    // without them (a low ulimit -n) lines are written straight to stderr as
    // they come.
    const posix::PreMainStreams adopted = posix::PreMainStreams::adopt();
    const posix::PreMainStreams streams = adopted.made() ? adopted : posix::PreMainStreams::make();
    // What stdio holds for stdout goes into the pipe now: OpenSceneGraph's
    // notes from before main, which its default handler wrote there.
    std::fflush(nullptr);
    if (!streams.made())
        return nullptr;
    auto* made = new Relay;
    made->_stderr = streams.stderrFd;
    made->_err.fd = streams.errReader;
    made->_out.fd = streams.outReader;
    if (adopted.made())
        made->takePreMainLines();
    try {
        std::thread([made] { made->run(); }).detach();
    } catch (...) {
        // stdout stays a pipe nobody reads: nothing the program needs goes there.
        dup2(made->_stderr, STDERR_FILENO);
        close(made->_err.fd);
        close(made->_out.fd);
        close(made->_stderr);
        delete made;
        return nullptr;
    }
    return made;
}

void Relay::takePreMainLines()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _preMain = true;
    drainWhole();
    _preMain = false;
}

void Relay::drainWhole()
{
    drain(_err);
    drain(_out);
    for (Stream* stream : {&_err, &_out}) {
        if (!stream->partial.empty())
            handle(stream->partial);
        stream->partial.clear();
    }
}

void Relay::run()
{
    for (;;) {
        // A stream whose writers are all gone is polled no more (poll skips
        // a negative descriptor); it would poll as hung up without end.
        pollfd fds[] = {{_err.ended ? -1 : _err.fd, POLLIN, 0}, {_out.ended ? -1 : _out.fd, POLLIN, 0}};
        if (_err.ended && _out.ended)
            return;
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        std::lock_guard<std::mutex> lock(_mutex);
        drain(_err);
        drain(_out);
    }
}

void Relay::flush(std::chrono::milliseconds patience)
{
    // What stdio holds for stdout (C++'s cout writes through it) goes into
    // the pipe first.
    std::fflush(nullptr);
    // Tried, not waited on: the thread may be writing a line for a while. (A
    // timed lock would do, but ThreadSanitizer does not see it taken.)
    std::unique_lock<std::mutex> lock(_mutex, std::defer_lock);
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    drainWhole();
}

void Relay::stop()
{
    // No lock: the thread reads the pipes' other ends, which this leaves alone;
    // once their last writers are gone here, it ends.
    dup2(_stderr, STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

void Relay::hold()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _holding = true;
}

void Relay::replay(const std::vector<std::string>& lines)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const std::string& line : lines)
        handle(line);
}

std::vector<std::string> Relay::endHold(bool print)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // What was written before this call is in the pipes now: taken here, not
    // left for the thread to find later.
    drain(_err);
    drain(_out);
    _holding = false;
    std::vector<std::string> held;
    held.swap(_held);
    if (print)
        for (const std::string& line : held)
            handle(line);
    return held;
}

void Relay::drain(Stream& stream)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(stream.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            stream.ended = true;
        if (got <= 0)
            return;
        stream.partial.append(buffer, static_cast<std::size_t>(got));
        std::string::size_type end;
        while ((end = stream.partial.find('\n')) != std::string::npos) {
            handle(stream.partial.substr(0, end));
            stream.partial.erase(0, end + 1);
        }
        // A line without end is taken as it is, not held without bound.
        if (stream.partial.size() > 8192) {
            handle(stream.partial);
            stream.partial.clear();
        }
    }
}

void Relay::handle(const std::string& line)
{
    const bool own = !line.empty() && line.front() == ownLineMark;
    // libwayland's trace, which WAYLAND_DEBUG asks it to write on
    // stderr ("[1234567.890] -> wl_surface@3.commit()"), is a tool's output
    // for those who asked for it: it goes on as written, every line of it.
    if (_waylandTrace && !own && !line.empty() && line.front() == '[') {
        emit(line + "\n");
        return;
    }
    // A sanitizer's report (tests' builds) goes on as written from its first
    // line on, every line of it: the process is failing, and it is for its
    // developers.
    if (!own && (_report || line.rfind("==", 0) == 0 || line.find("Sanitizer") != std::string::npos)) {
        _report = true;
        emit(line + "\n");
        return;
    }
    if (_holding && !own) {
        _held.push_back(line);
        return;
    }
    // Before main only the libraries' initialisers ran, and OpenSceneGraph's
    // are the ones that write: its level check and its notes while its
    // statics are made, through its default handler.
    const std::string message =
        own ? line.substr(1) : shownLine(strayLineMessage(line, _preMain ? "OpenSceneGraph" : "a library"));
    if (message.empty())
        return;
    const std::string admitted = _filter.admit(message, LineFilter::Clock::now());
    if (!admitted.empty())
        emit("swapmeter: " + admitted + "\n");
}

void Relay::emit(const std::string& line)
{
    _stalled = !writeLine(_stderr, line, _stalled ? 0 : 100);
}

void flushAtExit()
{
    if (!relay)
        return;
    relay->flush(std::chrono::milliseconds(500));
    relayStopped = true;
    relay->stop();
}

} // namespace

void prepareStandardStreams()
{
    posix::openClosedStandardStreams();
    std::signal(SIGPIPE, SIG_IGN);
    if (!relay && (relay = Relay::start()))
        std::atexit(flushAtExit);
}

void printMessage(const std::string& message)
{
    const std::string shown = shownLine(message);
    if (!relay || relayStopped) {
        // A pipe nobody drains or a stopped terminal must not hold the program up.
        // Never destroyed: a library's static destructor may still note a line
        // after this file's statics are gone.
        static std::mutex& mutex = *new std::mutex;
        static LineFilter& filter = *new LineFilter;
        std::lock_guard<std::mutex> lock(mutex);
        const std::string admitted = filter.admit(shown, LineFilter::Clock::now());
        if (!admitted.empty())
            writeLine(STDERR_FILENO, "swapmeter: " + admitted + "\n", 100);
        return;
    }
    const std::string posted = ownLineMark + shown.substr(0, postedLimit) + "\n";
    // One write into a pipe that never blocks; a full one loses the line.
    while (write(STDERR_FILENO, posted.data(), posted.size()) < 0 && errno == EINTR) {
    }
}

namespace posix {

void holdLibraryLines()
{
    if (relay)
        relay->hold();
}

std::vector<std::string> endLibraryLinesHold(bool print)
{
    return relay ? relay->endHold(print) : std::vector<std::string>{};
}

void printLibraryLines(const std::vector<std::string>& lines)
{
    if (relay)
        relay->replay(lines);
}

} // namespace posix

void flushMessages()
{
    if (relay && !relayStopped)
        relay->flush(std::chrono::milliseconds(500));
}

void reportStartupFailure(const std::string& message)
{
    printMessage(message);
    flushMessages();
}

} // namespace platform
