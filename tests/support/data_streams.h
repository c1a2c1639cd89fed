#pragma once
// Byte streams for the streaming codecs: one over memory, one over a file. Both follow
// the stream contract of the codec seam: open once in one mode, read reports -1 when the
// stream is not open for reading, rewind only while reading, close ends either mode.

#include "imaging/core/codec/format_codec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PixaTest {

class MemoryDataStream : public Pixa::DataStreamInterface {
public:
    MemoryDataStream() = default;
    explicit MemoryDataStream(std::vector<uint8_t> contents);

    void read(int count, void* buffer, int& bytesRead) override;
    bool write(int count, const void* buffer) override;
    // Opening for writing starts from empty contents.
    bool open(int mode) override;
    bool rewind() override;
    void close() override;

    const std::vector<uint8_t>& contents() const { return m_contents; }
    int mode() const { return m_mode; }

private:
    std::vector<uint8_t> m_contents;
    size_t m_position = 0;
    int m_mode = 0;
};

class FileDataStream : public Pixa::DataStreamInterface {
public:
    explicit FileDataStream(std::string path);
    FileDataStream(const FileDataStream&) = delete;
    FileDataStream& operator=(const FileDataStream&) = delete;
    ~FileDataStream() override;

    void read(int count, void* buffer, int& bytesRead) override;
    bool write(int count, const void* buffer) override;
    // Writing creates the file, which must not exist yet.
    bool open(int mode) override;
    bool rewind() override;
    void close() override;

private:
    std::string m_path;
    int m_fd = -1;
    int m_mode = 0;
};

}  // namespace PixaTest
