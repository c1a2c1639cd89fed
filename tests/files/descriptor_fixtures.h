/*
 * Lets a test decide each answer a codec gives, so descriptors can be driven with frame
 * descriptions that no real file needs to contain. ScriptedCodec hands copies of its frames, and a
 * reference to its log, to the files it opens; these pass them on to their frames, so the
 * descriptors' calls end up in one log that the test reads from the codec. The codec must
 * therefore outlive the files and frames opened through it. CodecSession stands apart from this:
 * it replaces the global session for tests whose codecs are found by lookup.
 */
#pragma once
// What the descriptor tests share: a session in a private folder with codecs registered,
// and a scripted codec whose frames and write frames say exactly what a test wants (odd
// palettes, properties, refusals) and record what the descriptors ask of them.

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/session/session.h"
#include "tests/support/fixture_files.h"
#include "tests/support/fixture_folder_test.h"
#include "tests/support/test_format_codec.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace PixaTest {

// A fresh session, its paging volume in a private folder, with the codecs registered in
// the order given. The codecs must outlive it.
class CodecSession {
public:
    // The session is global, so one left over from earlier is destroyed before the new one is
    // created. A refused registration is recorded as a test failure, but the remaining codecs are
    // still registered.
    explicit CodecSession(std::initializer_list<Pixa::ImageFormatCodec*> codecs)
    {
        Pixa::destroySession();
        Pixa::createSession(m_folder.path().c_str());
        for (Pixa::ImageFormatCodec* codec : codecs)
            EXPECT_TRUE(session()->registerCodec(codec));
    }
    // A copy would destroy the global session a second time at its own end.
    CodecSession(const CodecSession&) = delete;
    CodecSession& operator=(const CodecSession&) = delete;
    // Members are destroyed after this body, so the session ends while m_folder still exists.
    ~CodecSession() { Pixa::destroySession(); }

    Pixa::PIXASession* session() const { return Pixa::PIXASession::current(); }

private:
    TemporaryFolder m_folder;
};

// One frame as a scripted codec describes it.
struct ScriptedFrame {
    // The defaults describe an eight-bit gray frame, 4 wide and 3 high, so a test sets just the
    // fields it is about.
    int dataModelType = Pixa::DataModelAttributes::kGrayModel;
    Pixa::DataModelAttributes::PixelType pixelType = Pixa::DataModelAttributes::kEightBit;
    int bitsPerPixel = 8;
    int paletteEntries = 0;  // announced; getPalette writes exactly what it is asked for
    int width = 4;
    int height = 3;
    // Shared, because a frame is copied on its way from codec to file to read frame; the copies
    // point to the same properties.
    std::vector<std::shared_ptr<const Pixa::FormatCodecPropertyInterface>> properties;
};

// What a scripted codec records of the descriptors' calls.
struct ScriptedLog {
    std::vector<int> paletteCountsAsked;
    std::vector<std::string> frameCalls;  // write frame description, in call order
    // Replaced by each setPalette, whereas frameCalls and paletteCountsAsked keep growing.
    std::vector<unsigned char> palette;   // the triples handed to setPalette
    // Counts openFile on write files; openForRead leaves it alone.
    int filesOpened = 0;
    int propertyResets = 0;
};

// Built by appending: GCC 12 at -O3 takes "text" + std::string&& for a memcpy of absurd
// length (a false -Wrestrict alarm, GCC bug 105329).
inline std::string callText(const char* name, int a, int b = -1)
{
    std::string text = std::string(name) + " " + std::to_string(a);
    // A negative b counts as absent: ("setSize", 7, 11) gives "setSize 7 11", and ("setBitsUsed",
    // 4) gives "setBitsUsed 4".
    if (b >= 0)
        text.append(" ").append(std::to_string(b));
    return text;
}

// Offers a description, a palette and properties but no pixels, as createRowIterator returns null.
class ScriptedReadFrame : public TestReadFrame {
public:
    ScriptedReadFrame(const ScriptedFrame& frame, ScriptedLog& log) : m_frame(frame), m_log(log) {}

