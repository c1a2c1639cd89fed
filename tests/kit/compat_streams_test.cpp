/*
 * Exercises the stream interface from its base class defaults up to the file, memory and window
 * streams built on it. Small streams over strings show what the base does by itself, including
 * typed transfers that depend on the byte swap flag. The file streams run through one shared
 * sequence of opening, seeking, duplicating and reopening. A window borrows its parent's position,
 * so moving either one affects the other, while a buffered stream works in a memory block and
 * writes it to its file on flush or close. Most failures are reported as false, and exceptions are
 * kept for the stream operators and for unimplemented calls.
 */
#include "mrsid/kit/compat_buffered_file_stream.h"
#include "mrsid/kit/compat_file_streams.h"
#include "mrsid/kit/compat_sub_stream.h"
#include "mrsid/kit/exceptions.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Nimbrel;

namespace {

// A stream over a string that overrides only what the interface leaves abstract, and
// counts how often it was opened.
class StringStream : public CompatStream {
public:
    explicit StringStream(std::string bytes = {}) : m_bytes(std::move(bytes)) {}

    bool close() override { return true; }
    bool isOpen() const override { return true; }
    bool read(void* buffer, uint32_t count) override
    {
        // All or nothing: a short read fails and leaves the position alone. m_at never passes the
        // size, so the subtraction cannot wrap, whereas m_at + count might for a huge count.
        if (m_bytes.size() - m_at < count)
            return false;
        m_bytes.copy(static_cast<char*>(buffer), count, m_at);
        m_at += count;
        return true;
    }
    bool write(const void* buffer, uint32_t count) override
    {
        // Written bytes are kept apart from the readable ones, so a test can inspect the output
        // without moving the read position.
        m_written.append(static_cast<const char*>(buffer), count);
        return true;
    }
    const std::string& written() const { return m_written; }
    // These count the calls that get through to the protected hooks, which shows whether the base
    // class refused a request before asking the derived class.
    int opens = 0;
    int reopens = 0;

protected:
    bool openStream(const char*, const char*, OpenArgument) override
    {
        ++opens;
        return true;
    }
    bool reopenStream(const char*, OpenArgument) override
    {
        ++reopens;
        return true;
    }

private:
    std::string m_bytes;
    std::size_t m_at = 0;
    std::string m_written;
};

// A stream that claims seeking and 64-bit positions without providing them.
class ClaimingStream : public StringStream {
public:
    // With these two answers the base seek and tell calls no longer return false but throw,
    // because nothing overrides them.
    bool isSeekable() const override { return true; }
    bool supports64Bit() const override { return true; }
};

// Returns the message instead of rethrowing, so a mismatch shows both texts. The message is copied
// into a string before the exception object goes away. Exceptions of other types pass through and
// fail the test.
template <typename Action>
std::string unimplementedBy(Action action)
{
    try {
        action();
    } catch (const UnimplementedException& e) {
        return e.getMessage();
    }
    return "nothing thrown";
}

// A failed read becomes a text of its own, so one comparison covers both the result and the bytes.
std::string readBytes(CompatStream& stream, uint32_t count)
{
    std::string bytes(count, '\0');
    return stream.read(bytes.data(), count) ? bytes : "(failed)";
}

class CompatFiles : public kit_test::ScratchFolder {};

}  // namespace

