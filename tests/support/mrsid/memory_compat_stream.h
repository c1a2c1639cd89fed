#pragma once
// A compat stream over bytes in memory that behaves like a named file: it reopens and
// duplicates itself, and its duplicates share the bytes and the log. The log records
// every read, open and close, so that tests can count what a reader fetched; options
// take capabilities away or make seeks fail.

#include "mrsid/kit/compat_stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PixaTest {

struct MemoryStreamLog {
    struct Read {
        uint64_t position;
        uint32_t count;
    };
    std::vector<Read> reads;
    int opens = 0;
    int closes = 0;
    // Every seek asked for, wherever it went.
    int seeks = 0;

    // Reads that started at the position.
    int readsAt(uint64_t position) const;
};

struct MemoryStreamOptions {
    bool seekable = true;
    bool reopenable = true;
    bool duplicable = true;
    // Seeks to positions at or beyond this one fail.
    uint64_t seekLimit = UINT64_MAX;
};

class MemoryCompatStream : public Nimbrel::CompatStream {
public:
    using CompatStream::read;
    using CompatStream::write;

    // Opened on the name at once unless the name is null.
    MemoryCompatStream(std::vector<uint8_t> bytes, const char* name = "memory.sid",
                       MemoryStreamOptions options = {});
    MemoryCompatStream(std::shared_ptr<const std::vector<uint8_t>> bytes, std::shared_ptr<MemoryStreamLog> log,
                       MemoryStreamOptions options, const char* name);

    bool canReopen() const override { return m_options.reopenable; }
    bool canDuplicate() const override { return m_options.duplicable; }
    const char* getName() const override { return m_name.c_str(); }
    const char* getProtocol() const override { return "memory"; }
    bool close() override;
    bool isOpen() const override { return m_open; }
    bool isSeekable() const override { return m_options.seekable; }
    bool seek(int32_t offset, int32_t origin) override;
    bool tell(uint32_t& position) override;
    bool read(void* buffer, uint32_t count) override;
    bool write(const void*, uint32_t) override { return false; }

    const std::shared_ptr<MemoryStreamLog>& log() const { return m_log; }

protected:
    bool openStream(const char* name, const char* mode, OpenArgument argument) override;
    CompatStream* duplicateStream(const char* mode, OpenArgument argument) override;
    bool reopenStream(const char* mode, OpenArgument argument) override;

private:
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
    std::shared_ptr<MemoryStreamLog> m_log;
    MemoryStreamOptions m_options;
    std::string m_name;
    bool m_open = false;
    uint64_t m_position = 0;
};

}  // namespace PixaTest
