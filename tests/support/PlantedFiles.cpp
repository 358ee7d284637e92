/*
 * Builds a tree of files for a test under the scratch directory, and lists what a process has
 * mapped and what a folder holds. The constructor makes the tree with its marker folder, folder()
 * adds further folders, and copy() and write() fill them with the same bytes under every given
 * name. copy() only reads its source and hands the contents to write(), so both make subfolders
 * and report failures the same way.
 */
#include "PlantedFiles.h"

#include "Process.h"

#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {
// Results of mkdir are ignored, since most parents exist already; a folder that could not be made
// shows when a file in it cannot be opened.
void makeFolders(const std::string& path)
{
    // The search starts at 1 to skip the leading slash: "/a/b/c" makes "/a" and "/a/b" here, and
    // the whole path after the loop.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

std::string parentOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}
} // namespace

PlantedFiles::PlantedFiles(const std::string& name)
    : _root(scratchDirectory() + "/planted-" + name + "-" + std::to_string(getpid())),
      _markers(_root + "/markers")
{
    makeFolders(_markers);
}

std::string PlantedFiles::folder(const std::string& relative) const
{
    const std::string path = _root + "/" + relative;
    makeFolders(path);
    return path;
}

void PlantedFiles::copy(const std::vector<std::string>& folders, const std::vector<std::string>& names,
                        const std::string& source) const
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + source);
    std::ostringstream contents;
    contents << in.rdbuf();
    write(folders, names, contents.str());
}

void PlantedFiles::write(const std::vector<std::string>& folders, const std::vector<std::string>& names,
                         const std::string& contents) const
{
    for (const std::string& f : folders)
        for (const std::string& name : names) {
            const std::string path = f + "/" + name;
            makeFolders(parentOf(path));
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << contents;
            // A failed open also leaves the stream in error, so this one test covers it too.
            if (!out)
                throw std::runtime_error("cannot write " + path);
        }
}

std::vector<std::string> PlantedFiles::markers() const
{
    return filesIn(_markers);
}

std::vector<std::string> mappedLibraryNames(int pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    // A library is mapped in several segments, one line each; the set keeps one name for them and
    // sorts the result.
    std::set<std::string> names;
    std::string line;
    while (std::getline(maps, line)) {
        // Anonymous memory and entries such as [heap] have no slash and are skipped. A line ending
        // in "/usr/lib/libm.so.6" yields "libm.so.6".
        const std::size_t path = line.find('/');
        if (path == std::string::npos)
            continue;
        const std::string name = line.substr(line.rfind('/') + 1);
        if (name.find(".so") != std::string::npos)
            names.insert(name);
    }
    return {names.begin(), names.end()};
}

// Subfolders and symbolic links are left out, and a folder that cannot be opened gives an empty
// list. The order is the directory's own.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_type == DT_REG)
                files.emplace_back(entry->d_name);
        closedir(dir);
    }
    return files;
}

} // namespace testsupport
