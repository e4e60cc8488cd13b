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

bool logs_open(std::string& why)
{
    std::string reason;
    int err = above_standard(zfile_createFd("stderr.txt", reason));
    if (err < 0) {
        why = "cannot write the log '" + logs_folder() + "/stderr.txt': " + reason;
        return false;
    }
    int out = above_standard(zfile_createFd("stdout.txt", reason));
    if (out < 0) {
        ::close(err);
        why = "cannot write the log '" + logs_folder() + "/stdout.txt': " + reason;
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
