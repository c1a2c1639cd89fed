#pragma once
// The legacy frame entity "KV_FRAME": registered so that drawings holding frames of the
// version-120 record read; it draws nothing of its own. Its numeric fields mean nothing
// to any operation here, they are only kept so the record survives a save.
#include "host/drdb/entity.h"
#include "host/drge/point3d.h"
#include "host/drge/vector3d.h"
#include "hostext/export.h"
#include "hostext/framework/app/rx_class.h"
#include "strings/vexi_rm_cstring.h"

#include <cstdint>

class VEXI_IB_API C_KV_Frame : public DrDbEntity {
public:
    C_KV_Frame();
    ~C_KV_Frame() override;
    VEXI_DECLARE_RX_MEMBERS(C_KV_Frame);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    // The record dwgInFields reads: without it a saved frame would not read back.
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;

    static constexpr std::int32_t kRecordVersion = 120;

private:
    DrGePoint3d m_origin;
    double m_first = 12.0;
    double m_second = 12.0;
    DrGeVector3d m_xAxis = DrGeVector3d::kXAxis;
    DrGeVector3d m_zAxis = DrGeVector3d::kZAxis;
    double m_third = 0.0;
    std::int16_t m_firstShort = 0;
    std::int16_t m_secondShort = 256;
    std::int32_t m_long = 0;
    bool m_flag = false;
    VexiRmCString m_text;
};
