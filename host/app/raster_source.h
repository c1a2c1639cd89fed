#pragma once
// Where planora's display gets an image entity's rows: from the entity itself, which has
// its definition's implementation chain make them.
#include "host/app/display.h"

class RasterImageScanLines final : public ScanLineSource {
public:
    DrGiSentScanLines* getScanLines(DrDbObjectId entity, const DrGiRequestScanLines& request) override;
    void freeScanLines(DrDbObjectId entity, DrGiSentScanLines* lines) override;
};
