// SPDX-License-Identifier: MIT
#pragma once
// libarchive and ISA-L's inflater, which only a compressed list needs, loaded by their sonames
// the first time one is read instead of at the program's start: a plain list's run then never
// maps or relocates them, nor the compression libraries libarchive brings along (about 1.3 MB
// of a run's memory). Each is loaded once, from any thread, with every function checked.

#include <archive.h>
#include <archive_entry.h>
#include <isa-l/igzip_lib.h>

#include <string>

namespace tarvolen {

// The functions taken from each library; each member has the name and type of the function.
// clang-format off
#define TARVOLEN_ARCHIVE_FUNCTIONS(F) \
    F(archive_entry_filetype) \
    F(archive_entry_hardlink) \
    F(archive_entry_is_data_encrypted) \
    F(archive_errno) \
    F(archive_error_string) \
    F(archive_filter_bytes) \
    F(archive_filter_count) \
    F(archive_format) \
    F(archive_read_data) \
    F(archive_read_free) \
    F(archive_read_new) \
    F(archive_read_next_header) \
    F(archive_read_open1) \
    F(archive_read_set_callback_data) \
    F(archive_read_set_format_option) \
    F(archive_read_set_read_callback) \
    F(archive_read_set_seek_callback) \
    F(archive_read_set_skip_callback) \
    F(archive_read_support_filter_bzip2) \
    F(archive_read_support_filter_gzip) \
    F(archive_read_support_filter_lz4) \
    F(archive_read_support_filter_xz) \
    F(archive_read_support_filter_zstd) \
    F(archive_read_support_format_7zip) \
    F(archive_read_support_format_empty) \
    F(archive_read_support_format_raw) \
    F(archive_read_support_format_tar) \
    F(archive_read_support_format_zip)
#define TARVOLEN_INFLATE_FUNCTIONS(F) \
    F(isal_inflate_init) \
    F(isal_inflate)
// clang-format on

#define TARVOLEN_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;
struct ArchiveLibrary {
    TARVOLEN_ARCHIVE_FUNCTIONS(TARVOLEN_FUNCTION_MEMBER)
};
struct InflateLibrary {
    TARVOLEN_INFLATE_FUNCTIONS(TARVOLEN_FUNCTION_MEMBER)
};
#undef TARVOLEN_FUNCTION_MEMBER

// A library as the program loads it: its soname, and the Debian package that holds it, for
// the message when it is missing.
struct LibraryName {
    const char* soname;
    const char* package;  // empty when the build did not know it
};
extern const LibraryName archive_library_name;
extern const LibraryName inflate_library_name;

// The library, loaded on the first call; nullptr when it cannot be loaded or lacks one of the
// functions, then on every call.
const ArchiveLibrary* archive_library();
const InflateLibrary* inflate_library();

// The reason, in Chinese, for a list that needs the missing library: names it and its package.
std::u16string missing_library_reason(const LibraryName& library);
std::u16string missing_library_reason_english(const LibraryName& library);

}  // namespace tarvolen
