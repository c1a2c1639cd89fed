#pragma once
// The file under a DEM record model: a descriptor or a C stream, read through a buffer of
// its own, with the logical-record reading that accepts bare 1024-character records as
// well as records separated or shortened by line breaks.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class DemRecordFile {
public:
    static constexpr int kRecordBytes = 1024;

    // owned: close() closes the descriptor or stream.
    DemRecordFile(int descriptor, bool owned);
    DemRecordFile(FILE* stream, bool owned);
    DemRecordFile(const DemRecordFile&) = delete;
    DemRecordFile& operator=(const DemRecordFile&) = delete;
    ~DemRecordFile();

    bool isOpen() const { return m_descriptor >= 0 || m_stream; }
    void close();

    int64_t size() const;
    int64_t tell() const { return m_position; }
    void seek(int64_t position) { m_position = position; }

    // The next logical record into record (kRecordBytes characters, blank-padded). Answers
    // how many of its characters the file holds, up to a line break that shortens it or
    // the end of the file; 0 when the file holds no more. The blanks after them stand for
    // nothing the file holds: a field among them that the reader needs is not there.
    size_t readRecord(char* record);
    // The last record of the file before any trailing line breaks; the position is kept.
    bool readTrailerRecord(char* record);
    // Appends bytes at the end of what was written; false on a failed write.
    bool write(const char* bytes, size_t count);

private:
    size_t readAt(int64_t offset, char* buffer, size_t count);
    size_t rawRead(int64_t offset, char* buffer, size_t count);

    int m_descriptor = -1;
    FILE* m_stream = nullptr;
    bool m_owned;
    int64_t m_position = 0;
    // A window of the file read ahead: profiles are read in sequence. No wider than the
    // file, so a file test that reads one record reads no more than the file holds.
    std::unique_ptr<char[]> m_window;
    size_t m_windowCapacity = 0;
    int64_t m_windowStart = 0;
    size_t m_windowBytes = 0;
};
