// SPDX-License-Identifier: MIT
#pragma once
// Files for the fault tests: the shared temporary folder and file helpers, a working folder of
// one's own, and a snapshot of everything in a folder, to show that a failed run left every
// file as it was.

#include "testing/files.hpp"

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>

namespace tarvolen::faults {

namespace fs = std::filesystem;

using testing::append_file;
using testing::read_file;
using testing::TempDir;
using testing::u16;
using testing::write_file;

// Runs in another working folder for as long as it lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& path) : previous_(fs::current_path()) { fs::current_path(path); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    ~WorkingFolder() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }

private:
    fs::path previous_;
};

// FNV-1a over a file's bytes, read in blocks so that large files cost no memory.
inline std::uint64_t file_hash(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 14695981039346656037ull;
    std::string block(1 << 16, '\0');
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash ^= static_cast<unsigned char>(block[static_cast<std::size_t>(i)]);
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

// Everything under a folder, links not followed: for each path, what stands there.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshot(const fs::path& folder) {
    Snapshot out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            out[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            out[name] = "folder";
        } else {
            out[name] = "file of " + std::to_string(entry.file_size()) + " bytes, hash " +
                        std::to_string(file_hash(entry.path())) + ", " +
                        std::to_string(fs::hard_link_count(entry.path())) + " links";
        }
    }
    return out;
}

}  // namespace tarvolen::faults
