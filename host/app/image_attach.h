#pragma once
// planora's IMAGEATTACH: an image file placed in the working drawing's model space.
#include <string>

#include "host/base/error_status.h"
#include "host/drdb/object_id.h"

class DrDbDatabase;

// The farthest coordinate a placed entity may have: lengths, cross products and areas are
// made of products of two coordinates, which a double must still hold.
constexpr double kFarthestCoordinate = 1e150;

// Attaches the file with its lower-left corner at (x, y), scale drawing units a pixel,
// turned by angle (radians). An error text, or empty; on an error nothing was added.
std::string attachImage(DrDbDatabase* db, const std::string& file, double x, double y, double scale,
                        double angle, DrDbObjectId* entity = nullptr);

class DrDbRasterImageDef;

// Why a definition did not load, for the user, from the status its load answered and the
// file its search found: not found, no codec reads it, or damaged. nameFile: the file
// found is named (it may lie elsewhere than its name says), else called "it".
std::string imageLoadFailure(const DrDbRasterImageDef* definition, Drft::ErrorStatus status, bool nameFile = true);
// A header's size is no promise of pixels: the loaded definition's image is built once,
// so that a file its codec refuses is no longer loaded (and its frame does not take the
// size the file declares). Why it was refused, or empty when it was not.
std::string imageRefusal(DrDbRasterImageDef* definition, bool nameFile = true);
// What the object enabler says of the file it last failed to open or build (not found, no
// codec reads it, damaged in the codec's words, no model a display shows), the file
// called it; empty when the enabler is not loaded, does not serve the definition or met
// no failure.
std::string enablerLoadFailure(const DrDbRasterImageDef* definition, const std::string& it);

// What the last load of a definition of the session answered: remembered (empty: it
// loaded), so that a display long after can still say why an image shows its frame only.
void rememberLoadFailure(DrDbObjectId definition, const std::string& reason);
// Empty when the definition's last load worked or none was seen.
std::string rememberedLoadFailure(DrDbObjectId definition);