TEST(CompatStream, BaseDefaults)
{
    StringStream plain;
    // The calls go through the base reference because the read and write overrides in the derived
    // class hide the typed overloads of the same name.
    CompatStream& stream = plain;
    EXPECT_FALSE(stream.canReopen());
    EXPECT_FALSE(stream.canDuplicate());
    EXPECT_EQ(stream.getOpenArgument(), 0);
    EXPECT_STREQ(stream.getName(), "unknown");
    EXPECT_STREQ(stream.getMode(), "");
    EXPECT_STREQ(stream.getProtocol(), "unknown");
    EXPECT_TRUE(stream.flush());
    uint32_t position = 0;
    int64_t wide = 0;
    // A stream that does not claim to seek answers false without throwing.
    EXPECT_FALSE(stream.seek(0, kSeekFromStart));
    EXPECT_FALSE(stream.tell(position));
    EXPECT_FALSE(stream.seek64(0, kSeekFromStart));
    EXPECT_FALSE(stream.tell64(wide));
    EXPECT_EQ(stream.duplicate(nullptr), nullptr);
    EXPECT_EQ(stream.getStatus(), -1);
    EXPECT_FALSE(stream.reopen(nullptr));
    EXPECT_EQ(plain.reopens, 0) << "a stream never opened by name is not asked";
    EXPECT_TRUE(stream.open("name", "rb"));
    EXPECT_EQ(plain.opens, 1);

    ClaimingStream claiming;
    CompatStream& claims = claiming;
    // The messages are compared whole, so the codes and the place named in the text are part of
    // what callers see and must stay the same.
    EXPECT_EQ(unimplementedBy([&] { claims.seek(0, 1); }), "[4][2200]Unimplemented method.");
    EXPECT_EQ(unimplementedBy([&] { claims.tell(position); }),
              "[4][2202]Unimplemented method - file:nb_stream line:168.");
    EXPECT_EQ(unimplementedBy([&] { claims.seek64(0, 1); }),
              "[4][2202]Unimplemented method - file:nb_stream line:188.");
    EXPECT_EQ(unimplementedBy([&] { claims.tell64(wide); }),
              "[4][2202]Unimplemented method - file:nb_stream line:200.");
}

TEST(CompatStream, TypedTransfersFollowTheSwapFlag)
{
    StringStream out;
    CompatStream& stream = out;
    stream.setByteSwap(true);
    // 258 is 0x0102. Swapped it goes out as 01 02, unswapped as 02 01, which is the order of a
    // little-endian host.
    EXPECT_TRUE(stream.write(uint16_t(258)));
    stream.setByteSwap(false);
    EXPECT_TRUE(stream.write(uint16_t(258)));
    stream.setByteSwap(true);
    stream << char('A') << true << false << int32_t(-2) << 1.0 << uint64_t(1) << 0.5f;
    // The literal is cut before the A because \x01A would be read as one hex escape. The length 31
    // is needed for the zero bytes: 4 for the two shorts, 3 for the char and bools, then 4, 8, 8
    // and 4.
    EXPECT_EQ(out.written(), std::string("\x01\x02\x02\x01"
                                         "A\x01\x00"
                                         "\xFF\xFF\xFF\xFE"
                                         "\x3F\xF0\0\0\0\0\0\0"
                                         "\0\0\0\0\0\0\0\x01"
                                         "\x3F\0\0\0",
                                         31));

    StringStream in(out.written());
    CompatStream& source = in;
    // The flag has to change at the same places as during writing, since the bytes carry no mark
    // of their order.
    source.setByteSwap(true);
    uint16_t swapped = 0, straight = 0;
    EXPECT_TRUE(source.read(swapped));
    source.setByteSwap(false);
    EXPECT_TRUE(source.read(straight));
    EXPECT_EQ(swapped, 258);
    EXPECT_EQ(straight, 258);
    source.setByteSwap(true);
    char letter;
    bool yes, no;
    int32_t negative;
    double one;
    uint64_t big;
    float half;
    source >> letter >> yes >> no >> negative >> one >> big >> half;
    EXPECT_EQ(letter, 'A');
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_EQ(negative, -2);
    EXPECT_EQ(one, 1.0);
    EXPECT_EQ(big, 1u);
    EXPECT_EQ(half, 0.5f);
}

// The extraction operator throws where the matching read call returns false. Two bytes are too few
// for an int32_t, and an empty stream fails even for a single byte.
TEST(CompatStream, ShortTypedReadsFail)
{
    StringStream twoBytes(std::string("\1\2", 2));
    CompatStream& stream = twoBytes;
    int32_t value = 5;
    try {
        stream >> value;
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_STREQ(e.getMessage(), "[4][4001]Cannot read file. [4][4007]Cannot read stream.");
        EXPECT_EQ(e.getKind(), IOException::kRead);
    }
    StringStream empty;
    CompatStream& none = empty;
    EXPECT_FALSE(none.read(value));
    unsigned char byte;
    EXPECT_THROW(none >> byte, IOException);
}

