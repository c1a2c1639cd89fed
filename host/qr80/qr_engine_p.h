#pragma once
// What the engine's factories share: filters of one input that take it only once they
// are sure to work, the test hooks' injected failures, and progress over long work.
#include <cstdint>
#include <memory>
#include <new>

#include "host/qr80/hooks.h"
#include "host/qr80/qr80.h"

namespace qr80 {

// A filter of one input that makes each row of its own from the input's row, in a buffer
// of its own. The input is attached after the filter was made, so that a factory that
// fails can leave the input with its caller.
class RowFilter : public QrFilter, private QrReadContext {
public:
    // standAlone: each row is made from the input's row and its index alone, so that the
    // rows can start wherever the input's can.
    explicit RowFilter(bool standAlone = false) : QrFilter(1), standAlone_(standAlone) {}
    void attach(Qrf* input) { connectInput(0, input); }
    QrReadContext* castToReadContext() override;

protected:
    // QrFilter::init, and the buffer of the rows.
    void initRows(const QrSize& size, QrPixTyp type, const CsSpace& space);
    // Writes the row out (bytesPerRow bytes, zeroed once) from the input's row in.
    virtual void makeRow(const std::uint8_t* in, std::uint8_t* out) = 0;
    // The number of the row being made, from 0.
    std::int32_t rowIndex() const { return size().height - rowsRemaining(); }

private:
    QrBuffer* produceRow() final;
    bool startAtRow(std::int32_t row) override;
    std::unique_ptr<QrBuffer> buffer_;
    bool standAlone_;
};

// Finishes a factory: the filter that make builds (reading the input, not taking it) takes
// the input when both are valid. Otherwise nothing is taken: the input is still the
// caller's, and the answer is null.
template <typename Make>
Qrf* adopt(Qrf* input, Make make)
{
    if (!input || !input->isValid())
        return nullptr;
    try {
        auto filter = make();
        if (!filter || !filter->isValid())
            return nullptr;
        filter->attach(input);
        return filter.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// True when a failure of the factory is injected for this call.
bool factoryFails(hosttest::EngineFactory factory);
// When an invalid answer of the filter factory is injected for this call: a filter of the
// size that took the input (may be null) and reports itself invalid. Else null, the input
// untouched.
Qrf* injectedInvalidFilter(hosttest::EngineFactory factory, Qrf* input, const QrSize& size);
inline QrSize sizeOf(const Qrf* filter) { return filter ? filter->size() : QrSize{}; }
void clearFactoryFaults();

// A gray space of the 256 levels black to white (not some other ramp).
bool isPlainGray(const CsSpace& space);

// The remaining percent of a long run, told to the progress callback of qrRep: 100 at the
// start, each lower whole percent once as the work goes, 0 at the end. The callback's
// non-zero answer, or the test hooks' user interrupt, stops the run.
class ProgressRun {
public:
    explicit ProgressRun(std::int64_t total);
    // After done units of the total; false when the run is to stop.
    bool advance(std::int64_t done);
    bool finish() { return advance(total_); }

private:
    bool report(int remaining);
    std::int64_t total_;
    int last_ = 101;
};

// The image serves the requests of a display: its rows are read in larger bands, or whole.
void keepForDisplay(const QrImg& image);
// What the image's handles share (its pixels or the filter they come from): the same for
// every handle, until a change through one gives that one pixels of its own.
const void* sharedPixelsOf(const QrImg& image);

// Status of work stopped through progress.
constexpr int kInterrupted = 180;

}  // namespace qr80
