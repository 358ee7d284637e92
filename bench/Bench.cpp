// swapmeter_bench: how much of a frame swapmeter's own work takes. On one
// private Xvfb it runs a bare GLX loop and swapmeter with its overlay hidden
// and shown, taking turns, counts their presented frames through the swap
// counter it preloads, times exec to the first frame, takes the peak RSS, and
// counts missed retraces on the simulated display. Prints one table.

#include "SwapRecord.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr int screenWidth = 1280;
constexpr int screenHeight = 1024;

struct Options {
    int rounds = 10;
    double warmupSeconds = 0.5;
    double measureSeconds = 1.5;
    int starts = 5;
    double simHz = 240.0;
    double simSeconds = 10.0;
    std::string outDir = SWAPMETER_BENCH_OUT;
    // Another build of the program, to weigh a change against the bare loop the same way.
    std::string program = SWAPMETER_BINARY;
};

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Children die with the bench (PR_SET_PDEATHSIG), and the bench ends them on
// Ctrl-C, so no Xvfb or program outlives an interrupted run.
std::vector<pid_t> children;

void endChildren(int sig)
{
    for (pid_t pid : children)
        kill(pid, SIGKILL);
    _exit(128 + sig);
}

// ---- the shared swap record ----

class SwapRecordFile {
public:
    explicit SwapRecordFile(const std::string& path) : _path(path)
    {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ftruncate(fd, sizeof(bench::SwapRecord)) != 0)
            throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
        void* mapped = mmap(nullptr, sizeof(bench::SwapRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("cannot map " + path);
        _record = static_cast<bench::SwapRecord*>(mapped);
    }
    ~SwapRecordFile() { munmap(_record, sizeof(bench::SwapRecord)); }

    const std::string& path() const { return _path; }
    bench::SwapRecord& record() { return *_record; }

    // A fresh record for the next process; the previous one has ended.
    void reset()
    {
        std::memset(static_cast<void*>(_record), 0, sizeof(bench::SwapRecord));
        _record->magic = bench::swapRecordMagic;
    }

    struct Sample {
        std::uint64_t count = 0;
        std::int64_t lastNs = 0;
    };

    Sample sample() const
    {
        for (;;) {
            const std::uint64_t before = _record->sequence.load(std::memory_order_acquire);
            Sample s{_record->count.load(std::memory_order_relaxed), _record->lastNs.load(std::memory_order_relaxed)};
            std::atomic_thread_fence(std::memory_order_acquire);
            if (before % 2 == 0 && _record->sequence.load(std::memory_order_relaxed) == before)
                return s;
        }
    }

private:
    std::string _path;
    bench::SwapRecord* _record = nullptr;
};

// ---- child processes ----

struct Child {
    pid_t pid = -1;
    std::string stdoutPath;
    std::string stderrPath;
};

struct Ended {
    int status = 0; // as from wait4
    long maxRssKb = 0;
    bool killed = false; // did not end by itself in time
    bool exitedWith(int code) const { return !killed && WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// The bench's own environment, less what could steer or leak out of the
// measured processes, plus `extra`.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra)
{
    static const char* const dropped[] = {"DISPLAY=", "LD_PRELOAD=", "XDG_CACHE_HOME=", "SWAPMETER_"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool keep = true;
        for (const char* prefix : dropped)
            keep = keep && entry.rfind(prefix, 0) != 0;
        if (keep)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Starts argv with env; when `record` is given, the time just before exec goes into it.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logStem,
            bench::SwapRecord* record, int keepFd = -1)
{
    Child child{-1, logStem + ".stdout", logStem + ".stderr"};
    // Everything exec needs is made before fork: the child only calls async-signal-safe functions.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int out = open(child.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(child.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || err < 0 || in < 0)
        throw std::runtime_error("cannot open the log files " + logStem + ".*");
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (keepFd >= 0)
            fcntl(keepFd, F_SETFD, 0);
        if (record) {
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            record->execNs.store(static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(err);
    close(in);
    children.push_back(pid);
    child.pid = pid;
    return child;
}

// Waits for the child to end by itself for up to `timeout`, then kills it.
Ended reap(const Child& child, std::chrono::milliseconds timeout)
{
    Ended ended;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const pid_t got = wait4(child.pid, &ended.status, WNOHANG, &usage);
        if (got == child.pid)
            break;
        if (got < 0 && errno != EINTR)
            throw std::runtime_error("wait4 failed");
        if (std::chrono::steady_clock::now() >= deadline && !ended.killed) {
            ended.killed = true;
            kill(child.pid, SIGKILL);
        }
        std::this_thread::sleep_for(5ms);
    }
    children.erase(std::remove(children.begin(), children.end(), child.pid), children.end());
    ended.maxRssKb = usage.ru_maxrss;
    return ended;
}

// ---- the private X server and the bench's connection to it ----

// One screen per subject, all of the same size, so the three can stay alive
// side by side and take turns without covering one another.
constexpr int screenCount = 3;

class PrivateXvfb {
public:
    explicit PrivateXvfb(const std::string& logStem)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        const std::string size = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
        std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1])};
        for (int screen = 0; screen < screenCount; ++screen)
            argv.insert(argv.end(), {"-screen", std::to_string(screen), size});
        argv.insert(argv.end(), {"-nolisten", "tcp", "-noreset"});
        _child = spawn(argv, childEnvironment({}), logStem, nullptr, fds[1]);
        close(fds[1]);
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&pfd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            throw std::runtime_error("Xvfb did not start: " + readFile(_child.stderrPath));
        _name = ":" + number;
        _display = XOpenDisplay(_name.c_str());
        if (!_display)
            throw std::runtime_error("cannot connect to the private Xvfb " + _name);
    }
    ~PrivateXvfb()
    {
        XCloseDisplay(_display);
        kill(_child.pid, SIGTERM);
        reap(_child, 5s);
    }

