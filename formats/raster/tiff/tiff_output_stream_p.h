#pragma once
// The file under a TIFF being written. libtiff writes each strip or tile with one write
// call after a seek to the file's end, and reads the file back only to link a directory:
// small strips would cost two system calls each. Writes are gathered here into large
// blocks, and positions are kept here, so that a seek costs no call at all.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace PixaFormats {

class TiffOutputStream {
public:
    // Takes the descriptor, positioned anywhere; what it holds stays as it is.
    explicit TiffOutputStream(int descriptor);
    ~TiffOutputStream();
    TiffOutputStream(const TiffOutputStream&) = delete;
    TiffOutputStream& operator=(const TiffOutputStream&) = delete;

    // As read(2) and write(2) at the stream's position; -1 on failure.
    int64_t read(void* data, size_t bytes);
    int64_t write(const void* data, size_t bytes);
    // As lseek(2); -1 for a position before the start or a whence it does not know.
    int64_t seek(int64_t offset, int whence);
    int64_t size() const;
    // Writes out what is gathered; false when the file refused it (then and ever after).
    bool flush();
    // Flushes and closes the descriptor; false when either failed.
    bool close();

private:
    bool writeAll(const uint8_t* data, size_t bytes, int64_t at);

    int m_descriptor;
    std::unique_ptr<uint8_t[]> m_block;
    int64_t m_blockStart = 0;  // file offset of the block's first byte
    size_t m_blockBytes = 0;   // bytes gathered in the block
    int64_t m_position = 0;
    int64_t m_fileSize = 0;    // what the file holds, without the block
    bool m_failed = false;
};

}  // namespace PixaFormats
