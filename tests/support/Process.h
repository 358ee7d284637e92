// A child process for tests and the bench: spawned with a chosen environment,
// its stdout and stderr collected in files, waited for with a deadline, killed
// on destruction.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

struct ProcessOptions {
    std::vector<std::string> argv;
    // Applied to the test's own environment: set these, then unset those.
    std::vector<std::pair<std::string, std::string>> setEnv;
    std::vector<std::string> unsetEnv;
    // Descriptors closed in the child, as a shell's `2>&-` does.
    std::vector<int> closedFds = {};
    // Descriptors above 2 the child keeps; it gets no other of ours or our parent's.
    std::vector<int> keptFds = {};
    // stderr a pipe whose reading end is closed: the first write would raise SIGPIPE.
    bool stderrToUnreadPipe = false;
    // stderr this descriptor of the caller's instead (a file opened for
    // reading only, a pipe it keeps full), when set.
    int stderrFd = -1;
    // stdout this descriptor of the caller's instead (a terminal), when set;
    // stdoutText() is then empty.
    int stdoutFd = -1;
    // RLIMIT_NOFILE for the child (ulimit -n), when set.
    std::optional<unsigned long> openFileLimit = std::nullopt;
    // RLIMIT_AS, in bytes (ulimit -v).
    std::optional<unsigned long long> addressSpaceLimit = std::nullopt;
    // The child's current directory; empty: the test's.
    std::string workingDirectory = {};
    // stdout and stderr go to <logStem>.out and .err; empty: fresh names in scratchDirectory().
    std::string logStem = {};
    // Killed (SIGKILL) when the thread that started it ends, however that ends,
    // so that nothing outlives an interrupted run.
    bool endsWithParent = false;
    // Set to CLOCK_MONOTONIC in ns in the child just before exec, when given:
    // memory the child shares with the caller (MAP_SHARED).
    std::atomic<std::int64_t>* execTimeNs = nullptr;
};

// How a child ended: exitCode for a normal exit, signal for a kill.
struct ExitStatus {
    std::optional<int> exitCode;
    std::optional<int> signal;
    long peakRssKb = 0; // the child's ru_maxrss
    bool exitedWith(int code) const { return exitCode && *exitCode == code; }
};

class Process {
public:
    explicit Process(const ProcessOptions& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return _pid; }
    bool running();
    // The status once the child has ended, or nothing if it is still running at the deadline.
    std::optional<ExitStatus> waitFor(std::chrono::milliseconds timeout);
    void signal(int sig);

    std::string stdoutText() const;
    std::string stderrText() const;
    // Waits until stderr holds `text`; false if the child ends or the time is up first.
    bool waitForStderr(const std::string& text, std::chrono::milliseconds timeout);

private:
    pid_t _pid = -1;
    std::optional<ExitStatus> _status;
    std::string _stdoutPath;
    std::string _stderrPath;
};

// Directory for a test's scratch files; made on first use, under the build tree.
std::string scratchDirectory();

} // namespace testsupport