    std::string screenName(int screen) const { return _name + "." + std::to_string(screen); }

    // Without a window manager keys go to the window under the pointer, so the
    // pointer goes to that screen first.
    void tapKey(int screen, KeySym keysym)
    {
        XWarpPointer(_display, None, RootWindow(_display, screen), 0, 0, 0, 0, screenWidth / 2, screenHeight / 2);
        XSync(_display, False);
        const KeyCode code = XKeysymToKeycode(_display, keysym);
        XTestFakeKeyEvent(_display, code, True, CurrentTime);
        XTestFakeKeyEvent(_display, code, False, CurrentTime);
        XSync(_display, False);
    }

    // Pixels that are not black in the rectangle where swapmeter draws its overlay.
    long litPixelsInOverlayCorner(int screen)
    {
        const int width = screenWidth * 15 / 100;
        const int height = screenHeight * 8 / 100;
        XImage* image = XGetImage(_display, RootWindow(_display, screen), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image)
            return -1;
        long lit = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                lit += (XGetPixel(image, x, y) & 0xffffff) != 0;
        XDestroyImage(image);
        return lit;
    }

private:
    Child _child;
    std::string _name;
    Display* _display = nullptr;
};

// ---- the subjects ----

enum class Subject { bare, hidden, shown };
constexpr Subject subjects[] = {Subject::bare, Subject::hidden, Subject::shown};

const char* subjectName(Subject s)
{
    switch (s) {
    case Subject::bare:
        return "bare GLX loop";
    case Subject::hidden:
        return "swapmeter, overlay hidden";
    case Subject::shown:
        return "swapmeter, overlay shown";
    }
    return "";
}

const char* subjectTag(Subject s)
{
    switch (s) {
    case Subject::bare:
        return "bare";
    case Subject::hidden:
        return "hidden";
    case Subject::shown:
        return "shown";
    }
    return "";
}

// One subject's process: started on a screen, counted through its own swap record.
class Running {
public:
    Running(Subject subject, int screen, const Options& options, PrivateXvfb& xvfb, const std::string& tag,
            double simHz = 0.0)
        : _subject(subject), _screen(screen), _xvfb(xvfb), _swaps(options.outDir + "/" + tag + ".swaps")
    {
        _swaps.reset();
        std::vector<std::string> extra = {"DISPLAY=" + xvfb.screenName(screen),
                                          "XDG_CACHE_HOME=" + options.outDir + "/cache",
                                          std::string(bench::swapRecordVariable) + "=" + _swaps.path()};
        std::string preload = SWAPMETER_SWAPCOUNTER_LIBRARY;
        if (simHz > 0) {
            _simLog = options.outDir + "/" + tag + ".simlog";
            std::remove(_simLog.c_str());
            // The counter first: it sees each swap after the simulated display has released it.
            preload += std::string(" ") + SWAPMETER_SIMDISPLAY_LIBRARY;
            extra.push_back("SWAPMETER_SIM_HZ=" + std::to_string(simHz));
            extra.push_back("SWAPMETER_SIM_LOG=" + _simLog);
        }
        const std::string preloadFirst = SWAPMETER_SIMDISPLAY_PRELOAD_FIRST;
        if (!preloadFirst.empty())
            preload = preloadFirst + " " + preload;
        extra.push_back("LD_PRELOAD=" + preload);
        const std::string binary = subject == Subject::bare ? SWAPMETER_BARE_LOOP : options.program;
        _child = spawn({binary}, childEnvironment(extra), options.outDir + "/" + tag, &_swaps.record());
    }
    ~Running()
    {
        if (!_ended) {
            kill(_child.pid, SIGKILL);
            reap(_child, 5s);
        }
    }

