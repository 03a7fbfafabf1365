#include "publish/chm_compiler.h"

#include "base/codec.h"
#include "base/file_replace.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <system_error>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ovk::chm {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

uint32_t littleEndian32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool CorrectListingStart(const std::string& chmFile) {
    // The file header names where the directory lies (a 64-bit offset at 0x48); the
    // directory header names its chunk size (0x10), the first listing chunk (0x20) and
    // the number of chunks (0x2C); its chunks follow it. A listing chunk ("PMGL") names
    // the chunk before it at 0x0C, -1 for the first.
    const int fd = ::open(chmFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    unsigned char file[0x58];
    if (!readFully(fd, reinterpret_cast<char*>(file), sizeof file, 0) ||
        std::memcmp(file, "ITSF", 4) != 0)
        return false;
    uint64_t directory = 0;
    for (int i = 7; i >= 0; --i) directory = directory << 8 | file[0x48 + i];
    unsigned char head[0x54];
    if (directory > uint64_t(INT64_MAX) - sizeof head ||
        !readFully(fd, reinterpret_cast<char*>(head), sizeof head, off_t(directory)) ||
        std::memcmp(head, "ITSP", 4) != 0)
        return false;
    const uint32_t headerLength = littleEndian32(head + 0x08);
    const uint32_t chunkSize = littleEndian32(head + 0x10);
    const uint32_t chunks = littleEndian32(head + 0x2C);
    if (chunkSize < 0x14 || chunks > (1u << 20)) return false;
    for (uint32_t k = 0; k < chunks; ++k) {
        unsigned char chunk[0x14];
        const off_t at = off_t(directory + headerLength + uint64_t(k) * chunkSize);
        if (!readFully(fd, reinterpret_cast<char*>(chunk), sizeof chunk, at)) return false;
        if (std::memcmp(chunk, "PMGL", 4) != 0 || littleEndian32(chunk + 0x0C) != 0xFFFFFFFFu)
            continue;
        if (littleEndian32(head + 0x20) == k) return true;
        const unsigned char first[4] = {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k >> 24)};
        return ::pwrite(fd, first, 4, off_t(directory + 0x20)) == 4 && ::fsync(fd) == 0;
    }
    return false;
}

std::optional<std::string> FindProgram(const std::string& name, const std::string& programFolder) {
    if (!programFolder.empty()) {
        const std::string beside = programFolder + "/" + name;
        if (isExecutableFile(beside)) return beside;
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty() || dir.front() != '/') continue;  // only absolute folders
        const std::string candidate = std::string(dir) + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> FindCompiler(const std::string& programFolder) {
    return FindProgram("chmcmd", programFolder);
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                     int seconds) {
    RunResult result;
    int pipeFds[2], startFds[2];
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    if (::pipe2(startFds, O_CLOEXEC) != 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return result;
    }
    // Everything the child needs is made before the fork: after it, in a program that may
    // run threads, the child calls only what is safe there.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its own process group, so that a time-out ends whatever it started too; and it
        // ends when we do, however we end, so that no compiler writes on after us.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int error = 0;
        if (::getppid() != parent) _exit(127);
        const int null = ::open("/dev/null", O_RDONLY);
        if (::chdir(folder.c_str()) != 0 || null < 0 || ::dup2(null, 0) < 0 ||
            ::dup2(pipeFds[1], 1) < 0 || ::dup2(pipeFds[1], 2) < 0) {
            error = errno;
        } else {
            if (null > 2) ::close(null);
            ::execve(args[0], args.data(), environ);
            error = errno;
        }
        (void)!::write(startFds[1], &error, sizeof error);
        _exit(127);
    }
    ::close(pipeFds[1]);
    ::close(startFds[1]);
    int startError = 0;
    ssize_t got = -1;
    if (pid > 0) {
        // Closed by a successful exec; an error number when the program could not start.
        while ((got = ::read(startFds[0], &startError, sizeof startError)) < 0 && errno == EINTR) {
        }
    } else {
        startError = errno;
    }
    ::close(startFds[0]);
    if (pid < 0 || got > 0) {
        ::close(pipeFds[0]);
        if (pid > 0)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        result.output = std::strerror(startError);
        return result;
    }
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool open = true;
    while (open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n > 0) {
            if (result.output.size() < (1u << 20)) result.output.append(buf, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            open = false;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result.timedOut) {
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        else ::kill(-pid, SIGKILL);  // a signal ended it; leave nothing of its group behind
    }
    return result;
}

std::string ChmFileName(std::string_view name, const std::string& defaultFolder) {
    std::string file = trim(name);
    if (file.empty()) return file;
    std::string ext = file.size() >= 4 ? file.substr(file.size() - 4) : std::string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".chm") file += ".chm";
    if (file.find('/') == std::string::npos) file = defaultFolder + "/" + file;
    return file;
}

