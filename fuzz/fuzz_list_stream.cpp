// SPDX-License-Identifier: MIT
// Fuzzes the list reader, the CP936 code page and the write-back of accepted lines.
//
// Each input becomes a list file on disk: optionally a filler of about one or two blocks
// (the reader reads 1 MiB at a time), so that the fuzzed bytes straddle a block boundary and a
// CR, LF or CRLF can fall right on it, or a line outgrows the block. Then, on every input:
//  - the lines the reader hands out, each with the terminator it consumed, rebuild the file
//    byte for byte, and the reader reports the file's first terminator;
//  - the code page splits every line into the characters the byte rules say, at the same
//    byte offsets, and decodes the characters the filter looks at as they are;
//  - a whole run over the file, through a scripted window with fuzzed front and end deletions,
//    an optional required text and domain kind (each of any length up to past 64, and in the
//    fuzzed lines before their ends when the input asks), a length choice and a style, and
//    turns that come only every so many lines (so that the run may pass over lines a block at
//    a time), writes exactly the bytes an independent model expects: its own cleaning, and the
//    tests' reference filter's verdict;
//  - when the input asks, the same run over a compressed copy of the file (gzip, bzip2, xz,
//    zstd, lz4, zip, 7z or tar.gz, made by libarchive's writer) writes the very same bytes;
//  - read as UTF-8, the run on the fast roads writes what it writes on the plain road.
// The runs the model checks read the list as GBK, the model's code page.

#include "fuzz/compress.hpp"
#include "kernels/deletion_passes.hpp"
#include "kernels/line_passes.hpp"
#include "list/code_page.hpp"
#include "list/compressed_source.hpp"
#include "list/file_source.hpp"
#include "list/list_reader.hpp"
#include "plan/conditions.hpp"
#include "plan/deletion_conditions.hpp"
#include "rules/filter_line.hpp"
#include "rules/tests/reference_filter.hpp"
#include "run/run_generation.hpp"
#include "testing/scripted_host.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace tarvolen;

constexpr std::size_t block = std::size_t{1} << 20;

[[noreturn]] void fail(const char* what, std::size_t where = 0) {
    std::fprintf(stderr, "list fuzz failure: %s (at %zu)\n", what, where);
    std::abort();
}

// Characters of the code page that the model tells apart; every other character matches none
// of the deletion texts, which are drawn from these alone.
constexpr std::uint32_t other = 0xFFFFFFFF;
constexpr bool is_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool is_trail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

struct Character {
    std::size_t begin;
    std::size_t end;
    std::uint32_t code;
};

// The byte rules of the code page, written out plainly.
void split_characters(std::string_view line, std::vector<Character>& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    for (std::size_t i = 0; i < line.size();) {
        if (is_lead(p[i]) && i + 1 < line.size() && is_trail(p[i + 1])) {
            const unsigned pair = static_cast<unsigned>(p[i]) << 8 | p[i + 1];
            out.push_back({i, i + 2, pair == 0xA1A1 ? 0x3000u : pair == 0xD6D0 ? 0x4E2Du : other});
            i += 2;
        } else {
            out.push_back({i, i + 1, p[i] < 0x80 ? p[i] : other});
            i += 1;
        }
    }
}

// The first CR or LF at or after `from`, or the end.
std::size_t find_break(std::string_view bytes, std::size_t from) {
    while (from < bytes.size() && bytes[from] != '\r' && bytes[from] != '\n') ++from;
    return from;
}

constexpr bool is_space(std::uint32_t c) { return c == 0x20 || c == 0x09 || c == 0x3000; }

std::u16string trim(std::u16string text) {
    while (!text.empty() && is_space(text.front())) text.erase(0, 1);
    while (!text.empty() && is_space(text.back())) text.pop_back();
    return text;
}

std::string folder;
std::string list_path;
std::string compressed_path;
std::string output_path;

void write_file(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot create the list file");
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) fail("cannot write the list file");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void read_file(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open the output file");
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) fail("cannot read the output file");
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
}

void remove_folder() {
    ::unlink(list_path.c_str());
    ::unlink(compressed_path.c_str());
    ::unlink(output_path.c_str());
    ::rmdir(folder.c_str());
}