    // Exec to the first presented frame, in ms; throws if none comes.
    double waitForFirstFrame()
    {
        bench::SwapRecord& record = _swaps.record();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (record.count.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(_child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == _child.pid)
                break; // ended before its first frame
            std::this_thread::sleep_for(200us);
        }
        if (record.count.load() == 0)
            throw std::runtime_error(std::string(subjectName(_subject)) + " presented no frame within 20 s: " +
                                     readFile(_child.stderrPath));
        if (_subject == Subject::shown)
            _xvfb.tapKey(_screen, XK_f);
        return static_cast<double>(record.firstNs.load() - record.execNs.load()) / 1e6;
    }

    void pause() { kill(_child.pid, SIGSTOP); }
    void resume() { kill(_child.pid, SIGCONT); }

    // Presented frames per second over `seconds`, after `warmupSeconds`.
    double measureFps(double warmupSeconds, double seconds)
    {
        sleepSeconds(warmupSeconds);
        const SwapRecordFile::Sample begin = _swaps.sample();
        sleepSeconds(seconds);
        const SwapRecordFile::Sample end = _swaps.sample();
        if (end.count <= begin.count || end.lastNs <= begin.lastNs)
            return 0.0;
        return static_cast<double>(end.count - begin.count) / (static_cast<double>(end.lastNs - begin.lastNs) / 1e9);
    }

    long overlayPixels() { return _xvfb.litPixelsInOverlayCorner(_screen); }

    // Ends it as a user would (Escape; SIGTERM for the bare loop); returns its peak RSS in KiB.
    long end()
    {
        resume();
        if (_subject == Subject::bare)
            kill(_child.pid, SIGTERM);
        else
            _xvfb.tapKey(_screen, XK_Escape);
        const Ended ended = reap(_child, 5s);
        _ended = true;
        if (!ended.exitedWith(0))
            throw std::runtime_error(std::string(subjectName(_subject)) +
                                     (ended.killed ? " did not end within 5 s"
                                                   : " ended with wait status " + std::to_string(ended.status)) +
                                     ": " + readFile(_child.stderrPath));
        return ended.maxRssKb;
    }

