// SPDX-License-Identifier: MIT
#pragma once
// Compressed copies of fuzzed lists, made in memory by libarchive's writer, so that the fuzz
// targets can check that reading one gives back the list.

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

namespace tarvolen::fuzzing {

enum class Packing { gzip, bzip2, xz, zstd, lz4, zip, seven_zip, tar_gz, count };

inline bool is_archive(Packing p) { return p == Packing::zip || p == Packing::seven_zip || p == Packing::tar_gz; }

// The members in one compressed file (a single one unless is_archive), or "" when libarchive
// refused.
inline std::string compress(Packing packing, const std::vector<std::string>& members) {
    std::string out;
    // libarchive 3.6's lz4 writer crashes on a stream of no data at all.
    if (packing == Packing::lz4 && (members.empty() || members[0].empty())) return out;
    archive* a = archive_write_new();
    switch (packing) {
        case Packing::gzip: archive_write_add_filter_gzip(a); break;
        case Packing::bzip2: archive_write_add_filter_bzip2(a); break;
        case Packing::xz: archive_write_add_filter_xz(a); break;
        case Packing::zstd: archive_write_add_filter_zstd(a); break;
        case Packing::lz4: archive_write_add_filter_lz4(a); break;
        case Packing::tar_gz: archive_write_add_filter_gzip(a); break;
        default: break;
    }
    if (packing == Packing::zip) {
        archive_write_set_format_zip(a);
    } else if (packing == Packing::seven_zip) {
        archive_write_set_format_7zip(a);
    } else if (packing == Packing::tar_gz) {
        archive_write_set_format_pax_restricted(a);
    } else {
        archive_write_set_format_raw(a);
    }
    // Fast settings: the fuzzer wants many inputs a second, not small files.
    archive_write_set_options(a, "compression-level=1");
    archive_write_set_bytes_in_last_block(a, 1);
    const auto write = [](archive*, void* self, const void* data, size_t n) -> la_ssize_t {
        static_cast<std::string*>(self)->append(static_cast<const char*>(data), n);
        return static_cast<la_ssize_t>(n);
    };
    bool ok = archive_write_open2(a, &out, nullptr, write, nullptr, nullptr) == ARCHIVE_OK;
    for (std::size_t i = 0; ok && i < members.size(); ++i) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, ("list" + std::to_string(i) + ".txt").c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(members[i].size()));
        ok = archive_write_header(a, entry) == ARCHIVE_OK &&
             (members[i].empty() || archive_write_data(a, members[i].data(), members[i].size()) ==
                                        static_cast<la_ssize_t>(members[i].size()));
        archive_entry_free(entry);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok ? out : std::string();
}

// The text a reader of the compressed file gives: each member, its unended last line ended by
// an LF; after a member that ends in a lone CR, a member that starts with an LF gets one more.
inline std::string text_of(const std::vector<std::string>& members) {
    std::string out;
    bool after_cr = false;
    for (const std::string& m : members) {
        if (m.empty()) continue;
        if (after_cr && m.front() == '\n') out += '\n';
        out += m;
        after_cr = m.back() == '\r';
        if (m.back() != '\n' && !after_cr) out += '\n';
    }
    return out;
}

}  // namespace tarvolen::fuzzing