TEST_F(CompatFiles, FileStreamsReadWriteSeekAndReopen)
{
    std::vector<std::unique_ptr<CompatStream>> streams;
    streams.push_back(std::make_unique<CompatFileStream>());
    streams.push_back(std::make_unique<CompatWin32FileStream>());
    for (auto& owned : streams) {
        CompatStream& stream = *owned;
        SCOPED_TRACE(stream.supports64Bit() ? "descriptor stream" : "C file stream");
        // Written anew for each stream, because the sequence ends by changing the first two bytes.
        writeFile("a.sid", "0123456789");
        EXPECT_STREQ(stream.getName(), "[4][4013]Unknown");
        EXPECT_STREQ(stream.getProtocol(), "file");
        EXPECT_TRUE(stream.canReopen());
        EXPECT_FALSE(stream.open(path("missing.sid").c_str(), "rb"));
        EXPECT_FALSE(stream.isOpen());
        // On Linux fopen accepts a folder for reading and only later reads fail, so the stream has
        // to find this out when it opens.
        EXPECT_FALSE(stream.open(folder().c_str(), "rb")) << "folders do not open";
        ASSERT_TRUE(stream.open(path("a.sid").c_str(), "rb"));
        EXPECT_EQ(std::string(stream.getName()), path("a.sid"));
        EXPECT_STREQ(stream.getMode(), "rb");
        EXPECT_EQ(readBytes(stream, 4), "0123");
        uint32_t position = 0;
        EXPECT_TRUE(stream.tell(position));
        EXPECT_EQ(position, 4u);
        EXPECT_FALSE(stream.seek(1, 0));
        EXPECT_FALSE(stream.seek(1, 4));
        EXPECT_TRUE(stream.tell(position));
        EXPECT_EQ(position, 4u) << "a refused origin does not move";
        // Two back from the end of ten bytes is position 8, so the read gives the last two bytes
        // and the next one fails.
        EXPECT_TRUE(stream.seek(-2, kSeekFromEnd));
        EXPECT_EQ(readBytes(stream, 2), "89");
        EXPECT_EQ(readBytes(stream, 1), "(failed)");

        stream.setByteSwap(true);
        // The caller owns the duplicate. It takes over the swap flag but starts at the beginning,
        // although its source stands at the end.
        std::unique_ptr<CompatStream> copy(stream.duplicate(nullptr));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->getByteSwap());
        EXPECT_EQ(readBytes(*copy, 3), "012") << "a duplicate has its own position";
        // Without a mode the stream reopens in the mode it had, again from the first byte.
        EXPECT_TRUE(stream.reopen(nullptr));
        EXPECT_STREQ(stream.getMode(), "rb");
        EXPECT_EQ(readBytes(stream, 2), "01");
        // This mode permits writing and keeps the contents, so only the first two bytes change.
        // The file is read after closing, when buffered bytes have reached it.
        EXPECT_TRUE(stream.reopen("r+b"));
        EXPECT_TRUE(stream.write("AB", 2));
        EXPECT_TRUE(stream.close());
        EXPECT_TRUE(stream.close());
        EXPECT_EQ(readFile("a.sid"), "AB23456789");
    }
    CompatFileStream direct(FileSpecification(path("a.sid")), "rb");
    EXPECT_TRUE(direct.isOpen());
    EXPECT_FALSE(CompatWin32FileStream().duplicate(nullptr)) << "never opened by name";
}

