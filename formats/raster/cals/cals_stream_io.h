#pragma once
// A CALS file as a byte stream, read or written from its start on.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec.h"

class TEV_FORMATS_API CalsStreamIo final : public Pixa::DataStreamInterface {
public:
    CalsStreamIo();
    // Opens the file for reading.
    explicit CalsStreamIo(const Pixa::FileSpecifier& file);
    ~CalsStreamIo() override;

    // Reads on from the position; bytesRead is -1 unless the stream reads.
    void read(int count, void* buffer, int& bytesRead) override;
    // True when every byte was written; only while the stream writes.
    bool write(int count, const void* buffer) override;
    // Takes the mode for a handle opened otherwise; false when a mode is set or no file is open.
    bool open(int mode) override;
    // Back to the start; only while reading.
    bool rewind() override;
    void close() override;

    // Opens the file for reading, or makes it new for writing (an existing file makes that
    // fail). Nothing when a mode is already set.
    void openFile(const Pixa::FileSpecifier& file, bool forWriting);
    int mode() const { return m_mode; }

private:
    PixaFormats::FileHandle m_file;
    int32_t m_mode = 0;
    int64_t m_position = 0;
};
