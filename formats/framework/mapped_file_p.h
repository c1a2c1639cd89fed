#pragma once
// A file's bytes mapped read only, for a decoder that reads a large stretch of them in
// place (a strip of megabytes) instead of copying it whole into memory first. Only the
// pages read are resident, and those the decoder has passed can be let go: they come back
// from the file if they are read again.
//
// Another program may shorten the file while it is mapped (a copy written over it). A page
// past the file's new end would end the process (SIGBUS); here it reads as zeros instead,
// and the mapping tells the bytes were lost, so that the read fails as the read of a
// damaged file does.

#include <cstddef>
#include <cstdint>

namespace PixaFormats {

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // The first bytes of the open descriptor; empty when they cannot be mapped (or bytes
    // is 0). The descriptor may be closed afterwards.
    static MappedFile map(int descriptor, size_t bytes);

    explicit operator bool() const { return m_view != nullptr; }
    const uint8_t* data() const { return m_view; }
    size_t size() const { return m_size; }

    // Lets go of every page read so far.
    void releasePages() const;
    // Whether a page was read past the end of the file, which had shrunk: those bytes read
    // as zeros.
    bool bytesLost() const;

private:
    MappedFile(const uint8_t* view, size_t size, int slot) : m_view(view), m_size(size), m_slot(slot) {}
    void unmap();

    const uint8_t* m_view = nullptr;
    size_t m_size = 0;
    int m_slot = -1;  // where the guard against a shrinking file knows the mapping
};

}  // namespace PixaFormats
