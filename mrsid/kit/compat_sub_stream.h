#pragma once
// A window of another stream presented as a stream of its own. The window has no
// position of its own: it moves its parent, so windows sharing a parent share the
// position and must be used from one thread.

#include "mrsid/kit/compat_stream.h"

namespace Nimbrel {

class CompatSubStream : public CompatStream {
public:
    using CompatStream::read;
    using CompatStream::write;

    // The window runs from start to just before end in the parent, which must outlive it
    // and is neither closed nor deleted by it. Opens at once (moving the parent to start).
    CompatSubStream(CompatStream& parent, int64_t start, int64_t end);
    ~CompatSubStream() override;

    bool canReopen() const override { return true; }
    bool canDuplicate() const override { return true; }
    const char* getName() const override;
    const char* getMode() const override;
    const char* getProtocol() const override { return "file"; }
    bool close() override { return true; }
    bool isOpen() const override { return m_parent->isOpen(); }
    bool flush() override { return m_parent->flush(); }
    bool isSeekable() const override { return true; }
    bool seek(int32_t offset, int32_t origin) override { return seek64(offset, origin); }
    bool tell(uint32_t& position) override;
    bool supports64Bit() const override { return true; }
    // Targets before the window or past its end fail without moving, and so do targets
    // a parent with 32-bit positions cannot reach.
    bool seek64(int64_t offset, int32_t origin) override;
    bool tell64(int64_t& position) override;
    // Fails without reading when the bytes would pass the window's end.
    bool read(void* buffer, uint32_t count) override;
    // Throws UnimplementedException: windows are read-only.
    bool write(const void* buffer, uint32_t count) override;

protected:
    bool openStream(const char* name, const char* mode, OpenArgument argument) override;
    CompatStream* duplicateStream(const char* mode, OpenArgument argument) override;
    bool reopenStream(const char* mode, OpenArgument argument) override;

private:
    bool parentPosition(int64_t& position) const;
    bool moveParent(int64_t target);

    CompatStream* m_parent;
    int64_t m_start;
    int64_t m_end;
};

}  // namespace Nimbrel
