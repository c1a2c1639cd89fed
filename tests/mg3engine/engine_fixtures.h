#pragma once
// Images and callbacks shared by the decode engine's tests.

#include "mrsid/kit/exceptions.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"

#include <string>

namespace EngineTest {

using namespace Nimbrel;

// An image of 8-bit samples (dynamic range 0..255 unless given), reflective boundaries,
// subblock mode 0.
inline Mg3ImageInfo engineImage(uint32_t width, uint32_t height, uint8_t levels,
                                uint16_t components, uint16_t subblockSize,
                                Mg3ColorTransform transform = Mg3ColorTransform::kIdentity,
                                Mg3KernelType kernel = Mg3KernelType::k53HV,
                                int32_t minimum = 0, int32_t maximum = 255)
{
    return Mg3ImageInfo(0, false, width, height, levels, components, 32, subblockSize,
                        Mg3DataType::kUint8, minimum, maximum, Mg3ColorSpace::kRgb,
                        Mg3ColorSpace::kYiq, transform, kernel, 0, Mg3SubblockSubtype::kClassic,
                        Mg3BacType::kMq, Mg3BoundaryCondition::kReflective, 0, 0, false,
                        Mg3PipelineOrder::kSbcp, Mg3OrderStyle::kInterleaved);
}

// Answers a fixed status once it has been asked `after` times.
class CountdownInterrupt : public Mg3InterruptCallback {
public:
    CountdownInterrupt(int after, int32_t status) : m_after(after), m_status(status) {}
    int32_t interrupted() override { return ++m_asked > m_after ? m_status : 0; }
    int asked() const { return m_asked; }

private:
    int m_after;
    int32_t m_status;
    int m_asked = 0;
};

inline std::string thrownText(const auto& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.getMessage() ? e.getMessage() : "";
    }
    return "nothing thrown";
}

}  // namespace EngineTest
