#pragma once
// A block of bytes with its size: the row a provider writes into, and also the carrier
// of tiles and scratch rows.

#include "imaging/core/export.h"

#include <cstdint>

namespace Pixa {

class TEV_IMAGING_API DataBuffer {
public:
    DataBuffer();
    // Allocates numBytes zeroed bytes; a block exists even for 0.
    explicit DataBuffer(int numBytes);
    DataBuffer(const DataBuffer& other);
    virtual ~DataBuffer();

    virtual int numBytes() const;
    virtual unsigned char* data();
    virtual const unsigned char* data() const;
    // Replaces the block by a new zeroed one of numBytes, none for 0; the old bytes go.
    virtual unsigned char* setSize(int numBytes);
    virtual DataBuffer& operator=(const DataBuffer& other);

protected:
    // Makes the buffer a view of memory that someone else owns, such as image or tile
    // memory: replacing, resizing or destroying the view never frees it.
    void setView(unsigned char* data, int numBytes);

private:
    void allocate(int numBytes);
    void release();

    int32_t m_numBytes = 0;
    unsigned char* m_data = nullptr;
    bool m_owned = true;
};

}  // namespace Pixa
