#pragma once
// Sequential reads of run-length encoded data through a block buffer: one positioned
// read per block, bytes handed out one at a time or in runs. Past the end of the file
// it hands out nothing, and says so.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"

#include <cstdint>
#include <vector>

namespace PixaFormats {

class TEV_FORMATS_API BlockReader {
public:
    // Reads `file` (borrowed) from `offset` on, `blockBytes` at a time, up to `end` (what
    // follows the data there, a palette say, is not data).
    BlockReader(const FileHandle& file, int64_t offset, size_t blockBytes, int64_t end = INT64_MAX);

    // The next byte, or -1 at the end of the file.
    int next()
    {
        if (m_position == m_filled && !refill())
            return -1;
        return m_block[m_position++];
    }
    // Up to count bytes into out; the count read, short only at the end of the file.
    size_t read(uint8_t* out, size_t count);
    bool atEnd() const { return m_ended; }

private:
    bool refill();

    const FileHandle& m_file;
    int64_t m_offset;
    int64_t m_end;
    std::vector<uint8_t> m_block;
    size_t m_position = 0;
    size_t m_filled = 0;
    bool m_ended = false;
};

}  // namespace PixaFormats
