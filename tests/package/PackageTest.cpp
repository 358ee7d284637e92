// The .deb that cpack builds (the package_build fixture unpacks it under the
// build tree): the files it installs and their dates, the runtime packages it
// depends on, what lintian and desktop-file-validate say of it, its licence
// and changelog, the hardening of its program, and the installed program
// running on a private Xvfb.

#include <Process.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <TestTime.h>

#include <chrono>
#include <ctime>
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
const std::string installedManPage = "usr/" SWAPMETER_MANDIR "/man1/swapmeter.1.gz";
const std::string installedDocs = "usr/" SWAPMETER_DOCDIR;
const std::string installedDesktopEntry = "usr/" SWAPMETER_DATAROOTDIR "/applications/swapmeter.desktop";
const std::string installedIcon = "usr/" SWAPMETER_DATAROOTDIR "/icons/hicolor/scalable/apps/swapmeter.svg";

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

struct Finished {
    bool exitedZero = false;
    std::string out, err;
};

// Runs a short command to its end.
Finished run(const std::vector<std::string>& argv)
{
    Process process(ProcessOptions{argv, {}, {}});
    const auto status = process.waitFor(testsupport::deadline(40s));
    return {status && status->exitedWith(0), process.stdoutText(), process.stderrText()};
}

// Its stdout; fails the test if it does not exit 0.
std::string output(const std::vector<std::string>& argv)
{
    const Finished finished = run(argv);
    EXPECT_TRUE(finished.exitedZero) << argv[0] << " " << argv[1] << ": " << finished.err;
    return finished.out;
}

std::string gunzipped(const fs::path& path)
{
    return output({SWAPMETER_GZIP, "-dc", path.string()});
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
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

TEST(Package, InstallsTheProgramItsDocumentsAndItsDesktopEntryAndNothingElse)
{
    ASSERT_FALSE(debPath().empty()) << "the package_build fixture left no .deb";
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), root).string());
    EXPECT_EQ(files, (std::set<std::string>{installedBinary, installedManPage, installedDocs + "/changelog.gz",
                                            installedDocs + "/copyright", installedDesktopEntry, installedIcon}));

    const auto permissions = fs::status(root / installedBinary).permissions();
    EXPECT_NE(permissions & fs::perms::others_exec, fs::perms::none) << "the program must be executable by everyone";
    EXPECT_EQ(gunzipped(root / installedManPage), readFile(SWAPMETER_MAN_PAGE_SOURCE))
        << "the installed manual page is not docs/swapmeter.1";
}

// Every tag lintian knows, down to pedantic and experimental ones; in a build
// left unhardened on purpose (a sanitizer build), every tag but hardening's.
TEST(Package, LintianFindsNothing)
{
    if (std::string(SWAPMETER_LINTIAN).empty())
        GTEST_SKIP() << "no lintian (Debian's lintian package) on this machine";
    std::vector<std::string> argv = {SWAPMETER_LINTIAN,        "--pedantic", "--display-info", "--display-experimental",
                                     "--no-tag-display-limit", "--fail-on",  "none"};
    if (!SWAPMETER_HARDENED)
        argv.insert(argv.end(), {"--suppress-tags",
                                 "hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie,hardening-no-relro"});
    argv.push_back(debPath());
    const Finished lintian = run(argv);
    EXPECT_TRUE(lintian.exitedZero) << lintian.err;
    EXPECT_EQ(lintian.out, "");
}

TEST(Package, DesktopEntryIsValidAndStartsTheInstalledProgramWithItsIcon)
{
    if (std::string(SWAPMETER_DESKTOP_FILE_VALIDATE).empty())
        GTEST_SKIP() << "no desktop-file-validate (Debian's desktop-file-utils package) on this machine";
    const Finished validate = run({SWAPMETER_DESKTOP_FILE_VALIDATE, (root / installedDesktopEntry).string()});
    EXPECT_TRUE(validate.exitedZero) << validate.out << validate.err;
    EXPECT_EQ(validate.out + validate.err, "");
    // A bare name is looked up in PATH, where the package puts the program; the
    // icon by its name in the icon theme's folders.
    std::set<std::string> keys;
    for (const std::string& line : lines(readFile(root / installedDesktopEntry)))
        keys.insert(line);
    EXPECT_EQ(keys.count("Exec=" + fs::path(installedBinary).filename().string()), 1u);
    EXPECT_EQ(keys.count("Icon=" + fs::path(installedIcon).stem().string()), 1u);
}

// The copyright file in Debian's machine-readable format, with LICENSE's holder and text.
TEST(Package, CopyrightCarriesTheLicence)
{
    const std::vector<std::string> copyright = lines(readFile(root / installedDocs / "copyright"));
    const std::vector<std::string> licence = lines(readFile(SWAPMETER_LICENSE));
    ASSERT_FALSE(copyright.empty());
    EXPECT_EQ(copyright.front(), "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");

    std::string holder, text;
    for (const std::string& line : licence) {
        if (line.rfind("Copyright (c) ", 0) == 0)
            holder = line.substr(14);
        else if (!holder.empty() && !(text.empty() && line.empty()))
            text += line + "\n";
    }
    std::string field, paragraph;
    bool inLicence = false;
    for (const std::string& line : copyright) {
        if (line.rfind("Copyright: ", 0) == 0)
            field = line.substr(11);
        if (inLicence && !line.empty() && line[0] == ' ')
            paragraph += (line == " ." ? "" : line.substr(1)) + "\n";
        else
            inLicence = line == "License: Expat";
    }
    EXPECT_EQ(field, holder);
    EXPECT_EQ(paragraph, text);
}

