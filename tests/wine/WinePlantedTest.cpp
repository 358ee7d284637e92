// swapmeter.exe under wine among planted DLLs and files: copies of a DLL that
// leaves a marker when it runs, under the name of every OpenSceneGraph plugin
// and of every DLL that Windows would look for by name on the program's
// behalf, in every folder a search might reach (the program's folder, the
// current directory, a PATH entry, and their plugin folders), with wine told
// to prefer them as Windows would; shaders that would paint the overlay red
// and another font under the overlay's font's name. None may run or be loaded,
// and the overlay must read as it does without them.

#include "WineProgram.h"

#include <gtest/gtest.h>

#include <OverlayCorner.h>
#include <OverlayReading.h>
#include <PlantedFiles.h>
#include <Process.h>
#include <ReferenceOverlay.h>
#include <TestTime.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::Image;
using winetest::WineProgram;
using winetest::WineRunOptions;

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Windows always takes these from system32, whatever else the search order
// holds, and their own imports too (Windows 10's KnownDLLs); wine has no such list.
const std::set<std::string> knownDlls = {
    "advapi32.dll", "clbcatq.dll", "combase.dll",  "comdlg32.dll", "coml2.dll",    "difxapi.dll",  "gdi32.dll",
    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",   "kernel32.dll", "msctf.dll",    "msvcrt.dll",   "normaliz.dll",
    "nsi.dll",      "ole32.dll",    "oleaut32.dll", "psapi.dll",   "rpcrt4.dll",   "sechost.dll",  "setupapi.dll",
    "shcore.dll",   "shell32.dll",  "shlwapi.dll",  "user32.dll",  "wldap32.dll",  "ws2_32.dll",
};

struct LoadedDll {
    std::string path; // as Windows names it
    std::string name; // its file name, lower case
};

// The DLLs a WINEDEBUG=+loaddll run reports loaded.
std::vector<LoadedDll> loadedDlls(const std::string& trace)
{
    std::vector<LoadedDll> loaded;
    std::istringstream lines(trace);
    std::string line;
    const std::string marker = "Loaded L\"";
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos || line.find("loaddll") == std::string::npos)
            continue;
        const std::size_t from = at + marker.size();
        std::string path = line.substr(from, line.find('"', from) - from);
        // The trace writes each backslash twice.
        for (std::size_t twice; (twice = path.find("\\\\")) != std::string::npos;)
            path.erase(twice, 1);
        loaded.push_back({path, lowerCase(path.substr(path.find_last_of("\\/") + 1))});
    }
    return loaded;
}

// The DLLs a PE file imports, lower case, as the mingw objdump lists them.
std::set<std::string> importsOf(const std::string& file)
{
    testsupport::Process objdump({{SWAPMETER_MINGW_OBJDUMP, "-p", file}, {}, {}});
    objdump.waitFor(testsupport::deadline(10000ms));
    std::set<std::string> imports;
    std::istringstream lines(objdump.stdoutText());
    std::string line;
    while (std::getline(lines, line))
        if (const std::size_t at = line.find("DLL Name: "); at != std::string::npos)
            imports.insert(lowerCase(line.substr(at + 10)));
    return imports;
}

// The names a WINEDEBUG=+file trace gives to file calls under `tree` (a Windows
// path), but for the folders on the way and the DLLs and programs wine's loader
// looks for, which markers and the +loaddll trace judge.
std::string filesLookedAt(const std::string& trace, const std::string& tree)
{
    std::set<std::string> names;
    std::istringstream lines(trace);
    std::string line;
    const std::string lowerTree = lowerCase(tree);
    while (std::getline(lines, line)) {
        if (line.find(":file:") == std::string::npos)
            continue;
        for (std::size_t at = line.find("L\""); at != std::string::npos; at = line.find("L\"", at + 1)) {
            const std::size_t end = line.find('"', at + 2);
            std::string name = lowerCase(line.substr(at + 2, end - at - 2));
            for (std::size_t twice; (twice = name.find("\\\\")) != std::string::npos;)
                name.erase(twice, 1);
            if (name.rfind("\\??\\", 0) == 0)
                name.erase(0, 4);
            while (!name.empty() && name.back() == '\\')
                name.pop_back();
            if (name.rfind(lowerTree, 0) != 0)
                continue;
            const std::string rest = name.substr(lowerTree.size());
            const bool folderOnTheWay = rest.find('.') == std::string::npos;
            const std::string type = name.size() > 4 ? name.substr(name.size() - 4) : "";
            if (!folderOnTheWay && type != ".dll" && type != ".drv" && type != ".exe")
                names.insert(name);
        }
    }
    std::string listed;
    for (const std::string& name : names)
        listed += name + "\n";
    return listed;
}

std::string windowsPath(const std::string& unixPath)
{
    std::string path = "Z:" + unixPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string overrides(const std::set<std::string>& names, const char* order)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ",") + name.substr(0, name.rfind('.'));
    return list + "=" + order;
}

