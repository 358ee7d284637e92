// The .deb that cpack builds (the package_build fixture unpacks it under the
// build tree): the files it installs, the runtime packages it depends on, and
// the installed program running on a private Xvfb.

#include <Process.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::Process;
using testsupport::ProcessOptions;

const fs::path packageOut = SWAPMETER_PACKAGE_OUT;
const fs::path root = packageOut / "root";
const std::string installedBinary = "usr/bin/swapmeter";
const std::string installedManPage = "usr/" SWAPMETER_MANDIR "/man1/swapmeter.1";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(" \t\n");
    const auto last = text.find_last_not_of(" \t\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string debPath()
{
    return trimmed(readFile(packageOut / "deb-path.txt"));
}

// Runs a short command to its end and returns its stdout; fails the test if it does not exit 0.
std::string output(const std::vector<std::string>& argv)
{
    Process process(ProcessOptions{argv, {}, {}});
    const auto status = process.waitFor(30s);
    EXPECT_TRUE(status && status->exitedWith(0)) << argv[0] << " " << argv[1] << ": " << process.stderrText();
    return process.stdoutText();
}

std::string controlField(const std::string& field)
{
    return trimmed(output({"/usr/bin/dpkg-deb", "-f", debPath(), field}));
}

// The package names in a Depends field, without versions; alternatives count too.
std::set<std::string> dependedOn(const std::string& depends)
{
    std::set<std::string> names;
    std::string entry;
    std::istringstream entries(depends);
    while (std::getline(entries, entry, ',')) {
        std::istringstream alternatives(entry);
        std::string alternative;
        while (std::getline(alternatives, alternative, '|')) {
            std::istringstream words(alternative);
            std::string name;
            if (words >> name)
                names.insert(name.substr(0, name.find(':'))); // no ":any" qualifier
        }
    }
    return names;
}

TEST(Package, InstallsTheProgramAndItsManPageAndNothingElse)
{
    ASSERT_FALSE(debPath().empty()) << "the package_build fixture left no .deb";
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), root).string());
    EXPECT_EQ(files, (std::set<std::string>{installedBinary, installedManPage}));

    const auto permissions = fs::status(root / installedBinary).permissions();
    EXPECT_NE(permissions & fs::perms::others_exec, fs::perms::none) << "the program must be executable by everyone";
    EXPECT_EQ(readFile(root / installedManPage), readFile(SWAPMETER_MAN_PAGE_SOURCE))
        << "the installed manual page is not docs/swapmeter.1";
}

TEST(Package, ControlFieldsNameThePackage)
{
    const struct {
        const char* field;
        std::string expected;
    } fields[] = {
        {"Package", "swapmeter"},
        {"Version", SWAPMETER_VERSION},
        {"Architecture", trimmed(output({"/usr/bin/dpkg", "--print-architecture"}))},
    };
    for (const auto& f : fields)
        EXPECT_EQ(controlField(f.field), f.expected) << f.field;
}

TEST(Package, DependsOnEveryRuntimePackage)
{
    const std::string depends = controlField("Depends");
    const std::set<std::string> names = dependedOn(depends);
    // The libraries the program links, the freetype plugin that OpenSceneGraph
    // loads at run time (in libopenscenegraph161) and the overlay's font.
    const char* const required[] = {
        "libopenscenegraph161", "libopenthreads21", "fonts-liberation2", "libgl1", "libglx0",
        "libx11-6", "libxrandr2", "libfontconfig1", "libstdc++6", "libc6",
    };
    for (const char* package : required)
        EXPECT_EQ(names.count(package), 1u) << package << " is missing from Depends: " << depends;
}

TEST(Package, InstalledProgramRunsAndEscapeEndsItWithStatusZero)
{
    testsupport::XvfbServer server(320, 240);
    testsupport::XClient client(server.displayName());
    Process program(ProcessOptions{{(root / installedBinary).string()}, {{"DISPLAY", server.displayName()}}, {}});
    ASSERT_NE(client.waitForWindow("swapmeter", 10s), 0u) << program.stderrText();
    // Printed right before its frame loop begins.
    ASSERT_TRUE(program.waitForStderr("frames are not paced\n", 10s)) << program.stderrText();
    client.tapKey(XK_Escape);
    const auto status = program.waitFor(5s);
    ASSERT_TRUE(status) << "still running 5 s after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << program.stderrText();
    // Plain Xvfb has no swap control: that line and nothing else, so no
    // missing plugin, library or font was complained about either.
    EXPECT_EQ(program.stderrText(), "swapmeter: this display offers no swap control (GLX_EXT_swap_control, "
                                    "GLX_MESA_swap_control, GLX_SGI_swap_control); frames are not paced\n");
}

} // namespace