// The model cleans with these characters only; check once that the code page agrees, so that
// "other" really matches none of them.
void check_model_characters() {
    std::u16string decoded;
    for (unsigned b = 0x80; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        cp936::decode(std::string_view(&byte, 1), decoded);
        if (decoded.size() != 1 || decoded[0] < 0x80 || decoded[0] == 0x3000 || decoded[0] == 0x4E2D)
            fail("a single byte decodes to a character the model tells apart", b);
    }
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            cp936::decode(std::string_view(bytes, 2), decoded);
            const unsigned pair = lead << 8 | trail;
            const char16_t want = pair == 0xA1A1 ? u'\u3000' : pair == 0xD6D0 ? u'\u4E2D' : 0;
            if (decoded.size() != 1 ||
                (want != 0 ? decoded[0] != want : decoded[0] < 0x80 || decoded[0] == 0x3000 || decoded[0] == 0x4E2D))
                fail("a byte pair decodes unlike the model", pair);
        }
}

// The bytes of a text drawn from the model's characters.
std::string encoded(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        if (c == u'\u3000')
            out += "\xA1\xA1";
        else if (c == u'\u4E2D')
            out += "\xD6\xD0";
        else
            out += static_cast<char>(c);
    }
    return out;
}

// The first terminator of the file, LF when it has none.
std::string_view first_terminator(const std::string& file) {
    const std::size_t first = find_break(file, 0);
    if (first == file.size() || file[first] == '\n') return "\n";
    return file.compare(first, 2, "\r\n") == 0 ? "\r\n" : "\r";
}

// The reader against the file: each line stands in the file where the bytes consumed say, with
// a valid terminator after it, and together they cover the file.
// The code page is checked on the characters near or past `fuzzed_from`, where the filler ends.
void check_reader(const std::string& file, std::size_t fuzzed_from) {
    FileSource source;
    if (source.open(std::u16string(list_path.begin(), list_path.end())) != 0) fail("cannot open the list");
    ListReader list(source);
    if (list.file_size() != file.size()) fail("size at opening", list.file_size());
    std::string_view line;
    std::uint64_t position = 0;
    static std::vector<Character> characters;
    static std::u16string decoded;
    while (list.next_line(line)) {
        const std::size_t at = position;
        const std::uint64_t consumed = list.bytes_consumed();
        if (consumed <= position || consumed > file.size()) fail("bytes consumed", at);
        const std::size_t terminator = consumed - position - line.size();
        if (line.size() > file.size() - at || std::memcmp(line.data(), file.data() + at, line.size()) != 0)
            fail("a line differs from the file", at);
        if (find_break(line, 0) != line.size()) fail("a terminator inside a line", at);
        const std::size_t after = at + line.size();
        switch (terminator) {
            case 0:
                if (after != file.size() || line.empty()) fail("a line without terminator before the end", at);
                break;
            case 1:
                if (!(file[after] == '\n' ||
                      (file[after] == '\r' && (after + 1 == file.size() || file[after + 1] != '\n'))))
                    fail("a one-byte terminator that is not LF or a lone CR", after);
                break;
            case 2:
                if (file.compare(after, 2, "\r\n") != 0) fail("a two-byte terminator that is not CRLF", after);
                break;
            default: fail("a terminator longer than CRLF", after);
        }
        position = consumed;
        if (list.lines_read() == 0) fail("lines read");
        if (consumed < fuzzed_from) continue;

        // The code page on the same line, from a little before the fuzzed bytes: the filler is
        // ASCII, so every byte of it starts a character.
        const std::size_t skip = fuzzed_from > at + 8 ? std::min(fuzzed_from - at - 8, line.size()) : 0;
        line.remove_prefix(skip);
        split_characters(line, characters);
        cp936::decode(line, decoded);
        if (decoded.size() != characters.size()) fail("number of characters", at);
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const Character& c = characters[i];
            // From a character's start, the next one begins where the rules say; counted from
            // the line's start only for a few characters, to keep long lines linear.
            if (cp936::byte_offset(line.substr(c.begin), 1) != c.end - c.begin)
                fail("length of a character", at + skip + c.begin);
            if ((i < 4 || i == characters.size() / 2) && cp936::byte_offset(line, i) != c.begin)
                fail("byte offset of a character", at + skip + c.begin);
            if (c.code != other && decoded[i] != c.code) fail("decoded character", at + skip + c.begin);
            const auto first = static_cast<unsigned char>(line[c.begin]);
            if (c.end - c.begin == 1 && is_lead(first) && decoded[i] != 0xDC00 + first)
                fail("a lead byte without trail", at + skip + c.begin);
        }
        if (cp936::byte_offset(line, characters.size()) != line.size()) fail("byte offset of the end", at);
        bool ascii = true;
        for (const char b : line) ascii = ascii && static_cast<unsigned char>(b) < 0x80;
        if (cp936::is_ascii(line) != ascii) fail("is_ascii", at);
    }
    if (list.error() != 0) fail("read error", static_cast<std::size_t>(list.error()));
    if (position != file.size()) fail("lines end before the file", position);
    if (list.next_line(line)) fail("a line after the end");

    if (list.terminator() != first_terminator(file)) fail("first terminator");
}

