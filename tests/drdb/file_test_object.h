/*
 * Supplies a test object whose fields go through binary and DXF filers, a builder that puts one
 * into a drawing, and a scratch folder for files. In FileTestObject each out method and its in
 * method walk the same items in the same order, so a change to one needs the matching change in
 * the other. Payload travels by address when the object is paged or copied, and its live count
 * shows whether ownership was kept straight. buildDrawing registers the class before it makes the
 * object and leaves unregistering to its caller.
 */
#pragma once
// A class of a test "module" that files one item of every type, a drawing built around it,
// and a scratch folder: what the drawing-file, undo and paging tests share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"

namespace filetest {

// What a paging filer hands over by address, and a copy filer a copy of: owned by the
// object that holds it. Counted, so that a test sees none is lost.
struct Payload {
    explicit Payload(int v = 0) : value(v) { ++live; }
    Payload(const Payload& other) : value(other.value) { ++live; }
    // Assignment overwrites an existing object, so live stays as it is.
    Payload& operator=(const Payload&) = default;
    ~Payload() { --live; }
    int value = 0;
    static inline int live = 0;
};

class FileTestObject : public DrDbObject {
public:
    static constexpr const char* kName = "FileTestObject";
    // Registers the class as a module would; unregister takes it away again.
    static void registerClass()
    {
        newDrRxClass(kName, "DrDbObject", 25, 7, 127, make, "FILETEST", "FileTestApp");
    }
    static void unregisterClass() { deleteDrRxClass(static_cast<DrRxClass*>(drrxClassDictionary()->at(kName))); }
    // Looks the class up on each call and keeps no pointer, so a class registered again after an
    // unregister is found. isA() comes through here, so the class has to stay registered while
    // instances are in use.
    static DrRxClass* desc() { return static_cast<DrRxClass*>(drrxClassDictionary()->at(kName)); }
    DrRxClass* isA() const override { return desc(); }
    static DrRxObject* make() { return new FileTestObject; }
    ~FileTestObject() override { delete payload; }

    // The integers expose a wrong width or sign: 250 read as a signed byte gives -6, 60000 as a
    // signed 16-bit value gives -5536, and 4000000000 as a signed 32-bit one gives -294967296.
    std::int8_t i8 = -5;
    std::uint8_t u8 = 250;
    std::int16_t i16 = -30000;
    std::uint16_t u16 = 60000;
    std::int32_t i32 = -2000000000;
    std::uint32_t u32 = 4000000000u;
    bool flag = true;
    double real = 3.25;
    std::string text = "text";
    // Starts with a zero byte and ends with 255, so handling it as a C string or as ASCII would
    // show.
    std::vector<std::uint8_t> bytes{0, 1, 2, 255};
    // The coordinates run from 1 to 10 without a repeat, so swapped fields or axes show up.
    DrGePoint2d p2{1, 2};
    DrGePoint3d p3{3, 4, 5};
    DrGeVector2d v2{6, 7};
    DrGeVector3d v3{8, 9, 10};
    DrDbObjectId hardPointer, softPointer, hardOwner, softOwner;
    int readVersion = 0;  // the filer's drawing version at the last read
    // Owned, and may be null. Mutable because dwgOutFields, though const, gives it away when
    // paging out.
    mutable Payload* payload = nullptr;
    bool refusesUndo = false;  // answers an undo record with 180 and takes nothing of it
    bool refusesCopies = false;  // writes no copy record: 180
    mutable int undoFilings = 0;  // how often it was filed out for undo or cancel

