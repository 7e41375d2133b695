// SPDX-License-Identifier: MIT
#pragma once
// Paths and the reasons of failures: paths are UTF-16 as the window holds them, failures are
// errno values, told in Chinese.

#include "files/unicode_text.hpp"

#include <string>
#include <string_view>

namespace tarvolen {

// Writes every byte to an open file, taking up where a write stopped short; false on a failure
// (errno tells it). For the programs' own few lines: help, messages, a count.
bool write_all(int fd, std::string_view bytes);

// The path as the system takes it (UTF-8).
inline std::string native_path(std::u16string_view path) { return utf8_text(path); }

// Whether a file stands at the path; a folder is not a file.
bool file_exists(std::u16string_view path);

// 0 when a file stands at the path; EISDIR for a folder; otherwise why there is none (an errno value).
int file_error(std::u16string_view path);

// The system's reason for an errno value, in Chinese for the window; in English beside it for
// the batch command.
std::u16string describe_error(int error);
std::u16string describe_error_english(int error);

// Whether the two open files are one regular file (the same device and inode).
bool same_file(int fd_a, int fd_b);
// Whether the two paths name one existing regular file, through whatever spelling or link.
bool same_file(std::u16string_view a, std::u16string_view b);

}  // namespace tarvolen
