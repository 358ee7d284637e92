/*
 * Turns the simulated display's event log into typed records for tests to examine. waitForSimLog
 * polls through readSimLog, which loads the whole file and hands each newline-terminated line to
 * parseSimLogLine, and that sorts it by its first word. No state is kept between reads, so each
 * poll builds a new SimLog from the first byte.
 */
#include "SimLog.h"

#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace simdisplay {

namespace {
bool isSetter(const std::string& extension)
{
    // "none" is not accepted here, because only a swap line may carry it.
    return extension == "EXT" || extension == "MESA" || extension == "SGI";
}
} // namespace

void parseSimLogLine(const std::string& text, std::size_t line, SimLog& log)
{
    std::istringstream in(text);
    std::string kind;
    in >> kind;
    std::string rest;
    bool ok = false;
    if (kind == "interval") {
        IntervalCall call;
        call.line = line;
        // The read into `rest` has to fail, so nothing but whitespace may follow the last field:
        // "interval EXT 1 500" is kept, "interval EXT 1 500 x" and "interval EXT 1" are malformed.
        ok = static_cast<bool>(in >> call.extension >> call.value >> call.tNs) && !(in >> rest) &&
             isSetter(call.extension);
        if (ok)
            log.intervals.push_back(call);
    } else if (kind == "swap") {
        Swap swap;
        swap.line = line;
        ok = static_cast<bool>(in >> swap.boundaryNs >> swap.k >> swap.arrivalNs >> swap.interval >>
                               swap.extension) &&
             !(in >> rest) && (isSetter(swap.extension) || swap.extension == "none");
        if (ok)
            log.swaps.push_back(swap);
    } else if (kind == "configs") {
        ConfigList configs;
        configs.line = line;
        ok = static_cast<bool>(in >> configs.count >> configs.firstDepth) && !(in >> rest);
        if (ok)
            log.configLists.push_back(configs);
    } else if (kind == "stall") {
        Stall stall;
        stall.line = line;
        ok = static_cast<bool>(in >> stall.function >> stall.tNs) && !(in >> rest) &&
             (stall.function == "glXQueryExtensionsString" || stall.function == "glXMakeContextCurrent");
        if (ok)
            log.stalls.push_back(stall);
    }
    // An empty line or an unknown first word ends here too, as `ok` was never set.
    if (!ok)
        log.malformed.push_back(text);
}

SimLog readSimLog(const std::string& path)
{
    SimLog log;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        log.missing = true;
        return log;
    }
    std::ostringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    std::size_t line = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        parseSimLogLine(text.substr(start, end - start), line++, log);
    log.incompleteTail = start < text.size();
    return log;
}

std::optional<SimLog> waitForSimLog(const std::string& path, const std::function<bool(const SimLog&)>& done,
                                    std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        SimLog log = readSimLog(path);
        // Tested before the deadline, so even a zero timeout gets one read; `done` must cope with
        // a log still missing.
        if (done(log))
            return log;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace simdisplay
