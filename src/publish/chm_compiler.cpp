#include "publish/chm_compiler.h"

#include "base/codec.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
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

}  // namespace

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
    int pipeFds[2];
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that a time-out ends whatever it started too.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipeFds[1]);
    if (err != 0) {
        ::close(pipeFds[0]);
        result.output = std::strerror(err);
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

BuildResult BuildChm(TOvkObject& library, const Options& options, const TitleNode* branch,
                     const BuildSettings& settings) {
    BuildResult result;
    namespace fs = std::filesystem;
    std::string pattern = (settings.tempRoot.empty() ? std::string("/tmp") : settings.tempRoot) +
                          "/chm-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        result.error = pattern + ": " + std::strerror(errno);
        return result;
    }
    const std::string folder = pattern;
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{folder};

    ProjectWriter writer(library, options, folder);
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
    std::error_code ec;
    const auto before = fs::exists(options.chmFile, ec) ? fs::last_write_time(options.chmFile, ec)
                                                        : fs::file_time_type::min();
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
    const bool made = fs::is_regular_file(options.chmFile, ec) && fs::file_size(options.chmFile, ec) > 0 &&
                      fs::last_write_time(options.chmFile, ec) > before;
    if (run.exitCode != 0 || !made) {
        std::string said = run.output;
        if (said.size() > 2000) said.erase(0, said.size() - 2000);
        result.error = settings.compiler + " (" + std::to_string(run.exitCode) + "): " + said;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace ovk::chm
