// What the program makes of text it did not write before it reaches the user:
// a library's stray line on stderr or stdout named by its library, control
// characters shown escaped, a line of any length cut to one a terminal shows,
// and a flood of lines collapsed. Pure, so it is tested as tables; the
// console code on each system puts it to use.
#pragma once

#include <chrono>
#include <cstddef>
#include <set>
#include <string>

namespace platform {

// `text` as one line a terminal shows as written: every control character
// (ESC, BEL, CR, a newline...) as \xHH, and a line longer than `limit` bytes
// cut in the middle, its start and end kept ("… 99000 bytes left out …"),
// so that a cause quoting a huge value still ends with the cause.
std::string shownLine(const std::string& text, std::size_t limit = 1000);

// A line a library wrote itself on stderr or stdout, as the program's line
// says it (without "swapmeter: "): "Mesa: libGL error: …", "Fontconfig: …",
// "Xlib: …", else `unnamedWriter` first ("a library: …", or the library
// known to have written it); empty for an empty or blank line.
std::string strayLineMessage(const std::string& line, const char* unnamedWriter = "a library");

// Which lines of all those the program would print are printed: a line
// printed before is not printed again (a driver's or a library's repeated
// complaint, a case the program says once), and lines coming faster than a
// reader can follow are dropped, with one line saying so, until they slow.
class LineFilter {
public:
    using Clock = std::chrono::steady_clock;

    // What to print for `line` arriving at `now`: the line itself, the note
    // that lines are dropped (once per flood), or nothing.
    std::string admit(const std::string& line, Clock::time_point now);

    // A burst of this many lines passes; after it, ten lines a second.
    static constexpr double burst = 100;
    static constexpr double perSecond = 10;
    static constexpr std::size_t remembered = 512;

private:
    std::set<std::string> _printed;
    double _tokens = burst;
    Clock::time_point _last{};
    bool _started = false;
    bool _dropping = false;
};

// The note LineFilter prints when it begins to drop lines.
extern const char* const droppedLinesNote;

} // namespace platform