    void setReal(double value)
    {
        // Comes before the change, so whatever this call checks or files still sees the old value.
        assertWriteEnabled();
        real = value;
    }

    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override
    {
        // Tested before the base class writes, so a refused copy puts nothing of this object into
        // the filer.
        if (refusesCopies && filer->filerType() == DrDb::kCopyFiler)
            return Drft::eVetoed;
        if (Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer))
            return status;
        filer->writeInt8(i8);
        filer->writeUInt8(u8);
        filer->writeInt16(i16);
        filer->writeUInt16(u16);
        filer->writeInt32(i32);
        filer->writeUInt32(u32);
        filer->writeBool(flag);
        filer->writeDouble(real);
        filer->writeString(text.c_str());
        // The count goes first, since the reader has to size its buffer before it can take the
        // bytes.
        filer->writeUInt32(std::uint32_t(bytes.size()));
        filer->writeBytes(bytes.data(), std::uint32_t(bytes.size()));
        filer->writePoint2d(p2);
        filer->writePoint3d(p3);
        filer->writeVector2d(v2);
        filer->writeVector3d(v3);
        filer->writeHardPointerId(hardPointer);
        filer->writeSoftPointerId(softPointer);
        filer->writeHardOwnershipId(hardOwner);
        filer->writeSoftOwnershipId(softOwner);
        if (filer->filerType() == DrDb::kUndoFiler)
            ++undoFilings;
        // Paging hands the payload over with the record, a copy a copy of it; a write that
        // fails keeps them.
        if (filer->filerType() == DrDb::kPageFiler) {
            // After a successful write the page record owns the payload, and clearing the pointer
            // keeps the destructor from deleting it as well. A null payload is written too, so the
            // record has the same layout either way.
            if (filer->writeAddress(payload) == Drft::eOk)
                payload = nullptr;
        } else if (filer->filerType() == DrDb::kCopyFiler) {
            // The unique_ptr holds the new Payload until the filer has accepted its address.
            // Starting from one payload, live goes from 1 to 2 on success and is back at 1 after a
            // failed write.
            auto copy = payload ? std::make_unique<Payload>(*payload) : nullptr;
            if (filer->writeAddress(copy.get()) == Drft::eOk)
                (void)copy.release();
        }
        return filer->filerStatus();
    }

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override
    {
        assertWriteEnabled(false, false);
        // Ahead of the base class read, so that neither part takes a value from the record.
        if (refusesUndo && filer->filerType() == DrDb::kUndoFiler)
            return Drft::eVetoed;
        if (Drft::ErrorStatus status = DrDbObject::dwgInFields(filer))
            return status;
        readVersion = filer->dwgVersion();
        char* read = nullptr;
        std::uint32_t n = 0;
        filer->readInt8(&i8);
        filer->readUInt8(&u8);
        filer->readInt16(&i16);
        filer->readUInt16(&u16);
        filer->readInt32(&i32);
        filer->readUInt32(&u32);
        filer->readBool(&flag);
        filer->readDouble(&real);
        // text copies the characters, so the string that was read can be freed right after. If the
        // read fails, text keeps its old value.
        if (filer->readString(&read) == Drft::eOk)
            text = read;
        drutDelString(read);
        // The limit keeps a damaged count from asking for a huge buffer. The default bytes give a
        // count of 4; at 4096 or more, bytes is left as it was.
        if (filer->readUInt32(&n) == Drft::eOk && n < 4096) {
            bytes.assign(n, 0);
            filer->readBytes(bytes.data(), n);
        }
        filer->readPoint2d(&p2);
        filer->readPoint3d(&p3);
        filer->readVector2d(&v2);
        filer->readVector3d(&v3);
        filer->readHardPointerId(&hardPointer);
        filer->readSoftPointerId(&softPointer);
        filer->readHardOwnershipId(&hardOwner);
        filer->readSoftOwnershipId(&softOwner);
        // The same two filer types as on writing; records of other types hold no address. The
        // object becomes the owner of what it reads, so its previous payload is deleted first;
        // after a failed read it keeps the one it has.
        if (filer->filerType() == DrDb::kPageFiler || filer->filerType() == DrDb::kCopyFiler) {
            void* address = nullptr;
            if (filer->readAddress(&address) == Drft::eOk) {
                delete payload;
                payload = static_cast<Payload*>(address);
            }
        }
        return filer->filerStatus();
    }

    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override
    {
        if (Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
            return status;
        // Marks where this class's data begins; dxfInFields looks for the marker by the same name.
        // u8, u16, v2 and the payload have no group here, so a DXF read leaves them as they were
        // in the reading object.
        filer->writeString(100, kName);
        filer->writeInt8(280, i8);
        filer->writeInt16(70, i16);
        filer->writeInt32(90, i32);
        // The bits travel as a signed number: 4000000000 goes out as -294967296, and the cast in
        // dxfInFields turns it back.
        filer->writeInt32(91, std::int32_t(u32));
        filer->writeBool(290, flag);
        filer->writeDouble(40, real);
        filer->writeString(1, text.c_str());
        filer->writeBinaryChunk(310, bytes.data(), std::uint32_t(bytes.size()));
        filer->writePoint2d(10, p2);
        filer->writePoint3d(11, p3);
        filer->writeVector3d(210, v3);
        filer->writeObjectId(340, hardPointer);
        filer->writeObjectId(330, softPointer);
        filer->writeObjectId(360, hardOwner);
        filer->writeObjectId(350, softOwner);
        return filer->filerStatus();
    }

    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override
    {
        assertWriteEnabled(false, false);
        if (Drft::ErrorStatus status = DrDbObject::dxfInFields(filer))
            return status;
        if (!filer->atSubclassData(kName))
            return filer->setError(Drft::eFilerError, "no %s data", kName);
        readVersion = filer->dxfVersion();
        // One buffer serves all groups, so each value has to be copied out before next() is called
        // again.
        resbuf item{};
        // True only if an item was read and carries the expected code. A missing, extra or
        // reordered group therefore ends the read with eFilerError, and the fields set up to then
        // keep their new values.
        auto next = [&](int code) {
            return filer->readItem(&item) == Drft::eOk && item.restype == code;
        };
        // The id's number arrives in a signed field; the cast restores the unsigned value.
        auto id = [&] { return DrDbObjectId(static_cast<std::uint32_t>(item.resval.rlname[0])); };
        if (!next(280))
            return Drft::eFilerError;
        i8 = std::int8_t(item.resval.rint);
        if (!next(70))
            return Drft::eFilerError;
        i16 = item.resval.rint;
        if (!next(90))
            return Drft::eFilerError;
        i32 = item.resval.rlong;
        if (!next(91))
            return Drft::eFilerError;
        u32 = std::uint32_t(item.resval.rlong);
        if (!next(290))
            return Drft::eFilerError;
        flag = item.resval.rint != 0;
        if (!next(40))
            return Drft::eFilerError;
        real = item.resval.rreal;
        if (!next(1))
            return Drft::eFilerError;
        text = item.resval.rstring;
        if (!next(310))
            return Drft::eFilerError;
        // The length comes from clen and not from a terminator, as the data may contain zero
        // bytes.
        bytes.assign(item.resval.rbinary.buf, item.resval.rbinary.buf + item.resval.rbinary.clen);
        if (!next(10))
            return Drft::eFilerError;
        p2 = DrGePoint2d(item.resval.rpoint[0], item.resval.rpoint[1]);
        if (!next(11))
            return Drft::eFilerError;
        p3 = DrGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        if (!next(210))
            return Drft::eFilerError;
        v3 = DrGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        // Targets and codes are paired by index and follow the order of dxfOutFields, which is not
        // numeric: 340, 330, 360, 350.
        DrDbObjectId* ids[] = {&hardPointer, &softPointer, &hardOwner, &softOwner};
        const int codes[] = {340, 330, 360, 350};
        for (int i = 0; i < 4; ++i) {
            if (!next(codes[i]))
                return Drft::eFilerError;
            *ids[i] = id();
        }
        return filer->filerStatus();
    }
};

// A scratch folder of the test, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so it needs a
        // writable buffer, and pattern holds the real name afterwards, such as
        // /tmp/drawfile.Ab12Cd. If it fails, path_ is empty.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/drawfile.XXXXXX";
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder()
    {
        std::error_code error;
        // An empty path means no folder was made. The overload with an error code is used so that
        // a failed removal does not throw out of the destructor.
        if (!path_.empty())
            std::filesystem::remove_all(path_, error);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        // Lists the top level only, and in no specified order, so sort the result before comparing
        // it with a fixed list.
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            found.push_back(entry.path().filename().string());
        return found;
    }

private:
    std::string path_;
};

