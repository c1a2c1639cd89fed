#pragma once
// The analyzers the engine asks, in order: those of the reader plug-ins found on
// QR80_PLUGIN_PATH, then the built-in TIFF and PNG readers.
#include <memory>
#include <string>
#include <vector>

#include "host/qr80/qr_plugin.h"

struct PluginModule;

// One analyzer, with the module that holds its code (none for the built-in readers): a
// slot keeps its module loaded as long as it lives.
struct QrAnalyzerSlot {
    std::shared_ptr<PluginModule> module;
    QrFileAnalyzer* analyzer = nullptr;
};

namespace qr80 {

// Plug-ins first: a plug-in may serve a format the engine also reads.
std::vector<std::shared_ptr<const QrAnalyzerSlot>> analyzers();

}  // namespace qr80