    int frameNumber() override { return 0; }
    void getSize(int& height, int& width) override
    {
        height = m_frame.height;
        width = m_frame.width;
    }
    int dataModelType() override { return m_frame.dataModelType; }
    Pixa::DataModelAttributes::PixelType pixelType() override { return m_frame.pixelType; }
    int bitsPerPixel() override { return m_frame.bitsPerPixel; }
    int orientation() override { return 0; }
    int numPaletteEntries() override { return m_frame.paletteEntries; }
    // Entry i is (i, 255 - i, i / 2), whatever the count.
    void getPalette(int count, unsigned char* rgb) override
    {
        // Recorded before the loop, so a count of zero or less would show too, although nothing is
        // written for it. Otherwise rgb must have room for 3 * count bytes.
        m_log.paletteCountsAsked.push_back(count);
        for (int i = 0; i < count; ++i) {
            rgb[3 * i] = static_cast<unsigned char>(i);
            rgb[3 * i + 1] = static_cast<unsigned char>(255 - i);
            rgb[3 * i + 2] = static_cast<unsigned char>(i / 2);
        }
    }
    Pixa::RowIteratorInterface* createRowIterator() override { return nullptr; }
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override
    {
        auto* list = new Pixa::FormatCodecPropertySetIterator();
        for (const auto& property : m_frame.properties)
            list->append(*property);
        return list;
    }
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int id) override
    {
        // The first property with the id wins. The caller owns the clone it gets, and the script's
        // own object stays as it is.
        for (const auto& property : m_frame.properties)
            if (property->getId() == id)
                return property->clone();
        return nullptr;
    }

private:
    ScriptedFrame m_frame;
    ScriptedLog& m_log;
};

class ScriptedReadFile : public TestReadFile {
public:
    ScriptedReadFile(TestFormatCodec* codec, const Pixa::FileSpecifier& file, std::vector<ScriptedFrame> frames,
                     ScriptedLog& log)
        : TestReadFile(codec, file), m_frames(std::move(frames)), m_log(log)
    {
    }

    int numFrames() override { return int(m_frames.size()); }
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override
    {
        // With an empty frame list even index 0 gets null.
        if (index < 0 || index >= numFrames())
            return nullptr;
        return new ScriptedReadFrame(m_frames[size_t(index)], m_log);
    }

private:
    std::vector<ScriptedFrame> m_frames;
    ScriptedLog& m_log;
};

// Records its description; takes properties whose ids it was told to accept.
class ScriptedWriteFrame : public Pixa::WriteImageFileFrameInterface {
public:
    ScriptedWriteFrame(ScriptedLog& log, std::set<int> acceptedIds) : m_log(log), m_acceptedIds(std::move(acceptedIds)) {}

    void setSize(int height, int width) override { m_log.frameCalls.push_back(callText("setSize", height, width)); }
    void setDataModelType(int type) override { m_log.frameCalls.push_back(callText("setDataModelType", type)); }
    void setBitsPerPixel(int bits) override { m_log.frameCalls.push_back(callText("setBitsPerPixel", bits)); }
    void setBitsUsed(int bits) override { m_log.frameCalls.push_back(callText("setBitsUsed", bits)); }
    void setNumPaletteEntries(int count) override
    {
        m_log.frameCalls.push_back(callText("setNumPaletteEntries", count));
        // Kept for setPalette, which receives a pointer without a length.
        m_entries = count;
    }
    void setPalette(const unsigned char* rgb) override
    {
        m_log.frameCalls.push_back("setPalette");
        // Relies on setNumPaletteEntries having been called first: three entries copy nine bytes,
        // and without the call m_entries is 0 and the logged palette is empty.
        m_log.palette.assign(rgb, rgb + 3 * m_entries);
    }
    Pixa::FormatCodecPropertySetIterator* newPropertySetIterator() override
    {
        auto* list = new Pixa::FormatCodecPropertySetIterator();
        for (const auto& property : m_properties)
            list->append(*property);
        return list;
    }
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer&) override { return nullptr; }
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int id) override
    {
        for (const auto& property : m_properties)
            if (property->getId() == id)
                return property->clone();
        return nullptr;
    }
    bool setProperty(const Pixa::FormatCodecPropertyInterface& property) override
    {
        // A refusal is not logged and leaves the properties taken earlier in place; only
        // resetProperties removes them.
        if (!m_acceptedIds.count(property.getId()))
            return false;
        // Cloned, so the caller may pass a temporary. An id set twice is stored twice, and
        // getPropertyByKind finds the earlier one.
        m_properties.emplace_back(property.clone());
        return true;
    }
    void resetProperties() override
    {
        ++m_log.propertyResets;
        // The accepted ids stay, so the same frame can take properties again afterwards.
        m_properties.clear();
    }
    bool isComplete() override { return true; }

