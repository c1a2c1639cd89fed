#pragma once
// The two row adapters between the imaging library and the outside raster engine. The
// host's definition interface trades engine images, while the enabler keeps its pixels in
// imaging-library images: PixatoQr shows an imaging-library row provider to the engine as
// one of its filters, QrToPixa shows an engine filter to the imaging library as a row
// provider. Both pull one row at a time and copy it byte for byte: the pixel layouts of
// the two sides are the same (32-bit pixels red, green, blue, alpha; 8-bit levels or
// indices; packed bits), so neither converts anything. Each owns what it wraps.
#include <cstdint>
#include <functional>
#include <memory>

#include "enabler/export.h"
#include "host/qr80/qr80.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/exceptions.h"

class VEXI_ENABLER_API PixatoQr : public QrFilter, private QrReadContext {
public:
    // The source's rows from a row on (the first row, 0 to its height - 1); null when they
    // cannot be made.
    using Remake = std::function<Pixa::RowProviderInterface*(std::int32_t firstRow)>;

    // Takes the source over. A source whose model has no engine counterpart (only RGB,
    // palette, gray and bitonal have one) leaves the filter uninitialised: the engine then
    // calls it invalid, and the caller deletes it.
    // remake, when given, makes the same rows anew for a restore, and lets the rows start
    // anywhere (the filter is then a read context); without it a restore resets the source.
    explicit PixatoQr(Pixa::RowProviderInterface* source, Remake remake = nullptr);
    ~PixatoQr() override;

    QrBuffer* produceRow() override;
    // The rows start again from the first.
    int processRestore() override;
    int isActive() const override;
    QrReadContext* castToReadContext() override;

    // The library's failure behind the last row this thread's bridges could not make, taken
    // (null when none): the engine only learns that the render failed, the caller why.
    static Pixa::PixaExceptionPtr takeRowFailure();

private:
    bool startAtRow(std::int32_t row) override;
    // The source made anew from the row on, when it has the rows that remain from there.
    bool remakeFrom(std::int32_t row);

    std::unique_ptr<QrBuffer> rowBuffer_;
    std::int32_t bytesPerRow_ = 0;
    Pixa::DataBuffer transfer_;
    std::uint8_t active_ = 1;
    // Before the source, which may read what remake keeps alive.
    Remake remake_;
    std::unique_ptr<Pixa::RowProviderInterface> source_;
};

class VEXI_ENABLER_API QrToPixa : public Pixa::RowProviderInterface {
public:
    // Takes the source over; its data model is settled here from the engine's pixel type
    // and colour space.
    explicit QrToPixa(Qrf* source);
    ~QrToPixa() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    Pixa::Size size() override;
    const Pixa::DataModel* dataModel() override;
    bool hasSpans() override;
    bool getNextSpan(int& start, int& length) override;
    void reset() override;
    int numSpans() override;
    int bytesPerRow() override;
    bool isValid() override;

    QrToPixa(const QrToPixa&) = delete;
    QrToPixa& operator=(const QrToPixa&) = delete;

private:
    std::int32_t engineBytesPerRow_ = 0;
    Pixa::Size size_;
    std::unique_ptr<Pixa::DataModel> model_;
    std::unique_ptr<Qrf> source_;
};
