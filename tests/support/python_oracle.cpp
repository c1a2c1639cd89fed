#include "tests/support/python_oracle.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>

extern char** environ;

namespace PixaTest {

namespace {

const char kPython[] = "/usr/bin/python3";

// The interpreter's side: requests of fields (the working directory, the source, then
// sys.argv), each a decimal length on a line and its bytes, after a line with their count;
// an answer of "status length" on a line and what the script printed. It ends when the
// socket closes, that is when the test process ends.
const char kServer[] = R"(import io, os, socket, sys, traceback
s = socket.socket(fileno=3)
f = s.makefile('rb')
def field():
    return f.read(int(f.readline())).decode('utf-8', 'surrogateescape')
for line in f:
    cwd, source, *argv = [field() for _ in range(int(line))]
    out = io.StringIO()
    saved = sys.stdout, sys.stderr, sys.argv
    ok = True
    try:
        os.chdir(cwd)
        sys.stdout = sys.stderr = out
        sys.argv = argv
        exec(compile(source, argv[0], 'exec'), {'__name__': '__main__', '__file__': argv[0]})
    except SystemExit as e:
        ok = e.code is None or e.code == 0
    except BaseException:
        ok = False
        traceback.print_exc(file=out)
    finally:
        sys.stdout, sys.stderr, sys.argv = saved
    text = out.getvalue().encode('utf-8', 'surrogateescape')
    s.sendall(b'%d %d\n' % (0 if ok else 1, len(text)) + text)
)";

class Interpreter {
public:
    ~Interpreter() { stop(); }

    bool run(const std::vector<std::string>& fields, std::string& output)
    {
        if (!(m_socket >= 0 && m_owner == ::getpid()) && !start())
            return false;
        std::string request = std::to_string(fields.size()) + "\n";
        for (const std::string& field : fields)
            request += std::to_string(field.size()) + "\n" + field;
        std::string header;
        if (!sendAll(request) || !readLine(header)) {
            stop();
            return false;
        }
        int status = 1;
        size_t length = 0;
        if (std::sscanf(header.c_str(), "%d %zu", &status, &length) != 2) {
            stop();
            return false;
        }
        output.resize(length);
        if (!receiveAll(output.data(), length)) {
            stop();
            return false;
        }
        return status == 0;
    }

private:
    bool start()
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Its end of the socket as descriptor 3; no output of its own, so that nothing
        // waits on a pipe it holds.
        posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The full path as its name too: Python finds its library from its name, and a bare
        // "python3" is looked up on PATH, where another Python may come first.
        char* argv[] = {const_cast<char*>(kPython), const_cast<char*>("-c"), const_cast<char*>(kServer), nullptr};
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, kPython, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        if (spawned != 0) {
            ::close(pair[0]);
            return false;
        }
        m_socket = pair[0];
        m_pid = pid;
        m_owner = ::getpid();
        return true;
    }

    void stop()
    {
        if (m_socket >= 0 && m_owner == ::getpid()) {
            ::close(m_socket);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_socket = -1;
        m_pid = -1;
    }

    bool sendAll(const std::string& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }

    bool readLine(std::string& line)
    {
        char c = 0;
        while (line.size() < 64 && receiveAll(&c, 1)) {
            if (c == '\n')
                return true;
            line += c;
        }
        return false;
    }

    bool receiveAll(char* into, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::recv(m_socket, into, size, 0);
            if (n <= 0)
                return false;
            into += n;
            size -= size_t(n);
        }
        return true;
    }

    int m_socket = -1;
    pid_t m_pid = -1;
    pid_t m_owner = -1;
};

}  // namespace

bool runPythonFor(const std::string& source, const std::string& workingDirectory,
                  const std::vector<std::string>& arguments, std::string& printed)
{
    static std::mutex lock;
    static Interpreter interpreter;
    std::vector<std::string> fields = {workingDirectory, source, "oracle.py"};
    fields.insert(fields.end(), arguments.begin(), arguments.end());
    printed.clear();
    const std::lock_guard<std::mutex> hold(lock);
    return interpreter.run(fields, printed);
}

bool runPython(const std::string& source, const std::string& workingDirectory,
               const std::vector<std::string>& arguments)
{
    std::string output;
    const bool ok = runPythonFor(source, workingDirectory, arguments, output);
    if (!ok)
        std::cerr << "The Python oracle failed" << (output.empty() ? "" : ":\n") << output << std::endl;
    return ok;
}

bool runGdal(const std::string& commandLine)
{
    // The programs' options are those of GDAL's utility functions; the files come last:
    // source and target, and for a colour relief the colours between them.
    static const char kGdal[] = R"(import shlex, sys
from osgeo import gdal
gdal.UseExceptions()
program, *words = shlex.split(sys.argv[1])
def options_and_files(words, count):
    if len(words) < count:
        raise SystemExit('%s needs %d files' % (program, count))
    return words[:len(words) - count], words[len(words) - count:]
if program == 'gdal_translate':
    options, (source, target) = options_and_files(words, 2)
    made = gdal.Translate(target, source, options=options)
elif program == 'gdalwarp':
    options, (source, target) = options_and_files(words, 2)
    made = gdal.Warp(target, source, options=options)
elif program == 'gdaldem' and words and words[0] == 'color-relief':
    options, (source, colours, target) = options_and_files(words[1:], 3)
    made = gdal.DEMProcessing(target, source, 'color-relief', colorFilename=colours, options=options)
elif program == 'gdaldem' and words:
    options, (source, target) = options_and_files(words[1:], 2)
    made = gdal.DEMProcessing(target, source, words[0], options=options)
else:
    raise SystemExit('not a GDAL program run here: ' + program)
if made is None:
    raise SystemExit(program + ' made nothing')
# The target is complete once its dataset is closed.
made = None
)";
    // Relative paths are the test process's, as a program it started would take them.
    std::error_code error;
    const bool ok = runPython(kGdal, std::filesystem::current_path(error).string(), {commandLine});
    if (!ok)
        std::cerr << "The GDAL command was: " << commandLine << std::endl;
    return ok;
}

}  // namespace PixaTest
