// The wine prefix a wine test binary runs the program in: one per binary, kept
// under the build tree's test scratch folder, made on first use (wineboot -i,
// and as arial.ttf the font the Linux program reads for Arial, fontconfig's
// match) and reused by later runs. Needs wine and wineboot.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace winetest {

class WinePrefix {
public:
    // The wine tools a prefix is made and ended with.
    struct Tools {
        std::string wineboot;
        std::string wineserver;
        // Those this build found.
        static Tools configured();
    };

    // This binary's prefix, locked against other processes for the life of this
    // one. Made once: when making it fails, this and every later call throw why.
    static WinePrefix& forThisBinary();
    // This binary's prefix when a call above has made it, else null.
    static WinePrefix* madeForThisBinary();

    // The prefix at `path`, locked (`path`.lock) while it lives, made unless an
    // earlier run made it; throws when it cannot be locked or made, its lock
    // given back.
    explicit WinePrefix(std::string path, Tools tools = Tools::configured());
    ~WinePrefix();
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
    // An exclusive flock on a file, held while this lives.
    class Lock {
    public:
        explicit Lock(const std::string& path);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        int _fd = -1;
    };

    void make();

    std::string _path;
    Tools _tools;
    Lock _lock;
    double _madeInSeconds = 0.0;
};

} // namespace winetest
