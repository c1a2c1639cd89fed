#pragma once
// The enabler's own filters of the outside raster engine, for the steps of the host's scan
// lines the engine has no filter for: byte orders between the engine's RGBA pixels and the
// host's pixel organisations, key-colour transparency for 24-bit output, and the merges
// that lay rendered pixels over the pixels already in a host buffer.
//
// Each filter writes its rows into a buffer of its own: an engine reader may hand out the
// pixels of an image that others still read, so no input row is ever rewritten.
#include <cstdint>
#include <memory>

#include "enabler/export.h"
#include "host/qr80/qr80.h"

// RGBA rows in the byte order of a host organisation: 4 BGRA, 5 ARGB, 6 ABGR, 7 packed
// BGR, 8 packed RGB; any other code leaves the rows as they are. Packed rows are carried as
// 32-bit pixels, ceil(3 x width / 4) of them, the payload first.
class VEXI_ENABLER_API RasConvertRgbaToOrg : public QrFilter {
public:
    RasConvertRgbaToOrg(Qrf* input, std::int32_t organization);
    ~RasConvertRgbaToOrg() override;
    QrBuffer* produceRow() override;
    int isActive() const override;

private:
    std::unique_ptr<QrBuffer> output_;
    std::int32_t organization_;
    std::int32_t rowBytes_;
    std::int32_t width_;
    std::int32_t active_ = 1;
};

// Rows of a host organisation back in RGBA. The packed codes 7 and 8 read width 3-byte
// pixels from each input row (of any pixel type) and make pixels of the key colour's red,
// green and blue transparent (alpha 0), all others opaque. Code 3 passes the rows on.
class VEXI_ENABLER_API RasConvertOrgToRgba : public QrFilter {
public:
    RasConvertOrgToRgba(Qrf* input, std::int32_t organization, std::int32_t width, const CsRgb8& key);
    ~RasConvertOrgToRgba() override;
    QrBuffer* produceRow() override;
    int isActive() const override;

private:
    std::unique_ptr<QrBuffer> output_;
    std::int32_t organization_;
    CsRgb8 key_;
    std::int32_t rowBytes_;
    std::int32_t width_;
    std::int32_t active_;
};

// Makes the key colour mark exactly the transparent pixels of RGBA rows, for output that
// has no alpha: with a non-zero mode transparent pixels (alpha 0) become the key colour;
// opaque pixels that happen to have the key's red, green and blue are nudged one blue level
// towards the middle.
class VEXI_ENABLER_API RasKeyColorTransparency : public QrFilter {
public:
    RasKeyColorTransparency(Qrf* input, std::int32_t mode, const CsRgb8& key);
    ~RasKeyColorTransparency() override;
    QrBuffer* produceRow() override;
    int isActive() const override;

private:
    std::unique_ptr<QrBuffer> output_;
    std::int32_t width_;
    std::int32_t mode_;
    CsRgb8 key_;
    CsRgb8 replacement_;
    std::int32_t active_ = 1;
};

// The merges: input 0 is the background (the pixels already in the host's buffer), input 1
// the foreground (the rendered pixels); where the foreground stands for no pixel the
// background shows. Both inputs advance together. A merge whose inputs do not fit (see
// each) is inactive and hands on the foreground's rows unchanged.
class VEXI_ENABLER_API RasTransparentMerge : public QrFilter {
public:
    ~RasTransparentMerge() override;
    QrBuffer* produceRow() final;

protected:
    RasTransparentMerge(Qrf* background, Qrf* foreground);
    // The set-up of a merge whose inputs do not fit: the foreground's rows pass through.
    void passForeground(Qrf* background, Qrf* foreground);
    // Ends every merge's constructor, once the output's size and type are set.
    void makeRowBuffer();
    // Takes the background into one row of an active merge; `out` holds the foreground's row.
    virtual void merge(const std::uint8_t* back, const std::uint8_t* fore, std::uint8_t* out) const = 0;

    std::int32_t active_ = 0;

private:
    std::unique_ptr<QrBuffer> output_;
};

// 32-bit: foreground pixels of alpha 0 take the background pixel. Active when the
// background has 32-bit pixels (the foreground is made RGBA).
class VEXI_ENABLER_API RasTransparentMerge32Bit final : public RasTransparentMerge {
public:
    RasTransparentMerge32Bit(Qrf* background, Qrf* foreground);

private:
    void merge(const std::uint8_t* back, const std::uint8_t* fore, std::uint8_t* out) const override;

    std::int32_t width_ = 0;
};

// 8-bit: foreground indices equal to the key take the background's byte. Active when the
// background has 8-bit pixels and the foreground has no 32-bit ones.
class VEXI_ENABLER_API RasTransparentMerge8Bit final : public RasTransparentMerge {
public:
    RasTransparentMerge8Bit(Qrf* background, Qrf* foreground, std::uint8_t keyIndex);

private:
    void merge(const std::uint8_t* back, const std::uint8_t* fore, std::uint8_t* out) const override;

    std::int32_t width_ = 0;
    std::uint8_t keyIndex_;
};

// 1-bit: when the foreground's entry 0 is transparent, the rows are ORed (the background's
// ink shows through the foreground's paper). Active when both have 1-bit pixels.
class VEXI_ENABLER_API RasTransparentMerge1Bit final : public RasTransparentMerge {
public:
    RasTransparentMerge1Bit(Qrf* background, Qrf* foreground);

private:
    void merge(const std::uint8_t* back, const std::uint8_t* fore, std::uint8_t* out) const override;

    CsRgb8 entries_[2];
    std::int32_t rowBytes_ = 0;
};
