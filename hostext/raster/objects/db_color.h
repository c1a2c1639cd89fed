#pragma once
// "VEXIDBCOLOR": the older way drawings kept an image definition's transparency colour.
// The module still reads such objects, links them to their definitions and erases them
// before every save, where the colour goes into an extension record on the image entity
// instead. One that is still in a drawing saved without that step writes back what it read.
#include "host/drdb/object.h"
#include "hostext/export.h"
#include "hostext/framework/app/rx_class.h"
#include "kernel/draw/error_code.h"

#include <cstdint>

class VEXI_IB_API VexiDbColor : public DrDbObject {
public:
    static constexpr std::int16_t kVersion = 1;
    // The colour method in the colour's top byte that says no colour is set.
    static constexpr std::int16_t kTransColorNotSet = 19;

    VexiDbColor();
    ~VexiDbColor() override;
    VEXI_DECLARE_RX_MEMBERS(VexiDbColor);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

    DrDbObjectId imageDefId() const;
    // 16 for a null id; -2 for a bitonal definition, which has no colour to make clear.
    VexErrorCode setImageDefId(const DrDbObjectId& id);

private:
    std::int32_t m_color = std::int32_t(std::uint32_t(kTransColorNotSet) << 24);
    DrDbObjectId m_imageDefId;
};