TEST(CompatSubStream, AWindowOfItsParent)
{
    std::string bytes(300, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i);
    CompatBufferedFileStream parent;
    ASSERT_TRUE(parent.open(nullptr, "w+b"));
    ASSERT_TRUE(parent.write(bytes.data(), 300));
    // The last argument is the end offset, not a length: the window covers bytes 100 to 199 of the
    // parent. The parent is declared first and so outlives the window, which keeps using it.
    CompatSubStream window(parent, 100, 200);
    int64_t at = -1;
    EXPECT_TRUE(window.tell64(at));
    EXPECT_EQ(at, 0);
    // Position 100 is just past the last byte. Seeking there is allowed, one further is not, and a
    // read from there fails.
    EXPECT_TRUE(window.seek64(100, kSeekFromStart));
    EXPECT_TRUE(window.tell64(at));
    EXPECT_EQ(at, 100);
    EXPECT_FALSE(window.seek64(101, kSeekFromStart));
    EXPECT_FALSE(window.seek64(-1, kSeekFromStart));
    // Position 100 plus INT64_MAX does not fit in 64 bits, so the bound has to be checked without
    // forming that sum.
    EXPECT_FALSE(window.seek64(INT64_MAX, kSeekFromCurrent)) << "no wrap in the bound check";
    EXPECT_FALSE(window.seek64(0, 9));
    uint8_t byte;
    EXPECT_FALSE(window.read(&byte, 1));
    EXPECT_TRUE(window.seek64(0, kSeekFromStart));
    std::string inside(100, '\0');
    EXPECT_TRUE(window.read(inside.data(), 100));
    EXPECT_EQ(inside, bytes.substr(100, 100));
    EXPECT_TRUE(window.seek64(0, kSeekFromEnd));
    EXPECT_TRUE(window.tell64(at));
    EXPECT_EQ(at, 100);
    EXPECT_TRUE(window.seek64(5, kSeekFromStart));
    EXPECT_TRUE(window.seek64(10, kSeekFromCurrent));
    uint32_t narrow = 0;
    EXPECT_TRUE(window.tell(narrow));
    EXPECT_EQ(narrow, 15u);
    EXPECT_FALSE(window.read(inside.data(), UINT32_MAX)) << "no wrap in the bound check";
    EXPECT_THROW(window.write("x", 1), UnimplementedException);
    try {
        window.write("x", 1);
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage(), "[4][2202]Unimplemented method - file:nb_SubStream line:233.");
    }

    // The window stood at 15 before this. Duplicating puts the shared parent at the window's
    // start, so both the copy and the original now read from 0. Using two windows in turn requires
    // a seek before each transfer.
    window.setByteSwap(true);
    std::unique_ptr<CompatStream> copy(window.duplicate(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->getByteSwap());
    EXPECT_TRUE(window.tell64(at));
    EXPECT_EQ(at, 0) << "the duplicate moved the shared parent to the window's start";
    EXPECT_STREQ(window.getName(), "[4][4013]Unknown");
    EXPECT_TRUE(window.reopen(nullptr));
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(window.isOpen()) << "closing a window leaves the parent open";
}

TEST(CompatSubStream, AParentWith32BitPositionsIsNotMovedToATruncatedTarget)
{
    CompatBufferedFileStream parent;
    ASSERT_TRUE(parent.open(nullptr, "w+b"));
    // Claims a window far beyond what the parent's 32-bit positions can reach.
    CompatSubStream window(parent, 0, int64_t(1) << 33);
    ASSERT_TRUE(parent.seek(7, kSeekFromStart));
    // The target lies inside the claimed window, so the window's own bound lets it through. Cut to
    // 32 bits it would be 7, a position the parent can reach, so the range must be checked before
    // narrowing.
    EXPECT_FALSE(window.seek64((int64_t(1) << 32) + 7, kSeekFromStart));
    uint32_t position = 0;
    EXPECT_TRUE(parent.tell(position));
    EXPECT_EQ(position, 7u);
}

