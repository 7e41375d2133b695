// SPDX-License-Identifier: MIT
#include "output/output_file.hpp"

#include "files/paths.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tarvolen {
namespace {

// The outputs open in the process, for a signal that ends it.
std::mutex& list_lock() {
    static std::mutex lock;
    return lock;
}
std::vector<OutputFile*>& open_outputs() {
    static std::vector<OutputFile*> outputs;
    return outputs;
}

// The file a path finally names through every symbolic link, there or not (a dangling link
// names the file it would create); empty when the links go round.
std::string final_target(const std::string& path) {
    std::filesystem::path at(path);
    for (int links = 0; links < 40; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error)) || error) return at.string();
        const std::filesystem::path to = std::filesystem::read_symlink(at, error);
        if (error) return at.string();
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return {};
}

// A hidden name beside `target` that no other run of this process or another would choose at
// the same moment; the creation with O_EXCL settles any clash left.
std::string name_beside(const std::string& target, unsigned attempt) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Short enough that the name stays within the system's limit on one.
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char tail[64];
    std::snprintf(tail, sizeof tail, ".%x%llx%x.part", static_cast<unsigned>(::getpid()), now & 0xFFFFFFFFFFull,
                  attempt);
    return folder + "." + name + tail;
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

void OutputFile::enlist() {
    std::lock_guard lock(list_lock());
    state_ = State::open;
    open_outputs().push_back(this);
}

void OutputFile::leave_list() {
    std::lock_guard lock(list_lock());
    std::erase(open_outputs(), this);
}

int OutputFile::open(std::u16string_view path) {
    const std::string target = final_target(native_path(path));
    struct stat st {};
    const bool stands = !target.empty() && ::stat(target.c_str(), &st) == 0;
    if (target.empty() || (stands && !S_ISREG(st.st_mode)) || (!stands && errno != ENOENT)) {
        // A device, a pipe, a folder, a path the system refuses: opened as named, which tells
        // the failure if there is one.
        if (const int error = writer_.open(path); error != 0) return error;
        enlist();
        return 0;
    }
    // A file the user may not write is not replaced either.
    if (stands && ::access(target.c_str(), W_OK) != 0) return errno;
    writer_.reserve();
    std::string beside;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        beside = name_beside(target, attempt);
        fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int error = errno;
        // A folder that takes no new file may still let the file that stands in it be written.
        if (!stands || (error != EACCES && error != EPERM)) return error;
        if (const int open_error = writer_.open(path); open_error != 0) return open_error;
        in_place_ = true;
        enlist();
        return 0;
    }
    target_ = target;
    beside_ = beside;
    replaces_ = stands;
    earlier_ = st;
    writer_.adopt(fd);
    enlist();
    return 0;
}

void OutputFile::adopt(int fd) {
    writer_.adopt(fd);
    enlist();
}

bool OutputFile::is_same_file(const struct stat& st) const {
    struct stat own {};
    const auto same = [&](const struct stat& other) { return st.st_dev == other.st_dev && st.st_ino == other.st_ino; };
    if (!S_ISREG(st.st_mode)) return false;
    if (replaces_ && same(earlier_)) return true;
    return writer_.fd() >= 0 && ::fstat(writer_.fd(), &own) == 0 && S_ISREG(own.st_mode) && same(own);
}

bool OutputFile::is_same_file(int fd) const {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && is_same_file(st);
}

bool OutputFile::is_same_file(std::u16string_view path) const {
    struct stat st {};
    return ::stat(native_path(path).c_str(), &st) == 0 && is_same_file(st);
}

int OutputFile::empty_in_place() { return in_place_ ? writer_.truncate() : 0; }

void OutputFile::keep_owner_and_mode() {
    const int fd = writer_.fd();
    // Where the owner may not be given away, the group alone may be; failing both, the file is
    // the user's own, as a new file would be.
    if (::fchown(fd, earlier_.st_uid, earlier_.st_gid) != 0) {
        [[maybe_unused]] const int group_kept = ::fchown(fd, static_cast<uid_t>(-1), earlier_.st_gid);
    }
    [[maybe_unused]] const int mode_kept = ::fchmod(fd, earlier_.st_mode & 07777);
}

int OutputFile::finish() {
    int error = writer_.finish_writing();
    {
        std::lock_guard lock(lock_);
        if (state_ != State::open) return error;
        if (error == 0 && replaces_) keep_owner_and_mode();
        if (error == 0) error = writer_.close();
        if (error != 0) {
            end_badly_locked();
        } else {
            if (!beside_.empty() && ::rename(beside_.c_str(), target_.c_str()) != 0) {
                error = errno;
                ::unlink(beside_.c_str());
            }
            state_ = State::ended;
        }
    }
    leave_list();
    return error;
}

void OutputFile::abandon() {
    {
        std::lock_guard lock(lock_);
        if (state_ == State::open) end_badly_locked();
    }
    leave_list();
}

void OutputFile::end_badly_locked() {
    writer_.finish_writing();
    writer_.cut_to_whole_lines();
    writer_.close();
    // An earlier file stays as it was; with none, the whole lines written take its place.
    if (!beside_.empty() && (replaces_ || ::rename(beside_.c_str(), target_.c_str()) != 0)) ::unlink(beside_.c_str());
    state_ = State::ended;
}

void OutputFile::stop_for_good() {
    // A write to a pipe may never return, and the pipe has nothing to cut back.
    if (!writer_.to_regular_file()) return;
    lock_.lock();
    if (state_ != State::open) return;
    writer_.stop_for_good();
    if (!beside_.empty() && (replaces_ || ::rename(beside_.c_str(), target_.c_str()) != 0)) ::unlink(beside_.c_str());
    state_ = State::ended;
}

void stop_every_output_for_good() {
    list_lock().lock();
    for (OutputFile* output : open_outputs()) output->stop_for_good();
}

}  // namespace tarvolen