    std::string stdoutText() const { return readFile(_child.stdoutPath); }
    const std::string& simLog() const { return _simLog; }

private:
    Subject _subject;
    int _screen;
    PrivateXvfb& _xvfb;
    SwapRecordFile _swaps;
    Child _child;
    std::string _simLog;
    bool _ended = false;
};

// ---- the simulated display's log ----

struct Pacing {
    long swaps = 0;
    long lateSwaps = 0;         // swaps whose retrace index is 2 or more past the previous one's, at interval 1
    long missedVblanks = 0;     // the retraces those skipped
    long missedAfterWarmup = 0; // of those, the ones more than a second after the first swap
    std::vector<double> lateAtSeconds; // when, after the first swap
};

Pacing readPacing(const std::string& path)
{
    Pacing pacing;
    std::ifstream in(path);
    std::string line;
    long interval = 1; // the simulated display starts at 1
    bool havePrevious = false;
    std::int64_t previousK = 0;
    std::int64_t firstNs = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "interval") {
            std::string extension;
            fields >> extension >> interval;
        } else if (kind == "swap") {
            std::int64_t boundaryNs = 0, k = 0;
            if (!(fields >> boundaryNs >> k))
                continue;
            ++pacing.swaps;
            if (!havePrevious)
                firstNs = boundaryNs;
            if (havePrevious && interval == 1 && k - previousK >= 2) {
                const double at = static_cast<double>(boundaryNs - firstNs) / 1e9;
                ++pacing.lateSwaps;
                pacing.missedVblanks += static_cast<long>(k - previousK - 1);
                pacing.lateAtSeconds.push_back(at);
                if (at > 1.0)
                    pacing.missedAfterWarmup += static_cast<long>(k - previousK - 1);
            }
            havePrevious = true;
            previousK = k;
        }
    }
    return pacing;
}

// ---- the machine ----

std::string cpuModel()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown";
}

std::string loadAverage()
{
    std::istringstream fields(readFile("/proc/loadavg"));
    std::string one, five, fifteen;
    fields >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string oneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ';');
    while (!text.empty() && (text.back() == ';' || text.back() == ' '))
        text.pop_back();
    return text;
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

Options parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--rounds")
            o.rounds = std::max(1, std::stoi(value()));
        else if (a == "--warmup")
            o.warmupSeconds = std::stod(value());
        else if (a == "--seconds")
            o.measureSeconds = std::stod(value());
        else if (a == "--starts")
            o.starts = std::max(1, std::stoi(value()));
        else if (a == "--sim-hz")
            o.simHz = std::stod(value());
        else if (a == "--sim-seconds")
            o.simSeconds = std::stod(value());
        else if (a == "--out")
            o.outDir = value();
        else if (a == "--program")
            o.program = value();
        else
            throw std::runtime_error("unknown option " + a +
                                     " (options: --rounds N --warmup S --seconds S --starts N --sim-hz HZ"
                                     " --sim-seconds S (0: none) --out DIR --program PATH)");
    }
    return o;
}

// ---- the bench ----

struct Results {
    std::vector<double> fps[3];   // by subject, one per round
    std::vector<double> ratio[3]; // frame time over the bare loop's in the same round
    double rssMiB[3] = {};
    long overlayPixels[3] = {};
    std::vector<double> firstFrameMs;
    std::vector<double> bareFirstFrameMs; // the floor: context creation and one clear
    std::vector<double> startRssMiB;
    Pacing pacing[3];
    std::string renderer;
};

