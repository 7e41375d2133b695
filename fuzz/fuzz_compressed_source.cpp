// SPDX-License-Identifier: MIT
// Fuzzes the compressed source: lists compressed by libarchive's writer in every kind read back
// as their text, from a file and from a pipe; and the same files damaged (cut, bytes changed)
// or bytes made up behind a signature read without a crash, a hang or a made-up success:
// whatever is read before a failure is the start of the text.

#include "fuzz/compress.hpp"
#include "list/compressed_source.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <sys/mman.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvolen;
using fuzzing::Packing;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "compressed source fuzz failure: %s\n", what);
    std::abort();
}

struct Outcome {
    std::string text;
    SourceError error;
};

Outcome read_fd(int fd, std::size_t chunk) {
    Outcome out;
    std::string head(4096, '\0');
    std::size_t have = 0;
    for (ssize_t n; have < head.size() && (n = ::read(fd, head.data() + have, head.size() - have)) > 0;)
        have += static_cast<std::size_t>(n);
    head.resize(have);
    CompressedSource source;
    if (source.open(fd, head, detect_compression(head)) != 0) fail("no thread");
    std::vector<char> buffer(chunk);
    std::uint64_t last = 0;
    for (;;) {
        const std::ptrdiff_t n = source.read(buffer.data(), buffer.size());
        if (source.bytes_consumed() < last && source.size() == 0) fail("progress went back on a pipe");
        last = source.bytes_consumed();
        if (n < 0) {
            out.error = source.error();
            if (out.error.kind == SourceError::Kind::none) fail("a failure without a reason");
            break;
        }
        if (n == 0) break;
        out.text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return out;
}

Outcome read_file(const std::string& bytes, std::size_t chunk) {
    const int fd = ::memfd_create("list", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0)
        fail("memfd");
    Outcome out = read_fd(fd, chunk);
    ::close(fd);
    return out;
}

Outcome read_pipe(const std::string& bytes, std::size_t chunk) {
    int fds[2];
    if (::pipe(fds) != 0) fail("pipe");
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fds[1], bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    Outcome out = read_fd(fds[0], chunk);
    ::close(fds[0]);  // a writer still blocked on a full pipe gets EPIPE
    writer.join();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto packing = static_cast<Packing>(in.ConsumeIntegralInRange<int>(0, static_cast<int>(Packing::count) - 1));
    const std::size_t chunk = in.ConsumeIntegralInRange<std::size_t>(1, 70000);
    const int damage = in.ConsumeIntegralInRange<int>(0, 3);  // 0 none, 1 cut, 2 bytes changed, 3 made up
    const std::size_t where = in.ConsumeIntegral<std::uint32_t>();
    const bool pipe = in.ConsumeBool();
    std::vector<std::string> members;
    const int count = fuzzing::is_archive(packing) ? in.ConsumeIntegralInRange<int>(1, 3) : 1;
    for (int i = 0; i < count; ++i) members.push_back(in.ConsumeRandomLengthString(1 << 16));

    std::string bytes = fuzzing::compress(packing, members);
    if (bytes.empty()) return 0;
    const std::string text = fuzzing::text_of(members);
    // A compressed file whose text starts like an archive or another compression is read as
    // what it holds (a tar.gz as its members), not as that text.
    // libarchive's zip reader also takes some other "PK" records for an archive's start.
    const bool nested = !fuzzing::is_archive(packing) &&
                        (detect_compression(members[0]) != Compression::none || members[0].starts_with("PK"));
    if (damage == 0 && !nested) {
        const Outcome got = pipe && packing != Packing::seven_zip ? read_pipe(bytes, chunk) : read_file(bytes, chunk);
        if (got.error.kind != SourceError::Kind::none || got.text != text) {
            std::fprintf(stderr, "packing %d, %d members, %zu bytes, text %zu bytes, read %zu bytes, failure %d\n",
                         static_cast<int>(packing), count, bytes.size(), text.size(), got.text.size(),
                         static_cast<int>(got.error.kind));
            fail(got.error.kind != SourceError::Kind::none ? "a whole file failed" : "the text differs from the list");
        }
        return 0;
    }
    if (damage == 1) {
        bytes.resize(where % bytes.size());
    } else if (damage == 2) {
        for (std::size_t i = 0; i < 8 && i < bytes.size(); ++i)
            bytes[(where + i * 131) % bytes.size()] ^= static_cast<char>(0x5A + i);
    } else {
        // Made-up bytes behind the signature: the first 8 bytes of the real file, then the list.
        bytes = bytes.substr(0, 8) + members[0];
    }
    // A file cut inside its signature is no compressed file to the list reader.
    if (detect_compression(std::string_view(bytes).substr(0, 4096)) == Compression::none) return 0;
    const Outcome got = pipe ? read_pipe(bytes, chunk) : read_file(bytes, chunk);
    // Decompressing the start of a file gives the start of its text: a cut file, failing or
    // not, never gives text the list did not hold. A changed byte may fall where no check
    // looks, and made-up bytes hold no text to compare with.
    if (damage == 1 && !nested && text.compare(0, got.text.size(), got.text) != 0) {
        std::fprintf(stderr, "packing %d, %zu bytes cut to %zu, text %zu bytes, read %zu bytes, failure %d\n",
                     static_cast<int>(packing), fuzzing::compress(packing, members).size(), bytes.size(), text.size(),
                     got.text.size(), static_cast<int>(got.error.kind));
        fail("a cut file gave text the list never held");
    }
    return 0;
}
