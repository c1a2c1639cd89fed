/*
 * Writes, prints and checks a file's four version bytes.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_file_version.h"

#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdio>

namespace Nimbrel {

void Mg3FileVersion::reset()
{
    *this = Mg3FileVersion(3, 0, 26, 'q');
}

int32_t Mg3FileVersion::write(KernelStream& stream) const
{
    const uint8_t bytes[8] = {'m', 's', 'i', 'd', m_major, m_minor, m_revision, uint8_t(m_letter)};
    return stream.write(bytes, 8) == 8 ? Mg3Status::kSuccess : Mg3Status::kWriteFailure;
}

std::string Mg3FileVersion::toString() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%c", m_major, m_minor, m_revision, m_letter);
    return text;
}

bool Mg3FileVersion::isSupported() const
{
    if (*this == Mg3FileVersion())
        return true;
    // The major byte is not compared. As signed values, letter bytes from 128 up are negative and
    // pass like those up to 'q'; 'r' with revision 26 is refused.
    return m_minor == 0 && m_revision == 26 && static_cast<signed char>(m_letter) <= 'q';
}

}  // namespace Nimbrel
