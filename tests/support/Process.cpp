/*
 * Runs a child through fork() and execve() and sends its output to two files, which stdoutText()
 * and stderrText() read afresh at each call, while it runs or after it has ended. The constructor
 * prepares environment, arguments, descriptors and limits in the parent, and the child only
 * applies them. running() is the one place that reaps the child: it stores the decoded status in
 * _status, and waitFor(), signal(), waitForStderr() and the destructor all go through it. Once
 * _status is set, the pid is neither waited for nor signalled again.
 */
#include "Process.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One of the two is set for a child that ended: exit(3) gives exitCode 3, a SIGKILL gives signal
// 9.
ExitStatus decode(int status, const rusage& usage)
{
    ExitStatus result;
    result.peakRssKb = usage.ru_maxrss;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}
} // namespace

std::string scratchDirectory()
{
    // Made once per process. If the lambda throws, the static stays uninitialised and the next
    // call tries again.
    static const std::string path = [] {
        std::string templ = std::string(SWAPMETER_TEST_SCRATCH) + "/run-XXXXXX";
        // Its result is not looked at, since the directory may well exist already; if it could not
        // be made, mkdtemp() fails and throws.
        mkdir(SWAPMETER_TEST_SCRATCH, 0755);
        if (!mkdtemp(templ.data()))
            throw std::runtime_error("cannot make a scratch directory under " SWAPMETER_TEST_SCRATCH);
        return templ;
    }();
    return path;
}

Process::Process(const ProcessOptions& options)
{
    static int counter = 0;
    // The counter moves only when no logStem is given. A logStem used twice names the same files,
    // and the later child truncates them.
    const std::string base = !options.logStem.empty()
                                 ? options.logStem
                                 : scratchDirectory() + "/proc" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    _stdoutPath = base + ".out";
    _stderrPath = base + ".err";

    // Everything the child needs is prepared before fork(); the child only calls
    // async-signal-safe functions.
    std::vector<std::string> envStrings;
    // An inherited entry is dropped when either list names it, so no name appears twice; setEnv is
    // appended afterwards, so a name in both lists ends up set.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const auto& u : options.unsetEnv)
            drop = drop || u == name;
        for (const auto& s : options.setEnv)
            drop = drop || s.first == name;
        if (!drop)
            envStrings.push_back(entry);
    }
    for (const auto& s : options.setEnv)
        envStrings.push_back(s.first + "=" + s.second);
    std::vector<char*> envp;
    // These pointers lead into envStrings, which must not grow or change from here until execve().
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = options.argv;
    std::vector<char*> argv;
    for (auto& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const int out = open(_stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(_stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int unread[2] = {-1, -1};
    if (options.stderrToUnreadPipe && pipe2(unread, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const std::vector<int> closedFds = options.closedFds;
    std::vector<int> keptFds = options.keptFds;
    // Sorted for the child's single pass over the gaps, and here because sorting has no place
    // after fork().
    std::sort(keptFds.begin(), keptFds.end());
    rlimit fileLimit{};
    if (options.openFileLimit)
        fileLimit.rlim_cur = fileLimit.rlim_max = *options.openFileLimit;
    rlimit addressLimit{};
    if (options.addressSpaceLimit)
        addressLimit.rlim_cur = addressLimit.rlim_max = *options.addressSpaceLimit;
    const pid_t parent = getpid();
    _pid = fork();
    if (_pid == 0) {
        // Asked for first, then checked: the parent may have gone in between.
        if (options.endsWithParent && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent))
            _exit(127);
        // The copies dup2() makes do not carry O_CLOEXEC, so 0, 1 and 2 survive the exec while the
        // originals do not.
        dup2(in, 0);
        dup2(options.stdoutFd >= 0 ? options.stdoutFd : out, 1);
        dup2(options.stderrFd >= 0 ? options.stderrFd : options.stderrToUnreadPipe ? unread[1] : err, 2);
        for (int fd : closedFds)
            close(fd);
        // Whatever else is open (a test runner's pipes, say) would count
        // against the child's descriptor limit.
        unsigned int from = 3;
        // Closes the gaps between the kept descriptors. With 5 and 7 kept it closes 3 to 4, then
        // 6, and the call after the loop closes 8 and up. A duplicate, or a number below 3, is
        // less than `from` and is skipped.
        for (int kept : keptFds) {
            if (kept >= static_cast<int>(from)) {
                if (kept > static_cast<int>(from))
                    close_range(from, static_cast<unsigned int>(kept) - 1, 0);
                from = static_cast<unsigned int>(kept) + 1;
            }
        }
        close_range(from, ~0U, 0);
        if (options.openFileLimit)
            setrlimit(RLIMIT_NOFILE, &fileLimit);
        if (options.addressSpaceLimit)
            setrlimit(RLIMIT_AS, &addressLimit);
        setpgid(0, 0); // so a kill reaches whatever the child starts
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(127);
        if (options.execTimeNs) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            options.execTimeNs->store(static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
        }
        // No PATH search: argv[0] has to be a path. execve() returns only on failure, so a program
        // that cannot be run shows as exit code 127, not as an exception.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(err);
    close(in);
    if (options.stderrToUnreadPipe) {
        close(unread[0]); // nobody will read
        close(unread[1]);
    }
    // Checked only after the parent's copies are closed, so a failed fork leaves none of them
    // open.
    if (_pid < 0)
        throw std::runtime_error("fork failed");
}

Process::~Process()
{
    if (running()) {
        signal(SIGKILL);
        waitFor(std::chrono::seconds(5));
    }
}

bool Process::running()
{
    if (_status || _pid <= 0)
        return false;
    int status = 0;
    rusage usage{};
    // wait4() rather than waitpid(), for the resource usage that peakRssKb comes from.
    if (wait4(_pid, &status, WNOHANG, &usage) == _pid) {
        _status = decode(status, usage);
        return false;
    }
    return true;
}

std::optional<ExitStatus> Process::waitFor(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The child is asked about before the clock, so a timeout of 0 still picks up one that has
    // already ended.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return _status;
}

void Process::signal(int sig)
{
    // The negative pid addresses the whole process group the child made with setpgid(). After the
    // child is reaped its number may belong to another process, hence the check.
    if (running())
        kill(-_pid, sig);
}

std::string Process::stdoutText() const
{
    return readFile(_stdoutPath);
}

std::string Process::stderrText() const
{
    return readFile(_stderrPath);
}

bool Process::waitForStderr(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Read before asking whether it ran: a child that printed and ended counts.
        const bool alive = running();
        if (stderrText().find(text) != std::string::npos)
            return true;
        if (!alive || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace testsupport
