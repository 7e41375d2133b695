// SPDX-License-Identifier: MIT
#include "list/compressed_source.hpp"

#include "testing/files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tarvolen {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using Kind = SourceError::Kind;
namespace fs = std::filesystem;

// Fixtures are made at run time by the Debian tools, in the test's folder.
void shell(const fs::path& dir, const std::string& command) {
    const std::string line = "cd '" + dir.string() + "' && { " + command + "; } >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

// A GBK list like the daily ones: ASCII names, Chinese names, CRLF line ends.
std::string gbk_list(std::size_t lines, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t length = 1 + rng() % 16;
        if (rng() % 10 == 0) {
            for (std::size_t k = 0; k < length / 2 + 1; ++k) {
                out += static_cast<char>(0xB0 + rng() % 0x28);
                out += static_cast<char>(0xA1 + rng() % 0x5E);
            }
        } else {
            for (std::size_t k = 0; k < length; ++k) out += "abcdefghijklmnopqrstuvwxyz0123456789-"[rng() % 37];
        }
        out += i % 3 == 0 ? ".com.cn\r\n" : ".com\r\n";
    }
    return out;
}

struct Outcome {
    std::string text;
    SourceError error;
    Compression kind = Compression::none;
    std::vector<std::uint64_t> progress;  // bytes_consumed after each read
    std::uint64_t size = 0;
};

// Reads the way the list reader does: a first block, its kind, then the source from there.
Outcome read_source(int fd, std::size_t chunk) {
    Outcome out;
    std::string head(4096, '\0');
    std::size_t have = 0;
    for (ssize_t n; have < head.size() && (n = ::read(fd, head.data() + have, head.size() - have)) > 0;)
        have += static_cast<std::size_t>(n);
    head.resize(have);
    out.kind = detect_compression(head);
    CompressedSource source;
    EXPECT_EQ(source.open(fd, head, out.kind), 0);
    std::vector<char> buffer(chunk);
    for (;;) {
        const std::ptrdiff_t n = source.read(buffer.data(), buffer.size());
        out.progress.push_back(source.bytes_consumed());
        if (n <= 0) {
            if (n < 0) out.error = source.error();
            break;
        }
        out.text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    out.size = source.size();
    return out;
}

Outcome read_path(const fs::path& path, std::size_t chunk = 65536) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    Outcome out = read_source(fd, chunk);
    ::close(fd);
    return out;
}

// The same file through a pipe, as standard input would bring it.
Outcome read_through_pipe(const fs::path& path, std::size_t chunk = 65536) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const std::string bytes = read_file(path);
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fds[1], bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 50000));
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    Outcome out = read_source(fds[0], chunk);
    ::close(fds[0]);
    writer.join();
    return out;
}

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::none: return "none";
        case Kind::system: return "system";
        case Kind::damaged: return "damaged";
        case Kind::trailing_bytes: return "trailing bytes";
        case Kind::encrypted: return "encrypted";
        case Kind::unsupported: return "unsupported";
        case Kind::no_regular_file: return "no regular file";
        case Kind::needs_file: return "needs a file";
        case Kind::archive_library_missing: return "libarchive missing";
        case Kind::inflate_library_missing: return "ISA-L missing";
    }
    return "?";
}

