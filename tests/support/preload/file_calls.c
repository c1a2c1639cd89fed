/* Put before the C library in a planora run (LD_PRELOAD): counts the calls that look at a
 * file (the stat family, access) and those that open one (the open family, fopen), on
 * paths that hold a given text. Unset, nothing is counted and the calls are the C
 * library's (or the sanitizer's).
 *   VEXI_TEST_CALLS_PATH=text  the calls counted are those on a path that holds the text;
 *   VEXI_TEST_CALLS_LOG=path   when the process ends, "LOOKS OPENS" (two counts) is written
 *                              to the file. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define SHIM __attribute__((visibility("default")))

static atomic_ulong looks, opens;

static void count(atomic_ulong* counter, const char* path)
{
    const char* text = getenv("VEXI_TEST_CALLS_PATH");
    if (text && *text && path && strstr(path, text))
        atomic_fetch_add(counter, 1);
}

static void* next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

__attribute__((destructor)) static void writeCounts(void)
{
    const char* log = getenv("VEXI_TEST_CALLS_LOG");
    if (!log || !*log)
        return;
    FILE* out = fopen(log, "w");
    if (!out)
        return;
    fprintf(out, "%lu %lu\n", atomic_load(&looks), atomic_load(&opens));
    fclose(out);
}

#define LOOK(name, params, args, path)                          \
    SHIM int name params                                        \
    {                                                           \
        static int(*call) params;                               \
        if (!call)                                              \
            call = (int(*) params)next(#name);                  \
        count(&looks, path);                                    \
        return call args;                                       \
    }

LOOK(stat, (const char* p, struct stat* s), (p, s), p)
LOOK(lstat, (const char* p, struct stat* s), (p, s), p)
LOOK(fstatat, (int d, const char* p, struct stat* s, int f), (d, p, s, f), p)
LOOK(stat64, (const char* p, struct stat64* s), (p, s), p)
LOOK(lstat64, (const char* p, struct stat64* s), (p, s), p)
LOOK(fstatat64, (int d, const char* p, struct stat64* s, int f), (d, p, s, f), p)
LOOK(statx, (int d, const char* p, int f, unsigned m, struct statx* s), (d, p, f, m, s), p)
LOOK(access, (const char* p, int m), (p, m), p)
LOOK(faccessat, (int d, const char* p, int m, int f), (d, p, m, f), p)

/* The opens: a mode follows the flags only where a file may be made. */
static mode_t modeOf(int flags, va_list rest)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(rest, mode_t) : 0;
}

SHIM int open(const char* p, int f, ...)
{
    static int (*call)(const char*, int, ...);
    if (!call)
        call = (int (*)(const char*, int, ...))next("open");
    va_list rest;
    va_start(rest, f);
    const mode_t mode = modeOf(f, rest);
    va_end(rest);
    count(&opens, p);
    return call(p, f, mode);
}

SHIM int open64(const char* p, int f, ...)
{
    static int (*call)(const char*, int, ...);
    if (!call)
        call = (int (*)(const char*, int, ...))next("open64");
    va_list rest;
    va_start(rest, f);
    const mode_t mode = modeOf(f, rest);
    va_end(rest);
    count(&opens, p);
    return call(p, f, mode);
}

SHIM int openat(int d, const char* p, int f, ...)
{
    static int (*call)(int, const char*, int, ...);
    if (!call)
        call = (int (*)(int, const char*, int, ...))next("openat");
    va_list rest;
    va_start(rest, f);
    const mode_t mode = modeOf(f, rest);
    va_end(rest);
    count(&opens, p);
    return call(d, p, f, mode);
}

SHIM int openat64(int d, const char* p, int f, ...)
{
    static int (*call)(int, const char*, int, ...);
    if (!call)
        call = (int (*)(int, const char*, int, ...))next("openat64");
    va_list rest;
    va_start(rest, f);
    const mode_t mode = modeOf(f, rest);
    va_end(rest);
    count(&opens, p);
    return call(d, p, f, mode);
}

SHIM FILE* fopen(const char* p, const char* m)
{
    static FILE* (*call)(const char*, const char*);
    if (!call)
        call = (FILE * (*)(const char*, const char*)) next("fopen");
    count(&opens, p);
    return call(p, m);
}

SHIM FILE* fopen64(const char* p, const char* m)
{
    static FILE* (*call)(const char*, const char*);
    if (!call)
        call = (FILE * (*)(const char*, const char*)) next("fopen64");
    count(&opens, p);
    return call(p, m);
}