namespace {

// Copies the file `from` whole into `to`, replacing what is there only once complete.
void copyIntoPlace(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw std::system_error(errno, std::generic_category(), from);
    try {
        replaceFile(to, [in](int out) {
            std::string buffer(size_t(1) << 20, '\0');
            for (;;) {
                const ssize_t n = ::read(in, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return false;
                if (n == 0) return true;
                if (!writeFully(out, std::string_view(buffer.data(), size_t(n)))) return false;
            }
        });
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

}  // namespace

BuildResult BuildChm(TOvkObject& library, const Options& options, const TitleNode* branch,
                     const BuildSettings& settings) {
    BuildResult result;
    namespace fs = std::filesystem;
    // What builds that were killed left behind goes first.
    const std::string root = settings.tempRoot.empty() ? std::string("/tmp") : settings.tempRoot;
    removeStaleTemporaries(root);
    const TemporaryFolder work(root);
    if (work.path().empty()) {
        result.error = root + ": " + std::strerror(errno);
        return result;
    }
    const std::string& folder = work.path();

    // The compiler writes into the project's folder; the file is put in its place only
    // once it is complete, so a failed build leaves the file that was there as it was.
    Options project = options;
    const fs::path target(options.chmFile);
    project.chmFile = folder + "/" + target.filename().string();
    ProjectWriter writer(library, project, folder);
    if (settings.wrap) writer.wrap = settings.wrap;
    writer.progress = settings.progress;
    writer.pump = settings.pump;
    bool written = false;
    try {
        written = branch ? writer.writeBranch(*branch) : writer.writeLibrary();
    } catch (const std::exception& e) {
        result.error = gbkToUtf8(e.what());  // the store's messages are library text
        return result;
    }
    result.pages = writer.pages();
    if (!written) {
        result.error = writer.error();
        return result;
    }
    if (settings.compiler.empty()) {
        result.error = "chmcmd: not found";
        return result;
    }
    const RunResult run = RunProgram({settings.compiler, "ovk.hhp"}, folder, settings.timeLimitSeconds);
    if (!run.started) {
        result.error = settings.compiler + ": " + run.output;
        return result;
    }
    if (run.timedOut) {
        result.error = settings.compiler + ": stopped after " +
                       std::to_string(settings.timeLimitSeconds) + " s";
        return result;
    }
    std::error_code ec;
    const bool made = fs::is_regular_file(project.chmFile, ec) && fs::file_size(project.chmFile, ec) > 0;
    if (run.exitCode != 0 || !made) {
        std::string said = run.output;
        if (said.size() > 2000) said.erase(0, said.size() - 2000);
        result.error = settings.compiler + " (" + std::to_string(run.exitCode) + "): " + said;
        return result;
    }
    // The compiler names chunk 1 as the first of the directory's listing while the
    // listing starts at chunk 0: readers that follow the field (chmlib among them) miss
    // the files listed there.
    if (!CorrectListingStart(project.chmFile)) {
        result.error = options.chmFile + ": not a CHM file the compiler should have made";
        return result;
    }
    try {
        removeStaleTemporaries(parentFolder(options.chmFile));
        copyIntoPlace(project.chmFile, options.chmFile);
    } catch (const std::system_error& e) {
        result.error = options.chmFile + ": " + std::strerror(e.code().value());
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace ovk::chm
