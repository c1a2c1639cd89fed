// The TIFF reader's buffered input against the file's own bytes: reads inside the block,
// across its end, larger than it, and past the end of the file.
#include "formats/raster/tiff/tiff_input_stream_p.h"

#include "formats_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(TiffInputStream, ReadsAreTheFilesBytesWhereverTheyFall)
{
    formats_test::TemporaryFolder folder;
    const std::string path = folder.file("bytes.bin");
    const size_t block = PixaFormats::TiffInputStream::kBlockBytes;
    std::string bytes(3 * block + 123, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    formats_test::writeFile(path, bytes);

    PixaFormats::TiffInputStream stream(PixaFormats::FileHandle::openForReading(path));
    ASSERT_EQ(stream.size(), int64_t(bytes.size()));
    struct Read {
        int64_t at;
        size_t bytes;
    } reads[] = {
        {0, 8},                          // fills the block
        {100, 50},                       // inside it
        {int64_t(block) - 10, 30},       // across its end
        {5, block},                      // as large as the block: from the file
        {int64_t(block) + 1, block - 2}, // a new block
        {int64_t(block) / 2, 2 * block}, // part from the block, the rest from the file
        {int64_t(bytes.size()) - 20, 60},  // short at the end of the file
        {int64_t(bytes.size()), 10},       // nothing past it
        {int64_t(bytes.size()) + 5, 3 * block},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(std::to_string(r.at) + " " + std::to_string(r.bytes));
        ASSERT_EQ(stream.seek(r.at, SEEK_SET), r.at);
        std::string got(r.bytes, '\0');
        const int64_t read = stream.read(got.data(), r.bytes);
        const std::string expected = r.at < int64_t(bytes.size()) ? bytes.substr(size_t(r.at), r.bytes) : "";
        ASSERT_EQ(read, int64_t(expected.size()));
        EXPECT_TRUE(got.compare(0, expected.size(), expected) == 0);
        EXPECT_EQ(stream.seek(0, SEEK_CUR), r.at + read);
    }
    EXPECT_EQ(stream.seek(-4, SEEK_END), int64_t(bytes.size()) - 4);
    char tail[8] = {};
    EXPECT_EQ(stream.read(tail, sizeof tail), 4);
    EXPECT_EQ(std::string(tail, 4), bytes.substr(bytes.size() - 4));
    EXPECT_EQ(stream.seek(-int64_t(bytes.size()), SEEK_END), 0);
    EXPECT_EQ(stream.seek(-1, SEEK_SET), -1);
    EXPECT_EQ(stream.seek(0, SEEK_CUR), 0);
    EXPECT_EQ(stream.seek(INT64_MAX, SEEK_END), -1);
    EXPECT_EQ(stream.seek(1, 99), -1);
}

}  // namespace
