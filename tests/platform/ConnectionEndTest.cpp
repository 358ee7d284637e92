// The protocol error read from libwayland's log line for it, as each release
// writes the line (the format and its arguments, as libwayland passes them to
// the log handler), and no error read from its other lines.

#include "ConnectionEnd.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <optional>
#include <ostream>

namespace {

using platform::wayland::LoggedProtocolError;

std::optional<LoggedProtocolError> logged(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::optional<LoggedProtocolError> error = platform::wayland::readProtocolError(format, arguments);
    va_end(arguments);
    return error;
}

constexpr const char* rejected = "xdg_surface geometry (640 x 480) is larger than the configured fullscreen state (0 x 0)";

struct LogCase {
    const char* name;
    std::function<std::optional<LoggedProtocolError>()> line;
    std::optional<LoggedProtocolError> expected;
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class ConnectionEndTest : public testing::TestWithParam<LogCase> {};

TEST_P(ConnectionEndTest, readsTheProtocolErrorFromLibwaylandsLine)
{
    const LogCase& c = GetParam();
    const std::optional<LoggedProtocolError> error = c.line();
    ASSERT_EQ(error.has_value(), c.expected.has_value());
    if (!error)
        return;
    EXPECT_EQ(error->interface, c.expected->interface);
    EXPECT_EQ(error->code, c.expected->code);
    EXPECT_EQ(error->message, c.expected->message);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, ConnectionEndTest,
    testing::Values(
        LogCase{"onAnObjectAsIn1_21",
                [] { return logged("%s@%u: error %d: %s\n", "xdg_wm_base", 3u, 4, rejected); },
                LoggedProtocolError{"xdg_wm_base", 4, rejected}},
        LogCase{"onAnObjectAsIn1_23",
                [] { return logged("%s#%u: error %d: %s\n", "xdg_wm_base", 3u, 4, rejected); },
                LoggedProtocolError{"xdg_wm_base", 4, rejected}},
        LogCase{"onADestroyedObject",
                [] { return logged("[destroyed object]: error %d: %s\n", 1, "invalid object 12"); },
                LoggedProtocolError{"", 1, "invalid object 12"}},
        // 1.23's warning names objects as its error does, and is none.
        LogCase{"aWarningNamingAnObject",
                [] { return logged("  %s#%u still attached\n", "wl_surface", 3u); }, std::nullopt},
        LogCase{"anotherLine", [] { return logged("error: XDG_RUNTIME_DIR is invalid or not set in the environment.\n"); },
                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
