// SPDX-License-Identifier: MIT
// platform/web/host_errors.cpp: one table between the C library's error numbers and the PC's.
#include "platform/web/host_errors.h"

#include <cerrno>

#include "platform/base/regular_files.h"
#include "platform/machine.h"

namespace platform::web {
namespace {

// Translates error numbers between the C library and the PC by searching one table, in either
// direction. Zero and the platform's own codes pass through unchanged, and a number the table
// lacks becomes the I/O error.
struct Pair {
    int host, pc;
};

constexpr Pair kErrors[] = {
    {EPERM, 1},    {ENOENT, 2},   {EINTR, 4},         {EIO, 5},     {EBADF, 9},      {EAGAIN, 11},
    {ENOMEM, 12},  {EACCES, 13},  {EBUSY, 16},        {EEXIST, 17}, {EXDEV, 18},     {ENOTDIR, 20},
    {EISDIR, 21},  {EINVAL, 22},  {ENFILE, 23},       {EMFILE, 24}, {EFBIG, 27},     {ENOSPC, 28},
    {EROFS, 30},   {EMLINK, 31},  {ENAMETOOLONG, 36}, {ENOSYS, 38}, {ENOTEMPTY, 39}, {ELOOP, 40},
    {ENOTSUP, 95}, {EDQUOT, 122},
};
constexpr int kPcIo = 5;

bool OwnCode(int error) {
    return error == 0 || error == kShortRead || error == kShortWrite || error == kNotRegularFile;
}

}  // namespace

int ToPcError(int hostError) {
    if (OwnCode(hostError)) return hostError;
    // EAGAIN gives 11, and 11 gives EAGAIN again. EPIPE is not listed, so it gives 5, which
    // ToHostError turns into EIO: the original number is lost.
    for (const Pair& e : kErrors) {
        if (e.host == hostError) return e.pc;
    }
    return kPcIo;
}

int ToHostError(int pcError) {
    if (OwnCode(pcError)) return pcError;
    for (const Pair& e : kErrors) {
        if (e.pc == pcError) return e.host;
    }
    return EIO;
}

}  // namespace platform::web
