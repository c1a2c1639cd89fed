// Type B profiles and the model that reads a DEM file's records in order, caches its
// profiles, works out the elevation grid and writes DEM files.

#include "formats/geospatial/dem/dem_record_model.h"

#include "formats/geospatial/dem/dem_fields_p.h"
#include "formats/geospatial/dem/dem_record_file_p.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

using namespace DemFields;

namespace {

// Four 6-character integers and five 24-character reals come before the elevations: 4 × 6 + 5 × 24
// = 144. The first record therefore has room for 146 elevations, (1020 − 144) / 6, and each
// further record for 170; the last four characters of a record stay unused.
constexpr int kFirstElementOffset = 144;
constexpr int kElementWidth = 6;
// An element starting beyond this offset goes to the next block.
constexpr int kLastElementOffset = 1014;
// Both are read as void, but only the first is written, so a -9999 comes out of save() as -32767.
constexpr int32_t kVoidValues[] = {-32767, -9999};
constexpr int32_t kVoidWritten = -32767;

bool isVoidValue(int32_t value)
{
    return value == kVoidValues[0] || value == kVoidValues[1];
}

// The integer stored for an elevation; values no I6 field can hold come out too wide.
// Rounded to the nearest: an elevation read as a stored integer times a z resolution such
// as 0.1 lands a float's rounding below or above it, and a stored 7 must go back as 7.
int64_t storedValue(float z, float localDatum, float zResolution)
{
    // The exact comparison holds because read() assigns the marker itself and does no arithmetic
    // on it.
    if (z == kDemVoid)
        return kVoidWritten;
    // With datum 100 and resolution 0.1, the float nearest 100.7 gives about 6.99997, which rounds
    // to 7 where a plain cast would give 6.
    const double v = std::round((double(z) - localDatum) / zResolution);
    // A zero resolution gives an infinity or NaN, and casting either to an integer is undefined,
    // so these take the too-wide value as well.
    return std::isfinite(v) && std::fabs(v) < 1e12 ? int64_t(v) : int64_t(1e12);
}

bool isGeographicSeconds(const DemHeaderRecord* header)
{
    return header && header->referenceSystem() == DemHeaderRecord::kGeographic &&
           header->planimetricUnits() == DemHeaderRecord::kArcSeconds;
}

// Formats with a single conversion ignore b. Two of the largest doubles at %.2f take about 625
// characters, so the buffer holds them.
std::string printedRecord(const char* format, double a, double b = 0)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

}  // namespace

