/* Put before the C library (by LD_PRELOAD in a planora run, or linked into a test program
 * that exports it): the rules of file systems other than the test machine's disk, and a
 * record of the calls that make a save last. Each call reads its settings afresh, so a
 * test program may change them as it goes; unset, the calls are the C library's.
 *   VEXI_TEST_FLOCK=nfs     an exclusive flock needs a descriptor open for writing, a
 *                           shared one a descriptor open for reading (EBADF otherwise), as
 *                           Linux's NFS client emulates flock with byte-range locks;
 *   VEXI_TEST_FLOCK=nolock  every lock fails with ENOLCK, as where no lock manager answers;
 *   VEXI_TEST_FSYNC_FAIL=file|folder|folder-after-drawing
 *                           fsync of a regular file fails with ENOSPC (a full disk found
 *                           at the flush), or that of a folder with EIO (every folder's,
 *                           or only once a file was renamed to a drawing's name, .pld);
 *   VEXI_TEST_LINKS=none    link fails with EPERM, as where the file system keeps one name
 *                           a file (FAT, some network and FUSE file systems);
 *   VEXI_TEST_FS_LOG=path   each fsync, rename, renameat2, link and unlink is added to the
 *                           file, a line each: the call's name and its paths, made absolute;
 *   VEXI_TEST_DISK_FULL=n   a write that would take a regular file in the making, one whose
 *                           path holds ".partial-" (as every file a save makes does), past
 *                           n bytes fails with ENOSPC, as on a disk that fills up;
 *   VEXI_TEST_WRITE_FAIL=n  the n-th write, counted from 1, of a regular file in the making
 *                           (write(2) or pwrite(2), what the stdio and libtiff writes come
 *                           to) fails with EIO, as a network file system or a quota may
 *                           fail one; the others go through;
 *   VEXI_TEST_READ_LOG=path when the process ends, the bytes it has read (read(2), pread(2)
 *                           and the like, as the kernel counts them) are written to the file;
 *   VEXI_TEST_PAGING_LOG=path
 *                           when the process ends, the bytes it has written (write(2),
 *                           pwrite(2)) to the imaging library's paging files, those whose
 *                           name begins "TevImage", are written to the file;
 *   VEXI_TEST_FILES_LEFT=n  a call that opens a file (open, openat, fopen, dup, mkstemp,
 *                           mkostemp) fails with EMFILE when its descriptor would be n or more
 *                           above the lowest one free when the process started, as under a
 *                           `ulimit -n` that leaves it n; pipes are spared, and so the
 *                           sanitizers, which test memory through them;
 *   VEXI_TEST_OPEN_LOG=path each path a call opens or tries to open (open, openat, fopen,
 *                           whether the file is there or not) is added to the file, a line
 *                           each, made absolute. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define SHIM __attribute__((visibility("default")))

static int is(const char* variable, const char* value)
{
    const char* set = getenv(variable);
    return set && strcmp(set, value) == 0;
}

/* Whether a file was renamed to a drawing's name in this process. */
static int drawingRenamed;

static void noteRename(const char* to)
{
    const size_t length = strlen(to);
    if (length >= 4 && strcmp(to + length - 4, ".pld") == 0)
        drawingRenamed = 1;
}

static void absolute(const char* path, char* out, size_t size)
{
    char folder[PATH_MAX] = "";
    if (path[0] != '/' && getcwd(folder, sizeof folder))
        snprintf(out, size, "%s/%s", folder, path);
    else
        snprintf(out, size, "%s", path);
}

static void record(const char* call, const char* first, const char* second)
{
    const char* log = getenv("VEXI_TEST_FS_LOG");
    if (!log || !*log)
        return;
    const int saved = errno;
    char a[PATH_MAX + 8] = "", b[PATH_MAX + 8] = "", line[3 * PATH_MAX];
    absolute(first, a, sizeof a);
    if (second)
        absolute(second, b, sizeof b);
    const int length = snprintf(line, sizeof line, "%s %s%s%s\n", call, a, second ? " " : "", b);
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const ssize_t written = write(fd, line, (size_t)length);
        (void)written;
        close(fd);
    }
    errno = saved;
}

/* The path of a descriptor's file, "" when it has none. */
static void pathOf(int fd, char* path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, size - 1);
    path[length > 0 ? length : 0] = '\0';
}

