#pragma once
// planora's IMAGEATTACH: an image file placed in the working drawing's model space.
#include <string>

#include "host/base/error_status.h"
#include "host/drdb/object_id.h"

class DrDbDatabase;

// Attaches the file with its lower-left corner at (x, y), scale drawing units a pixel,
// turned by angle (radians). An error text, or empty; on an error nothing was added.
std::string attachImage(DrDbDatabase* db, const std::string& file, double x, double y, double scale,
                        double angle, DrDbObjectId* entity = nullptr);

// Why a definition did not load, for the user: the status its load answered.
std::string imageLoadFailure(Drft::ErrorStatus status);
