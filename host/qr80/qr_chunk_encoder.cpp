// The chunk encoder: a filter's rows as one block of bytes, raw or run-length coded.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "host/qr80/qr_engine_p.h"
#include "host/qr80/qr_factories.h"

namespace {

// Packs the rows of a filter into one memory block, either as they come or as Bitmap RLE8. The
// factory picks the first encoding in the caller's list that it knows and hands the filter to an
// encoder. Nothing is encoded until data() is first called; that call pulls the rows one after
// another, and its outcome is kept for later calls. A block that might be too large, a missing
// row, lack of memory or an interruption leaves nothing to hand out.
enum class Encoding { none, raw, rle8 };

Encoding encodingNamed(std::string_view name)
{
    return name == "RAW" ? Encoding::raw : name == "RLE8" ? Encoding::rle8 : Encoding::none;
}

// Bitmap RLE8 of one row: runs of two or more as count and byte; stretches of three or
// more bytes without such a run as 0, n, the bytes (padded to an even length); what is
// left as runs of one; then the end of the row.
void encodeRow(const std::uint8_t* row, std::int32_t n, std::vector<std::uint8_t>& out)
{
    // The cap of 255 keeps the count in one byte: 300 equal bytes become runs of 255 and 45.
    auto runAt = [&](std::int32_t i) {
        std::int32_t r = 1;
        while (i + r < n && r < 255 && row[i + r] == row[i])
            ++r;
        return r;
    };
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t run = runAt(i);
        if (run >= 2) {
            out.insert(out.end(), {std::uint8_t(run), row[i]});
            i += run;
            continue;
        }
        std::int32_t j = i + 1;
        // Only a run of three or more ends the stretch, so a pair inside it is copied along: 1 2 2
        // 3 becomes 0 4 1 2 2 3.
        while (j < n && j - i < 255 && runAt(j) < 3)
            ++j;
        const std::int32_t length = j - i;
        // Counts of 1 and 2 cannot follow a 0, since 0 1 ends the bitmap and 0 2 is a move in this
        // format.
        if (length >= 3) {
            out.insert(out.end(), {0, std::uint8_t(length)});
            out.insert(out.end(), row + i, row + j);
            if (length % 2)
                out.push_back(0);
        } else {
            for (std::int32_t k = i; k < j; ++k)
                out.insert(out.end(), {1, row[k]});
        }
        i = j;
    }
    out.insert(out.end(), {0, 0});
}

class Encoder : public QrChunkEncoder {
public:
    Encoder(Qrf* rows, const QrSize& size, Encoding encoding, std::int32_t index)
        : rows_(rows), size_(size), encoding_(encoding), index_(index)
    {
    }

    bool isValid() const override { return encoding_ != Encoding::none && rows_->isValid(); }
    QrSize size() const override { return size_; }
    bool interrupted() const override { return interrupted_; }

    const std::uint8_t* data(std::int32_t& encoding, std::int32_t& bytes) override
    {
        encoding = bytes = 0;
        if (!done_) {
            // Set before encoding, so a failed attempt is not repeated on a filter that is already
            // partly read.
            done_ = true;
            encoded_ = isValid() && encode();
        }
        if (!encoded_)
            return nullptr;
        encoding = index_;
        bytes = std::int32_t(data_.size());
        return data_.data();
    }

private:
    bool encode()
    {
        const std::int32_t rowBytes = qrBytesPerRow(rows_->pixTyp(), size_.width);
        // Runs of one take two bytes a byte, the worst case.
        const std::int64_t most = encoding_ == Encoding::raw
                                      ? std::int64_t(rowBytes) * size_.height
                                      : (2 * std::int64_t(rowBytes) + 2) * size_.height + 2;
        // The length is handed out in 32 bits. For RLE8 the worst case decides, before any row is
        // read.
        if (most > std::numeric_limits<std::int32_t>::max())
            return false;
        try {
            data_.reserve(size_t(encoding_ == Encoding::raw ? most : std::min<std::int64_t>(most, 1 << 20)));
            qr80::ProgressRun progress(size_.height);
            if (!progress.advance(0))
                return stop();
            for (std::int32_t y = 0; y < size_.height; ++y) {
                const std::uint8_t* row = rows_->getNextRow();
                if (!row)
                    return false;
                if (encoding_ == Encoding::raw)
                    data_.insert(data_.end(), row, row + rowBytes);
                else
                    encodeRow(row, rowBytes, data_);
                // This also runs after the last row, so an interruption there still discards a
                // full block.
                if (!progress.advance(y + 1))
                    return stop();
            }
            if (encoding_ == Encoding::rle8)
                data_.insert(data_.end(), {0, 1});
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    bool stop()
    {
        interrupted_ = true;
        return false;
    }

    std::unique_ptr<Qrf> rows_;
    QrSize size_;
    Encoding encoding_;
    std::int32_t index_;
    bool done_ = false, encoded_ = false, interrupted_ = false;
    std::vector<std::uint8_t> data_;
};

}  // namespace

QrChunkEncoder* newQrChunkEncoder(Qrf* filter, const QrSize& size, const char* const* names)
{
    if (qr80::factoryFails(hosttest::EngineFactory::chunkEncoder) || !filter || !filter->isValid())
        return nullptr;
    const QrSize have = filter->size();
    // One negative side is enough to ask for the whole image: -1 by 10 on 40 by 30 gives 40 by 30.
    const QrSize want = size.width < 0 || size.height < 0 ? have : size;
    if (want.width < 1 || want.height < 1 || want.width > have.width || want.height > have.height)
        return nullptr;
    Encoding encoding = Encoding::none;
    std::int32_t index = -1;
    for (std::int32_t i = 0; names && names[i] && encoding == Encoding::none; ++i) {
        encoding = encodingNamed(names[i]);
        index = i;
    }
    // The encoder owns the filter from here on. Without a known name it is still created, but
    // invalid and with index -1; when null is returned, the filter has not been taken over.
    return new (std::nothrow) Encoder(filter, want, encoding, encoding == Encoding::none ? -1 : index);
}