// The file must stand at the profile's first record; after a successful read it stands behind the
// last one, where the next profile starts. m_valid is set only once every elevation is in, so any
// early return leaves the profile invalid, though its header fields may already have changed.
bool DemProfile::read(DemRecordFile& file, const DemHeaderRecord& header)
{
    m_valid = false;
    m_elevations.clear();
    const int64_t recordStart = file.tell();
    char record[DemRecordFile::kRecordBytes];
    // Characters of the record the file holds: a field past them was cut off (with the
    // file, or by a line break), and blanks in its place would read as an elevation of 0.
    // Fields of a record shortened at a line break end with their digits, so a whole
    // record holds every field its profile needs.
    size_t held = file.readRecord(record);
    if (held < size_t(kFirstElementOffset))
        return false;
    m_rowId = readInt(field(record, 0, 6));
    m_columnId = readInt(field(record, 6, 6));
    m_rows = readInt(field(record, 12, 6));
    m_columns = readInt(field(record, 18, 6));
    m_firstX = readReal(field(record, 24, 24));
    m_firstY = readReal(field(record, 48, 24));
    m_localDatum = float(readReal(field(record, 72, 24)));
    m_minimum = float(readReal(field(record, 96, 24)));
    m_maximum = float(readReal(field(record, 120, 24)));

    // Every elevation takes at least one character of the file: a count the rest of the
    // file cannot hold is damage, refused before anything is allocated for it.
    const int64_t count = int64_t(m_rows) * m_columns;
    const int64_t fileSize = file.size();
    // The product is taken in 64 bits because two six-digit counts can reach about 10^12. A count
    // of 0 passes and gives a valid profile without elevations.
    if (m_rows < 0 || m_columns < 0 || fileSize < 0 || count > fileSize - recordStart)
        return false;
    try {
        m_elevations.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const float zResolution = header.zResolution();
    int offset = kFirstElementOffset;
    for (int64_t k = 0; k < count; ++k) {
        // Checked only when another element is due, so a profile that exactly fills its record
        // does not consume the next profile's. Element 146, counted from 0, is the first to get
        // here: 144 + 146 × 6 = 1020.
        if (offset > kLastElementOffset) {
            held = file.readRecord(record);
            offset = 0;
        }
        // The whole field must be held: in a record cut to 200 characters the element at offset
        // 198 would need 204, and the profile is refused. This also catches a file that ends
        // early, where held is 0.
        if (size_t(offset) + kElementWidth > held) {
            m_elevations.clear();
            m_elevations.shrink_to_fit();
            return false;
        }
        const int32_t value = readInt(field(record, offset, kElementWidth));
        // A stored 125 with resolution 0.1 and datum 100 becomes 112.5. Voids skip the scaling so
        // that they stay equal to kDemVoid.
        m_elevations[size_t(k)] = isVoidValue(value) ? kDemVoid : float(value) * zResolution + m_localDatum;
        offset += kElementWidth;
    }
    m_valid = true;
    resetCursor();
    return true;
}

// Lays the fields out at the offsets read() expects, turning each elevation back into its stored
// integer with the same datum and the header's z resolution.
bool DemProfile::write(DemRecordFile& file, const DemHeaderRecord& header) const
{
    char record[DemRecordFile::kRecordBytes];
    std::memset(record, ' ', sizeof record);
    writeInt(record, 0, 6, m_rowId);
    writeInt(record, 6, 6, m_columnId);
    writeInt(record, 12, 6, m_rows);
    writeInt(record, 18, 6, m_columns);
    writeReal(record, 24, 24, 15, 'D', m_firstX);
    writeReal(record, 48, 24, 15, 'D', m_firstY);
    writeReal(record, 72, 24, 15, 'D', m_localDatum);
    writeReal(record, 96, 24, 15, 'D', m_minimum);
    writeReal(record, 120, 24, 15, 'D', m_maximum);
    int offset = kFirstElementOffset;
    // True while record holds something not yet written. It starts true so that a profile without
    // elevations still gets its header record.
    bool pending = true;
    for (float z : m_elevations) {
        if (!pending) {
            // Blanked so that a partly filled last record does not repeat digits of the one
            // before.
            std::memset(record, ' ', sizeof record);
            offset = 0;
            pending = true;
        }
        writeInt(record, offset, 6, storedValue(z, m_localDatum, header.zResolution()));
        // The element at 1008 leaves room for one more at 1014; after that one the record is full
        // and goes out.
        if (offset + 6 < 1020) {
            offset += 6;
        } else {
            if (!file.write(record, sizeof record))
                return false;
            pending = false;
        }
    }
    // With exactly 146 elevations the only record is already written; a blank one after it would
    // be read as the start of the next profile.
    return !pending || file.write(record, sizeof record);
}

float DemProfile::elevation(int64_t k) const
{
    return k >= 0 && k < elevationCount() ? m_elevations[size_t(k)] : kDemVoid;
}

// Elements lie on a straight line from the first coordinate: with steps of 0 and 30, element 3 has
// the same x and a y 90 higher. The steps come from the model's header, so the profile must not
// outlive its model.
void DemProfile::position(int64_t k, double& x, double& y) const
{
    const DemHeaderRecord* header = m_model ? m_model->header() : nullptr;
    if (k < 0 || k >= elevationCount() || !header) {
        x = y = kDemNoCoordinate;
        return;
    }
    x = m_firstX + double(k) * header->stepX();
    y = m_firstY + double(k) * header->stepY();
}

bool DemProfile::nextElement()
{
    // The cursor is parked at the count, so further calls keep answering false. An empty profile
    // ends on the first call, as -1 + 1 is already its count of 0.
    if (m_cursor + 1 >= elevationCount()) {
        m_cursor = elevationCount();
        m_currentX = m_currentY = kDemNoCoordinate;
        m_currentZ = kDemVoid;
        return false;
    }
    ++m_cursor;
    position(m_cursor, m_currentX, m_currentY);
    m_currentZ = elevation(m_cursor);
    return true;
}

std::string DemProfile::toText(bool withElevations) const
{
    if (!m_valid)
        return "DEM Profile is not valid";
    const DemHeaderRecord* header = m_model ? m_model->header() : nullptr;
    char line[256];
    std::snprintf(line, sizeof line, "Profile: row %d, col %d\nNumber of: rows %d, cols %d\n", m_rowId,
                  m_columnId, m_rows, m_columns);
    std::string text = line;
    text += "First coord: ";
    if (isGeographicSeconds(header))
        text += DemAngle::fromArcSeconds(m_firstX).toText() + " lon   " + DemAngle::fromArcSeconds(m_firstY).toText() +
                " lat\n";
    else
        text += printedRecord("%.2f   %.2f\n", m_firstX, m_firstY);
    text += printedRecord("Local datum elevation: %.2f\n", m_localDatum);
    text += printedRecord("Min. elevation: %.2f\n", m_minimum);
    text += printedRecord("Max. elevation: %.2f\n", m_maximum);
    if (withElevations) {
        text += "Elevations:\n";
        // Without a header the number in parentheses is simply the rounded height above the local
        // datum.
        const float zResolution = header ? header->zResolution() : 1.0f;
        for (float z : m_elevations) {
            if (z == kDemVoid) {
                text += "VOID (no data)  ";
                continue;
            }
            std::snprintf(line, sizeof line, "%.2f (%lld)  ", double(z),
                          static_cast<long long>(storedValue(z, m_localDatum, zResolution)));
            text += line;
        }
        text += "\n";
    }
    return text;
}

// A new model has a header but is not valid, so save() writes that header and no profiles. After
// close() the header is null and save() refuses.
DemRecordModel::DemRecordModel() : m_header(std::make_unique<DemHeaderRecord>()) {}

DemRecordModel::~DemRecordModel()
{
    close();
}

bool DemRecordModel::open(const std::string& path, bool useHandle)
{
    // Whatever was open goes first, so profile pointers handed out earlier are dead even if this
    // open fails.
    close();
    if (useHandle) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return false;
        m_file = std::make_unique<DemRecordFile>(descriptor, true);
    } else {
        // The "e" is the glibc flag for close-on-exec, matching O_CLOEXEC above.
        FILE* stream = std::fopen(path.c_str(), "re");
        if (!stream)
            return false;
        m_file = std::make_unique<DemRecordFile>(stream, true);
    }
    if (!readHeader()) {
        close();
        return false;
    }
    return true;
}

