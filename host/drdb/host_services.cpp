/*
 * Answers what the host's services are asked (state queries, colours, temporary and support
 * folders, URLs, progress meters, project paths, transaction manager) mostly from one shared
 * record, g_answers. Callers come in through s_pServices, which hands out three long-lived helper
 * objects or, when the record says so, null in their place. Since the record is read anew at each
 * call, a changed field shows in the next answer. Progress meters differ: each request makes a new
 * one, and its calls go into a shared log that tests read back.
 */
#include "host/drdb/host_services.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/drdb/database.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/hooks.h"
#include "host/drdb/output.h"
#include "platform/modules.h"

namespace fs = std::filesystem;

namespace {

hosttest::ServicesAnswers g_answers;
std::vector<hosttest::MeterCall> g_meterCalls;
int g_metersMade = 0;

std::uint32_t rgb(double r, double g, double b)
{
    // Clamping keeps each channel within its eight bits before the shifts. Halves round up, so 0.5
    // gives 127.5 and then 128 (0x80).
    auto channel = [](double v) { return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The host's colour table. 1-9 are the named colours; 10-249 run round the hue circle in
// 24 steps of 15 degrees, each step in five brightnesses, full and half saturated;
// 250-255 are greys from dark to white. Index 0 (by block) shows black.
std::array<std::uint32_t, 256> makeColorTable()
{
    std::array<std::uint32_t, 256> table{};
    const std::uint32_t named[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                     0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
    std::copy(std::begin(named), std::end(named), table.begin());
    const double brightness[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
    for (int i = 10; i < 250; ++i) {
        // The division by 10 is an integer one, so ten neighbouring indices share a hue. Index 30
        // gives 2 * 15 / 60 = 0.5, and 249 gives 5.75, the highest, which lands in the default
        // case.
        const double hue = (i - 10) / 10 * 15.0 / 60.0;  // sextant position, 0 to 6
        // The channel that rises or falls within the sextant: 0 at even positions, 1 at odd ones.
        // At 0.5 it is 0.5, so index 30 becomes 0xFF8000.
        const double x = 1.0 - std::fabs(std::fmod(hue, 2.0) - 1.0);
        double r = 0, g = 0, b = 0;
        switch (int(hue)) {
        case 0: r = 1, g = x; break;
        case 1: r = x, g = 1; break;
        case 2: g = 1, b = x; break;
        case 3: g = x, b = 1; break;
        case 4: r = x, b = 1; break;
        default: r = 1, b = x; break;
        }
        // Indices are taken in pairs: last digits 0 and 1 get 1.0, while 8 and 9 get 0.3.
        const double v = brightness[(i % 10) / 2];
        const double white = (i % 2) ? 0.5 : 0.0;  // odd indices: half saturated
        // Mixing towards white comes before the brightness factor. Index 31 has r 1, g 0.5, b 0,
        // which become 1, 0.75 and 0.5, so the entry is 0xFFBF80.
        table[size_t(i)] = rgb(v * (r + (1 - r) * white), v * (g + (1 - g) * white),
                               v * (b + (1 - b) * white));
    }
    const std::uint32_t greys[6] = {0x333333, 0x505050, 0x696969, 0x828282, 0xBEBEBE, 0xFFFFFF};
    std::copy(std::begin(greys), std::end(greys), table.begin() + 250);
    return table;
}

const std::array<std::uint32_t, 256>& colorTable()
{
    // Built at the first use and kept until the process ends, so the pointer colorPalette hands
    // out stays valid across calls.
    static const std::array<std::uint32_t, 256> table = makeColorTable();
    return table;
}

// Copies a text into a caller's buffer of length characters: the characters written, or
// the length needed with the terminator when it does not fit (the buffer then empty).
int copyBounded(const std::string& text, char* buffer, int length)
{
    if (!buffer || length <= 0)
        return int(text.size()) + 1;
    // Equality counts as too long because the terminator needs a place. "/tmp/" has 5 characters:
    // a length of 5 answers 6 and leaves the buffer empty, a length of 6 answers 5.
    if (text.size() >= size_t(length)) {
        buffer[0] = '\0';
        return int(text.size()) + 1;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return int(text.size());
}

bool startsWithNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isFile(const fs::path& path)
{
    // The overload with an error code keeps a missing or unreadable path from throwing; it simply
    // counts as no file.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

class HostState : public DrHostState {};
class HostInternals : public DrHostInternals {};
class HostProjectPaths : public DrHostProjectPaths {};

// Logs each call under its own serial, including its deletion, so a test can tell whether a meter
// was released. Clearing the log does not restart the serials.
class RecordingMeter : public DrHostProgressMeter {
public:
    RecordingMeter() : serial_(++g_metersMade) {}
    ~RecordingMeter() override { g_meterCalls.push_back({serial_, "delete", {}, 0}); }
    void start(const char* text) override
    {
        g_meterCalls.push_back({serial_, "start", text ? text : "", 0});
    }
    void setLimit(int limit) override { g_meterCalls.push_back({serial_, "setLimit", {}, limit}); }
    void step() override { g_meterCalls.push_back({serial_, "step", {}, 0}); }
    void stop() override { g_meterCalls.push_back({serial_, "stop", {}, 0}); }

private:
    int serial_;
};

HostState g_state;
HostInternals g_internals;
HostProjectPaths g_projects;

}  // namespace

DrHostState::~DrHostState() = default;
int DrHostState::query(int what) const
{
    // Reads the same field as modeQuery(0), so the two ways of asking about suppressed progress
    // agree.
    if (what == 0)
        return g_answers.progressSuppressed;
    if (what == 1)
        return g_answers.realTimeDisplay;
    return 0;
}
std::uint32_t DrHostState::colorOfIndex(int index) const
{
    return index >= 0 && index < 256 ? colorTable()[size_t(index)] : 0;
}

DrHostInternals::~DrHostInternals() = default;
int DrHostInternals::modeQuery(int mode) const
{
    return mode == 0 ? g_answers.progressSuppressed : 0;
}

DrHostProgressMeter::~DrHostProgressMeter() = default;
void DrHostProgressMeter::start(const char*) {}
void DrHostProgressMeter::setLimit(int) {}
void DrHostProgressMeter::step() {}
void DrHostProgressMeter::stop() {}

DrHostProjectPaths::~DrHostProjectPaths() = default;
// The name is a fresh copy that the caller gives back through releaseProjectName; null means no
// project is recorded for the drawing.
char* DrHostProjectPaths::projectName(DrDbDatabase* db)
{
    auto found = g_answers.projectOf.find(db);
    return found == g_answers.projectOf.end() ? nullptr : drutNewString(found->second.c_str());
}
void DrHostProjectPaths::releaseProjectName(char* name) { drutDelString(name); }
int DrHostProjectPaths::searchPathCount(const char* project)
{
    auto found = project ? g_answers.projectFolders.find(project) : g_answers.projectFolders.end();
    return found == g_answers.projectFolders.end() ? 0 : int(found->second.size());
}
char** DrHostProjectPaths::searchPaths(const char* project)
{
    const int count = searchPathCount(project);
    if (count == 0)
        return nullptr;
    auto** paths = new char*[size_t(count)];
    // The lookup cannot throw here: a count above zero proves that the project is not null and has
    // an entry.
    const std::vector<std::string>& folders = g_answers.projectFolders.at(project);
    for (int i = 0; i < count; ++i)
        paths[i] = drutNewString(folders[size_t(i)].c_str());
    return paths;
}
void DrHostProjectPaths::releaseSearchPaths(char** paths) { delete[] paths; }

DrHostAppServices::~DrHostAppServices() = default;
DrDbDatabase* DrHostAppServices::workingDatabase() const { return g_answers.workingDatabase; }

bool DrHostAppServices::isURL(const char* name) const
{
    if (!name)
        return false;
    for (const char* scheme : {"http://", "https://", "ftp://", "file://"})
        if (startsWithNoCase(name, scheme))
            return true;
    return false;
}

int DrHostAppServices::getLocalFileOfUrl(const char* url, const char*& localFile)
{
    if (!url)
        return 0;
    // The table comes first, so an entry can redirect even a file URL. The answer points into the
    // table's own string and holds only while that entry is unchanged.
    if (auto known = g_answers.localFilesOfUrls.find(url); known != g_answers.localFilesOfUrls.end()) {
        localFile = known->second.c_str();
        return 1;
    }
    // A file URL stands for the file it names.
    if (startsWithNoCase(url, "file://") && isFile(url + 7)) {
        localFile = url + 7;
        return 1;
    }
    return 0;
}

DrHostState* DrHostAppServices::stateObject() { return g_answers.noStateObject ? nullptr : &g_state; }
DrHostInternals* DrHostAppServices::internalServices()
{
    return g_answers.noInternals ? nullptr : &g_internals;
}
int DrHostAppServices::cancelQuery(int) { return g_answers.cancelled; }
const std::uint32_t* DrHostAppServices::colorPalette() const
{
    return g_answers.noPalette ? nullptr : colorTable().data();
}

int DrHostAppServices::tempFolder(int length, char* buffer)
{
    std::string folder = g_answers.tempFolder;
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        folder = tmp && *tmp ? tmp : "/tmp";
    }
    // The folder cannot be empty here, since an empty setting was replaced above, so back() is
    // valid. The ending slash lets callers append a file name directly.
    if (folder.back() != '/')
        folder += '/';
    return copyBounded(folder, buffer, length);
}

DrHostProgressMeter* DrHostAppServices::newProgressMeter()
{
    return g_answers.noProgressMeter ? nullptr : new RecordingMeter;
}

Drft::ErrorStatus DrHostAppServices::findFile(char* buffer, int length, const char* name,
                                              DrDbDatabase* db, int)
{
    if (!buffer || length <= 0 || !name || !*name)
        return Drft::eInvalidInput;
    // Emptied before the search, so a name that is not found leaves an empty string.
    buffer[0] = '\0';
    // Names stored on other systems separate folders with '\'.
    std::string given = name;
    std::string slashed = given;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const bool relative = fs::path(slashed).is_relative();
    // A drawing names its files from its own folder: a file of the same name in the
    // folder the program runs in is another file, looked at only after it.
    std::vector<fs::path> candidates;
    if (const std::string folder = drdbNamesFolder(db); relative && !folder.empty())
        candidates.push_back(fs::path(folder) / slashed);
    // The name as given goes before its slashed form, because '\' may be part of a file name here.
    // For "sub\a" the order is the drawing's folder with sub/a, then "sub\a", "sub/a", and the
    // support folders with sub/a.
    candidates.emplace_back(given);
    if (slashed != given)
        candidates.emplace_back(slashed);
    if (relative)
        for (const std::string& folder : g_answers.supportFolders)
            candidates.push_back(fs::path(folder) / slashed);
    for (const fs::path& candidate : candidates) {
        if (!isFile(candidate))
            continue;
        std::error_code error;
        // Makes the path absolute from the current folder and removes "." and ".." by text alone,
        // without following links.
        fs::path full = fs::absolute(candidate, error).lexically_normal();
        if (error)
            continue;
        const std::string text = full.string();
        // On a misfit copyBounded answers one more than the size, so any other number means the
        // path was not copied. The search ends there instead of trying later candidates.
        if (copyBounded(text, buffer, length) != int(text.size()))
            return Drft::eInvalidInput;
        return Drft::eOk;
    }
    return Drft::eKeyNotFound;
}

DrHostProjectPaths* DrHostAppServices::projectPaths()
{
    return g_answers.noProjectPaths ? nullptr : &g_projects;
}

const char* DrHostAppServices::roamableRootFolder()
{
    // Static because the caller gets a bare pointer into it; the next call rewrites the string, so
    // a caller that keeps the path must copy it.
    static std::string folder;
    folder = g_answers.roamableRoot;
    if (folder.empty()) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        folder = config && *config ? config : std::string(home ? home : "") + "/.config";
        // Added only to a folder taken from the environment; a configured roamableRoot is answered
        // exactly as set.
        folder += "/Planora";
    }
    return folder.c_str();
}

DrDbTransactionManager* DrHostAppServices::transactionManager()
{
    return g_answers.transactionManager ? g_answers.transactionManager : drdbTransactionManager();
}

// Null until this file's initialisers have run, so initialisers of other files cannot count on it.
DrHostAppServices* s_pServices = new DrHostAppServices;

namespace {
std::atomic<std::uint64_t> g_commandNumber{0};
}

std::uint64_t drdbCommandNumber() { return g_commandNumber; }
void drdbStartCommand() { ++g_commandNumber; }

hosttest::ServicesAnswers& hosttest::servicesAnswers() { return g_answers; }
// Assigns over the same object, so references from servicesAnswers stay good, but pointers to
// strings inside it do not. The meter log is left as it is.
void hosttest::resetServicesAnswers() { g_answers = ServicesAnswers(); }
std::vector<hosttest::MeterCall> hosttest::meterCalls() { return g_meterCalls; }
void hosttest::clearMeterCalls() { g_meterCalls.clear(); }

HINSTANCE drdbResourceHandle() { return platform::hostResourceModule(); }
