/*
 * Rounds a file's modification time, read with stat, down to an even second.
 */
#include "platform/file_watcher.h"

#include <sys/stat.h>

namespace ovk {

int64_t fileTimeStep(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    const int64_t seconds = int64_t(st.st_mtim.tv_sec);
    // (s % 2 + 2) % 2 is 0 or 1 even for negative times: -3 gives 1, so the result is -4.
    return seconds - (seconds % 2 + 2) % 2;
}

}  // namespace ovk