TEST(WinePlantedTest, NothingPlantedWhereFilesAreLookedForRunsOrIsRead)
{
    testsupport::XvfbServer referenceServer(screenWidth, screenHeight);
    testsupport::ReferenceOverlay reference(referenceServer.displayName(), screenWidth / 4, screenHeight / 10);
    ASSERT_TRUE(reference.realized());
    std::vector<std::pair<double, Image>> texts;
    for (int tenths = 300; tenths <= 900; ++tenths)
        texts.emplace_back(tenths / 10.0, reference.corner(tenths / 10.0));

    // What wine loads for the program among no planted files.
    std::vector<LoadedDll> clean;
    {
        WineProgram run("planted-clean",
                        WineRunOptions{screenWidth, screenHeight, 60.0, false, {}, {}, {{"WINEDEBUG", "+loaddll"}}});
        run.start();
        if (HasFatalFailure())
            return;
        const auto status = run.quitWithEscape();
        ASSERT_TRUE(status && status->exitedWith(0)) << run.process().stderrText();
        clean = loadedDlls(run.process().stderrText());
    }
    ASSERT_GT(clean.size(), 5u);

    // The names Windows would look for on the program's behalf: what the
    // program loads, but for the KnownDLLs, what they import, and wine's own
    // drivers; and every plugin OpenSceneGraph could ask for.
    std::set<std::string> systemOwn = knownDlls;
    for (const LoadedDll& dll : clean)
        if (knownDlls.count(dll.name))
            for (const std::string& import : importsOf(std::string(SWAPMETER_WINE_BUILTINS) + "/" + dll.name))
                systemOwn.insert(import);
    std::set<std::string> names;
    for (const LoadedDll& dll : clean)
        if (!systemOwn.count(dll.name) && dll.name.size() > 4 && dll.name.substr(dll.name.size() - 4) == ".dll")
            names.insert(dll.name);
    ASSERT_TRUE(names.count("opengl32.dll")) << "the program loaded no OPENGL32.dll";
    for (const std::string& plugin : testsupport::filesIn(SWAPMETER_OSG_PLUGIN_DIR))
        if (plugin.rfind("osgdb_", 0) == 0 && plugin.size() > 3 && plugin.substr(plugin.size() - 3) == ".so")
            names.insert("mingw_" + plugin.substr(0, plugin.size() - 3) + ".dll");
    std::ostringstream planted_names;
    for (const std::string& name : names)
        planted_names << name << " ";
    RecordProperty("planted_dlls", planted_names.str());

    testsupport::PlantedFiles planted("wine");
    const std::string pluginFolder =
        std::string(SWAPMETER_OSG_PLUGIN_DIR).substr(std::string(SWAPMETER_OSG_PLUGIN_DIR).rfind('/') + 1);
    const std::string cwd = planted.folder("cwd"), bin = planted.folder("bin"), path = planted.folder("path");
    std::vector<std::string> folders;
    for (const std::string& f : {cwd, bin, path}) {
        folders.push_back(f);
        folders.push_back(f + "/" + pluginFolder);
    }
    planted.copy(folders, {names.begin(), names.end()}, SWAPMETER_PLANTED_DLL);
    planted.write(folders, {"shaders/osgText_Text.vert", "osgText_Text.vert"},
                  "void main() { gl_Position = ftransform(); }\n");
    planted.write(folders, {"shaders/osgText_Text.frag", "osgText_Text.frag"},
                  "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    planted.copy(folders, {"arial.ttf", "fonts/arial.ttf"}, SWAPMETER_OTHER_FONT);
    planted.copy({bin}, {"swapmeter.exe"}, SWAPMETER_WINDOWS_EXE);

    WineRunOptions options{screenWidth, screenHeight, 60.0, false, bin + "/swapmeter.exe", cwd,
                           {{"WINEDEBUG", "+loaddll,+file"},
                            {"WINEPATH", windowsPath(path)},
                            {"WINEDLLOVERRIDES", "mscoree,mshtml=;" + overrides(names, "n,b")},
                            {"SWAPMETER_PLANTED_MARKERS", windowsPath(planted.markerFolder())}}};
    WineProgram run("planted", options);
    const auto expectNothingPlantedLoaded = [&] {
        EXPECT_EQ(planted.markers(), std::vector<std::string>{}) << "planted DLLs ran";
        const std::string tree = windowsPath(cwd.substr(0, cwd.rfind('/')));
        std::ostringstream fromTree;
        for (const LoadedDll& dll : loadedDlls(run.process().stderrText()))
            if (names.count(dll.name) && lowerCase(dll.path).rfind(lowerCase(tree), 0) == 0)
                fromTree << dll.path << "\n";
        EXPECT_EQ(fromTree.str(), "") << "DLLs found among the planted ones";
        const std::string files = filesLookedAt(run.process().stderrText(), tree);
        EXPECT_EQ(files, "") << "planted files looked at";
    };
    run.start();
    if (HasFatalFailure()) {
        expectNothingPlantedLoaded();
        return;
    }
    run.client().tapKey(XK_f);
    const auto deadline = std::chrono::steady_clock::now() + testsupport::deadline(10000ms);
    while (!testsupport::overlayShown(run.client().screenshot()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(run.waitForFrames(10));
    // Readings of single frames stray on a busy machine: their median is the rate.
    std::vector<double> rates;
    std::ostringstream all;
    for (int i = 0; i < 20; ++i) {
        const Image shot = run.client().screenshot();
        const winetest::Reading r = winetest::readCorner(shot, texts);
        all << (r.read ? std::to_string(r.rate).substr(0, 4) + " Hz" : std::string("unread")) << "\n";
        if (r.read)
            rates.push_back(r.rate);
        else
            shot.savePpm(testsupport::scratchDirectory() + "/wine-planted-unread-" + std::to_string(i) + ".ppm");
        ASSERT_TRUE(run.waitForFrames(1));
    }
    const auto status = run.quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0));

    expectNothingPlantedLoaded();
    ASSERT_GE(rates.size() * 2, 20u) << "most readings are no text from 30.0 to 90.0 Hz:\n" << all.str();
    std::nth_element(rates.begin(), rates.begin() + rates.size() / 2, rates.end());
    EXPECT_NEAR(rates[rates.size() / 2], 60.0, 6.0) << "the median reading; all of them:\n" << all.str();
}

} // namespace
