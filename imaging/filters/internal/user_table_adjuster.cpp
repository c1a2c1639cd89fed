/*
 * Applies a caller's 256-level table inside the range, with 0 below it and 255 from its high end
 * up. The caller's table is kept apart from the effective one, so a range change can rebuild
 * without losing entries.
 */
#include "imaging/filters/internal/tonal_adjust.h"

#include <cstring>

namespace InternalFilters {

UserTableAdjuster::UserTableAdjuster()
{
    for (int i = 0; i < 256; ++i)
        m_userTable[i] = static_cast<unsigned char>(i);
    rebuild();
}

UserTableAdjuster::UserTableAdjuster(const UserTableAdjuster& other) = default;

bool UserTableAdjuster::hasAdjustment() const
{
    for (int i = 0; i < 256; ++i)
        if (m_userTable[i] != i)
            return true;
    return !isFullRange();
}

PixaFilters::ColorAdjustInterface* UserTableAdjuster::clone() const
{
    return new UserTableAdjuster(*this);
}

void UserTableAdjuster::setTable(const unsigned char* table)
{
    if (!table)
        return;
    std::memcpy(m_userTable, table, sizeof m_userTable);
    rebuild();
}

void UserTableAdjuster::rebuild()
{
    // For a range of 50 to 200, level 49 gives 0, level 199 its table entry and level 200 gives
    // 255.
    for (int v = 0; v < 256; ++v)
        m_table[v] = v < m_low ? 0 : v < m_high ? m_userTable[v] : 255;
}

}  // namespace InternalFilters