// The characters [first, last) that remain of a line of `count` characters once it is trimmed
// and stripped of the deletion texts; code(i) is character i.
template <typename Code>
std::pair<std::size_t, std::size_t> cleaned(std::size_t count, Code code, const std::u16string& pre_del,
                                            const std::u16string& last_del) {
    std::size_t b = 0;
    std::size_t e = count;
    while (b < e && is_space(code(b))) ++b;
    while (e > b && is_space(code(e - 1))) --e;
    const auto matches = [&](std::size_t from, const std::u16string& text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (code(from + i) != text[i]) return false;
        return true;
    };
    if (!pre_del.empty() && e - b >= pre_del.size() && matches(b, pre_del)) b += pre_del.size();
    if (!last_del.empty() && e - b >= last_del.size() && matches(e - last_del.size(), last_del)) e -= last_del.size();
    return {b, e};
}

// One line of the file as the model sees it: where it stands (its terminator included), and
// what the reference filter makes of it.
struct ModelLine {
    std::size_t begin, end;  // end: after its terminator
    bool accepted;
    bool whole;  // its cleaned text is the line itself
};

// What the run writes: each accepted line trimmed and stripped of the deletion texts, as the
// bytes those characters came from, ended by the list's first terminator. Acceptance is the
// reference filter's, on the characters as the model tells them apart.
void expected_output(const std::string& file, const FilterSettings& settings, std::string& out,
                     std::vector<ModelLine>& model) {
    const std::u16string pre_del(settings.pre_del), last_del(settings.last_del);
    const std::string_view terminator = first_terminator(file);
    out.clear();
    model.clear();
    static std::vector<Character> characters;
    static std::u16string text;
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t stop = find_break(file, at);
        std::size_t next = stop;
        if (stop < file.size()) next = file.compare(stop, 2, "\r\n") == 0 ? stop + 2 : stop + 1;
        const std::string_view line = std::string_view(file).substr(at, stop - at);
        split_characters(line, characters);
        text.clear();
        // A character the model does not tell apart equals none of the texts in the window.
        for (const Character& c : characters) text += c.code == other ? u'\uFFFF' : static_cast<char16_t>(c.code);
        const auto [b, e] = cleaned(
            characters.size(), [&](std::size_t i) { return characters[i].code; }, pre_del, last_del);
        const reference::Result verdict = reference::filter_line(text, settings);
        if (verdict.cleaned != text.substr(b, e - b)) fail("the model's cleaning and the reference differ", at);
        if (verdict.accepted) {
            if (b < e) out.append(line.substr(characters[b].begin, characters[e - 1].end - characters[b].begin));
            out.append(terminator);
        }
        model.push_back({at, next, verdict.accepted, b == 0 && e == characters.size()});
        at = next;
    }
}