TEST(DetectCompression, Signatures) {
    using namespace std::string_view_literals;
    std::string tar(512, '\0');
    tar.replace(0, 8, "list.txt");
    tar.replace(257, 8,
                "ustar\0"
                "00"sv);
    std::string gnu_tar = tar;
    gnu_tar.replace(257, 8, "ustar  \0"sv);
    const struct {
        const char* name;
        std::string head;
        Compression kind;
    } rows[] = {
        {"plain list", "abc.com\r\n", Compression::none},
        {"empty", "", Compression::none},
        {"GBK", "\xD6\xD0\xB9\xFA.cn\r\n", Compression::none},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "abc.com\n",
         Compression::none},
        {"gzip", "\x1F\x8B\x08\x00", Compression::gzip},
        {"gzip of another method", "\x1F\x8B\x07\x00", Compression::gzip},
        {"bzip2", "BZh91AY&SY\x00\x00", Compression::bzip2},
        {"empty bzip2", "BZh9\x17\x72\x45\x38\x50\x90\x00\x00\x00\x00", Compression::bzip2},
        {"a list line that starts like bzip2", "BZh9.com\r\n", Compression::none},
        {"xz",
         std::string("\xFD"
                     "7zXZ\0\0",
                     7),
         Compression::xz},
        {"zstd", "\x28\xB5\x2F\xFD\x00", Compression::zstd},
        {"lz4", "\x04\x22\x4D\x18\x00", Compression::lz4},
        {"legacy lz4", "\x02\x21\x4C\x18\x00", Compression::lz4},
        {"zip", "PK\x03\x04\x14\x00", Compression::zip},
        {"empty zip", "PK\x05\x06" + std::string(18, '\0'), Compression::zip},
        {"a list line that starts with PK", "PKU.com\r\n", Compression::none},
        {"7z", "7z\xBC\xAF\x27\x1C\x00\x04", Compression::seven_zip},
        {"POSIX tar", tar, Compression::tar},
        {"GNU tar", gnu_tar, Compression::tar},
        {"tar cut short", tar.substr(0, 262), Compression::none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(detect_compression(row.head), row.kind);
    }
    EXPECT_EQ(detect_compression("\xFD"
                                 "7zXZ"sv.substr(0, 5)),
              Compression::none);
    EXPECT_EQ(detect_compression(std::string_view("\xFD"
                                                  "7zXZ\0",
                                                  6)),
              Compression::xz);
}

// Every kind holding the same GBK list gives its bytes back, from a file and from a pipe, and
// progress runs up to the compressed size.
TEST(CompressedSource, EveryKindGivesTheListBack) {
    TempDir dir;
    const std::string list = gbk_list(30000, 1);  // about 400 KB: more than one slot
    write_file(dir / "list.txt", list);
    write_file(dir / "part.txt", list.substr(0, 1000));
    const struct {
        const char* name;
        const char* command;
        const char* file;
        Compression kind;
    } rows[] = {
        {"gzip", "gzip -c list.txt > f", "f", Compression::gzip},
        {"gzip of two members", "gzip -c part.txt > f && gzip -1 -c list.txt >> f", "f", Compression::gzip},
        {"bzip2", "bzip2 -c list.txt > f", "f", Compression::bzip2},
        {"xz", "xz -c list.txt > f", "f", Compression::xz},
        {"zstd", "zstd -q -c list.txt > f", "f", Compression::zstd},
        {"lz4", "lz4 -q -c list.txt > f", "f", Compression::lz4},
        {"zip", "zip -q f.zip list.txt", "f.zip", Compression::zip},
        {"zip, stored", "zip -q -0 f.zip list.txt", "f.zip", Compression::zip},
        {"zip, bzip2", "zip -q -Z bzip2 f.zip list.txt", "f.zip", Compression::zip},
        {"zip from a pipe", "zip -q - list.txt < /dev/null > f.zip", "f.zip", Compression::zip},
        {"7z", "7z a -bd f.7z list.txt", "f.7z", Compression::seven_zip},
        {"7z, PPMd", "7z a -bd -m0=PPMd f.7z list.txt", "f.7z", Compression::seven_zip},
        {"tar", "tar -cf f.tar list.txt", "f.tar", Compression::tar},
        {"tar.gz", "tar -czf f.tgz list.txt", "f.tgz", Compression::gzip},
        {"tar.xz", "tar -cJf f.txz list.txt", "f.txz", Compression::xz},
        {"tar.zst", "tar --zstd -cf f.tzst list.txt", "f.tzst", Compression::zstd},
        {"zip inside gzip", "zip -q in.zip list.txt && gzip -c in.zip > f", "f", Compression::gzip},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(dir / row.file);
        shell(dir.path(), row.command);
        const std::string expected =
            std::string_view(row.name) == "gzip of two members" ? list.substr(0, 1000) + list : list;
        const Outcome file = read_path(dir / row.file);
        EXPECT_EQ(file.kind, row.kind);
        EXPECT_STREQ(kind_name(file.error.kind), "none");
        EXPECT_TRUE(file.text == expected) << file.text.size() << " bytes instead of " << expected.size();
        // Progress never runs past the file, and reaches its end.
        EXPECT_EQ(file.size, fs::file_size(dir / row.file));
        for (const std::uint64_t p : file.progress) EXPECT_LE(p, file.size);
        EXPECT_EQ(file.progress.back(), file.size);
        if (row.kind != Compression::seven_zip) {
            const Outcome piped = read_through_pipe(dir / row.file);
            EXPECT_STREQ(kind_name(piped.error.kind), "none");
            EXPECT_TRUE(piped.text == expected) << piped.text.size() << " bytes instead of " << expected.size();
            EXPECT_EQ(piped.size, 0u);
            for (std::size_t i = 1; i < piped.progress.size(); ++i) EXPECT_LE(piped.progress[i - 1], piped.progress[i]);
            // A reader may stop before a tar archive's padding: the end is what it read.
            EXPECT_LE(piped.progress.back(), fs::file_size(dir / row.file));
            EXPECT_GE(piped.progress.back() + 10240, fs::file_size(dir / row.file));
        }
    }
}

