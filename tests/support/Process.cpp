#include "Process.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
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

ExitStatus decode(int status)
{
    ExitStatus result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}
} // namespace

std::string scratchDirectory()
{
    static const std::string path = [] {
        std::string templ = std::string(SWAPMETER_TEST_SCRATCH) + "/run-XXXXXX";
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
    const std::string base = scratchDirectory() + "/proc" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    _stdoutPath = base + ".out";
    _stderrPath = base + ".err";

    // Everything the child needs is prepared before fork(); the child only calls
    // async-signal-safe functions.
    std::vector<std::string> envStrings;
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
    _pid = fork();
    if (_pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setpgid(0, 0); // so a kill reaches whatever the child starts
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(err);
    close(in);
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
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
        _status = decode(status);
        return false;
    }
    return true;
}

std::optional<ExitStatus> Process::waitFor(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return _status;
}

void Process::signal(int sig)
{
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

} // namespace testsupport
