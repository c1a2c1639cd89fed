// The stand-in's views over the test container (ncsecw.h).
#include "host/ncsecw/ncsecw.h"

#include "host/ncsecw/ncs_faults_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

using hosttest::NcsCall;

// fd stays -1 until a file is open, so destroy can take a view whose opening failed at any step.
struct NCSFileView {
    int fd = -1;
    NCSFileInfo info{};
    // The selection: bands, region and output size; none until one is set.
    bool selected = false;
    std::vector<uint32_t> bands;
    uint32_t firstColumn = 0;
    uint32_t firstRow = 0;
    uint32_t regionColumns = 0;
    uint32_t regionRows = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Counts output lines, not source rows; it moves on only after a line was read in full.
    uint32_t nextLine = 0;
    // The source column of every output pixel, relative to the region, and one source
    // row of one band over the region.
    std::vector<uint32_t> columns;
    std::vector<uint8_t> sourceRow;
};

namespace {

constexpr char kMagic[8] = {'N', 'C', 'S', 'T', 'E', 'S', 'T', '1'};
// The 8 bytes of magic and 44 of fields (4 + 4 + 2 + 2 + four doubles of 8); the first row starts
// at this offset.
constexpr int64_t kHeaderBytes = 52;

// Reads count bytes at offset; false when the file holds fewer.
bool readAt(int fd, int64_t offset, void* buffer, size_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        // pread takes its own offset and leaves the descriptor's position alone. It may return
        // fewer bytes than asked, so the loop goes on from done; an interrupted call is repeated,
        // and 0 (end of file) or another error ends the loop.
        const ssize_t n = ::pread(fd, out + done, count - done, off_t(offset + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // Bytes of a read that fell short are counted too.
    ncsecw::bytesRead(int64_t(done));
    return done == count;
}

// Works from the last byte down, so the result doesn't depend on the machine's byte order: the
// bytes 34 12 (hex) give 0x1234. count may be at most 8.
uint64_t littleEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

double doubleAt(const uint8_t* bytes)
{
    return std::bit_cast<double>(littleEndian(bytes, 8));
}

// The header after the magic, checked against the file's size.
NCSError readInfo(int fd, int64_t fileSize, NCSFileInfo& info)
{
    // The magic is not in this buffer, so each index below is the file offset less 8: the height
    // at file offset 12 is at header + 4.
    uint8_t header[kHeaderBytes - sizeof kMagic];
    if (!readAt(fd, sizeof kMagic, header, sizeof header))
        return NCS_FILE_INVALID;
    info.width = uint32_t(littleEndian(header, 4));
    info.height = uint32_t(littleEndian(header + 4, 4));
    info.bands = uint16_t(littleEndian(header + 8, 2));
    info.cellSizeUnits = uint16_t(littleEndian(header + 10, 2));
    info.cellIncrementX = doubleAt(header + 12);
    info.cellIncrementY = doubleAt(header + 20);
    info.originX = doubleAt(header + 28);
    info.originY = doubleAt(header + 36);
    if (info.width == 0 || info.height == 0 || info.bands == 0)
        return NCS_FILE_INVALID;
    // At most 2^32 x 2^32 x 2^16 samples: the product is taken in 128 bits.
    const auto samples = static_cast<unsigned __int128>(info.width) * info.height * info.bands;
    // openContainer has already refused files shorter than the header. Without that the difference
    // could be negative and turn into a huge unsigned number that lets any size through.
    if (samples > static_cast<unsigned __int128>(fileSize - kHeaderBytes))
        return NCS_FILE_INVALID;
    return NCS_SUCCESS;
}

// On failure the descriptor may still be open in view; the caller must pass the view to destroy.
NCSError openContainer(const char* path, NCSFileView& view)
{
    // Not blocking: a pipe or a device at the path must not hold the open up.
    view.fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (view.fd < 0)
        return NCS_FILE_OPEN_FAILED;
    struct stat status {};
    // The descriptor is checked rather than the path, so the file tested is the one that will be
    // read.
    if (::fstat(view.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return NCS_FILE_OPEN_FAILED;
    char magic[sizeof kMagic];
    // The order matters: the size test comes first, and readInfo runs only once the magic matches.
    if (status.st_size < kHeaderBytes || !readAt(view.fd, 0, magic, sizeof magic) ||
        std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return NCS_FILE_INVALID;
    return readInfo(view.fd, int64_t(status.st_size), view.info);
}

void destroy(NCSFileView* view)
{
    if (view->fd >= 0)
        ::close(view->fd);
    delete view;
}

// The source index of output index i when n sources are spread over m outputs: the
// source under the output's centre, (i + 0.5) * n / m, where a centre on the edge between
// two sources takes the first of them: ceil((2i + 1) n / 2m) - 1, in exact integers.
uint32_t nearest(uint32_t i, uint32_t n, uint32_t m)
{
    // For whole numbers, ceil(a / b) - 1 equals (a - 1) / b rounded down, which is what this
    // computes. With n = 5 and m = 2 the centres 1.25 and 3.75 give 1 and 3; with n = 4 and m = 2
    // the centres 1 and 3 lie on edges and give 0 and 2. n and m must be at least 1.
    return uint32_t(((2 * uint64_t(i) + 1) * n - 1) / (2 * uint64_t(m)));
}

// Reads the next output line of every selected band into lines[band] (count bands).
NCSError readLine(NCSFileView& view, uint8_t* const* lines, size_t count)
{
    // selected is tested first because the sizes and tables of a refused selection may be stale.
    if (!view.selected || view.nextLine >= view.height)
        return NCS_INVALID_PARAMETER;
    const uint64_t row = view.firstRow + nearest(view.nextLine, view.regionRows, view.height);
    const uint64_t rowBytes = uint64_t(view.info.width) * view.info.bands;
    for (size_t i = 0; i < count; ++i) {
        // Skips the header, whole rows, the bands before this one and the columns left of the
        // region. With width 10, 3 bands, row 2, band 1 and first column 4 this is 52 + 60 + 10 +
        // 4 = 126.
        const int64_t offset = int64_t(kHeaderBytes + row * rowBytes + uint64_t(view.bands[i]) * view.info.width +
                                       view.firstColumn);
        if (!readAt(view.fd, offset, view.sourceRow.data(), view.sourceRow.size()))
            return NCS_FILE_IO_ERROR;
        // sourceRow starts at the region's first column, which is why columns holds indices
        // relative to the region.
        for (uint32_t x = 0; x < view.width; ++x)
            lines[i][x] = view.sourceRow[view.columns[x]];
    }
    // Reached only when every band was read: after a read error the next call tries the same line
    // again, though some of the caller's lines may already have been filled.
    ++view.nextLine;
    return NCS_SUCCESS;
}

}  // namespace

extern "C" {

NCSError NCScbmOpenFileView(const char* path, NCSFileView** view, NCSRefreshCallback)
{
    if (!view)
        return NCS_INVALID_PARAMETER;
    *view = nullptr;
    // Taken after *view is cleared, so an injected failure also leaves the caller with null.
    if (const int32_t injected = ncsecw::injectedStatus(NcsCall::openFileView))
        return NCSError(injected);
    if (!path)
        return NCS_INVALID_PARAMETER;
    auto* opened = new (std::nothrow) NCSFileView;
    if (!opened)
        return NCS_FILE_OPEN_FAILED;
    const NCSError status = openContainer(path, *opened);
    if (status != NCS_SUCCESS) {
        destroy(opened);
        return status;
    }
    // Counted only once the open can no longer fail, so each counted view is matched by one
    // viewClosed at its close.
    ncsecw::viewOpened();
    *view = opened;
    return NCS_SUCCESS;
}

NCSError NCScbmCloseFileViewEx(NCSFileView* view, int)
{
    // Fetched first but returned last: the view is freed whatever the status, and the caller must
    // not close it again. A null view uses up an injected failure too.
    const int32_t injected = ncsecw::injectedStatus(NcsCall::closeFileView);
    if (view) {
        destroy(view);
        ncsecw::viewClosed();
    }
    return NCSError(injected);
}

// The record handed out lies inside the view itself, so the pointer dies with the view at its
// close.
NCSError NCScbmGetViewFileInfo(NCSFileView* view, NCSFileInfo** info)
{
    if (!info)
        return NCS_INVALID_PARAMETER;
    *info = nullptr;
    if (const int32_t injected = ncsecw::injectedStatus(NcsCall::getViewFileInfo))
        return NCSError(injected);
    if (!view)
        return NCS_INVALID_PARAMETER;
    *info = &view->info;
    return NCS_SUCCESS;
}

NCSError NCScbmSetFileView(NCSFileView* view, uint32_t bandCount, const uint32_t* bandList, uint32_t firstColumn,
                           uint32_t firstRow, uint32_t lastColumn, uint32_t lastRow, uint32_t width, uint32_t height)
{
    if (!view)
        return NCS_INVALID_PARAMETER;
    // Dropped before any check, so every refusal below, injected ones included, also ends the
    // previous selection.
    view->selected = false;
    if (const int32_t injected = ncsecw::injectedStatus(NcsCall::setFileView))
        return NCSError(injected);
    const NCSFileInfo& info = view->info;
    if (bandCount == 0 || bandCount > info.bands || !bandList || firstColumn > lastColumn || firstRow > lastRow ||
        lastColumn >= info.width || lastRow >= info.height)
        return NCS_INVALID_PARAMETER;
    for (uint32_t i = 0; i < bandCount; ++i)
        if (bandList[i] >= info.bands)
            return NCS_INVALID_PARAMETER;
    // Both ends are inclusive, so columns 4 to 4 are one column. The checks above keep last below
    // the image size, so adding 1 cannot wrap.
    const uint32_t regionColumns = lastColumn - firstColumn + 1;
    const uint32_t regionRows = lastRow - firstRow + 1;
    // Output may only shrink or keep the region, never enlarge it.
    if (width == 0 || height == 0 || width > regionColumns || height > regionRows)
        return NCS_INVALID_PARAMETER;
    // An exception must not leave a C function. A failed allocation may leave the vectors half
    // changed, which does no harm while selected is false.
    try {
        view->bands.assign(bandList, bandList + bandCount);
        view->columns.resize(width);
        view->sourceRow.resize(regionColumns);
    } catch (const std::bad_alloc&) {
        return NCS_INVALID_PARAMETER;
    }
    // Worked out once here, since every line and band uses the same columns.
    for (uint32_t x = 0; x < width; ++x)
        view->columns[x] = nearest(x, regionColumns, width);
    view->firstColumn = firstColumn;
    view->firstRow = firstRow;
    view->regionColumns = regionColumns;
    view->regionRows = regionRows;
    view->width = width;
    view->height = height;
    view->nextLine = 0;
    // Set last, when the tables, region and sizes all belong together.
    view->selected = true;
    return NCS_SUCCESS;
}

NCSError NCScbmReadViewLineBIL(NCSFileView* view, uint8_t** lines)
{
    if (const int32_t injected = ncsecw::injectedStatus(NcsCall::readViewLineBIL))
        return NCSError(injected);
    if (!view || !lines)
        return NCS_INVALID_PARAMETER;
    // All pointers are checked before anything is read, so a null one doesn't cost the caller a
    // line. Before the first selection bands is empty, the loop passes and readLine refuses.
    for (size_t i = 0; i < view->bands.size(); ++i)
        if (!lines[i])
            return NCS_INVALID_PARAMETER;
    return readLine(*view, lines, view->bands.size());
}

NCSError NCScbmReadViewLineRGB(NCSFileView* view, uint8_t* rgb)
{
    if (const int32_t injected = ncsecw::injectedStatus(NcsCall::readViewLineRGB))
        return NCSError(injected);
    // Exactly three bands must be selected; they land in rgb in the order of bandList, whatever
    // colours they hold.
    if (!view || !rgb || view->bands.size() != 3)
        return NCS_INVALID_PARAMETER;
    // The three bands a line apart, then interleaved by pixel.
    std::vector<uint8_t> planes;
    try {
        planes.resize(size_t(view->width) * 3);
    } catch (const std::bad_alloc&) {
        return NCS_INVALID_PARAMETER;
    }
    uint8_t* const lines[3] = {planes.data(), planes.data() + view->width, planes.data() + 2 * size_t(view->width)};
    const NCSError status = readLine(*view, lines, 3);
    if (status != NCS_SUCCESS)
        return status;
    // With width 4, band 1 of pixel 2 moves from planes[6] to rgb[7].
    for (uint32_t x = 0; x < view->width; ++x)
        for (int band = 0; band < 3; ++band)
            rgb[3 * size_t(x) + size_t(band)] = lines[band][x];
    return NCS_SUCCESS;
}

}  // extern "C"