private:
    ScriptedLog& m_log;
    std::set<int> m_acceptedIds;
    int m_entries = 0;
    std::vector<std::unique_ptr<Pixa::FormatCodecPropertyInterface>> m_properties;
};

// Opening succeeds for any specifier and just remembers it; writeFrame reports 1 without taking a
// row from its iterator.
class ScriptedWriteFile : public Pixa::WriteImageFileInterface {
public:
    ScriptedWriteFile(Pixa::ImageFormatCodec* codec, ScriptedLog& log, std::set<int> acceptedIds)
        : m_codec(codec), m_log(log), m_acceptedIds(std::move(acceptedIds))
    {
    }

    Pixa::WriteImageFileFrameInterface* createFrame() override { return new ScriptedWriteFrame(m_log, m_acceptedIds); }
    Pixa::ImageFormatCodec* formatCodec() override { return m_codec; }
    bool openFile(const Pixa::FileSpecifier& file) override
    {
        ++m_log.filesOpened;
        m_file = file;
        return true;
    }
    const Pixa::FileSpecifier& fileSpecifier() const override { return m_file; }
    int numFiles() override { return 1; }
    Pixa::FileSpecifier getFile(int) override { return m_file; }
    int writeFrame(Pixa::WriteImageFileFrameInterface*, Pixa::RowIteratorInterface*) override { return 1; }

private:
    Pixa::ImageFormatCodec* m_codec;
    ScriptedLog& m_log;
    std::set<int> m_acceptedIds;
    Pixa::FileSpecifier m_file;
};

// Reads every file it is asked about as its frames, with the identification answer it
// is given; writes the data model types it is given.
class ScriptedCodec : public TestFormatCodec {
public:
    explicit ScriptedCodec(std::vector<ScriptedFrame> frames, int identification = kIdentified)
        : TestFormatCodec("Scripted", "Scripted test frames"), m_frames(std::move(frames)), m_identification(identification)
    {
    }

    int accessModes() override { return m_accessModes; }
    bool supportsFeature(int) override { return false; }
    bool supportsProperty(int propertyId, const Pixa::FormatCodecPropertyInterface*) override
    {
        // Depends on storesAssociation alone, not on the ids given to acceptsProperties or the
        // properties a frame holds.
        return propertyId == Pixa::FormatCodecPropertyInterface::kAssociationId && m_association;
    }
    int identifyFile(const Pixa::FileSpecifier&, Pixa::FindFileInterface*) override { return m_identification; }
    bool canWrite(const Pixa::DataModel& model, Pixa::Size) override
    {
        return m_writableTypes.count(model.dataModelType()) > 0;
    }
    using TestFormatCodec::openForRead;
    // This override would hide the base's other openForRead overloads; the using declaration
    // before it keeps them callable.
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*) override
    {
        return new ScriptedReadFile(this, file, m_frames, log);
    }
    Pixa::WriteImageFileInterface* openForWrite() override
    {
        // Null until writes has granted kCanWrite. The accepted ids are copied here, so a later
        // acceptsProperties reaches only files opened after it.
        return (m_accessModes & kCanWrite) ? new ScriptedWriteFile(this, log, m_acceptedIds) : nullptr;
    }

    ScriptedCodec& writes(int accessModes, std::set<int> dataModelTypes)
    {
        // Replaces the modes instead of adding to them: kCanWrite alone takes kCanRead away.
        m_accessModes = accessModes;
        m_writableTypes = std::move(dataModelTypes);
        return *this;
    }
    ScriptedCodec& acceptsProperties(std::set<int> ids)
    {
        m_acceptedIds = std::move(ids);
        return *this;
    }
    ScriptedCodec& storesAssociation(bool on)
    {
        m_association = on;
        return *this;
    }

    // Not cleared between uses, so the calls of several descriptors on one codec add up.
    ScriptedLog log;

private:
    std::vector<ScriptedFrame> m_frames;
    int m_identification;
    int m_accessModes = kCanRead;
    std::set<int> m_writableTypes;
    std::set<int> m_acceptedIds;
    bool m_association = false;
};

}  // namespace PixaTest
