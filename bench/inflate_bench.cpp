// SPDX-License-Identifier: MIT
// How fast each inflater Debian packages reads one gzip file, next to the list reader's own
// road (CompressedSource): prints the best of N runs, throughput of the text and what each
// holds in memory.
//
//   tarvolen_bench_inflate FILE.gz [RUNS]

#include "list/compressed_source.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// 262,144 bytes, shared by the zlib, libarchive and igzip readers, so that differences between
// their rows do not come from the block size. The "256 KiB" texts in main's rows are written out
// by hand and have to follow a change here.
constexpr std::size_t block = std::size_t{256} << 10;

// A file that cannot be opened gives an empty string, which with_libdeflate's length check turns
// into its 0 for failure.
std::string read_whole(const char* path) {
    std::string out;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

// Each returns the bytes of text, or 0 on failure.
std::uint64_t with_zlib(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // 15 is the largest window, 32 KiB, and adding 32 has zlib detect a gzip or zlib header by
    // itself.
    z_stream z{};
    if (fd < 0 || inflateInit2(&z, 15 + 32) != Z_OK) return 0;
    std::vector<unsigned char> in(block), out(block);
    std::uint64_t total = 0;
    int r = Z_OK;
    for (;;) {
        if (z.avail_in == 0) {
            const ssize_t n = ::read(fd, in.data(), in.size());
            if (n <= 0) break;
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
        }
        // The same buffer is handed over afresh each time: the text is only counted, and what
        // inflate left of the buffer tells how much this one call wrote.
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        total += out.size() - z.avail_out;
        if (r == Z_STREAM_END) {
            // A gzip file may hold several members one after another. The end of one is the end of
            // the file only if no input is left and read brings no more.
            if (z.avail_in == 0) {
                const ssize_t n = ::read(fd, in.data(), in.size());
                if (n <= 0) break;
                z.next_in = in.data();
                z.avail_in = static_cast<uInt>(n);
            }
            // Readies the stream for the next member without allocating again; next_in and
            // avail_in stay as they are, so bytes already read are not lost.
            inflateReset(&z);
        } else if (r != Z_OK && r != Z_BUF_ERROR) {
            // Z_BUF_ERROR does not come here, since it only says that this call could make no
            // progress. Other errors drop the count, so that main prints the row as failed.
            total = 0;
            break;
        }
    }
    inflateEnd(&z);
    ::close(fd);
    return total;
}

std::uint64_t with_libarchive(const char* path) {
    archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    // The raw format presents the unpacked stream as a single entry, so one header is read and
    // then its data to the end.
    archive_read_support_format_raw(a);
    std::uint64_t total = 0;
    archive_entry* entry = nullptr;
    if (archive_read_open_filename(a, path, block) == ARCHIVE_OK && archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        std::vector<char> out(block);
        for (la_ssize_t n; (n = archive_read_data(a, out.data(), out.size())) > 0;)
            total += static_cast<std::uint64_t>(n);
    }
    archive_read_free(a);
    return total;
}

std::uint64_t with_igzip(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // On the heap because the state holds its own history window and decoding tables.
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    // Has igzip read the gzip header and trailer; isal_inflate_init sets plain deflate, so this
    // has to follow each call of it.
    state->crc_flag = ISAL_GZIP;
    std::vector<std::uint8_t> in(block), out(block);
    std::uint64_t total = 0;
    bool eof = false;
    for (;;) {
        if (state->avail_in == 0 && !eof) {
            const ssize_t n = ::read(fd, in.data(), in.size());
            eof = n <= 0;
            if (!eof) {
                state->next_in = in.data();
                state->avail_in = static_cast<std::uint32_t>(n);
            }
        }
        state->next_out = out.data();
        state->avail_out = static_cast<std::uint32_t>(out.size());
        if (isal_inflate(state.get()) < 0) {
            total = 0;
            break;
        }
        total += out.size() - state->avail_out;
        if (state->block_state == ISAL_BLOCK_FINISH) {
            if (state->avail_in == 0 && eof) break;
            // Goes back to read, so that whether another member follows is decided on fresh bytes
            // or at the end of the file.
            if (state->avail_in == 0) continue;
            // isal_inflate_init clears the input fields, so the unread rest of the block, where
            // the next member begins, is kept across it.
            std::uint8_t* next = state->next_in;
            const std::uint32_t avail = state->avail_in;
            isal_inflate_init(state.get());
            state->crc_flag = ISAL_GZIP;
            state->next_in = next;
            state->avail_in = avail;
        } else if (eof && state->avail_in == 0 && state->avail_out == out.size()) {
            // The input is used up and the last call wrote nothing, so a file cut off inside a
            // member ends the loop too.
            break;
        }
    }
    ::close(fd);
    return total;
}

// libdeflate decompresses a whole member into a buffer as large as its text; it cannot stream.
std::uint64_t with_libdeflate(const char* path) {
    const std::string in = read_whole(path);
    // A gzip member has at least a 10-byte header and an 8-byte trailer, and the trailer is read
    // next.
    if (in.size() < 18) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    // The last four bytes give the text's length, lowest byte first: 00 00 10 00 is 0x10 << 16, or
    // 1,048,576.
    const std::size_t text = p[in.size() - 4] | p[in.size() - 3] << 8 | p[in.size() - 2] << 16 |
                             static_cast<std::size_t>(p[in.size() - 1]) << 24;
    std::unique_ptr<char[]> out(new char[text + 1]);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::size_t in_used = 0, out_size = 0;
    // out_size takes the real length. Without it, libdeflate would report text shorter than the
    // buffer, which is one byte larger than the trailer's figure, as an error.
    const libdeflate_result r =
        libdeflate_gzip_decompress_ex(d, in.data(), in.size(), out.get(), text + 1, &in_used, &out_size);
    libdeflate_free_decompressor(d);
    return r == LIBDEFLATE_SUCCESS ? out_size : 0;
}

std::uint64_t with_compressed_source(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // These bytes are gone from the descriptor once read, so they serve to detect the compression
    // and are then passed to open along with it.
    std::string head(4096, '\0');
    const ssize_t n = ::read(fd, head.data(), head.size());
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    std::uint64_t total = 0;
    {
        // The inner scope destroys the source before its descriptor is closed.
        tarvolen::CompressedSource source;
        if (source.open(fd, head, tarvolen::detect_compression(head)) == 0) {
            std::vector<char> out(std::size_t{1} << 20);
            for (std::ptrdiff_t got; (got = source.read(out.data(), out.size())) > 0;)
                total += static_cast<std::uint64_t>(got);
        }
    }
    ::close(fd);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: tarvolen_bench_inflate FILE.gz [RUNS]\n", stderr);
        return 2;
    }
    const char* path = argv[1];
    // atoi gives 0 for text that is not a number, and max raises that to one run, so best is
    // always measured.
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
    struct stat st {};
    if (::stat(path, &st) != 0) {
        std::perror(path);
        return 1;
    }
    struct Row {
        const char* name;
        std::function<std::uint64_t(const char*)> run;
        // Printed as it stands; nothing here measures memory.
        const char* memory;
    } rows[] = {
        {"zlib inflate", with_zlib, "two 256 KiB blocks"},
        {"libarchive (zlib)", with_libarchive, "its blocks"},
        {"ISA-L igzip", with_igzip, "two 256 KiB blocks"},
        {"libdeflate", with_libdeflate, "the whole file and its whole text"},
        {"CompressedSource", with_compressed_source, "4 slots of 256 KiB + blocks"},
    };
    std::printf("%s: %.1f MB compressed, best of %d runs\n", path, static_cast<double>(st.st_size) / 1e6, runs);
    std::printf("%-20s %10s %10s  %s\n", "inflater", "seconds", "MB/s text", "holds");
    for (const Row& row : rows) {
        double best = 1e30;
        std::uint64_t bytes = 0;
        for (int i = 0; i < runs; ++i) {
            // The time covers the whole call, with opening, reading and allocating, not the
            // inflating alone.
            const auto start = std::chrono::steady_clock::now();
            bytes = row.run(path);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        // Zero is every reader's sign of failure, so a file with no text gets this row too.
        if (bytes == 0) {
            std::printf("%-20s %10s\n", row.name, "failed");
            continue;
        }
        // The rate counts text, not compressed bytes: 500,000,000 bytes in 0.5 s print as 1000.
        std::printf("%-20s %10.3f %10.0f  %s\n", row.name, best, static_cast<double>(bytes) / 1e6 / best, row.memory);
    }
    return 0;
}