TEST(CompatBufferedFileStream, ModesOptionsAndGrowth)
{
    struct Mode {
        const char* mode;
        bool opens;
    };
    // Exactly four mode strings are accepted, and a refused one leaves the stream closed.
    for (const Mode& m : {Mode{"rb", true}, Mode{"wb", true}, Mode{"r+b", true}, Mode{"w+b", true},
                          Mode{"rwb", false}, Mode{"ab", false}, Mode{"rt", false}, Mode{"r", false}}) {
        CompatBufferedFileStream stream;
        EXPECT_EQ(stream.open(nullptr, m.mode), m.opens) << m.mode;
        EXPECT_EQ(stream.isOpen(), m.opens) << m.mode;
    }

    CompatBufferedFileStream stream;
    ASSERT_TRUE(stream.open("", "r+b"));
    EXPECT_FALSE(stream.isInitialized());
    EXPECT_FALSE(stream.reopen(nullptr));
    EXPECT_STREQ(stream.getName(), "unknown");
    EXPECT_FALSE(stream.canDuplicate());
    EXPECT_TRUE(stream.seek(0, kSeekFromEnd));
    uint32_t position = 0;
    EXPECT_TRUE(stream.tell(position));
    // A new memory block has 4096 bytes, and its end counts as the end of the stream although
    // nothing has been written yet.
    EXPECT_EQ(position, 4096u);
    uint8_t byte;
    EXPECT_FALSE(stream.read(&byte, 1));
    EXPECT_TRUE(stream.seek(-1, kSeekFromEnd));
    EXPECT_TRUE(stream.read(&byte, 1));
    EXPECT_EQ(byte, 0) << "bytes never written read as 0";
    // Positions run from 0 to 4096 inclusive, whichever origin they are given from.
    EXPECT_FALSE(stream.seek(1, kSeekFromEnd));
    EXPECT_FALSE(stream.seek(-4097, kSeekFromEnd));
    EXPECT_FALSE(stream.seek(-1, kSeekFromStart));
    EXPECT_FALSE(stream.seek(4097, kSeekFromStart));
    EXPECT_TRUE(stream.seek(10, kSeekFromStart));
    EXPECT_FALSE(stream.seek(-11, kSeekFromCurrent));
    // From position 10, adding UINT32_MAX in 32 bits would wrap to 9, and the write count below
    // would wrap to 4. Both would look as if they fit in the block.
    EXPECT_FALSE(stream.read(&byte, UINT32_MAX)) << "no wrap in the bound check";
    EXPECT_FALSE(stream.write(&byte, UINT32_MAX - 5)) << "no wrap in the growth check";

    const std::vector<uint8_t> data(20000, 7);
    EXPECT_TRUE(stream.seek(0, kSeekFromStart));
    // 5000 bytes exceed 4096, so the block doubles to 8192. For 20000 bytes another doubling gives
    // just 16384, and the block takes the needed size instead.
    EXPECT_TRUE(stream.write(data.data(), 5000));
    EXPECT_EQ(stream.getSize(), 8192u);
    EXPECT_TRUE(stream.seek(0, kSeekFromStart));
    EXPECT_TRUE(stream.write(data.data(), 20000));
    EXPECT_EQ(stream.getSize(), 20000u);
    EXPECT_TRUE(stream.close());
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(stream.tell(position));
    EXPECT_FALSE(stream.seek(0, kSeekFromStart));

    // Writing fails on a stream that was never opened as well as on one opened only for reading.
    CompatBufferedFileStream readOnly;
    EXPECT_FALSE(readOnly.write(&byte, 1));
    ASSERT_TRUE(readOnly.open(nullptr, "rb"));
    EXPECT_FALSE(readOnly.write(&byte, 1));
    CompatBufferedFileStream writeOnly;
    ASSERT_TRUE(writeOnly.open(nullptr, "wb"));
    EXPECT_FALSE(writeOnly.read(&byte, 1));
}

