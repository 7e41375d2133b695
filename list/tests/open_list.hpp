// SPDX-License-Identifier: MIT
#pragma once
// A list file opened for reading as the run opens it: a file source and a reader on it.

#include "list/file_source.hpp"
#include "list/list_reader.hpp"
#include "testing/files.hpp"

#include <filesystem>

namespace tarvolen::testing {

struct OpenList {
    FileSource source;
    ListReader reader{source};

    // 0, or the errno value of the failure.
    int open(const std::filesystem::path& path) {
        if (const int error = source.open(u16(path)); error != 0) return error;
        return reader.reserve();
    }
};

}  // namespace tarvolen::testing
