// SPDX-License-Identifier: MIT
#include "run/ordered_work.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvolen {
namespace {

struct Job {
    std::uint64_t input = 0;
    std::uint64_t output = 0;
    int delay_us = 0;
    int times_done = 0;
    std::vector<std::uint64_t> buffer{};  // kept from one use to the next
};

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 31;
    x *= 0x9E3779B97F4A7C15ULL;
    return x ^ (x >> 29);
}

// Jobs that take random times still come back in the order they were given, on any number of
// threads and any depth, each done once.
TEST(OrderedWork, HandsJobsBackInTheOrderGiven) {
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        for (const std::size_t depth : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{16}}) {
            std::atomic<int> working{0}, most_working{0};
            // Each worker on one job at a time, so that what it keeps per worker is its own.
            std::atomic<bool> busy[8] = {};
            std::atomic<int> overlaps{0};
            OrderedWork<Job> work(threads, depth, [&](Job& job, unsigned worker) {
                if (worker >= threads || busy[worker].exchange(true)) ++overlaps;
                const int now = ++working;
                for (int seen = most_working; now > seen && !most_working.compare_exchange_weak(seen, now);) {}
                std::this_thread::sleep_for(std::chrono::microseconds(job.delay_us));
                job.output = mix(job.input);
                job.buffer.push_back(job.input);
                ++job.times_done;
                --working;
                if (worker < threads) busy[worker] = false;
            });
            std::mt19937 random(threads * 100 + static_cast<unsigned>(depth));
            constexpr std::uint64_t jobs = 300;
            std::uint64_t given = 0, taken = 0;
            while (taken < jobs) {
                while (given < jobs && work.can_give()) {
                    Job& job = work.next();
                    job.input = given++;
                    job.delay_us = static_cast<int>(random() % 200);
                    job.times_done = 0;
                    work.give();
                }
                EXPECT_LE(work.jobs_out(), depth);
                EXPECT_FALSE(work.can_give() && given < jobs);
                Job& job = work.oldest();
                ASSERT_EQ(job.input, taken) << threads << " threads, depth " << depth;
                EXPECT_EQ(job.output, mix(taken));
                EXPECT_EQ(job.times_done, 1);
                work.take();
                ++taken;
            }
            EXPECT_TRUE(work.all_taken());
            EXPECT_LE(most_working.load(), static_cast<int>(threads));
            EXPECT_EQ(overlaps.load(), 0);
        }
    }
}

TEST(OrderedWork, JobGivenAgainIsDoneAgainBeforeLaterOnes) {
    OrderedWork<Job> work(4, 8, [](Job& job, unsigned) {
        job.output = mix(job.input);
        ++job.times_done;
    });
    for (std::uint64_t i = 0; i < 8; ++i) {
        work.next() = Job{.input = i};
        work.give();
    }
    for (std::uint64_t i = 0; i < 8; ++i) {
        Job& job = work.oldest();
        ASSERT_EQ(job.input, i);
        if (i % 3 == 0) {
            // Changed after it was done, as a run does when the settings changed at a turn.
            job.input += 1000;
            work.give_oldest_again();
            Job& again = work.oldest();
            EXPECT_EQ(again.output, mix(i + 1000));
            EXPECT_EQ(again.times_done, 2);
        } else {
            EXPECT_EQ(job.output, mix(i));
            EXPECT_EQ(job.times_done, 1);
        }
        work.take();
    }
}

TEST(OrderedWork, WhatTheWorkThrewComesBackWithItsJob) {
    OrderedWork<Job> work(3, 6, [](Job& job, unsigned) {
        if (job.input == 2) throw std::runtime_error("out of memory");
        job.output = 1;
    });
    for (std::uint64_t i = 0; i < 6; ++i) {
        work.next() = Job{.input = i};
        work.give();
    }
    for (std::uint64_t i = 0; i < 2; ++i) {
        EXPECT_EQ(work.oldest().output, 1u);
        work.take();
    }
    EXPECT_THROW(work.oldest(), std::runtime_error);
}

// A run that stops (a failed write, a closed window) leaves jobs out: the pool ends without
// doing them, and without waiting for more than the jobs the workers are on.
TEST(OrderedWork, EndsPromptlyWithJobsStillOut) {
    std::atomic<int> done{0};
    const auto start = std::chrono::steady_clock::now();
    {
        OrderedWork<Job> work(2, 64, [&](Job&, unsigned) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
        });
        for (int i = 0; i < 64; ++i) {
            work.next() = Job{};
            work.give();
        }
        work.oldest();
    }
    EXPECT_LT(done.load(), 10);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Where the system will not start as many threads as asked (memory short for their stacks),
// the pool works with those it started rather than ending the program.
TEST(OrderedWork, FewerThreadsThanAskedWhenNoMoreCanStart) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "no data limit under the address sanitizer";
#else
    const pid_t child = ::fork();
    if (child == 0) {
        // Room for a few threads' stacks beyond what the process holds now, not for a hundred.
        std::ifstream status("/proc/self/status");
        std::string key;
        std::size_t data_kib = 0;
        while (status >> key)
            if (key == "VmData:" && status >> data_kib) break;
        const rlim_t limit = (data_kib << 10) + (std::size_t{40} << 20);
        const rlimit data{limit, limit};
        if (data_kib == 0 || ::setrlimit(RLIMIT_DATA, &data) != 0) ::_exit(3);
        std::uint64_t sum = 0;
        unsigned workers = 0;
        {
            OrderedWork<Job> work(100, 8, [](Job& job, unsigned) { job.output = job.input * 2; });
            workers = work.workers();
            for (std::uint64_t i = 0; i < 100; ++i) {
                if (!work.can_give()) {
                    sum += work.oldest().output;
                    work.take();
                }
                work.next().input = i;
                work.give();
            }
            while (!work.all_taken()) {
                sum += work.oldest().output;
                work.take();
            }
        }
        ::_exit(workers >= 1 && workers < 100 && sum == 9900 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace tarvolen