TEST(CompatBufferedFileStream, OptionsChooseTheBlock)
{
    const uint8_t fixed[4] = {1, 2, 3, 4};
    // A block given as const can only be read, so a mode that writes is refused at opening. The
    // options travel as an integer holding their address and must therefore exist during the open
    // call.
    const BufferedStreamOptions readOnly(fixed, 4);
    CompatBufferedFileStream refused;
    EXPECT_FALSE(refused.open(nullptr, "r+b", reinterpret_cast<intptr_t>(&readOnly)));
    EXPECT_FALSE(refused.isOpen());
    CompatBufferedFileStream reader;
    ASSERT_TRUE(reader.open(nullptr, "rb", reinterpret_cast<intptr_t>(&readOnly)));
    uint8_t bytes[4];
    EXPECT_TRUE(reader.read(bytes, 4));
    EXPECT_EQ(bytes[3], 4);

    uint8_t own[8] = {};
    // The stream works directly in this array, so the bytes show up there before closing. Eight
    // bytes fill it, and the ninth is refused because the stream cannot enlarge memory it does not
    // own.
    const BufferedStreamOptions writable(own, 8);
    CompatBufferedFileStream writer;
    ASSERT_TRUE(writer.open(nullptr, "w+b", reinterpret_cast<intptr_t>(&writable)));
    EXPECT_TRUE(writer.write("abcdefgh", 8));
    EXPECT_FALSE(writer.write("i", 1)) << "a caller's block never grows";
    EXPECT_EQ(own[0], 'a');
    writer.close();
    EXPECT_EQ(own[7], 'h') << "the caller keeps the block";

    CompatBufferedFileStream sized;
    // A size alone replaces the default of 4096 for the stream's own block.
    const BufferedStreamOptions size(100);
    ASSERT_TRUE(sized.open(nullptr, "r+b", reinterpret_cast<intptr_t>(&size)));
    EXPECT_EQ(sized.getSize(), 100u);

    // Options whose tag was overwritten, as by a stray write or a stale address.
    BufferedStreamOptions forged;
    auto* raw = reinterpret_cast<char*>(&forged);
    // Searching the bytes of the object finds the tag without relying on its offset. The assertion
    // stops the test before a missing tag would lead to a write past the object.
    char* tag = std::search(raw, raw + sizeof forged, "94jktg9", "94jktg9" + 7);
    ASSERT_NE(tag, raw + sizeof forged);
    *tag = 'X';
    EXPECT_FALSE(forged.isValid());
    CompatBufferedFileStream invalid;
    // An integer argument carries no type, so the tag is what tells open that the address really
    // leads to options.
    EXPECT_FALSE(invalid.open(nullptr, "rb", reinterpret_cast<intptr_t>(&forged)));
}

TEST_F(CompatFiles, BufferedStreamsLoadAndWriteBackTheirFile)
{
    writeFile("existing.bin", "0123456789ABCDEF");
    {
        // The inner scope ends the stream's life, and its destructor writes the block back before
        // the file is read below.
        CompatBufferedFileStream stream;
        ASSERT_TRUE(stream.open(path("existing.bin").c_str(), "r+b"));
        EXPECT_EQ(readBytes(stream, 4), "0123");
        EXPECT_TRUE(stream.seek(0, kSeekFromStart));
        EXPECT_TRUE(stream.write("ab", 2));
        EXPECT_TRUE(stream.seek(0, kSeekFromStart));
        // Closing at the start must not lose what lies past the position.
    }
    EXPECT_EQ(readFile("existing.bin"), "ab23456789ABCDEF");
    {
        CompatBufferedFileStream stream;
        ASSERT_TRUE(stream.open(path("new.bin").c_str(), "w+b"));
        // Ten bytes reach the file, not the whole block, and going back to 0 before closing does
        // not shorten them. The amount of data is thus kept apart from both block size and
        // position.
        EXPECT_TRUE(stream.write("0123456789", 10));
        EXPECT_TRUE(stream.seek(0, kSeekFromStart));
        EXPECT_TRUE(stream.close());
    }
    EXPECT_EQ(readFile("new.bin"), "0123456789");
    {
        CompatBufferedFileStream stream;
        // This mode discards the ten bytes written above, so the stream starts with no data.
        ASSERT_TRUE(stream.open(path("new.bin").c_str(), "w+b"));
        EXPECT_TRUE(stream.seek(100, kSeekFromStart));
        EXPECT_TRUE(stream.flush());
    }
    EXPECT_EQ(readFile("new.bin"), "") << "a position past the data adds no bytes";

    // More than the default block of 4096, so opening has to size the block by the file.
    std::string large(9000, 'z');
    writeFile("large.bin", large);
    CompatBufferedFileStream grown;
    ASSERT_TRUE(grown.open(path("large.bin").c_str(), "rb"));
    EXPECT_EQ(grown.getSize(), 9000u);
    EXPECT_TRUE(grown.seek(8999, kSeekFromStart));
    EXPECT_EQ(readBytes(grown, 1), "z");

    CompatBufferedFileStream missing;
    // Reading needs an existing file. The failed open leaves the stream closed.
    EXPECT_FALSE(missing.open(path("gone.bin").c_str(), "rb"));
    EXPECT_FALSE(missing.isOpen());
}
