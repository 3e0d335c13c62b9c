// SPDX-License-Identifier: MIT
// support/syscall_shim.c: preloaded into the real binary, it fails or kills at a chosen file call.
//   FIZZ_FAULT=CALL:NTH:ERRNO[:MATCH]  the NTH call of CALL whose path (or the descriptor's
//                                      path) contains MATCH returns -1 with ERRNO
//   FIZZ_KILL_AT=N                     SIGKILL just before the Nth call of any kind, from 1
//   FIZZ_TRACE=FILE                    appends "N CALL PATH" for every call
//   FIZZ_INTERRUPT=CALL:MATCH          two SIGINTs (the hard exit) just before the first such call
//   FIZZ_FAIL_ALLOC_OVER=BYTES         malloc of more than BYTES returns NULL, as a host out of memory
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Replaces libc file calls with wrappers of the same names, which the dynamic linker finds first
// when this library is preloaded. A file wrapper reports its call and path to Enter, which counts
// and traces it and may kill, interrupt or fail it; if it may go on, the wrapper forwards to the
// next definition found by dlsym. Calls that take a descriptor get their path from fdPaths, which
// is filled on open and cleared on close. malloc has a size limit of its own and is not counted.
// The state is plain statics without locks, so the numbering is dependable only while one thread
// makes the calls.
enum { kMaxFd = 1024, kPathMax = 512 };

// The path each descriptor was opened with, exactly as the caller passed it. Descriptors that did
// not come from the open wrappers, such as pipes, have an empty path and match only an empty
// MATCH.
static char fdPaths[kMaxFd][kPathMax];
// calls numbers the file calls of all kinds together, while faultSeen counts just those that fit
// FIZZ_FAULT.
static long calls = 0, killAt = 0, faultNth = 0, faultSeen = 0;
static int faultErrno = 0, traceFd = -1, ready = 0;
static char faultCall[32], faultMatch[kPathMax], interruptCall[32], interruptMatch[kPathMax];
static int interruptDone = 0;
static size_t failAllocOver = 0;

