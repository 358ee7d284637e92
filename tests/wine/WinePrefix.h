// The wine prefix a wine test binary runs the program in: one per binary, kept
// under the build tree's test scratch folder, made on first use (wineboot -i,
// Liberation Sans as arial.ttf) and reused by later runs. Needs wine and wineboot.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace winetest {

class WinePrefix {
public:
    // This binary's prefix, locked against other processes for the life of this one.
    static WinePrefix& forThisBinary();

    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    const std::string& path() const { return _path; }
    // Seconds wineboot took in this process, or 0 when an earlier run had made it.
    double madeInSeconds() const { return _madeInSeconds; }
    // What every wine process of the tests gets: this prefix, no debug output,
    // no offer to install Mono or Gecko.
    std::vector<std::pair<std::string, std::string>> environment() const;
    // Ends the prefix's wineserver and every wine process on it, and waits for that.
    void killServer() const;

private:
    explicit WinePrefix(std::string path);
    ~WinePrefix();
    void make();

    std::string _path;
    int _lockFd = -1;
    double _madeInSeconds = 0.0;
};

} // namespace winetest
