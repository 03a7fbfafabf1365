// The HTML Help compiler: `chmcmd`, looked for beside the program, then on PATH, and
// run on a project without a shell, with a time limit.
#pragma once

#include "publish/chm_project.h"

#include <optional>
#include <string>

namespace ovk::chm {

// The path of the program `name`: `programFolder`/`name` when it is an executable file
// there, else the first in an absolute folder of PATH; nothing when there is none.
std::optional<std::string> FindProgram(const std::string& name, const std::string& programFolder);
// FindProgram of the compiler, chmcmd.
std::optional<std::string> FindCompiler(const std::string& programFolder);

struct RunResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    std::string output;  // what it printed, standard output and error together
};

// Runs `argv` (argv[0] a path) in `folder` with no shell, in a process group of its own;
// kills it after `seconds`. It is killed too when the calling thread ends.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                     int seconds);

// Everything a build needs besides the library and the options.
struct BuildSettings {
    std::string compiler;      // from FindCompiler
    std::string tempRoot;      // where the private project folder is made
    int timeLimitSeconds = 600;
    LineWrapper wrap;          // empty: paragraphs as they stand
    std::function<void(int, int)> progress;
    std::function<void()> pump;
};

struct BuildResult {
    bool ok = false;
    // What went wrong, for the user, in UTF-8; empty on success.
    std::string error;
    int pages = 0;
};

// Writes the project of the library (branch null) or of `branch` into a new private
// folder in settings.tempRoot, compiles it there, puts the compiled file in the place of
// options.chmFile once it is complete and removes the folder, whatever happens. A
// compiler that is missing, fails, or leaves no file is an error, and options.chmFile
// is left as it was. Folders and files that killed builds left are removed first.
BuildResult BuildChm(TOvkObject& library, const Options& options, const TitleNode* branch,
                     const BuildSettings& settings);

// Sets the directory header's first listing chunk of the CHM file to the chunk where the
// listing really starts (the one no other listing chunk comes before). False when the
// file cannot be read and written or is not laid out as a CHM file.
bool CorrectListingStart(const std::string& chmFile);

// The file name as the build uses it: trimmed, ".chm" appended unless it ends so (in
// any case), and in `defaultFolder` when it has no folder part. Empty stays empty.
std::string ChmFileName(std::string_view name, const std::string& defaultFolder);

}  // namespace ovk::chm