// The three run side by side, one screen each, and take turns: each round
// wakes one, lets it warm up, counts its frames and stops it again (SIGSTOP),
// so every subject is measured moments after the others, under the same load
// from whatever else the machine runs.
void measureUnpaced(const Options& options, PrivateXvfb& xvfb, Results& results)
{
    std::vector<std::unique_ptr<Running>> running;
    for (int s = 0; s < 3; ++s) {
        running.push_back(std::make_unique<Running>(subjects[s], s, options, xvfb, subjectTag(subjects[s])));
        running.back()->waitForFirstFrame();
        sleepSeconds(0.3); // past its first frames before it waits
        running.back()->pause();
    }
    for (int round = 0; round < options.rounds; ++round) {
        for (int s = 0; s < 3; ++s) {
            running[s]->resume();
            results.fps[s].push_back(running[s]->measureFps(options.warmupSeconds, options.measureSeconds));
            running[s]->pause();
        }
        for (int s = 0; s < 3; ++s)
            results.ratio[s].push_back(results.fps[0][round] / results.fps[s][round]);
        std::fprintf(stderr, "round %2d: %7.1f %7.1f %7.1f fps (bare, hidden, shown)\n", round + 1,
                     results.fps[0][round], results.fps[1][round], results.fps[2][round]);
    }
    for (int s = 0; s < 3; ++s)
        running[s]->resume();
    sleepSeconds(0.3);
    for (int s = 0; s < 3; ++s)
        results.overlayPixels[s] = running[s]->overlayPixels();
    results.renderer = running[0]->stdoutText();
    for (int s = 0; s < 3; ++s)
        results.rssMiB[s] = static_cast<double>(running[s]->end()) / 1024.0;
}

// Fresh starts, one at a time, the overlay hidden as a user finds it, each
// after one of the bare loop's.
void measureStarts(const Options& options, PrivateXvfb& xvfb, Results& results)
{
    for (int start = 0; start < options.starts; ++start) {
        {
            Running bare(Subject::bare, 0, options, xvfb, "start-bare-" + std::to_string(start + 1));
            results.bareFirstFrameMs.push_back(bare.waitForFirstFrame());
            bare.end();
        }
        Running program(Subject::hidden, 0, options, xvfb, "start-" + std::to_string(start + 1));
        results.firstFrameMs.push_back(program.waitForFirstFrame());
        sleepSeconds(0.5);
        results.startRssMiB.push_back(static_cast<double>(program.end()) / 1024.0);
    }
}

void measurePacing(const Options& options, PrivateXvfb& xvfb, Results& results)
{
    for (int s = 0; s < 3; ++s) {
        Running subject(subjects[s], 0, options, xvfb, std::string("sim-") + subjectTag(subjects[s]), options.simHz);
        subject.waitForFirstFrame();
        // Nothing reads the screen meanwhile: that would stall the server past a retrace.
        sleepSeconds(options.simSeconds);
        subject.end();
        results.pacing[s] = readPacing(subject.simLog());
    }
}

void printPacing(const Options& options, const Pacing (&pacing)[3])
{
    std::printf("\nsimulated display %.0f Hz, %.0f s, interval 1 %7s %11s %14s %12s\n", options.simHz,
                options.simSeconds, "swaps", "late swaps", "missed vblanks", "after 1 s");
    for (int s = 0; s < 3; ++s) {
        std::printf("%-34s %10ld %11ld %14ld %12ld", subjectName(subjects[s]), pacing[s].swaps, pacing[s].lateSwaps,
                    pacing[s].missedVblanks, pacing[s].missedAfterWarmup);
        if (s != 0)
            std::printf("  0 %s", verdict(pacing[s].missedVblanks == 0));
        if (!pacing[s].lateAtSeconds.empty()) {
            std::printf("  late at");
            for (std::size_t i = 0; i < pacing[s].lateAtSeconds.size() && i < 8; ++i)
                std::printf(" %.2f", pacing[s].lateAtSeconds[i]);
            std::printf(pacing[s].lateAtSeconds.size() > 8 ? " ... s" : " s");
        }
        std::printf("\n");
    }
}

