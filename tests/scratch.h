// Fresh scratch folders for tests, under OVK_TEST_TMP (/tmp without it), and reading the
// files tests make.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// An empty folder `relative` below the scratch root.
inline std::filesystem::path freshScratch(const std::filesystem::path& relative) {
    const char* tmp = std::getenv("OVK_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / relative;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A fresh scratch folder for a frame test.
inline std::filesystem::path frameScratch(const std::string& name) {
    return freshScratch(std::filesystem::path("frame") / name);
}

// A fresh scratch folder for the running test case: `prefix` followed by the case's name.
inline std::filesystem::path caseScratch(const std::string& prefix) {
    return freshScratch(prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// The whole content of a file; empty when it cannot be read.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `body` in a child process whose files cannot grow beyond `bytes`, the way a full
// disk looks to a writer (writes fail with EFBIG); what `body` returns is the child's exit
// status, and the result is that status, or -1 when the child did not exit by itself.
inline int withFileSizeLimit(rlim_t bytes, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
