// Filing on the exchange filer: long texts and curves between their wrapper items.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/drge_io.h"
#include "host/drdb/filer.h"
#include "hostext/framework/vexi/filing_p.h"
#include "hostext/framework/vexi/module_messages_p.h"

#include <cstring>
#include <string>

namespace {

using hostext::Plane;
using hostext::Space;
using hostext::reuseOrReplace;

// Writes long texts and curves as items with group codes, and reads curves back. A curve lies
// between an opening and a closing text item, with an item for its kind and then its fields
// inside. Reading starts after the opener: the caller reads that item, tests it with
// isDxfCurve2dWrapper or isDxfCurve3dWrapper, and then calls the matching read method, which goes
// on from the kind to the closer.
constexpr int kWrapperCode = 102;
constexpr int kKindCode = 280;
constexpr int kPieceLength = 254;
constexpr unsigned kExpectedTextMessage = 14026;
constexpr unsigned kExpectedCodeMessage = 14027;

template <class D>
struct Wrapper;
template <>
struct Wrapper<Plane> {
    static constexpr const char* kOpen = "{DRGECURVE2D";
    static constexpr const char* kClose = "DRGECURVE2D}";
};
template <>
struct Wrapper<Space> {
    static constexpr const char* kOpen = "{DRGECURVE3D";
    static constexpr const char* kClose = "DRGECURVE3D}";
};

bool isItem(const resbuf& item, const char* text)
{
    // The code is compared first because resval holds a string only for codes that carry text.
    return item.restype == kWrapperCode && item.resval.rstring && std::strcmp(item.resval.rstring, text) == 0;
}

// Another kind of curve leaves the wrapper empty, so a reader meets its closer at once.
template <class D>
Drft::ErrorStatus writeCurve(DrDbDxfFiler* filer, const typename D::Curve* curve)
{
    // The wrapper is written for a null curve too, which therefore counts as no error here, unlike
    // on the drawing filer.
    filer->writeString(kWrapperCode, Wrapper<D>::kOpen);
    if (curve && curve->isKindOf(D::kSegment)) {
        filer->writeInt8(kKindCode, D::kFirstKind);
        DrGeDxfIO::outFields(filer, static_cast<const typename D::Segment&>(*curve));
    } else if (curve && curve->isKindOf(D::kArc)) {
        filer->writeInt8(kKindCode, D::kFirstKind + 1);
        DrGeDxfIO::outFields(filer, static_cast<const typename D::Arc&>(*curve));
    } else if (curve && curve->isKindOf(D::kEllipse)) {
        filer->writeInt8(kKindCode, D::kFirstKind + 2);
        DrGeDxfIO::outFields(filer, static_cast<const typename D::Ellipse&>(*curve));
    }
    filer->writeString(kWrapperCode, Wrapper<D>::kClose);
    return filer->filerStatus();
}

template <class D>
Drft::ErrorStatus readCurve(DrDbDxfFiler* filer, typename D::Curve*& curve)
{
    resbuf item{};
    if (filer->readItem(&item) != Drft::eOk)
        return filer->filerStatus();
    // An empty wrapper ends up here, as its closer has code 102 instead of 280. The item is pushed
    // back so that the caller can read it again.
    if (item.restype != kKindCode) {
        filer->pushBackItem();
        const VexiRmCString format = hostext::moduleText(kExpectedCodeMessage);
        // The module's text is itself the format, with the expected code as its argument.
        filer->setError(Drft::ErrorStatus(50), format, kKindCode);
        return Drft::ErrorStatus(51);
    }
    Drft::ErrorStatus status = Drft::eOk;
    switch (item.resval.rint - D::kFirstKind) {
    case 0: status = DrGeDxfIO::inFields(filer, reuseOrReplace<typename D::Segment>(curve, D::kSegment)); break;
    case 1: status = DrGeDxfIO::inFields(filer, reuseOrReplace<typename D::Arc>(curve, D::kArc)); break;
    case 2: status = DrGeDxfIO::inFields(filer, reuseOrReplace<typename D::Ellipse>(curve, D::kEllipse)); break;
    default: return Drft::eInvalidInput;
    }
    if (status != Drft::eOk)
        return status;
    if (filer->readItem(&item) != Drft::eOk)
        return filer->filerStatus();
    if (!isItem(item, Wrapper<D>::kClose)) {
        filer->pushBackItem();
        const VexiRmCString message = hostext::moduleMessage(kExpectedTextMessage, Wrapper<D>::kClose);
        // This message is already complete, so it goes in as an argument and a percent sign in it
        // is not interpreted.
        filer->setError(Drft::ErrorStatus(52), "%s", static_cast<const char*>(message));
    }
    return filer->filerStatus();
}

}  // namespace

void Vexi::dxfWriteItem(DrDbDxfFiler* filer, const VexiRmCString& text)
{
    const std::string_view bytes(text, size_t(text.GetLength()));
    size_t k = 0;
    // Full pieces go out under code 3 and the rest under code 1: 600 bytes give 254, 254 and 92. A
    // text of exactly 254 bytes gives one full piece and an empty last item, so code 1 ends every
    // text, even an empty one. Each piece is copied because a view into the middle has no
    // terminator of its own.
    for (; bytes.size() - k >= kPieceLength; k += kPieceLength)
        filer->writeString(3, std::string(bytes.substr(k, kPieceLength)).c_str());
    filer->writeString(1, std::string(bytes.substr(k)).c_str());
}

Drft::ErrorStatus Vexi::dxfWriteCurve2d(DrDbDxfFiler* filer, const DrGeCurve2d* curve)
{
    return writeCurve<Plane>(filer, curve);
}

Drft::ErrorStatus Vexi::dxfWriteCurve3d(DrDbDxfFiler* filer, const DrGeCurve3d* curve)
{
    return writeCurve<Space>(filer, curve);
}

int Vexi::isDxfCurve2dWrapper(const resbuf& item) { return isItem(item, Wrapper<Plane>::kOpen); }

int Vexi::isDxfCurve3dWrapper(const resbuf& item) { return isItem(item, Wrapper<Space>::kOpen); }

Drft::ErrorStatus Vexi::dxfReadCurve2d(DrDbDxfFiler* filer, DrGeCurve2d*& curve)
{
    return readCurve<Plane>(filer, curve);
}

Drft::ErrorStatus Vexi::dxfReadCurve3d(DrDbDxfFiler* filer, DrGeCurve3d*& curve)
{
    return readCurve<Space>(filer, curve);
}
