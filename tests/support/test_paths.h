#pragma once
// File names across the codec seam: a FileSpecifier holds its path as narrow or wide
// text, the operating system wants UTF-8.

#include "imaging/core/values/file_specifier.h"

#include <string>

namespace PixaTest {

// The UTF-8 path a specifier names; empty when it names no real file (kind other than 0).
std::string pathOf(const Pixa::FileSpecifier& file);

// A specifier of kind 0 holding the path as narrow text.
Pixa::FileSpecifier fileSpecifierOf(const std::string& path);

// Whether a new file of that name can be created: the file is made only if it does not
// exist yet and is removed again at once, so nothing is left behind either way.
bool canCreateNewFile(const Pixa::FileSpecifier& file);

}  // namespace PixaTest