// The passes over whole lines and the quick rejection, called directly on the file's whole
// lines from several line starts: whatever they pass over the reference filter rejects, and
// what the every-test-off pass takes it writes back as it stands.
void check_passes(const std::string& file, std::size_t fuzzed_from, const std::vector<ModelLine>& model,
                  const FilterSettings& settings, std::uint64_t room) {
    const LineConditions conditions(settings);
    // The whole lines: every line that ends in a terminator; a CR as the file's last byte stands alone.
    std::size_t whole = model.size();
    if (!file.empty() && file.back() != '\n' && file.back() != '\r') --whole;
    const std::string_view terminator = first_terminator(file);
    const auto line_text = [&](std::size_t i) {
        std::string_view line = std::string_view(file).substr(model[i].begin, model[i].end - model[i].begin);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        return line;
    };
    const DeletionConditions deletion(settings);
    for (std::size_t i = 0; i < model.size(); ++i) {
        if (conditions.rejects(line_text(i)) && model[i].accepted)
            fail("the quick rejection rejects a line the filter keeps", model[i].begin);
        if (deletion.usable() && deletion.fails(line_text(i)) && model[i].accepted)
            fail("the conditions of an end deletion reject a line the filter keeps", model[i].begin);
    }
    // From the line that holds the end of the filler on, so that the filler is not scanned
    // again and again.
    std::size_t start = 0;
    while (start < whole && model[start].end <= fuzzed_from) ++start;
    const KindWalk kind_walk(conditions);
    // The lines the kind walk hands on, where they begin, and whether it found them kept.
    class Handed final : public UndecidedLines {
    public:
        Next take(std::string_view line, std::string_view, bool kept) override {
            lines.emplace_back(line.data(), kept);
            return Next::walk_on;
        }
        std::vector<std::pair<const char*, bool>> lines;
    } handed;
    const std::size_t step = (whole - start) / 16 + 1;
    for (std::size_t first = start; first < whole; first += step) {
        const std::size_t from = model[first].begin;
        const std::string_view lines = std::string_view(file).substr(from, model[whole - 1].end - from);
        const auto check = [&](const Passed& passed, bool taken, const char* what) {
            if (passed.lines > room || first + passed.lines > whole) fail(what, from);
            const std::size_t end = passed.lines == 0 ? from : model[first + passed.lines - 1].end;
            if (passed.bytes != end - from) fail(what, from);
            for (std::size_t i = first; i < first + passed.lines; ++i) {
                if (!taken && model[i].accepted) fail(what, model[i].begin);
                if (taken &&
                    (!model[i].accepted || !model[i].whole ||
                     std::string_view(file).substr(model[i].end - terminator.size(), terminator.size()) != terminator))
                    fail(what, model[i].begin);
            }
        };
        if (!conditions.required().empty())
            check(lines_ending_before(lines, find_bytes(lines, conditions.required()), room), false,
                  "a line passed over for lacking the required text is kept");
        if (!conditions.kind().empty())
            check(lines_failing_kind(lines, conditions, room), false,
                  "a line passed over for failing the kind is kept");
        if (deletion.usable())
            check(lines_failing_deleted_kind(lines, deletion, room, 0), false,
                  "a line passed over for failing the kind before the end deletion is kept");
        if (conditions.copies_all())
            check(plain_lines(lines, terminator, room), true, "a line taken as it stands is not written so");
        if (kind_walk.usable()) {
            handed.lines.clear();
            const Passed walked = kind_walk.walk(lines, room, handed);
            if (walked.lines > room || first + walked.lines > whole ||
                walked.bytes != (walked.lines == 0 ? from : model[first + walked.lines - 1].end) - from)
                fail("the kind walk walks other lines than it says", from);
            std::size_t next = 0;
            for (std::size_t i = first; i < first + walked.lines; ++i) {
                const char* const at = file.data() + model[i].begin;
                if (next < handed.lines.size() && handed.lines[next].first == at) {
                    if (handed.lines[next].second && (!model[i].accepted || !model[i].whole))
                        fail("the kind walk finds a line kept as it stands that is not", model[i].begin);
                    ++next;
                } else if (model[i].accepted) {
                    fail("the kind walk passes over a line that is kept", model[i].begin);
                }
            }
            if (next != handed.lines.size()) fail("the kind walk hands on lines out of their order", from);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarvolen-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a temporary folder");
    folder = pattern;
    list_path = folder + "/list.txt";
    compressed_path = folder + "/list.packed";
    output_path = folder + "/out.txt";
    std::atexit(remove_folder);
    check_model_characters();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const int mode = provider.ConsumeIntegralInRange<int>(0, 15);
    const auto back = provider.ConsumeIntegralInRange<std::size_t>(0, 300);
    const auto period = provider.ConsumeIntegralInRange<std::size_t>(40, 300);
    static constexpr std::string_view terminators[] = {"\n", "\r", "\r\n"};
    const std::string_view filler_end = terminators[provider.ConsumeIntegralInRange<int>(0, 2)];
    static constexpr char16_t letters[] = {u' ', u'\t', u'a', u'.', u'-', u'x', u'\u3000', u'\u4E2D'};
    // Front and end deletions, a required text and a domain kind, each empty, short, of any
    // length up to past 64 or of a word-size boundary's length; the last two are mostly of
    // ASCII characters, so that the run's passes over whole lines come into play.
    static constexpr std::size_t boundaries[] = {7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
    std::u16string texts[4];
    for (int t = 0; t < 4; ++t) {
        std::size_t n = 0;
        switch (provider.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: break;
            case 1: n = boundaries[provider.ConsumeIntegralInRange<std::size_t>(0, std::size(boundaries) - 1)]; break;
            case 2: n = provider.ConsumeIntegralInRange<std::size_t>(1, 72); break;
            default: n = provider.ConsumeIntegralInRange<std::size_t>(1, 4); break;
        }
        // The required text and the kind of ASCII characters alone half the time, so that the
        // quick rejection and the passes over whole lines see them.
        const std::size_t last = t >= 2 && provider.ConsumeBool() ? 5 : 7;
        for (std::size_t i = 0; i < n; ++i)
            texts[t] += letters[provider.ConsumeIntegralInRange<std::size_t>(t < 2 ? 0 : 2, last)];
    }
    if (!texts[3].empty() && provider.ConsumeBool()) texts[3][0] = u'.';
    const auto lines_per_turn = provider.ConsumeIntegralInRange<std::int64_t>(1, 100000);
    const int length = provider.ConsumeBool() ? provider.ConsumeIntegralInRange<int>(1, 20) : 0;
    const bool at_most = provider.ConsumeBool();
    const int style = std::array{0, 2, 3}[provider.ConsumeIntegralInRange<std::size_t>(0, 2)];
    // Which lines of the fuzzed bytes get the required text and the domain kind before their
    // terminator: none, every line, or every other one.
    const int decoration = provider.ConsumeIntegralInRange<int>(0, 2);
    // The kind of a compressed copy to run as well, or none.
    const int packing = provider.ConsumeIntegralInRange<int>(-1, static_cast<int>(fuzzing::Packing::count) - 1);

    // The filler is a line or two of ASCII, long enough to bring the fuzzed bytes to a block
    // boundary without costing a run of many lines. Each filler line starts with "a." so that
    // the filter finds its first dot at once.
    // Kept from one input to the next, so that megabytes are not allocated afresh each time.
    static std::string file;
    file.clear();
    const auto filler_line = [&](std::size_t end) {
        file += "a.";
        file.resize(end, 'a');
    };
    switch (mode) {
        case 13:  // the fuzzed bytes across the first boundary, inside the second line
            filler_line(period);
            file += filler_end;
            filler_line(block - back);
            break;
        case 14:  // a line that outgrows the block unless a terminator comes soon
            filler_line(block - back);
            break;
        case 15: {  // across the second boundary: the unfinished line moves to the front first
            const std::size_t first_line_end = block - period;
            filler_line(first_line_end - filler_end.size());
            file += filler_end;
            filler_line(first_line_end + block - back);
            break;
        }
        default: break;
    }
    const std::size_t fuzzed_from = file.size();
    if (decoration == 0) {
        file += provider.ConsumeRemainingBytesAsString();
    } else {
        // Now and then the end deletion after the kind, as in a bracketed list.
        const std::string tail = encoded(texts[2]) + encoded(texts[3]) + (decoration == 2 ? encoded(texts[1]) : "");
        const std::string fuzzed = provider.ConsumeRemainingBytesAsString();
        bool odd = false;
        for (const char c : fuzzed) {
            if ((c == '\n' || c == '\r') && (file.empty() || (file.back() != '\r' && file.back() != '\n'))) {
                odd = !odd;
                if (decoration == 1 || odd) file += tail;
            }
            file += c;
        }
    }
    write_file(list_path, file);

    check_reader(file, fuzzed_from);

    static std::string want, got;
    const std::u16string pre_del = trim(texts[0]), last_del = trim(texts[1]), include_str = trim(texts[2]),
                         domain_kind = trim(texts[3]);
    const FilterSettings settings{.pre_del = pre_del,
                                  .pre_del_length = pre_del.size(),
                                  .last_del = last_del,
                                  .last_del_length = last_del.size(),
                                  .include_str = include_str,
                                  .domain_kind = domain_kind,
                                  .domain_kind_length = domain_kind.size(),
                                  .length_limit = static_cast<std::size_t>(length),
                                  .at_most = at_most,
                                  .style = style == 2   ? NameStyle::DigitsOnly
                                           : style == 3 ? NameStyle::LettersOnly
                                                        : NameStyle::Any};
    static std::vector<ModelLine> model;
    expected_output(file, settings, want, model);
    check_passes(file, fuzzed_from, model, settings, static_cast<std::uint64_t>(lines_per_turn));

    // The run on both roads: with turns every so many lines, so that it may pass over lines a
    // stretch at a time, and on the plain road; over the file, and over its compressed copy.
    const auto run = [&](const std::string& path, bool plain_road, EncodingOption encoding = EncodingOption::cp936) {
        testing::DeferringHost host;
        host.spans = {lines_per_turn};
        host.texts_[TextBox::file_name] = std::u16string(path.begin(), path.end());
        host.texts_[TextBox::pre_del] = texts[0];
        host.texts_[TextBox::last_del] = texts[1];
        host.texts_[TextBox::include_str] = texts[2];
        host.texts_[TextBox::domain_kind] = texts[3];
        host.bit = length;
        host.check1 = at_most;
        host.option1 = style;
        host.save_answer = std::u16string(output_path.begin(), output_path.end());
        // A run that does not finish keeps an earlier output as it was: each run starts with none.
        ::unlink(output_path.c_str());
        const RunReport report = run_generation(host, RunOptions{.plain_road = plain_road, .encoding = encoding});
        if (!host.command2_enabled() || host.started != 1 || host.finished != 1) fail("the end of the run");
        read_file(output_path, got);
        if (report.bytes_written != got.size()) fail("the bytes written");
        return std::pair{report, host.messages};
    };
    // A file that starts as a compressed one does is read as one: it ends, one way or the other.
    const bool looks_compressed = detect_compression(std::string_view(file).substr(0, 512)) != Compression::none;
    for (const bool plain_road : {false, true}) {
        const auto [report, messages] = run(list_path, plain_road);
        if (looks_compressed) {
            if (messages.size() != 1) fail("a compressed-looking list did not end with one message");
            continue;
        }
        if (messages.size() != 1 || messages[0] != u"生成完毕！") fail("the run did not finish cleanly");
        if (report.end != RunEnd::finished || report.lines_read != model.size() || report.bytes_read != file.size())
            fail("the report of the run");
        if (got != want) break;
    }
    // A list read as a compressed one has no text to hold the output to.
    if (looks_compressed) return 0;
    // The compressed copy; large files only in the fast kinds. Its text is the file, whose
    // unended last line a member ends with an LF: one byte more, the same lines.
    const auto kind = static_cast<fuzzing::Packing>(packing);
    const bool fast_kind = kind == fuzzing::Packing::gzip || kind == fuzzing::Packing::zstd ||
                           kind == fuzzing::Packing::lz4 || kind == fuzzing::Packing::zip;
    if (got == want && packing >= 0 && !file.starts_with("PK") && (file.size() < (std::size_t{1} << 16) || fast_kind)) {
        const std::string packed = fuzzing::compress(kind, {file});
        if (!packed.empty()) {
            write_file(compressed_path, packed);
            const std::uint64_t text_size = fuzzing::text_of({file}).size();
            for (const bool plain_road : {false, true}) {
                const auto [report, messages] = run(compressed_path, plain_road);
                if (messages.size() != 1 || messages[0] != u"生成完毕！") fail("the compressed run did not finish");
                if (report.lines_read != model.size() || report.bytes_read != text_size)
                    fail("the report of the compressed run");
                if (got != want) {
                    std::fprintf(stderr, "compressed as kind %d\n", packing);
                    break;
                }
            }
        }
    }
    // Read as UTF-8 the model says nothing, but the fast roads must write what the plain one
    // writes: the conditions on bytes hold for UTF-8 as for CP936.
    if (got == want && file.size() < (std::size_t{1} << 16)) {
        static std::string fast;
        run(list_path, false, EncodingOption::utf8);
        fast = got;
        const auto [report, messages] = run(list_path, true, EncodingOption::utf8);
        if (messages.size() != 1 || messages[0] != u"生成完毕！") fail("the UTF-8 run did not finish");
        if (got != fast) fail("read as UTF-8, the fast roads and the plain one differ");
        got = want;
    }
    if (got != want) {
        std::size_t i = 0;
        while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
        std::fprintf(stderr, "output of %zu bytes, expected %zu\n", got.size(), want.size());
        fail("the output differs from the expectation", i);
    }
    return 0;
}
