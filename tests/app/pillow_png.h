#pragma once
// A PNG read back by Pillow, as RGB rows.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace apptest {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

namespace detail {

// One Pillow process a test process, asked for picture after picture: starting Python and
// importing Pillow costs some 100 ms, more than most tests' own work, and tests read
// hundreds of pictures. It takes a path a line and answers "width height\n" and the RGB
// bytes, or "0 0\n" for a file it cannot read; it ends when its socket closes.
class PillowReader {
public:
    ~PillowReader() { stop(); }

    Picture read(const std::string& path)
    {
        Picture picture;
        if (!started() && !start())
            return picture;
        std::error_code error;
        const std::string request = std::filesystem::absolute(path, error).string() + "\n";
        if (!sendAll(request) || !readHeader(picture.width, picture.height)) {
            stop();
            return {};
        }
        if (picture.width <= 0 || picture.height <= 0)
            return {};
        picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
        if (!receiveAll(picture.rgb.data(), picture.rgb.size())) {
            stop();
            return {};
        }
        return picture;
    }

private:
    // A forked test process (a death test, say) gets a reader of its own.
    bool started() const { return m_socket >= 0 && m_owner == ::getpid(); }

    bool start()
    {
        static const char kServer[] =
            "import sys, socket\n"
            "from PIL import Image\n"
            "s = socket.socket(fileno=3)\n"
            "f = s.makefile('rb')\n"
            "for line in f:\n"
            "    try:\n"
            "        im = Image.open(line[:-1].decode()).convert('RGB')\n"
            "        s.sendall(b'%d %d\\n' % im.size + im.tobytes())\n"
            "    except Exception:\n"
            "        s.sendall(b'0 0\\n')\n";
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's end as descriptor 3 (dup2 clears its close-on-exec flag); its
        // standard output and errors go nowhere, so that ctest waits for no pipe of it.
        posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(kServer), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, "/usr/bin/python3", &actions, nullptr, argv, environ);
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

    bool readHeader(int& width, int& height)
    {
        std::string line;
        char c = 0;
        while (receiveAll(&c, 1)) {
            if (c == '\n')
                return std::sscanf(line.c_str(), "%d %d", &width, &height) == 2;
            line += c;
            if (line.size() > 64)
                return false;
        }
        return false;
    }

    bool receiveAll(void* into, size_t size)
    {
        auto* out = static_cast<char*>(into);
        while (size > 0) {
            const ssize_t n = ::recv(m_socket, out, size, 0);
            if (n <= 0)
                return false;
            out += n;
            size -= size_t(n);
        }
        return true;
    }

    int m_socket = -1;
    pid_t m_pid = -1;
    pid_t m_owner = -1;
};

inline PillowReader& pillowReader()
{
    static PillowReader reader;
    return reader;
}

}  // namespace detail

// Empty (width 0) when Pillow cannot read the file.
inline Picture readWithPillow(const std::string& path) { return detail::pillowReader().read(path); }

}  // namespace apptest