bool DemRecordModel::attach(int descriptor)
{
    close();
    if (descriptor < 0)
        return false;
    m_file = std::make_unique<DemRecordFile>(descriptor, false);
    // Reading starts at the caller's current offset, so a DEM may follow other data. lseek answers
    // -1 where seeking is impossible, and that becomes 0.
    m_file->seek(std::max<int64_t>(0, ::lseek(descriptor, 0, SEEK_CUR)));
    if (!readHeader()) {
        close();
        return false;
    }
    return true;
}

// Works like the descriptor overload, but reading moves the caller's stream, since each refill of
// the window seeks it.
bool DemRecordModel::attach(FILE* stream)
{
    close();
    if (!stream)
        return false;
    m_file = std::make_unique<DemRecordFile>(stream, false);
    m_file->seek(std::max<int64_t>(0, ftello(stream)));
    if (!readHeader()) {
        close();
        return false;
    }
    return true;
}

// Frees the profiles, and with them every pointer profile() returned. The grid's span and origin
// keep old values, which m_gridComputed shields from use.
void DemRecordModel::close()
{
    m_file.reset();
    m_profiles.clear();
    m_profiles.shrink_to_fit();
    m_cacheMade = false;
    m_header.reset();
    m_valid = false;
    m_cursor = 0;
    m_gridComputed = false;
    m_starts.clear();
}

