#pragma once
// A file of the fuzz input in a folder of this process, so that a target reaches
// the readers through the path the program takes: the open, the checks on the
// descriptor and the counting as the bytes arrive.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzzfile {

inline const std::string& Folder() {
    static const std::string folder = [] {
        std::string t = "/tmp/quarnel_fuzz_XXXXXX";
        if (!::mkdtemp(t.data())) std::abort();
        static const std::string removed = t;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removed, ec);
        });
        return t;
    }();
    return folder;
}

// Writes bytes to name in the folder and returns the path.
inline std::string Write(const std::string& name, std::string_view bytes) {
    const std::string path = Folder() + "/" + name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) std::abort();
    return path;
}

} // namespace fuzzfile
