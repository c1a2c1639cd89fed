#include "imaging/core/codec/read_row_provider.h"

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace Pixa;

namespace {

// Numbers its rows and writes down the calls it gets.
class CountingIterator : public RowIteratorInterface {
public:
    CountingIterator(int rows, int width, std::string& calls) : m_rows(rows), m_width(width), m_calls(calls) {}
    ~CountingIterator() override { m_calls += "~"; }

    int bytesPerRow() override { return m_width; }
    void readRow(DataBuffer& row) override
    {
        m_calls += "r";
        // The first byte carries the row number, so a skipped or repeated advance shows in the
        // data too.
        row.data()[0] = static_cast<unsigned char>(m_current);
    }
    bool nextRow() override
    {
        m_calls += "n";
        ++m_current;
        return true;
    }
    int numRows() override { return m_rows; }
    int rowLength() override { return m_width; }
    void start() override { m_calls += "s"; }
    void finish() override { m_calls += "f"; }

private:
    int m_rows;
    int m_width;
    int m_current = 0;
    // The destructor still writes here, so the string has to outlive the provider that owns the
    // iterator.
    std::string& m_calls;
};

}  // namespace

TEST(ReadRowProviderImp, NeverAdvancesPastTheLastRow)
{
    for (int rows : {1, 3}) {
        std::string calls;
        const BitonalModel bitonal;
        {
            // The enclosing block ends the provider before the log is compared, which lets the "~"
            // of the iterator's destructor get in.
            ReadRowProviderImp provider(new CountingIterator(rows, 9, calls), &bitonal);
            EXPECT_EQ(calls, "s");
            DataBuffer buffer(provider.bytesPerRow());
            for (int i = 0; i < rows; ++i) {
                EXPECT_EQ(provider.rowsRemaining(), rows - i);
                provider.getNextRow(buffer);
                EXPECT_EQ(buffer.data()[0], i);
            }
            EXPECT_EQ(provider.rowsRemaining(), 0);
            provider.getNextRow(buffer);  // beyond the end: nothing happens
        }
        // Three rows need two advances: r n r n r, then f. The extra request after the end adds no
        // letter.
        const std::string expected = rows == 1 ? "srf~" : "srnrnrf~";
        EXPECT_EQ(calls, expected) << rows << " rows";
    }
}

TEST(ReadRowProviderImp, DescribesTheIteratorsRows)
{
    std::string calls;
    RgbGrayModel gray;
    gray.setTransparent(4);
    ReadRowProviderImp provider(new CountingIterator(5, 9, calls), &gray);
    EXPECT_TRUE(provider.isValid());
    EXPECT_EQ(provider.size(), Size(9, 5));
    // The iterator reports 9 bytes; the provider answers 16, so buffers must be sized from the
    // provider and not from the iterator.
    EXPECT_EQ(provider.bytesPerRow(), 16);
    ASSERT_NE(provider.dataModel(), &gray) << "a clone";
    EXPECT_EQ(provider.dataModel()->pixelType(), DataModelAttributes::kGray);
    EXPECT_TRUE(dynamic_cast<const RgbGrayModel&>(*provider.dataModel()).isTransparent(4));
    EXPECT_FALSE(provider.hasSpans());
    // Without spans the whole row still counts as one, from 0 with length 9.
    EXPECT_EQ(provider.numSpans(), 1);
    int start = -1, length = -1;
    EXPECT_TRUE(provider.getNextSpan(start, length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 9);
}

TEST(ReadRowProviderImp, WithoutIteratorIsNotValid)
{
    const BitonalModel bitonal;
    ReadRowProviderImp provider(nullptr, &bitonal);
    EXPECT_FALSE(provider.isValid());
    EXPECT_EQ(provider.rowsRemaining(), 0);
    DataBuffer buffer(8);
    // With no iterator to ask, the call must simply return.
    provider.getNextRow(buffer);
}