bool DemRecordModel::readHeader()
{
    m_header = std::make_unique<DemHeaderRecord>();
    m_valid = false;
    if (!m_file || !m_file->isOpen())
        return false;
    char record[DemRecordFile::kRecordBytes];
    // An empty file stops at readRecord's 0; a shortened header record goes to parse() padded with
    // blanks.
    if (!m_file->readRecord(record) || !m_header->parse(record))
        return false;
    // Code 1 announces an accuracy record at the end of the file. Fetching it leaves the position
    // behind the header, where the first profile begins. If it cannot be read, the flag is cleared
    // so that save() writes none.
    if (m_header->accuracyCode() == 1) {
        char accuracy[DemRecordFile::kRecordBytes];
        if (m_file->readTrailerRecord(accuracy))
            m_header->parseAccuracy(accuracy);
        else
            m_header->setHasAccuracy(false);
    }
    m_header->setValid(true);
    m_valid = true;
    return true;
}

int64_t DemRecordModel::numProfiles() const
{
    // The signs are tested one by one because two negative counts would multiply to a positive
    // one.
    if (!m_valid || !m_header || m_header->rows() < 0 || m_header->columns() < 0)
        return 0;
    return m_header->profileCount();
}

// Must first run while the file still stands right behind the header, since tell() is taken as the
// start of the profiles; profile() calls it before reading any. The slots start out null and are
// filled by profile().
bool DemRecordModel::ensureCache()
{
    if (m_cacheMade)
        return true;
    // Every profile takes at least one character of what follows the header.
    const int64_t count = numProfiles();
    const int64_t rest = m_file ? m_file->size() - m_file->tell() : -1;
    // A header claiming a million profiles with 50000 bytes left is refused before the slots are
    // allocated. Without a file, rest is -1 and even a count of 0 fails.
    if (count > rest || count > INT32_MAX)
        return false;
    try {
        m_profiles.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_cacheMade = true;
    return true;
}

DemProfile* DemRecordModel::profile(int64_t i)
{
    if (!m_valid || i < 0 || i >= numProfiles() || !ensureCache())
        return nullptr;
    // Profiles take a varying number of records, so where one starts is known only after those
    // before it are read. Asking for profile 5 with 0 to 2 cached reads 3, 4 and 5.
    for (int64_t j = 0; j <= i; ++j) {
        auto& slot = m_profiles[size_t(j)];
        if (slot)
            continue;
        auto read = std::make_unique<DemProfile>(this);
        if (!read->read(*m_file, *m_header))
            return nullptr;
        slot = std::move(read);
    }
    return m_profiles[size_t(i)].get();
}

bool DemRecordModel::nextProfile()
{
    if (!m_valid || m_cursor >= numProfiles())
        return false;
    // Read before the cursor moves, so a failure leaves the cursor where it was.
    if (!profile(m_cursor))
        return false;
    ++m_cursor;
    return true;
}

// Reads and caches every profile, because the lowest first elevation and the longest reach are
// known only after the last one.
bool DemRecordModel::computeGrid()
{
    const int64_t count = numProfiles();
    const double step = m_header ? m_header->yResolution() : 0;
    // Written as !(step > 0) so that a NaN resolution is turned down too; step is the divisor
    // below.
    if (count < 1 || count > INT32_MAX || !(step > 0) || !std::isfinite(step))
        return false;
    const int64_t cursor = m_cursor;
    m_cursor = 0;
    double lowest = 0;
    for (int64_t k = 0; k < count; ++k) {
        const DemProfile* p = profile(k);
        if (!p || !p->isValid()) {
            m_cursor = cursor;
            return false;
        }
        lowest = k == 0 ? p->firstY() : std::min(lowest, p->firstY());
    }
    m_cursor = cursor;
    // Starts and span from the one base the iterators use too: the lowest first elevation.
    std::vector<int64_t> starts(static_cast<size_t>(count));
    int64_t span = 0;
    for (int64_t k = 0; k < count; ++k) {
        const DemProfile* p = m_profiles[size_t(k)].get();
        // With lowest 1000 and step 30, a profile whose first y is 1090 starts at cell 3.
        const double start = std::trunc((p->firstY() - lowest) / step);
        // The negated form also rejects NaN, and the upper bound keeps the conversion to an
        // integer defined.
        if (!(start >= 0 && start < double(INT32_MAX)))
            return false;
        starts[size_t(k)] = int64_t(start);
        // The span reaches the farthest profile end: a start of 3 with 10 elevations needs 13
        // cells.
        span = std::max(span, starts[size_t(k)] + p->elevationCount());
    }
    // A row of 32-bit cells must be addressable in bytes.
    if (span < 1 || span > INT32_MAX / 4)
        return false;
    // Members are set only after every check has passed, so a failed attempt leaves no partial
    // grid behind.
    m_starts = std::move(starts);
    m_rowSpan = int32_t(span);
    m_profileCount = int32_t(count);
    m_originX = m_profiles[0]->firstX();
    m_originY = lowest;
    m_gridComputed = true;
    return true;
}

void DemRecordModel::gridSize(int32_t& rowSpan, int32_t& profileCount)
{
    // The first call reads all profiles and later ones answer from the stored result; a failed
    // computation is tried again on each call.
    if (!m_valid || (!m_gridComputed && !computeGrid())) {
        rowSpan = profileCount = -1;
        return;
    }
    rowSpan = m_rowSpan;
    profileCount = m_profileCount;
}

int64_t DemRecordModel::profileStart(int64_t i) const
{
    return i >= 0 && size_t(i) < m_starts.size() ? m_starts[size_t(i)] : 0;
}

void DemRecordModel::geoExtent(double& originX, double& originY, double& width, double& height)
{
    int32_t span = 0;
    int32_t profiles = 0;
    gridSize(span, profiles);
    if (span < 0) {
        originX = originY = width = height = kDemNoCoordinate;
        return;
    }
    originX = m_originX;
    originY = m_originY;
    // Profiles and elevations count as whole cells, not as the gaps between them: 10 profiles at a
    // resolution of 30 are 300 wide.
    width = m_header->xResolution() * profiles;
    height = m_header->yResolution() * span;
}

bool DemRecordModel::save(const std::string& path, bool useHandle)
{
    if (!m_header)
        return false;
    // Each early return below closes the file through this pointer; what was written by then stays
    // on disk.
    std::unique_ptr<DemRecordFile> out;
    if (useHandle) {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return false;
        out = std::make_unique<DemRecordFile>(descriptor, true);
    } else {
        FILE* stream = std::fopen(path.c_str(), "we");
        if (!stream)
            return false;
        out = std::make_unique<DemRecordFile>(stream, true);
    }
    char record[DemRecordFile::kRecordBytes];
    m_header->format(record);
    if (!out->write(record, sizeof record))
        return false;
    const int64_t count = numProfiles();
    for (int64_t i = 0; i < count; ++i) {
        // Profiles not cached yet are read from the model's own file here, just before they are
        // written.
        const DemProfile* p = profile(i);
        if (!p || !p->write(*out, *m_header))
            return false;
    }
    // The accuracy record must come last, as readHeader() looks for it at the end of the file.
    if (m_header->hasAccuracy()) {
        m_header->formatAccuracy(record);
        if (!out->write(record, sizeof record))
            return false;
    }
    out->close();
    return true;
}