// The reader's buffer can be any size: the copies across slots lose and repeat nothing.
TEST(CompressedSource, ReadsIntoBuffersOfEverySize) {
    TempDir dir;
    const std::string list = gbk_list(120000, 2);  // about 1.6 MB: every slot is used again
    write_file(dir / "list.txt", list);
    shell(dir.path(), "gzip -1 -c list.txt > list.gz && zstd -q -c list.txt > list.zst");
    for (const std::size_t chunk :
         {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 4096, 262143, 262144, 262145, 1 << 20, 3 << 20}) {
        SCOPED_TRACE(chunk);
        for (const char* file : {"list.gz", "list.zst"}) {
            if (chunk < 64 && std::string_view(file) == "list.zst") continue;  // one kind is enough at a byte a call
            const Outcome out = read_path(dir / file, chunk);
            EXPECT_STREQ(kind_name(out.error.kind), "none");
            EXPECT_TRUE(out.text == list) << file;
        }
    }
}

// Each member is a run of lines: one whose last line has no terminator ends it, so the next
// member's first line is a line of its own.
TEST(CompressedSource, MembersEndTheirLastLine) {
    TempDir dir;
    write_file(dir / "a.txt", "a.com\r\nb.com");  // no terminator
    write_file(dir / "b.txt", "c.com\r\n");
    write_file(dir / "c.txt", "d.com\r");  // a CR alone: the LF makes it one CRLF
    write_file(dir / "d.txt", "\ne.com");  // starts with an empty line, ends without a terminator
    write_file(dir / "empty.txt", "");
    std::filesystem::create_directory(dir / "folder");
    write_file(dir / "folder" / "inner.txt", "f.com\n");
    fs::create_symlink("a.txt", dir / "link.txt");
    const std::string expected = "a.com\r\nb.com\nc.com\r\nd.com\r\n\ne.com\nf.com\n";
    const struct {
        const char* name;
        const char* command;
        const char* file;
    } rows[] = {
        {"zip", "zip -q -y -r f.zip a.txt b.txt empty.txt c.txt link.txt d.txt folder", "f.zip"},
        {"7z", "7z a -bd -snl f.7z a.txt b.txt empty.txt c.txt link.txt d.txt folder", "f.7z"},
        {"tar.gz", "tar -czf f.tgz a.txt b.txt empty.txt c.txt link.txt d.txt folder", "f.tgz"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        shell(dir.path(), row.command);
        const Outcome out = read_path(dir / row.file);
        EXPECT_STREQ(kind_name(out.error.kind), "none");
        // 7z keeps its own order of members; the others keep the order they were given in.
        if (std::string_view(row.name) == "7z") {
            EXPECT_EQ(out.text.size(), expected.size()) << out.text;
        } else {
            EXPECT_EQ(out.text, expected);
        }
    }
    // A single compressed file without a final terminator gets one too, and nothing else.
    shell(dir.path(), "gzip -c a.txt > a.gz && xz -c a.txt > a.xz");
    EXPECT_EQ(read_path(dir / "a.gz").text, "a.com\r\nb.com\n");
    EXPECT_EQ(read_path(dir / "a.xz").text, "a.com\r\nb.com\n");
    // One that ends in a lone CR keeps it, so that a list of CR line ends stays one.
    write_file(dir / "cr.txt", "a.com\rb.com\r");
    shell(dir.path(), "gzip -c cr.txt > cr.gz && xz -c cr.txt > cr.xz && zip -q cr.zip cr.txt");
    for (const char* file : {"cr.gz", "cr.xz", "cr.zip"})
        EXPECT_EQ(read_path(dir / file).text, "a.com\rb.com\r") << file;
    shell(dir.path(), "gzip -c empty.txt > e.gz && zip -q e.zip empty.txt");
    EXPECT_EQ(read_path(dir / "e.gz").text, "");
    EXPECT_STREQ(kind_name(read_path(dir / "e.gz").error.kind), "none");
    EXPECT_STREQ(kind_name(read_path(dir / "e.zip").error.kind), "none");
}

// 7z names its members in an order of its own; a list per member shows which came first.
TEST(CompressedSource, SevenZipMembersInStoredOrder) {
    TempDir dir;
    write_file(dir / "a.txt", "a.com\n");
    write_file(dir / "b.txt", "b.com\n");
    shell(dir.path(), "7z a -bd ab.7z a.txt b.txt && 7z a -bd ba.7z b.txt a.txt && 7z l -slt ab.7z > ab.lst");
    const std::string listing = read_file(dir / "ab.lst");
    const bool a_first = listing.find("Path = a.txt") < listing.find("Path = b.txt");
    EXPECT_EQ(read_path(dir / "ab.7z").text, a_first ? "a.com\nb.com\n" : "b.com\na.com\n");
}

// A failure keeps everything read before it; what it was is said in Chinese.
TEST(CompressedSource, Failures) {
    TempDir dir;
    const std::string list = gbk_list(60000, 3);  // about 800 KB
    write_file(dir / "list.txt", list);
    write_file(dir / "small.txt", "a.com\r\nb.com\r\n");
    write_file(dir / "secret.txt", "s.com\r\n");
    fs::create_directory(dir / "only");
    // The second member's data is damaged in its middle.
    shell(dir.path(),
          "gzip -c list.txt > l.gz && bzip2 -c list.txt > l.bz2 && xz -c list.txt > l.xz && "
          "zstd -q -c list.txt > l.zst && lz4 -q -c list.txt > l.lz4 && "
          "zip -q two.zip small.txt list.txt && zip -q -P pw enc.zip small.txt && "
          "zip -q half.zip small.txt && zip -q -P pw half.zip secret.txt && "
          "7z a -bd -ppw enc.7z small.txt && 7z a -bd -ppw -mhe=on header.7z small.txt && "
          "zip -q -r dir.zip only && tar -cf dir.tar only && 7z a -bd dir.7z only");
    const auto cut = [&](const char* from, const char* to, double share) {
        const std::string bytes = read_file(dir / from);
        write_file(dir / to, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * share)));
    };
    for (const char* f : {"l.gz", "l.bz2", "l.xz", "l.zst", "l.lz4"}) cut(f, (std::string(f) + ".cut").c_str(), 0.6);
    {
        std::string bytes = read_file(dir / "two.zip");
        const std::size_t middle = bytes.size() / 2;
        for (std::size_t i = 0; i < 64; ++i) bytes[middle + i] = static_cast<char>(bytes[middle + i] ^ 0x5A);
        write_file(dir / "corrupt.zip", bytes);
    }
    // The empty archive: an end record alone.
    write_file(dir / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // A method no reader knows: stored data relabelled in both headers.
    {
        shell(dir.path(), "zip -q -0 m.zip small.txt");
        std::string bytes = read_file(dir / "m.zip");
        for (std::size_t at = 0; (at = bytes.find("PK\x03\x04", at)) != std::string::npos; at += 4) bytes[at + 8] = 99;
        for (std::size_t at = 0; (at = bytes.find("PK\x01\x02", at)) != std::string::npos; at += 4) bytes[at + 10] = 99;
        write_file(dir / "method.zip", bytes);
    }
    {
        std::string bytes = read_file(dir / "l.gz");
        bytes[2] = 7;  // a method other than deflate
        write_file(dir / "method.gz", bytes);
    }

    const struct {
        const char* name;
        const char* file;
        Kind kind;
        std::string kept_prefix;  // the text read before the failure starts with this
        std::size_t at_least;     // and holds at least so many bytes
    } rows[] = {
        {"cut gzip", "l.gz.cut", Kind::damaged, list, list.size() / 3},
        {"cut bzip2", "l.bz2.cut", Kind::damaged, list, 0},
        {"cut xz", "l.xz.cut", Kind::damaged, list, 0},
        {"cut zstd", "l.zst.cut", Kind::damaged, list, 0},
        {"cut lz4", "l.lz4.cut", Kind::damaged, list, 0},
        {"corrupt zip", "corrupt.zip", Kind::damaged, "a.com\r\nb.com\r\n", 14},
        {"encrypted zip", "enc.zip", Kind::encrypted, "", 0},
        {"zip with an encrypted second member", "half.zip", Kind::encrypted, "a.com\r\nb.com\r\n", 14},
        {"encrypted 7z", "enc.7z", Kind::encrypted, "", 0},
        {"7z with encrypted names", "header.7z", Kind::encrypted, "", 0},
        {"empty zip", "empty.zip", Kind::no_regular_file, "", 0},
        {"zip of a folder", "dir.zip", Kind::no_regular_file, "", 0},
        {"tar of a folder", "dir.tar", Kind::no_regular_file, "", 0},
        {"7z of a folder", "dir.7z", Kind::no_regular_file, "", 0},
        {"zip of an unknown method", "method.zip", Kind::unsupported, "", 0},
        {"gzip of an unknown method", "method.gz", Kind::unsupported, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome out = read_path(dir / row.file);
        EXPECT_STREQ(kind_name(out.error.kind), kind_name(row.kind));
        EXPECT_FALSE(describe(out.error).empty());
        EXPECT_GE(out.text.size(), row.at_least);
        EXPECT_TRUE(std::string_view(row.kept_prefix).substr(0, out.text.size()) ==
                    std::string_view(out.text).substr(0, row.kept_prefix.size()))
            << "the text kept is not what the list holds";
    }

    // A 7z archive needs a file to seek in; one that says it is encrypted says so first.
    EXPECT_STREQ(kind_name(read_through_pipe(dir / "enc.7z").error.kind), "encrypted");
    shell(dir.path(), "7z a -bd plain.7z small.txt");
    EXPECT_STREQ(kind_name(read_through_pipe(dir / "plain.7z").error.kind), "needs a file");
}

// A compressed list is read to the end of its file: data cut off after the text it gives, or
// bytes after the data that are no part of it, fail the read after the text, never pass unseen.
// A second gzip member is gzip data, read whole.
TEST(CompressedSource, TheFileEndsWhereItsDataDoes) {
    TempDir dir;
    const std::string list = gbk_list(3000, 5);
    write_file(dir / "list.txt", list);
    shell(dir.path(),
          "gzip -c list.txt > l.gz && bzip2 -c list.txt > l.bz2 && xz -c list.txt > l.xz && "
          "zstd -q -c list.txt > l.zst && lz4 -q -c list.txt > l.lz4 && zip -q l.zip list.txt && "
          "tar -czf l.tgz list.txt && tar -cf l.tar list.txt && tar -cJf l.txz list.txt && "
          "tar -cjf l.tbz2 list.txt && tar --zstd -cf l.tzst list.txt && tar -cf - list.txt | lz4 -q > l.tlz4 && "
          "cat l.gz l.gz > twice.gz && cat l.tar l.tar | xz > twice.txz && (cat l.tar; echo more) | xz > more.txz");
    const auto damage = [&](const char* from, const char* to, std::size_t cut, std::string_view added) {
        std::string bytes = read_file(dir / from);
        bytes.resize(bytes.size() - cut);
        bytes += added;
        write_file(dir / to, bytes);
    };
    const std::string_view garbage = "no data\n";
    const struct {
        const char* name;
        const char* from;
        std::size_t cut;
        std::string_view added;
        Kind kind;
        std::string text;  // the whole text, when it is read to its end
        bool through_a_pipe;
    } rows[] = {
        {"gzip and bytes after it", "l.gz", 0, garbage, Kind::trailing_bytes, "", true},
        {"gzip and one byte of a header", "l.gz", 0, "\x1F", Kind::trailing_bytes, "", true},
        {"gzip short of its last byte", "l.gz", 1, "", Kind::damaged, "", true},
        {"gzip of two members", "twice.gz", 0, "", Kind::none, list + list, true},
        {"tar.gz short of its last byte", "l.tgz", 1, "", Kind::damaged, "", true},
        {"tar.gz and bytes after it", "l.tgz", 0, garbage, Kind::trailing_bytes, "", true},
        {"bzip2 and bytes after it", "l.bz2", 0, garbage, Kind::trailing_bytes, "", true},
        {"lz4 and bytes after it", "l.lz4", 0, garbage, Kind::trailing_bytes, "", true},
        // libarchive's xz and zstd decoders take what follows for a stream of their own.
        {"xz and bytes after it", "l.xz", 0, garbage, Kind::damaged, "", true},
        {"zstd and bytes after it", "l.zst", 0, garbage, Kind::damaged, "", true},
        {"zip short of its last byte", "l.zip", 1, "", Kind::damaged, "", true},
        {"tar and bytes after it", "l.tar", 0, garbage, Kind::trailing_bytes, "", true},
        // The zeros that pad a tar to a whole record hold no data.
        {"tar short of its padding's last byte", "l.tar", 1, "", Kind::none, list, true},
        {"tar.xz and bytes after it", "l.txz", 0, garbage, Kind::damaged, "", true},
        {"tar.xz short of its last byte", "l.txz", 1, "", Kind::damaged, "", true},
        {"tar.bz2 and bytes after it", "l.tbz2", 0, garbage, Kind::trailing_bytes, "", true},
        {"tar.bz2 short of its last byte", "l.tbz2", 1, "", Kind::damaged, "", true},
        {"tar.zst and bytes after it", "l.tzst", 0, garbage, Kind::damaged, "", true},
        {"tar.zst short of its last byte", "l.tzst", 1, "", Kind::damaged, "", true},
        {"tar.lz4 and bytes after it", "l.tlz4", 0, garbage, Kind::trailing_bytes, "", true},
        {"tar.lz4 short of its last byte", "l.tlz4", 1, "", Kind::damaged, "", true},
        // Within one compressed stream, what follows a tar is read as tar: another one, or damage.
        {"two tars in one xz stream", "twice.txz", 0, "", Kind::none, list + list, true},
        {"a tar and bytes after it in one xz stream", "more.txz", 0, "", Kind::damaged, "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        damage(row.from, "damaged", row.cut, row.added);
        std::vector<Outcome> outs{read_path(dir / "damaged")};
        if (row.through_a_pipe) outs.push_back(read_through_pipe(dir / "damaged"));
        for (const Outcome& out : outs) {
            SCOPED_TRACE(&out == &outs[0] ? "from the file" : "through a pipe");
            EXPECT_STREQ(kind_name(out.error.kind), kind_name(row.kind));
            if (row.kind == Kind::none) {
                EXPECT_TRUE(out.text == row.text) << out.text.size() << " bytes instead of " << row.text.size();
            } else {
                EXPECT_TRUE(std::string_view(list).starts_with(out.text)) << "the text kept is not what the list holds";
            }
        }
    }
    EXPECT_EQ(describe({Kind::trailing_bytes, 0}), u"压缩数据之后还有多余的字节");
}

TEST(CompressedSource, AFailingReadIsTheSystemsReason) {
    TempDir dir;
    write_file(dir / "list.txt", gbk_list(1000, 4));
    shell(dir.path(), "gzip -c list.txt > l.gz");
    const std::string head = read_file(dir / "l.gz").substr(0, 100);
    // A descriptor open for writing only: every read of it fails.
    const int fd = ::open((dir / "l.gz").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CompressedSource source;
    ASSERT_EQ(source.open(fd, head, Compression::gzip), 0);
    char buffer[4096];
    std::ptrdiff_t n = 0;
    while ((n = source.read(buffer, sizeof buffer)) > 0) {}
    EXPECT_EQ(n, -1);
    EXPECT_STREQ(kind_name(source.error().kind), "system");
    EXPECT_EQ(source.error().error, EBADF);
    EXPECT_EQ(describe(source.error()), describe(SourceError{Kind::system, EBADF}));
    ::close(fd);
}

// Destroying the source while its thread waits on a pipe that stays silent returns at once.
TEST(CompressedSource, StopsWhileWaitingOnASilentPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string head = "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03";
    ASSERT_EQ(::write(fds[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
    {
        std::string first(head.size(), '\0');
        ASSERT_EQ(::read(fds[0], first.data(), first.size()), static_cast<ssize_t>(first.size()));
        CompressedSource source;
        ASSERT_EQ(source.open(fds[0], first, Compression::gzip), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace tarvolen