// The changelog's latest entry is this version's, signed by the package's maintainer.
TEST(Package, ChangelogOpensWithThisVersion)
{
    const std::vector<std::string> changelog = lines(gunzipped(root / installedDocs / "changelog.gz"));
    ASSERT_FALSE(changelog.empty());
    EXPECT_EQ(changelog.front().rfind("swapmeter (" SWAPMETER_VERSION ") ", 0), 0u) << changelog.front();
    std::string signature;
    for (const std::string& line : changelog)
        if (line.rfind(" -- ", 0) == 0) {
            signature = line.substr(4, line.find("  ", 4) - 4);
            break;
        }
    EXPECT_EQ(signature, controlField("Maintainer"));
}

// Every member of the .deb and every file in it is dated the release (the
// changelog's latest entry), not the time cpack ran: one tree, one set of dates.
TEST(Package, EverythingInItIsDatedTheRelease)
{
    const std::time_t release = SWAPMETER_RELEASE_EPOCH;
    std::tm utc{};
    gmtime_r(&release, &utc);
    char date[32];
    ASSERT_NE(std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &utc), 0u);

    // The ar archive's members: 60-byte headers, the time (decimal) at byte 16.
    const std::string deb = readFile(debPath());
    ASSERT_EQ(deb.rfind("!<arch>\n", 0), 0u) << debPath() << " is no ar archive";
    int members = 0;
    for (std::size_t at = 8; at + 60 <= deb.size(); ++members) {
        const std::string name = trimmed(deb.substr(at, 16));
        EXPECT_EQ(std::stoll(deb.substr(at + 16, 12)), static_cast<long long>(release)) << "member " << name;
        const std::size_t size = std::stoull(deb.substr(at + 48, 10));
        at += 60 + size + size % 2;
    }
    EXPECT_EQ(members, 3) << "debian-binary, control and data";

    for (const char* part : {"--ctrl-tarfile", "--fsys-tarfile"}) {
        const std::vector<std::string> entries =
            lines(output({"/bin/sh", "-c", std::string("/usr/bin/dpkg-deb ") + part + " \"$0\" | tar -tv --full-time --utc",
                          debPath()}));
        EXPECT_FALSE(entries.empty()) << part;
        for (const std::string& entry : entries)
            EXPECT_NE(entry.find(std::string(" ") + date + " ./"), std::string::npos) << part << ": " << entry;
    }
}

// Debian's hardening, each feature by the mark it leaves in the program.
TEST(Package, ProgramIsHardened)
{
    if (!SWAPMETER_HARDENED)
        GTEST_SKIP() << "this build is not hardened: a sanitizer build, or SWAPMETER_HARDENING=OFF";
    const std::string program = (root / installedBinary).string();
    const std::string header = output({SWAPMETER_READELF, "-hW", program});
    const std::string segments = output({SWAPMETER_READELF, "-lW", program});
    const std::string dynamic = output({SWAPMETER_READELF, "-dW", program});
    const std::string symbols = output({SWAPMETER_READELF, "--dyn-syms", "-W", program});
    const struct {
        const char* feature;
        const std::string& text;
        const char* mark;
    } features[] = {
        {"PIE", header, "DYN (Position-Independent Executable file)"},
        {"relro", segments, "GNU_RELRO"},
        {"bindnow", dynamic, "BIND_NOW"},
        {"stack protector", symbols, "__stack_chk_fail"},
        {"fortify", symbols, "_chk@"},
    };
    for (const auto& f : features)
        EXPECT_NE(f.text.find(f.mark), std::string::npos) << f.feature << ": no " << f.mark;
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
        {"Maintainer", SWAPMETER_MAINTAINER},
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
        "libx11-6", "libxrandr2", "libxss1", "libfontconfig1", "libstdc++6", "libc6",
    };
    for (const char* package : required)
        EXPECT_EQ(names.count(package), 1u) << package << " is missing from Depends: " << depends;
}

// What this system has installed satisfies every entry of Depends (one of its
// alternatives, at the version asked for): the package installs here without
// another package's version, on whichever Debian release the tests run.
TEST(Package, DependsIsSatisfiedHere)
{
    const std::string depends = controlField("Depends");
    ASSERT_NE(depends, "");
    std::istringstream entries(depends);
    for (std::string entry; std::getline(entries, entry, ',');) {
        bool satisfied = false;
        std::istringstream alternatives(entry);
        for (std::string alternative; !satisfied && std::getline(alternatives, alternative, '|');) {
            std::istringstream words(alternative);
            std::string name, relation, version;
            words >> name;
            name = name.substr(0, name.find(':')); // no ":any" qualifier
            if (words >> relation) { // "(>=", "1:2)"
                words >> version;
                relation = relation.substr(1);
                version = version.substr(0, version.find(')'));
            }
            const Finished installed =
                run({SWAPMETER_DPKG_QUERY, "-W", "-f", "${db:Status-Abbrev}${Version}", name});
            if (!installed.exitedZero || installed.out.rfind("ii ", 0) != 0)
                continue;
            satisfied = relation.empty() ||
                        run({SWAPMETER_DPKG, "--compare-versions", installed.out.substr(3), relation, version})
                            .exitedZero;
        }
        EXPECT_TRUE(satisfied) << "nothing installed satisfies '" << trimmed(entry) << "' of Depends: " << depends;
    }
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
