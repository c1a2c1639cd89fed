#pragma once
// The file under a TIFF being read. libtiff reads each strip or tile with a seek and a
// read of its own: a page of small strips would cost two system calls a strip. Reads are
// served here from one block of the file, read from where the first read outside it
// begins; a read as large as the block goes to the file directly. Positions are kept
// here, so that a seek costs no call at all.
//
// libtiff reads a strip whole before it decodes its first row: a scan stored in one strip
// would take its whole size in memory. A file of such strips is mapped instead, and its
// decoders read them in place, a page at a time.

#include "formats/framework/file_handle.h"
#include "formats/framework/mapped_file_p.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace PixaFormats {

// The position a seek of a TIFF's stream leads to, as lseek(2) finds it from the stream's
// position and size; -1 for a position before the start, past the largest offset, or a
// whence it does not know.
int64_t seekedPosition(int64_t position, int64_t size, int64_t offset, int whence);

class TiffInputStream {
public:
    // The block's size: small strips and tiles, and a directory's entries and arrays, come
    // some dozens a read; it is also all the memory and all the pages a stream adds.
    static constexpr size_t kBlockBytes = size_t(64) << 10;

    // Takes the file, positioned at its start. Its size is taken once: a file being read
    // as a TIFF is not written meanwhile.
    explicit TiffInputStream(FileHandle file);
    TiffInputStream(const TiffInputStream&) = delete;
    TiffInputStream& operator=(const TiffInputStream&) = delete;

    // As read(2) at the stream's position: short at the end of the file, or where the file
    // could not be read.
    int64_t read(void* data, size_t bytes);
    int64_t seek(int64_t offset, int whence);
    int64_t size() const { return m_fileSize; }

    // The whole file mapped, for libtiff to read in place until the stream closes; false
    // when it cannot be.
    bool map(void*& base, int64_t& size);
    const MappedFile& mapping() const { return m_mapping; }
    // The memory the stream holds: its block.
    size_t heldBytes() const;

private:
    FileHandle m_file;
    std::unique_ptr<uint8_t[]> m_block;  // made by the first read the block serves
    int64_t m_blockStart = 0;            // file offset of the block's first byte
    size_t m_blockBytes = 0;             // bytes of the file the block holds
    int64_t m_position = 0;
    int64_t m_fileSize = 0;
    MappedFile m_mapping;
};

}  // namespace PixaFormats
