/*
 * Builds, compares and serialises a keyed block of metadata values held as rows. The constructors
 * that take a key all end in the four-argument one, which checks the shape before it allocates the
 * rows. write and read walk the same fields in the same order: row count, each row's length and
 * values, key, dimensionality, dimensions. A change to one needs the matching change in the other.
 */
#include "mrsid/kit/metadata_element.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"

namespace Nimbrel {

namespace {

[[noreturn]] void throwShape(uint32_t index)
{
    throw InvalidArgumentException(MessageCatalogue::getText(makeStatus(1, index)));
}

}  // namespace

MetadataElement::MetadataElement(const char* key) : MetadataElement(key, 1, 1, 1) {}

MetadataElement::MetadataElement(const char* key, int32_t count)
    : MetadataElement(key, 2, count, 1)
{
}

MetadataElement::MetadataElement(const char* key, int32_t width, int32_t height)
    : MetadataElement(key, 3, width, height)
{
}

MetadataElement::MetadataElement(const char* key, int32_t dimensionality, int32_t width,
                                 int32_t height)
    : m_key(key ? key : ""), m_dimensionality(dimensionality), m_dimensions(width, height)
{
    // Must come before buildRows: the check refuses zero and negative sizes, which the casts to
    // size_t there would turn into huge counts.
    checkDimensionality(dimensionality, width, height);
    buildRows();
}

void MetadataElement::buildRows()
{
    m_rows.assign(static_cast<size_t>(m_dimensions.getHeight()),
                  Row(static_cast<size_t>(m_dimensions.getWidth())));
}

void MetadataElement::checkDimensionality(int32_t dimensionality, int32_t width, int32_t height)
{
    switch (dimensionality) {
    case 1:
        if (width != 1 || height != 1)
            throwShape(402);
        return;
    case 2:
        // An array of one is refused: a count of 1 arrives here as width 1 and throws 403. A
        // single value has to use dimensionality 1.
        if (width <= 1 || height != 1)
            throwShape(403);
        return;
    case 3:
        if (width <= 1 || height <= 1)
            throwShape(404);
        return;
    default:
        throwShape(405);
    }
}

bool MetadataElement::operator==(const MetadataElement& other) const
{
    // Empty values equal nothing, so an element whose values are still unset does not equal its
    // own copy.
    return m_rows == other.m_rows && m_key == other.m_key &&
           m_dimensionality == other.m_dimensionality && m_dimensions == other.m_dimensions;
}

std::ostream& MetadataElement::write(std::ostream& out, ByteOrder order) const
{
    writeValue(static_cast<int32_t>(m_rows.size()), out, order);
    for (const Row& row : m_rows) {
        writeValue(static_cast<int32_t>(row.size()), out, order);
        for (const MetadataValue& value : row)
            value.write(out, order);
    }
    // The key's length is big-endian whatever the order argument says.
    writeMetadataText(out, m_key);
    writeValue(static_cast<signed char>(m_dimensionality), out, order);
    return m_dimensions.write(out, order);
}

// The counts come from the stream: the rows grow with the values actually read, so a
// count the stream cannot back ends in a short read, not in a huge allocation.
std::istream& MetadataElement::read(std::istream& in, ByteOrder order)
{
    const auto rowCount = readValue<uint32_t>(in, "", order);
    m_rows.clear();
    for (uint32_t r = 0; r < rowCount; ++r) {
        const auto valueCount = readValue<uint32_t>(in, "", order);
        m_rows.emplace_back();
        Row& row = m_rows.back();
        // Shared by the whole row: an unknown type code leaves it unchanged, so that entry repeats
        // the one before it.
        MetadataValue scratch;
        for (uint32_t v = 0; v < valueCount; ++v) {
            scratch.read(in, order);
            row.push_back(scratch);
        }
    }
    m_key = readMetadataText(in);
    m_dimensionality = readValue<signed char>(in, "", order);
    m_dimensions.read(in, order);
    return in;
}

}  // namespace Nimbrel