static void Setup(void) {
    if (ready) return;
    // Set before the work below, because dlsym may allocate and so come back here through malloc;
    // the flag ends that recursion.
    ready = 1;
    const char* kill = getenv("FIZZ_KILL_AT");
    if (kill) killAt = atol(kill);
    const char* fault = getenv("FIZZ_FAULT");
    if (fault) {
        char call[32] = "", match[kPathMax] = "";
        long nth = 0;
        int err = 0;
        // The widths leave room for the terminator, so the copies below fit. Three fields are
        // enough: fsync:1:5 leaves match empty, strstr finds an empty string in any path, and the
        // first fsync fails with errno 5.
        if (sscanf(fault, "%31[^:]:%ld:%d:%511[^\n]", call, &nth, &err, match) >= 3) {
            strcpy(faultCall, call);
            strcpy(faultMatch, match);
            faultNth = nth;
            faultErrno = err;
        }
    }
    const char* allocLimit = getenv("FIZZ_FAIL_ALLOC_OVER");
    if (allocLimit) failAllocOver = (size_t)atol(allocLimit);
    const char* interrupt = getenv("FIZZ_INTERRUPT");
    // Without a usable setting the interrupt is marked as already done, which turns it off.
    if (interrupt == NULL ||
        sscanf(interrupt, "%31[^:]:%511[^\n]", interruptCall, interruptMatch) < 1)
        interruptDone = 1;
    const char* trace = getenv("FIZZ_TRACE");
    if (trace) {
        // Taken from dlsym so that opening the trace is not itself counted or failed as a file
        // call.
        int (*realOpen)(const char*, int, ...) =
            (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
        traceFd = realOpen(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
}

static const char* PathOf(int fd) { return fd >= 0 && fd < kMaxFd ? fdPaths[fd] : ""; }

// Paths longer than 511 characters are cut, and strncpy does not terminate a full buffer, hence
// the explicit zero.
static void Remember(int fd, const char* path) {
    if (fd < 0 || fd >= kMaxFd) return;
    strncpy(fdPaths[fd], path ? path : "", kPathMax - 1);
    fdPaths[fd][kPathMax - 1] = '\0';
}

// Returns the errno to fail with, or 0 to go on.
static int Enter(const char* call, const char* path) {
    Setup();
    ++calls;
    if (traceFd >= 0) {
        char line[kPathMax + 64];
        const int n = snprintf(line, sizeof line, "%ld %s %s\n", calls, call, path ? path : "");
        if (n > 0) {
            // The wrapper named write would call Enter again and recurse without end.
            ssize_t (*realWrite)(int, const void*, size_t) =
                (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
            // snprintf returns the length it wanted to write, so a cut line is limited to the 575
            // characters really in the buffer.
            realWrite(traceFd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
        }
    }
    // The trace line is already written, so the last line names the call that did not take place.
    if (killAt > 0 && calls == killAt) raise(SIGKILL);
    if (!interruptDone && strcmp(call, interruptCall) == 0 &&
        strstr(path ? path : "", interruptMatch) != NULL) {
        // Set before raising, so that file calls made by a signal handler do not raise the signals
        // again.
        interruptDone = 1;
        raise(SIGINT);
        raise(SIGINT);
    }
    // The counter comes last in the condition, so it moves only when call and path both match.
    // With write:2:28 the first matching write passes, the second fails with errno 28, and the
    // third passes because 3 is not 2.
    if (faultNth > 0 && strcmp(call, faultCall) == 0 &&
        strstr(path ? path : "", faultMatch) != NULL && ++faultSeen == faultNth)
        return faultErrno;
    return 0;
}

// Looks the real function up once and keeps it in a static local to the wrapper. It expands to
// several statements, so it needs a braced block around it.
#define REAL(name)                               \
    static __typeof__(&name) real_##name = NULL; \
    if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)
// Returns from the enclosing wrapper, so it has to stand before the real call for a failed call to
// have no effect.
#define FAIL_IF(call, path)               \
    do {                                  \
        const int e_ = Enter(call, path); \
        if (e_ != 0) {                    \
            errno = e_;                   \
            return -1;                    \
        }                                 \
    } while (0)

// open, open64 and openat all report themselves as "open", so a single CALL name covers the three.
// The name parameter only selects which real function is used.
static int OpenCommon(const char* name, int dirfd, const char* path, int flags, mode_t mode) {
    FAIL_IF("open", path);
    int fd;
    if (dirfd == AT_FDCWD && strcmp(name, "open") == 0) {
        REAL(open);
        fd = real_open(path, flags, mode);
    } else {
        REAL(openat);
        fd = real_openat(dirfd, path, flags, mode);
    }
    if (fd >= 0) Remember(fd, path);
    return fd;
}

static mode_t ModeArg(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArg(flags, args);
    va_end(args);
    return OpenCommon("open", AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArg(flags, args);
    va_end(args);
    return OpenCommon("open", AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArg(flags, args);
    va_end(args);
    return OpenCommon("openat", dirfd, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t bytes) {
    FAIL_IF("read", PathOf(fd));
    REAL(read);
    return real_read(fd, buffer, bytes);
}
ssize_t pread(int fd, void* buffer, size_t bytes, off_t offset) {
    FAIL_IF("pread", PathOf(fd));
    REAL(pread);
    return real_pread(fd, buffer, bytes, offset);
}
ssize_t write(int fd, const void* data, size_t bytes) {
    FAIL_IF("write", PathOf(fd));
    REAL(write);
    return real_write(fd, data, bytes);
}
ssize_t pwrite(int fd, const void* data, size_t bytes, off_t offset) {
    FAIL_IF("pwrite", PathOf(fd));
    REAL(pwrite);
    return real_pwrite(fd, data, bytes, offset);
}
int fsync(int fd) {
    FAIL_IF("fsync", PathOf(fd));
    REAL(fsync);
    return real_fsync(fd);
}
int close(int fd) {
    FAIL_IF("close", PathOf(fd));
    REAL(close);
    // The path is cleared before the real close, because afterwards another open may get the same
    // number at once and its path would be wiped. An injected failure returns earlier, leaving the
    // descriptor open and its path remembered.
    Remember(fd, "");
    return real_close(fd);
}
int flock(int fd, int operation) {
    FAIL_IF("flock", PathOf(fd));
    REAL(flock);
    return real_flock(fd, operation);
}
int fchown(int fd, uid_t owner, gid_t group) {
    FAIL_IF("fchown", PathOf(fd));
    REAL(fchown);
    return real_fchown(fd, owner, group);
}
int fchmod(int fd, mode_t mode) {
    FAIL_IF("fchmod", PathOf(fd));
    REAL(fchmod);
    return real_fchmod(fd, mode);
}
int ftruncate(int fd, off_t length) {
    FAIL_IF("ftruncate", PathOf(fd));
    REAL(ftruncate);
    return real_ftruncate(fd, length);
}
// Matched by the destination: renaming a.tmp to a.cfg counts as a call on a.cfg. The other
// two-path calls below do the same.
int rename(const char* from, const char* to) {
    FAIL_IF("rename", to);
    REAL(rename);
    return real_rename(from, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    FAIL_IF("renameat2", to);
    REAL(renameat2);
    return real_renameat2(fromDir, from, toDir, to, flags);
}
int link(const char* from, const char* to) {
    FAIL_IF("link", to);
    REAL(link);
    return real_link(from, to);
}
int unlink(const char* path) {
    FAIL_IF("unlink", path);
    REAL(unlink);
    return real_unlink(path);
}
int unlinkat(int dirfd, const char* path, int flags) {
    FAIL_IF("unlinkat", path);
    REAL(unlinkat);
    return real_unlinkat(dirfd, path, flags);
}

int access(const char* path, int mode) {
    FAIL_IF("access", path);
    REAL(access);
    return real_access(path, mode);
}
// Reported as "access", so one setting catches both forms.
int faccessat(int dirfd, const char* path, int mode, int flags) {
    FAIL_IF("access", path);
    REAL(faccessat);
    return real_faccessat(dirfd, path, mode, flags);
}
int mkdir(const char* path, mode_t mode) {
    FAIL_IF("mkdir", path);
    REAL(mkdir);
    return real_mkdir(path, mode);
}

// glibc's own allocator under its other name: no dlsym, which would allocate itself.
extern void* __libc_malloc(size_t bytes);
// The limit itself is still allowed: with 1000 set, 1000 bytes succeed and 1001 fail. Zero or an
// unset variable means no limit. Setup is called here too, since an allocation may come before the
// first file call.
void* malloc(size_t bytes) {
    Setup();
    if (failAllocOver > 0 && bytes > failAllocOver) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(bytes);
}
