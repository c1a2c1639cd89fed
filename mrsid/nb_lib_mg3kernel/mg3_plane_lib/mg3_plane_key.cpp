/*
 * Checks a plane key against an image's counts; the subband is tested against both the count and
 * the list's size before it indexes the list.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_key.h"

#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"

namespace Nimbrel {

bool Mg3PlaneKey::isValid(const Mg3ImageInfo& info) const
{
    const auto& subbands = info.subbands();
    if (subband >= info.numSubbands || subband >= subbands.size())
        return false;
    const Mg3SubbandInfo& band = subbands[subband];
    return subblock < uint32_t(band.blocksAcross) * band.blocksDown &&
           component < info.numComponents && plane < info.numPlanes;
}

}  // namespace Nimbrel
