#pragma once
// The benchmarks of the object enabler run it as the host's main program does: a folder of
// their own for the files they write, and the host stand-in with the enabler loaded over a
// working drawing whose image dictionary holds the definitions they measure, and the
// checks of the scan lines it answers.

#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/hooks.h"
#include "host/drpxsobj/raster_image_def.h"
#include "host/drpxsobj/scan_lines.h"
#include "platform/registry.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

// A new folder under the temporary one, removed with everything in it; empty when it
// could not be made.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The enabler loaded, with its registry in the folder, over a new working drawing.
class EnablerHost {
public:
    // The application loaded is the enabler, or a module that requires it.
    explicit EnablerHost(const std::string& folder, const char* app = "VexiPixaDefImp",
                         const char* appFile = VEXI_ENABLER_MODULE)
        : m_app(app)
    {
        const std::string registry = folder + "/registry";
        std::filesystem::create_directories(registry);
        platform::setRegistryRoot(registry);
        m_db = std::make_unique<DrDbDatabase>();
        hosttest::servicesAnswers().workingDatabase = m_db.get();
        hosttest::setAppFile("VexiPixaDefImp", VEXI_ENABLER_MODULE);
        hosttest::setAppFile(app, appFile);
        m_loaded = drrxDynamicLinker()->loadApp(app, DrftApp::kOnLoadRequest, false, false);
    }
    ~EnablerHost()
    {
        m_db.reset();
        for (const std::string& app : {m_app, std::string("VexiPixaDefImp")})
            while (drrxDynamicLinker()->isAppLoaded(app.c_str()) && drrxDynamicLinker()->unloadApp(app.c_str(), false)) {
            }
        hosttest::resetServicesAnswers();
    }
    EnablerHost(const EnablerHost&) = delete;
    EnablerHost& operator=(const EnablerHost&) = delete;

    bool loaded() const { return m_loaded; }
    DrDbDatabase* database() const { return m_db.get(); }

    // A definition of the file under the name, loaded; false when any step fails.
    bool addDefinition(const char* name, const std::string& file, DrDbObjectId& id)
    {
        DrDbObjectId dictionaryId;
        DrDbObject* object = nullptr;
        if (!m_loaded || DrDbRasterImageDef::createImageDictionary(m_db.get(), dictionaryId) != Drft::eOk ||
            drdbOpenDrDbObject(object, dictionaryId, DrDb::kForWrite) != Drft::eOk)
            return false;
        auto* dictionary = static_cast<DrDbDictionary*>(object);
        auto* made = new DrDbRasterImageDef;
        const bool added = dictionary->setAt(name, made, id) == Drft::eOk;
        dictionary->close();
        if (!added)
            return false;
        made->setSourceFileName(file.c_str());
        const bool ok = made->load() == Drft::eOk;
        made->close();
        return ok;
    }

    // The definition open for write; null when it cannot be opened. The caller closes it.
    static DrDbRasterImageDef* openForWrite(DrDbObjectId id)
    {
        DrDbObject* object = nullptr;
        if (drdbOpenDrDbObject(object, id, DrDb::kForWrite) != Drft::eOk)
            return nullptr;
        return static_cast<DrDbRasterImageDef*>(object);
    }

private:
    std::string m_app;
    std::unique_ptr<DrDbDatabase> m_db;
    bool m_loaded = false;
};

// FNV-1a over the 4-byte pixels of a window's rows, lying rowBytes apart: what the
// scan-line benchmarks hold each answer to.
inline std::uint64_t windowChecksum(const std::uint8_t* rows, std::ptrdiff_t rowBytes, int width, int height)
{
    std::uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rows + y * rowBytes;
        for (int i = 0; i < width * 4; ++i)
            h = (h ^ row[i]) * 1099511628211ull;
    }
    return h;
}

// An answer and the rows it made, as whoever answers a request makes them (null: nothing).
inline void deleteAnswer(DrGiSentScanLines* answer)
{
    if (!answer)
        return;
    benchmark::DoNotOptimize(answer->pixelBuffer);
    delete[] answer->pixelBuffer;
    delete answer;
}
