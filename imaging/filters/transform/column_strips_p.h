#pragma once
// The streaming vertical shear's memory of past input rows. A column that reads d rows
// back needs only its last d + 1 samples, so a window of whole rows holds about twice
// what is ever read again: the columns far from the shear's pivot need every row, those
// near it hardly any. The window is therefore cut into strips of neighbouring columns,
// each a ring of its own that reaches back only as far as its own columns read, and
// never further than the input has rows. A strip's rows are short, so the rows one output
// row reads lie close together.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pixa {

class ColumnStripWindow {
public:
    struct Strip {
        int32_t first = 0;   // its first column
        int32_t width = 0;   // columns
        int32_t length = 0;  // rows of its ring: the furthest any of its columns reads back, plus 1
        int32_t stored = 0;  // rows of its own: length, or the input's rows when fewer
        int32_t head = 0;    // the ring position of the oldest row
        int32_t reads = 0;   // rows a column of it reads, counted from the oldest: 1 + the largest local
        unsigned char* storage = nullptr;
        // Twice the ring, positions p and p + length alike, so that the rows from the
        // oldest on are one run whatever the head.
        std::vector<const unsigned char*> rows;
    };

    ColumnStripWindow() = default;
    ~ColumnStripWindow();
    ColumnStripWindow(const ColumnStripWindow&) = delete;
    ColumnStripWindow& operator=(const ColumnStripWindow&) = delete;

    // back[x]: how many rows before the newest column x reads (0 .. columns). Strips of
    // stripColumns columns (the last may be narrower); inputRows caps what a strip keeps.
    // Every row shows fill until the first newest row is given. Throws std::bad_alloc.
    void setSize(const int32_t* back, int columns, int pixelBytes, int inputRows, int stripColumns,
                 const unsigned char* fill);

    int count() const { return int(m_strips.size()); }
    const Strip& strip(int i) const { return m_strips[size_t(i)]; }
    // The rows of strip i, oldest first, until the next scroll: row r holds the strip's
    // columns from its first at pixel 0. Column x of the strip reads row local(x).
    const void* const* rows(int i) const
    {
        const Strip& s = m_strips[size_t(i)];
        return reinterpret_cast<const void* const*>(s.rows.data() + s.head);
    }
    const int32_t* local() const { return m_local.data(); }
    // Whether every row strip i's columns read now shows fill.
    bool readsOnlyFill(int i) const;

    // The newest row of every strip becomes the full row given (its columns copied into
    // the strips), or the fill row when row is null. A strip's part of the row that is
    // all fill is not copied: the strip shows the fill row instead.
    void setNewest(const unsigned char* row);
    // The oldest row of every strip becomes its newest, to be given by setNewest.
    void scroll();
    // The bytes of rows the strips keep.
    size_t storedBytes() const { return m_blockBytes; }

private:
    void release();
    void show(Strip& s, int position, const unsigned char* row);

    std::vector<Strip> m_strips;
    std::vector<int32_t> m_local;
    const unsigned char* m_fill = nullptr;
    int32_t m_pixelBytes = 1;
    unsigned char* m_block = nullptr;
    size_t m_blockBytes = 0;
    size_t m_mappedBytes = 0;
};

}  // namespace Pixa
