/*
 * Computes where a subblock lies in the pipelined order from the band sizes alone, without
 * building the order. The constructor tabulates rows, subblocks across and row widths per band and
 * level; positionOf then counts the subblocks that go before the one asked for. Full subblock rows
 * of all levels are interleaved first, and the part rows at the bands' bottoms follow, band by
 * band.
 */
#pragma once
// The pipelined order of MG3 subblocks as its description gives the position of a
// subblock, written out apart from the decoder's order map: the forge lays pipelined
// Planesets out with it, and the order map's tests compare against it.

#include <cstdint>
#include <vector>

namespace PixaTest {

class PipelineOrderSteps {
public:
    // Subblocks of size S over an image of width × height with the given levels.
    PipelineOrderSteps(int64_t size, int levels, int64_t height, int64_t width)
        : m_size(size), m_levels(levels), m_rows(size_t(4 * levels + 1)), m_across(size_t(4 * levels + 1)),
          m_rowWidth(size_t(levels + 1)), m_partialStart(size_t(4 * levels + 1))
    {
        // Rounds up, with 0 for an empty band: at size 64, 65 samples take 2 subblocks.
        const auto blocks = [&](int64_t samples) { return samples > 0 ? (samples - 1) / size + 1 : 0; };
        if (levels == 0) {
            m_rows[0] = height;
            m_across[0] = blocks(width);
            return;
        }
        // From the finest level, whose size is the image's, to the coarsest.
        int64_t w = width;
        int64_t h = height;
        for (int i = levels; i >= 1; --i) {
            // m_rows counts samples while m_across counts subblocks. The low half takes the odd
            // row: h = 5 gives 3 and 2.
            m_rows[size_t(4 * i - 3)] = m_rows[size_t(4 * i - 2)] = (h + 1) >> 1;
            m_rows[size_t(4 * i - 1)] = m_rows[size_t(4 * i)] = h >> 1;
            m_across[size_t(4 * i - 3)] = m_across[size_t(4 * i - 1)] = blocks((w + 1) >> 1);
            m_across[size_t(4 * i - 2)] = m_across[size_t(4 * i)] = blocks(w >> 1);
            w = (w + 1) >> 1;
            h = (h + 1) >> 1;
        }
        m_rows[0] = m_rows[1];
        m_across[0] = m_across[1];
        for (int i = 1; i <= levels; ++i)
            m_rowWidth[size_t(i)] = m_across[size_t(4 * i - 3)] + m_across[size_t(4 * i - 2)] +
                                    m_across[size_t(4 * i - 1)] + m_across[size_t(4 * i)] + (i == 1 ? m_across[0] : 0);
        int64_t partial = 0;
        for (size_t s = 0; s < m_rows.size(); ++s) {
            m_fullCount += m_rows[s] / size * m_across[s];
            m_partialStart[s] = partial;
            if (m_rows[s] % size != 0)
                partial += m_across[s];
        }
    }

    int64_t positionOf(int s, int64_t r, int64_t c) const
    {
        const int64_t S = m_size;
        if (m_levels == 0)
            return r * m_across[0] + c;
        // A part row. With size 4, one level and an 8 x 10 image, each band has 5 rows and 1
        // subblock across, so band 2, row 1 is at 5 + 2 + 0 = 7.
        if (r >= m_rows[size_t(s)] / S)
            return m_fullCount + m_partialStart[size_t(s)] + c;
        // Bands 1-4 give level 1 and 5-8 level 2; band 0 joins level 1 with d = 0.
        const int i = s > 0 ? (s + 3) >> 2 : 1;
        const int d = s - 4 * (i - 1);
        const auto across = [&](int band) { return m_across[size_t(band)]; };
        const auto rows = [&](int band) { return m_rows[size_t(band)]; };
        int64_t p = r * m_rowWidth[size_t(i)] + c;
        if (i == 1 && d > 0)
            p += across(0);
        if (d >= 2)
            p += across(4 * i - 3);
        if (d >= 3)
            p += across(4 * i - 2);
        if (d == 4)
            p += across(4 * i - 1);
        // The subblock's last sample row; the high-row bands wait for one more low row where there
        // is one.
        int64_t n = (r + 1) * S - 1;
        if (d >= 3 && (r + 1) * S < rows(s - 2))
            n = (r + 1) * S;
        int64_t g = n;
        // Adds the finer rows that go first. With size 4, two levels and a 16 x 16 image, band 0
        // starts at n = 3; g = 9 is capped at 8, so 2 rows of 8 subblocks precede it: position 16.
        for (int j = i + 1; j <= m_levels; ++j) {
            g = 2 * g + 3;
            if (g > rows(4 * j - 3))
                g = rows(4 * j - 3);
            p += g / S * m_rowWidth[size_t(j)];
            // On an exact boundary the high-row bands have not completed this row, or end in a
            // part row counted elsewhere.
            if (g % S == 0 && (g < rows(4 * j - 3) || rows(4 * j - 1) < rows(4 * j - 3)))
                p -= across(4 * j - 1) + across(4 * j);
        }
        int64_t m = n;
        // Coarser levels run the relation backwards; below 3 no coarser row has been completed.
        for (int j = i - 1; j >= 1; --j) {
            if (m < 3)
                break;
            m = (m - 3) >> 1;
            p += (m + 1) / S * m_rowWidth[size_t(j)];
            if ((m + 1) % S == 0)
                p -= across(4 * j) + across(4 * j - 1);
        }
        return p;
    }

private:
    int64_t m_size;
    int m_levels;
    std::vector<int64_t> m_rows;
    std::vector<int64_t> m_across;
    std::vector<int64_t> m_rowWidth;
    std::vector<int64_t> m_partialStart;
    int64_t m_fullCount = 0;
};

}  // namespace PixaTest
