// The logs of the working folder: standard error and standard output moved onto them.
#include "base/logs.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "base/zfile.h"

namespace {

// A descriptor numbered above the three standard ones (a closed standard descriptor's number
// would otherwise be taken, and lost again by dup2).
int above_standard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

}  // namespace

std::string logs_folder()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

static std::string logSuffix;

std::string logs_errorName() { return "stderr" + logSuffix + ".txt"; }

bool logs_open(std::string& why, const std::string& suffix)
{
    logSuffix = suffix;
    std::string reason;
    const std::string errName = logs_errorName(), outName = "stdout" + suffix + ".txt";
    int err = above_standard(zfile_createFd(errName, reason));
    if (err < 0) {
        why = "cannot write the log '" + logs_folder() + "/" + errName + "': " + reason;
        return false;
    }
    int out = above_standard(zfile_createFd(outName, reason));
    if (out < 0) {
        ::close(err);
        why = "cannot write the log '" + logs_folder() + "/" + outName + "': " + reason;
        return false;
    }
    std::fflush(stderr);
    std::fflush(stdout);
    dup2(err, STDERR_FILENO);
    dup2(out, STDOUT_FILENO);
    ::close(err);
    ::close(out);
    return true;
}