void printResults(const Options& options, const Results& r, const std::string& loadBefore,
                  const std::string& loadAfter)
{
    const double ratioHidden = median(r.ratio[1]);
    const double ratioShown = median(r.ratio[2]);
    const double firstMedian = median(r.firstFrameMs);
    const double firstMax = *std::max_element(r.firstFrameMs.begin(), r.firstFrameMs.end());

    std::printf("swapmeter bench: private Xvfb, %d screens of %dx%dx24; %d rounds, %.1f s counted after %.1f s\n",
                screenCount, screenWidth, screenHeight, options.rounds, options.measureSeconds,
                options.warmupSeconds);
    std::printf("machine: %ld cores, %s; %s\n", sysconf(_SC_NPROCESSORS_ONLN), cpuModel().c_str(),
                oneLine(r.renderer).c_str());
    std::printf("load average before %s, after %s; build %s\n\n", loadBefore.c_str(), loadAfter.c_str(),
                SWAPMETER_BENCH_BUILD_TYPE);

    std::printf("%-34s %10s %10s %16s  %s\n", "unpaced (plain Xvfb), median", "fps", "frame ms", "time / bare",
                "target");
    for (int s = 0; s < 3; ++s) {
        const double f = median(r.fps[s]);
        std::printf("%-34s %10.1f %10.3f %16.3f", subjectName(subjects[s]), f, 1000.0 / f, median(r.ratio[s]));
        if (s == 1)
            std::printf("  <= 1.05 %s", verdict(ratioHidden <= 1.05));
        if (s == 2)
            std::printf("  <= 1.10 %s", verdict(ratioShown <= 1.10));
        std::printf("\n");
    }
    if (r.overlayPixels[2] <= r.overlayPixels[1])
        std::printf("%-34s (the overlay was not seen where it should be shown)\n", "");

    std::printf("\n%-34s %10s %10s\n", "start-up and memory", "median", "max");
    std::printf("%-34s %10.1f %10.1f  <= 150 %s\n", "exec to first frame, ms", firstMedian, firstMax,
                verdict(firstMax <= 150.0));
    std::printf("%-34s %10.1f %10.1f\n", "  the bare loop's, for comparison", median(r.bareFirstFrameMs),
                *std::max_element(r.bareFirstFrameMs.begin(), r.bareFirstFrameMs.end()));
    std::printf("%-34s %10.1f %10.1f\n", "peak RSS MiB, fresh start", median(r.startRssMiB),
                *std::max_element(r.startRssMiB.begin(), r.startRssMiB.end()));
    for (int s = 0; s < 3; ++s)
        std::printf("%-34s %10.1f\n", (std::string("peak RSS MiB, ") + subjectName(subjects[s])).c_str(), r.rssMiB[s]);

    if (options.simSeconds > 0)
        printPacing(options, r.pacing);
    std::printf("\nfps by round (bare/hidden/shown):");
    for (int round = 0; round < options.rounds; ++round)
        std::printf(" %.0f/%.0f/%.0f", r.fps[0][round], r.fps[1][round], r.fps[2][round]);
    std::printf("\nexec to first frame by start, ms:");
    for (double ms : r.firstFrameMs)
        std::printf(" %.1f", ms);
    std::printf("\nlogs and records: %s\n", options.outDir.c_str());
}

int runBench(const Options& options)
{
    mkdir(options.outDir.c_str(), 0755);
    mkdir((options.outDir + "/cache").c_str(), 0755);
    const std::string loadBefore = loadAverage();
    PrivateXvfb xvfb(options.outDir + "/xvfb");
    Results results;
    measureUnpaced(options, xvfb, results);
    measureStarts(options, xvfb, results);
    if (options.simSeconds > 0)
        measurePacing(options, xvfb, results);
    printResults(options, results, loadBefore, loadAverage());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGINT, endChildren);
    std::signal(SIGTERM, endChildren);
    try {
        return runBench(parseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "swapmeter_bench: %s\n", e.what());
        return 1;
    }
}