// The parts of the drawing the tests look at.
struct Built {
    // Ids and not pointers, because buildDrawing has closed the objects by the time it returns.
    DrDbObjectId layer, dictionary, xrecord, object, later;
};

// The object stays open after it is added, so the caller can go on filling it and has to close it.
// A failure is reported but does not stop the test, so the returned id may then be unset.
inline DrDbObjectId addTo(DrDbDictionary* dictionary, const char* name, DrDbObject* object)
{
    DrDbObjectId id;
    EXPECT_EQ(dictionary->setAt(name, object, id), Drft::eOk);
    return id;
}

// A drawing with a layer, a dictionary holding an xrecord of every value kind, the test
// object (pointing at the layer, the xrecord and an xrecord appended after it) with the
// xrecord as its persistent reactor, and changed header variables.
inline Built buildDrawing(DrDbDatabase* db)
{
    Built built;
    DrDbLayerTable* layers = nullptr;
    EXPECT_EQ(db->getSymbolTable(layers, DrDb::kForWrite), Drft::eOk);
    // The layer is made first because its id is needed three times below: in the xrecord, in the
    // test object and as the current layer.
    auto* layer = new DrDbLayerTableRecord;
    layer->setName("Walls");
    EXPECT_EQ(layers->add(built.layer, layer), Drft::eOk);
    layer->close();
    layers->close();

    DrDbDictionary* named = nullptr;
    EXPECT_EQ(db->getNamedObjectsDictionary(named, DrDb::kForWrite), Drft::eOk);
    // Stays open until its three entries, RECORD, OBJECT and LATER, are in.
    auto* dictionary = new DrDbDictionary;
    built.dictionary = addTo(named, "TESTS", dictionary);
    named->close();

    auto* xrecord = new DrDbXrecord;
    built.xrecord = addTo(dictionary, "RECORD", xrecord);
    resbuf* chain = nullptr;
    // Points at the link the next node goes into: at first chain itself, later the rbnext of the
    // last node. The first node thus needs no special case, and the nodes keep the order of the
    // type list.
    resbuf** tail = &chain;
    for (short type : std::initializer_list<short>{RTREAL, RTPOINT, RTSHORT, RTANG, RTSTR, RTENAME, RTORINT, RT3DPOINT, RTLONG, kResbufBinaryChunk}) {
        resbuf* node = drutNewRb(type);
        switch (type) {
        case RTSTR: node->resval.rstring = drutNewString("value"); break;
        case RTENAME: node->resval.rlname[0] = std::int32_t(built.layer.serial()); break;
        case RTSHORT: node->resval.rint = -7; break;
        case RTLONG: node->resval.rlong = 123456789; break;
        case kResbufBinaryChunk:
            // The length is given explicitly because the data has no terminator, and two of its
            // bytes, 0x80 and 0xff, lie outside ASCII.
            node->resval.rbinary.clen = 3;
            node->resval.rbinary.buf = static_cast<char*>(std::malloc(3));
            std::memcpy(node->resval.rbinary.buf, "\x01\x80\xff", 3);
            break;
        default:
            // Serves the point kinds as well as RTREAL and RTANG. The three numbers are exact in
            // binary, so they can be compared for equality after a round trip.
            node->resval.rpoint[0] = 1.5, node->resval.rpoint[1] = -2.5, node->resval.rpoint[2] = 0.125;
            break;
        }
        *tail = node;
        tail = &node->rbnext;
    }
    EXPECT_EQ(xrecord->setFromRbChain(chain), Drft::eOk);
    // The chain still belongs to this function after setFromRbChain, so it is released here.
    drutRelRb(chain);
    xrecord->close();

    // Has to come before the object is made and added, because isA() finds the class through the
    // dictionary.
    FileTestObject::registerClass();
    auto* object = new FileTestObject;
    built.object = addTo(dictionary, "OBJECT", object);
    auto* later = new DrDbXrecord;
    built.later = addTo(dictionary, "LATER", later);
    later->close();
    dictionary->close();
    // The ids exist only once the entries have been added, so the references are set now, before
    // the object is closed. hardOwner is left at its default, so an id that was never set is filed
    // as well.
    object->hardPointer = built.layer;
    object->softPointer = built.xrecord;
    object->softOwner = built.later;  // a forward pointer: appended after the object
    object->addPersistentReactor(built.xrecord);
    object->close();

    EXPECT_EQ(db->setInsunits(DrDb::kUnitsMeters), Drft::eOk);
    EXPECT_EQ(db->setExtmin({-1, -2, 0}), Drft::eOk);
    EXPECT_EQ(db->setFacetres(2.5), Drft::eOk);
    EXPECT_EQ(db->setCecolor(3), Drft::eOk);
    // Gives the header a reference to a table record, next to the plain values set above.
    EXPECT_EQ(db->setClayer(built.layer), Drft::eOk);
    return built;
}

}  // namespace filetest
