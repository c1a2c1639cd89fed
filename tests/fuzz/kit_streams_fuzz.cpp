// The kit's streams driven by a script of seeks, reads, writes and typed reads with any
// offsets and counts, over content taken from the input: every bound check must hold
// for positions near the ends and counts near 2^32.

#include "mrsid/kit/compat_buffered_file_stream.h"
#include "mrsid/kit/compat_stream_adapter.h"
#include "mrsid/kit/compat_sub_stream.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/geometry.h"
#include "mrsid/kit/kernel_memory_streams.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Nimbrel;

// One step of the script, unpacked from 13 input bytes. The top three bits of the code pick the
// stream and a remainder of the code picks the action, while count serves as a length, a seek
// origin or a byte-swap flag, depending on that action.
struct Operation {
    uint8_t code;
    int64_t offset;
    uint32_t count;
};

// Writes take at most this many bytes, so that no stream can hold more than the read
// buffer below.
constexpr uint32_t kLargestWrite = 4096;
std::vector<uint8_t> g_source(kLargestWrite, 0x5A);
// Reads pass their count on unclamped, up to 2^32 - 1, so a stream must cut it to what it holds,
// and that must stay within these 4 MiB.
std::vector<uint8_t> g_sink(size_t(4) << 20);

void onCompat(CompatStream& stream, const Operation& op)
{
    const int32_t origin = int32_t(op.count % 5);
    switch (op.code % 6) {
    case 0:
        // The cast keeps the low 32 bits: offset 0x100000005 arrives here as 5, but whole in
        // seek64.
        stream.seek(int32_t(op.offset), origin);
        break;
    case 1:
        stream.seek64(op.offset, origin);
        break;
    case 2:
        stream.read(g_sink.data(), op.count);
        break;
    case 3:
        // The remainder by 4097 lets a full 4096 bytes through and turns 4097 into 0, so the write
        // stays inside g_source.
        stream.write(g_source.data(), op.count % (kLargestWrite + 1));
        break;
    case 4: {
        uint32_t position;
        int64_t wide;
        stream.tell(position);
        stream.tell64(wide);
        break;
    }
    default:
        try {
            stream.setByteSwap(op.count & 1);
            double value;
            stream >> value;
        } catch (const IOException&) {
        }
    }
}

// The caller has no try around this, so an exception from a kernel stream ends the run as a
// failure.
void onKernel(KernelStream& stream, const Operation& op)
{
    switch (op.code % 4) {
    case 0:
        stream.seek(op.offset, int32_t(op.count % 5));
        break;
    case 1:
        stream.read(g_sink.data(), op.count);
        break;
    case 2:
        stream.write(g_source.data(), op.count % (kLargestWrite + 1));
        break;
    default:
        stream.tell();
        stream.isEOF();
    }
}

void onNames(const std::string& text)
{
    FileSpecification spec(text);
    spec.getFileName();
    spec.getExtension();
    spec.withoutExtension();
    spec.setExtension(text.c_str());
    spec.setFileName(text.c_str());
    FileSpecification(text.c_str(), text.c_str(), text.c_str());
    std::istringstream in(text);
    try {
        Dimensions size;
        size.read(in, BigEndian);
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // Bytes 0 and 1 give the length, high byte first, capped by the input: 0x01 0x00 asks for 256,
    // but an input of 100 bytes gives 96 and leaves no operations.
    const size_t contentSize = std::min<size_t>(size - 4, (size_t(data[0]) << 8 | data[1]));
    std::vector<uint8_t> content(data + 4, data + 4 + contentSize);
    onNames(std::string(content.begin(), content.end()));

    std::vector<uint8_t> block = content;
    block.resize(std::max<size_t>(block.size(), 1));
    const BufferedStreamOptions options(block.data(), uint32_t(block.size()));
    CompatBufferedFileStream memory;
    if (!memory.open(nullptr, "r+b", reinterpret_cast<intptr_t>(&options)))
        return 0;
    CompatBufferedFileStream growing;
    growing.open(nullptr, "w+b");
    growing.write(content.data(), uint32_t(content.size()));
    // The start may equal the block's size and the end may lie past it: with 10 bytes, 21 % 11
    // starts the window at 10, and a length of 200 ends it at 210.
    const int64_t start = data[2] % (block.size() + 1);
    CompatSubStream window(memory, start, start + data[3]);
    CompatStreamAdapter adapter(growing, false);

    KernelDynamicMemoryStream dynamic;
    dynamic.allocate(64);
    dynamic.open();
    dynamic.write(content.data(), uint32_t(content.size()));
    // A separate copy, so that writes through the kernel buffer do not change the bytes under
    // memory and window.
    std::vector<uint8_t> fixed = block;
    KernelBufferStream buffer;
    buffer.setBuffer(fixed.data(), uint32_t(fixed.size()));

    CompatStream* compat[] = {&memory, &growing, &window};
    KernelStream* kernel[] = {&adapter, &dynamic, &buffer};
    // A tail shorter than 13 bytes is ignored.
    for (size_t at = 4 + contentSize; at + 13 <= size; at += 13) {
        Operation op;
        op.code = data[at];
        std::memcpy(&op.offset, data + at + 1, 8);
        std::memcpy(&op.count, data + at + 9, 4);
        // Code 71 gives target 2, the window, and action 71 % 6 = 5, the typed read. Targets 3 to
        // 5 are kernel streams; 6 and 7 duplicate one in its current state.
        const unsigned target = op.code >> 5;
        if (target < 3) {
            try {
                onCompat(*compat[target], op);
            } catch (const UnimplementedException&) {
                // Windows are read-only: writing to one throws by design.
            }
        }
        else if (target < 6)
            onKernel(*kernel[target - 3], op);
        else if (target == 6)
            delete dynamic.duplicate();
        else
            delete adapter.duplicate();
    }
    return 0;
}
