#pragma once
// Helpers shared by the override's files.
#include <functional>
#include <memory>
#include <string>

#include "host/drpxsobj/raster_image_def.h"

class DrRxObject;
class QrImg;
namespace Pixa {
class Image;
class RgbPaletteModel;
}

namespace enabler {

// Bilevel images show their paper (level 0) transparent and their ink (level 1) opaque.
void applyBitonalTransparency(Pixa::Image* image);

// The definition's file-type code of a codec's short format name (compared without
// regard to case), null when it has none; the animation names only when asked for.
const char* fileTypeCodeOf(const char* name, bool withAnimations);

// When the definition's drawing is not the working one, regenerates the block references
// of every drawing that shows it, directly or through others.
void updateXrefBlockGraphics(const DrDbRasterImageDef* definition);

// Tells the definition's reactors that its image goes (an unload or an erase): the
// persistent definition reactors here, each transient reactor through transient. The first
// non-zero answer ends the round when a veto is allowed, and is returned.
int tellDeleteImage(const DrDbRasterImageDef* definition, DrDbRasterImageDefReactor::DeleteImageEvent event,
                    int vetoAllowed, const std::function<int(DrRxObject*)>& transient);

// The image entities that show the definition, through its persistent reactors; -1 when a
// reactor could not be opened for another reason than being erased or gone. A locked
// layer among theirs sets activeInLockedLayer (when given) to 1.
int countImageEntities(const DrDbRasterImageDef* definition, int* activeInLockedLayer);

// An engine image over a reader of the image that keeps its own copy of it, so that the
// engine image may outlive the image; null when the engine cannot take the pixels.
QrImg* engineImageOf(const Pixa::Image& image);
// The same over a copy already made, which it keeps: no other copy is made of it.
QrImg* engineImageOf(std::unique_ptr<Pixa::Image> copy);
// An engine image that reads the image in place, for a render that ends before the image
// changes or goes: no copy is made, for the copy of an image read from a file opens the
// file again. Null when the engine cannot take the pixels.
QrImg* engineImageReading(const Pixa::Image& image);
// The engine image of a request of a display, reading the image in place: while a display
// runs, the one made for its first request of the image serves every later one, so that
// the rows it read serve them all. Whoever lets the image go forgets the engine image
// first (qrForgetImage with the image's address).
QrImg* displayEngineImage(const Pixa::Image& image);

// The file-access reactors of the definition's image dictionary: a file attached, let go
// or closed; an open or a rename, which a reactor may refuse (non-zero) or redirect (found
// set, the path in replacement).
void fileAttached(const DrDbRasterImageDef* definition, const char* name);
void fileDetached(const DrDbRasterImageDef* definition, const char* name);
void fileClosed(const DrDbRasterImageDef* definition, const char* name);
int fileOpening(const DrDbRasterImageDef* definition, const char* name, const char* secondName, int& found,
                std::string& replacement);
int pathChanging(const DrDbRasterImageDef* definition, const char* oldName, const char* newName, int& found,
                 std::string& replacement);

// Whether the image exists and is valid.
bool isValidImage(const Pixa::Image* image);

// Takes an implementation out of its chain and deletes it: its neighbours are joined, or
// the object's chain starts at its next when it stood first. Definitions and entities alike.
template <typename Imp>
void deleteFromChain(Imp* imp)
{
    if (!imp)
        return;
    auto* previous = imp->prevImageImp();
    auto* next = imp->nextImageImp();
    if (next)
        next->setPrevImageImp(previous);
    if (previous)
        previous->setNextImageImp(next);
    else if (imp->self())
        imp->self()->setImageImp(next);
    delete imp;
}

}  // namespace enabler