SHIM int flock(int fd, int operation)
{
    static int (*next)(int, int);
    if (!next)
        next = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    const int kind = operation & (LOCK_SH | LOCK_EX | LOCK_UN);
    if (kind != LOCK_UN && is("VEXI_TEST_FLOCK", "nolock")) {
        errno = ENOLCK;
        return -1;
    }
    const int access = fcntl(fd, F_GETFL) & O_ACCMODE;
    if (is("VEXI_TEST_FLOCK", "nfs") &&
        ((kind == LOCK_EX && access == O_RDONLY) || (kind == LOCK_SH && access == O_WRONLY))) {
        errno = EBADF;
        return -1;
    }
    return next(fd, operation);
}

SHIM int fsync(int fd)
{
    static int (*next)(int);
    if (!next)
        next = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    char path[PATH_MAX] = "";
    pathOf(fd, path, sizeof path);
    record("fsync", path, NULL);
    struct stat info;
    if (fstat(fd, &info) == 0) {
        if (S_ISREG(info.st_mode) && is("VEXI_TEST_FSYNC_FAIL", "file")) {
            errno = ENOSPC;
            return -1;
        }
        if (S_ISDIR(info.st_mode) && (is("VEXI_TEST_FSYNC_FAIL", "folder") ||
                                      (drawingRenamed && is("VEXI_TEST_FSYNC_FAIL", "folder-after-drawing")))) {
            errno = EIO;
            return -1;
        }
    }
    return next(fd);
}

/* Whether this write of the descriptor is the one VEXI_TEST_WRITE_FAIL says fails. */
static int failsThisWrite(int fd, size_t count)
{
    static unsigned long long writes;
    const char* which = getenv("VEXI_TEST_WRITE_FAIL");
    if (count == 0 || !which || !*which)
        return 0;
    char path[PATH_MAX];
    struct stat info;
    pathOf(fd, path, sizeof path);
    if (!strstr(path, ".partial-") || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return ++writes == strtoull(which, NULL, 10);
}

/* Bytes written to paging files so far. */
static unsigned long long pagedBytes;

/* Counts what a write took when its descriptor is a paging file's (removed at once, the
 * name still names it). */
static ssize_t notePaging(int fd, ssize_t written)
{
    if (written <= 0 || !getenv("VEXI_TEST_PAGING_LOG"))
        return written;
    const int saved = errno;
    char path[PATH_MAX];
    pathOf(fd, path, sizeof path);
    const char* name = strrchr(path, '/');
    if (name && strncmp(name + 1, "TevImage", 8) == 0)
        __atomic_add_fetch(&pagedBytes, (unsigned long long)written, __ATOMIC_RELAXED);
    errno = saved;
    return written;
}

SHIM ssize_t pwrite(int fd, const void* buffer, size_t count, off_t at)
{
    static ssize_t (*next)(int, const void*, size_t, off_t);
    if (!next)
        next = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    if (failsThisWrite(fd, count)) {
        errno = EIO;
        return -1;
    }
    return notePaging(fd, next(fd, buffer, count, at));
}

SHIM ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t at)
{
    return pwrite(fd, buffer, count, at);
}

SHIM ssize_t write(int fd, const void* buffer, size_t count)
{
    static ssize_t (*next)(int, const void*, size_t);
    if (!next)
        next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (failsThisWrite(fd, count)) {
        errno = EIO;
        return -1;
    }
    const char* room = getenv("VEXI_TEST_DISK_FULL");
    if (count > 0 && room && *room) {
        char path[PATH_MAX];
        struct stat info;
        pathOf(fd, path, sizeof path);
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (strstr(path, ".partial-") && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            (at < 0 || (unsigned long long)at + count > strtoull(room, NULL, 10))) {
            errno = ENOSPC;
            return -1;
        }
    }
    return notePaging(fd, next(fd, buffer, count));
}

/* The C library's call of the name, on two paths, recorded. */
static int twoPaths(const char* call, const char* from, const char* to)
{
    int (*next)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, call);
    record(call, from, to);
    return next(from, to);
}

SHIM int rename(const char* from, const char* to)
{
    const int result = twoPaths("rename", from, to);
    if (result == 0)
        noteRename(to);
    return result;
}

SHIM int unlink(const char* path)
{
    static int (*next)(const char*);
    if (!next)
        next = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    record("unlink", path, NULL);
    return next(path);
}

SHIM int link(const char* from, const char* to)
{
    if (is("VEXI_TEST_LINKS", "none")) {
        record("link", from, to);
        errno = EPERM;
        return -1;
    }
    return twoPaths("link", from, to);
}

SHIM int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static int (*next)(int, const char*, int, const char*, unsigned int);
    if (!next)
        next = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    record("renameat2", from, to);
    const int result = next(fromFolder, from, toFolder, to, flags);
    if (result == 0)
        noteRename(to);
    return result;
}

