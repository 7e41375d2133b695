// SPDX-License-Identifier: MIT
#pragma once
// A page of memory followed by an unreadable one, to place a line right before the end of
// what may be read: a load that reaches past the line's own page faults there.

#include <sys/mman.h>
#include <unistd.h>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tarvolen::testing {

class GuardedPage {
public:
    GuardedPage() {
        page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* p = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap");
        base_ = static_cast<char*>(p);
        ::mprotect(base_ + page_, page_, PROT_NONE);
    }
    ~GuardedPage() { ::munmap(base_, 2 * page_); }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;
    // Fills the page with `noise`, then puts `line` `gap` bytes before the unreadable page.
    std::string_view place(std::string_view line, std::size_t gap, char noise) {
        std::memset(base_, noise, page_);
        char* at = base_ + page_ - gap - line.size();
        std::memcpy(at, line.data(), line.size());
        return {at, line.size()};
    }

private:
    std::size_t page_ = 0;
    char* base_ = nullptr;
};

}  // namespace tarvolen::testing
