// Files a hostile environment leaves where a program might look for what it
// loads or reads: copies of a library under every name it might load, each
// leaving a marker when it runs (PlantedLibrary.cpp), and data files that
// would change what it shows. Linux and the wine tests share it.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class PlantedFiles {
public:
    // A fresh tree under the scratch directory; `name` tells it from others.
    explicit PlantedFiles(const std::string& name);

    // A folder under the tree, made with its parents.
    std::string folder(const std::string& relative) const;
    // `source` copied, or `contents` written, to every folder under every name
    // (a name may hold subfolders, made as needed).
    void copy(const std::vector<std::string>& folders, const std::vector<std::string>& names,
              const std::string& source) const;
    void write(const std::vector<std::string>& folders, const std::vector<std::string>& names,
               const std::string& contents) const;

    // Where planted libraries leave their markers, and the markers left.
    const std::string& markerFolder() const { return _markers; }
    std::vector<std::string> markers() const;

private:
    std::string _root;
    std::string _markers;
};

// The file names of the shared objects a running process has mapped
// (/proc/<pid>/maps): what it loads, to plant copies of.
std::vector<std::string> mappedLibraryNames(int pid);

// The regular files in a folder, by name.
std::vector<std::string> filesIn(const std::string& folder);

} // namespace testsupport