/* At the end of the run, so that a test compares what a whole run wrote to paging files. */
__attribute__((destructor)) static void reportBytesPaged(void)
{
    const char* log = getenv("VEXI_TEST_PAGING_LOG");
    if (!log || !*log)
        return;
    FILE* out = fopen(log, "w");
    if (out) {
        fprintf(out, "%llu\n", __atomic_load_n(&pagedBytes, __ATOMIC_RELAXED));
        fclose(out);
    }
}

/* At the end of the run, so that a test compares what a whole run read with the size of the
 * files it was given. */
__attribute__((destructor)) static void reportBytesRead(void)
{
    const char* log = getenv("VEXI_TEST_READ_LOG");
    if (!log || !*log)
        return;
    FILE* io = fopen("/proc/self/io", "r");
    if (!io)
        return;
    char key[32];
    unsigned long long value = 0, read = 0;
    while (fscanf(io, "%31s %llu", key, &value) == 2)
        if (strcmp(key, "rchar:") == 0)
            read = value;
    fclose(io);
    FILE* out = fopen(log, "w");
    if (out) {
        fprintf(out, "%llu\n", read);
        fclose(out);
    }
}

/* The lowest descriptor free when the shim was loaded. */
static int firstFree;

__attribute__((constructor)) static void noteFirstFree(void)
{
    while (fcntl(firstFree, F_GETFD) != -1)
        ++firstFree;
}

/* Whether the descriptor is one the limit does not allow. */
static int overLimit(int fd)
{
    const char* left = getenv("VEXI_TEST_FILES_LEFT");
    return fd >= 0 && left && *left && fd >= firstFree + atoi(left);
}

/* The descriptor, or the failure the limit makes of it: one it does not allow goes back at
 * once. */
static int limited(int fd)
{
    if (!overLimit(fd))
        return fd;
    close(fd);
    errno = EMFILE;
    return -1;
}

/* The C library's own function of the name the shim stands in for. */
#define NEXT(name)                                 \
    static __typeof__(name)* next;                 \
    if (!next)                                     \
        next = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

/* Adds the path to the open log, through the C library's own calls. */
static void noteOpen(const char* path)
{
    const char* log = getenv("VEXI_TEST_OPEN_LOG");
    if (!log || !*log || !path || strcmp(path, log) == 0)
        return;
    static int (*realOpen)(const char*, int, ...);
    if (!realOpen)
        realOpen = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int saved = errno;
    char line[PATH_MAX + 8];
    absolute(path, line, sizeof line - 1);
    const size_t length = strlen(line);
    line[length] = '\n';
    const int fd = realOpen(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const ssize_t written = syscall(SYS_write, fd, line, length + 1);
        (void)written;
        close(fd);
    }
    errno = saved;
}

/* The mode follows the flags only when the call creates a file. */
static mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

/* open and open64 alike. */
#define OPEN_SHIM(name)                                    \
    SHIM int name(const char* path, int flags, ...)        \
    {                                                      \
        NEXT(name);                                        \
        va_list arguments;                                 \
        va_start(arguments, flags);                        \
        const mode_t mode = modeOf(flags, arguments);      \
        va_end(arguments);                                 \
        noteOpen(path);                                    \
        return limited(next(path, flags, mode));           \
    }

OPEN_SHIM(open)
OPEN_SHIM(open64)

SHIM int openat(int folder, const char* path, int flags, ...)
{
    NEXT(openat);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (folder == AT_FDCWD || path[0] == '/')
        noteOpen(path);
    return limited(next(folder, path, flags, mode));
}

static FILE* limitedFile(FILE* file)
{
    if (!file || !overLimit(fileno(file)))
        return file;
    fclose(file);
    errno = EMFILE;
    return NULL;
}

SHIM FILE* fopen(const char* path, const char* mode)
{
    NEXT(fopen);
    noteOpen(path);
    return limitedFile(next(path, mode));
}

SHIM FILE* fopen64(const char* path, const char* mode)
{
    NEXT(fopen64);
    noteOpen(path);
    return limitedFile(next(path, mode));
}

SHIM int dup(int fd)
{
    NEXT(dup);
    return limited(next(fd));
}

/* A temporary file the limit does not allow is not left behind. */
static int limitedTemporary(int fd, const char* name)
{
    if (!overLimit(fd))
        return fd;
    close(fd);
    unlink(name);
    errno = EMFILE;
    return -1;
}

SHIM int mkstemp(char* name)
{
    NEXT(mkstemp);
    return limitedTemporary(next(name), name);
}

SHIM int mkostemp(char* name, int flags)
{
    NEXT(mkostemp);
    return limitedTemporary(next(name, flags), name);
}
