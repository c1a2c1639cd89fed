// The module's notification bus: question events and their combined answers, the packets
// reactors post for the raiser, registration, the class filter of the object events, and
// deliveries while reactors come and go.
#include "hostext/framework/bus/base_reactor_manager.h"

#include "host/drdb/curves.h"
#include "host/drge/vector2d.h"
#include "tests/drdb/vtable_slot.h"
#include "tests/hostext/drawing_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using slots::itaniumIndex;

// Stand-ins for the object enabler's custom image entity and definition: host classes
// whose runtime class is the one registered under the custom class's name.
class CustomImage : public DrDbRasterImage {
public:
    // Looked up at each call and not kept in a static: BusObjects registers the class for every
    // test and deletes it afterwards, so a kept pointer would dangle in the next test.
    DrRxClass* isA() const override { return static_cast<DrRxClass*>(drrxClassDictionary()->at("VexiDbRasterImage")); }
};

class CustomDefinition : public DrDbRasterImageDef {
public:
    DrRxClass* isA() const override
    {
        // This too depends on the class being registered before anyone asks for it.
        return static_cast<DrRxClass*>(drrxClassDictionary()->at("VexiDbRasterImageDef"));
    }
};

// Notes every event it hears as "name:event" in a shared log, answers questions with its
// answer, and runs an action of the test while it is told.
class Recorder : public VexiBaseReactor {
public:
    // All recorders of a test write to one log, which is what makes the order between reactors
    // visible.
    Recorder(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    bool answer = true;
    // The classes handed out by worksWith. While the list is empty, the recorder hears no object
    // events.
    DrArray<DrRxClass*> classes;
    // Called from note() with the recorder itself, so that a test can post packets or change the
    // registrations in the middle of a delivery.
    std::function<void(Recorder&)> whileTold;

    using VexiBaseReactor::putMessagePacket;

    void imageDictionaryOpened(DrDbDictionary*) override { note("imageDictionaryOpened"); }
    // The object events read the object's id without a null check, so the bus must not pass a null
    // object on to a reactor.
    void appendedToSentinel(const VexiSentinel*, const DrDbObject* object) override { noteObject("appended", object); }
    void unappendedFromSentinel(const VexiSentinel*, const DrDbObject* object) override
    {
        noteObject("unappended", object);
    }
    void sentinelListChange(const VexiSentinel*, const DrDbObject* object) override { noteObject("change", object); }
    void variableChanged(const char* name) override { note(std::string("variableChanged ") + name); }
    bool preImageWrite(DrDbRasterImageDef*, Vexi::ImageSaveType) override { return question("preImageWrite"); }
    // The serial, value and text all go into the log entry. An empty text leaves a space at the
    // end, as in "preImageSelect 0 0 ".
    bool preImageSelect(const DrDbObjectId& id, int32_t value, const char* text) override
    {
        return question("preImageSelect " + std::to_string(id.serial()) + " " + std::to_string(value) + " " + text);
    }
    bool preEntitySelect(DrRxClass*, const DrArray<DrDbObjectId>&, DrArray<DrDbObjectId>&) override
    {
        return question("preEntitySelect");
    }
    bool beginImageEdit(const char*, const DrDbObjectId&, int32_t) override { return question("beginImageEdit"); }
    bool endImageEdit(const DrDbRasterImage*, const DrDbRasterImageDef*, int32_t, bool, int32_t, int32_t,
                      const DrGeVector2d&) override
    {
        return question("endImageEdit");
    }
    bool beginDefEdit(const char*, const DrDbObjectId&, int32_t) override { return question("beginDefEdit"); }
    bool endDefEdit(const DrDbRasterImageDef*, int32_t, bool, int32_t, int32_t, const DrGeVector2d&) override
    {
        return question("endDefEdit");
    }
    // A query with a number for an answer. The 7 is arbitrary; the tests look at who was asked,
    // not at the result.
    int32_t objectAttributes(const DrDbObjectId& id, const char* name) override
    {
        note("attributes " + std::to_string(id.serial()) + " " + name);
        return 7;
    }
    // Appends without clearing, so whatever the caller already has in the array stays there.
    void worksWith(DrArray<DrRxClass*>& out) const override { out.append(classes); }

private:
    // The entry is written before the action runs, so the event is on record even when the action
    // unregisters this very reactor.
    void note(const std::string& event)
    {
        m_log.push_back(m_name + ":" + event);
        // Calling an empty std::function would throw, so a recorder without an action skips this
        // step.
        if (whileTold)
            whileTold(*this);
    }
    void noteObject(const std::string& event, const DrDbObject* object)
    {
        note(event + " " + std::to_string(object->objectId().serial()));
    }
    bool question(const std::string& event)
    {
        // A refusal is logged like any other answer, which lets the tests see that a reactor was
        // asked whatever it said.
        note(event);
        return answer;
    }

    // A reference, so the log has to outlive the recorder. The fixture declares its log before its
    // reactors, and members are destroyed in reverse order.
    std::vector<std::string>& m_log;
    std::string m_name;
};

// Every test gets a manager of its own, made in SetUp and destroyed in TearDown, so registrations
// and packets do not carry over.
class Bus : public testing::Test {
protected:
    void SetUp() override
    {
        VexiBaseReactorManager::create();
        bus = VexiBaseReactorManager::instance();
    }
    void TearDown() override
    {
        // The manager goes first, while the reactors registered with it still exist; those are
        // members and last until the fixture itself is destroyed.
        VexiBaseReactorManager::destroy();
        EXPECT_EQ(VexiBaseReactorManager::instance(), nullptr);
    }

    // A reactor registered with the bus; the test owns it.
    Recorder& reactor(const std::string& name, bool answer = true)
    {
        // Held through pointers, so that growing the vector moves the pointers and not the
        // recorders. The address given to the bus and the reference returned here both stay valid.
        m_reactors.push_back(std::make_unique<Recorder>(log, name));
        m_reactors.back()->answer = answer;
        bus->registerReactor(m_reactors.back().get());
        return *m_reactors.back();
    }

    VexiBaseReactorManager* bus = nullptr;
    std::vector<std::string> log;

private:
    std::vector<std::unique_ptr<Recorder>> m_reactors;
};

// The list names the events in the order of the event table. Adding, removing or moving a virtual
// function shifts the indices behind it and fails here.
TEST(BusSlots, TheReactorsEventsKeepTheirPlaces)
{
    using R = VexiBaseReactor;
    // One destructor slot in the event table; the compiler's table holds two.
    const long events[] = {
        itaniumIndex(&R::imageDictionaryOpened),  itaniumIndex(&R::appendedToSentinel),
        itaniumIndex(&R::unappendedFromSentinel), itaniumIndex(&R::sentinelListChange),
        itaniumIndex(&R::defImpObjectToBeDeleted), itaniumIndex(&R::imageImpObjectToBeDeleted),
        itaniumIndex(&R::beginImageInsert),        itaniumIndex(&R::endImageInsert),
        itaniumIndex(&R::preImageWrite),           itaniumIndex(&R::beginImageWrite),
        itaniumIndex(&R::endImageWrite),           itaniumIndex(&R::beginCorrelation),
        itaniumIndex(&R::endCorrelation),          itaniumIndex(&R::variableChanged),
        itaniumIndex(&R::imageFileLockStatus),     itaniumIndex(&R::preImageSelect),
        itaniumIndex(&R::preEntitySelect),         itaniumIndex(&R::beginImageEdit),
        itaniumIndex(&R::endImageEdit),            itaniumIndex(&R::beginDefEdit),
        itaniumIndex(&R::endDefEdit),              itaniumIndex(&R::imageSizeChanged),
        itaniumIndex(&R::objectAttributes),        itaniumIndex(&R::worksWith)};
    // The two destructor entries take indices 0 and 1, so event slot n is found at index n + 1:
    // imageDictionaryOpened is slot 1 at index 2, worksWith is slot 24 at index 25.
    for (long slot = 1; slot <= 24; ++slot)
        EXPECT_EQ(events[slot - 1], slot + 1) << "event slot " << slot;
}

TEST_F(Bus, QuestionsAnswerFalseWhenOneReactorSaysNoAndAskEveryOne)
{
    DrArray<DrDbObjectId> ids, selection;
    const DrGeVector2d offset(0, 0);
    // Each row pairs a question with the entry a recorder logs for it. The preImageSelect row
    // relies on the default arguments: a null id has serial 0, the value is 0 and the text is
    // empty.
    const struct {
        const char* event;
        std::function<bool(VexiBaseReactorManager&)> ask;
    } questions[] = {
        {"preImageWrite", [&](auto& m) { return m.preImageWrite(nullptr, Vexi::ImageSaveType(0)); }},
        {"preImageSelect 0 0 ", [&](auto& m) { return m.preImageSelect(DrDbObjectId()); }},
        {"preEntitySelect", [&](auto& m) { return m.preEntitySelect(nullptr, ids, selection); }},
        {"beginImageEdit", [&](auto& m) { return m.beginImageEdit("app", DrDbObjectId(), 2); }},
        {"endImageEdit", [&](auto& m) { return m.endImageEdit(nullptr, nullptr, 2, false, 1, 1, offset); }},
        {"beginDefEdit", [&](auto& m) { return m.beginDefEdit("app", DrDbObjectId(), 3); }},
        {"endDefEdit", [&](auto& m) { return m.endDefEdit(nullptr, 3, true, -1, -1, offset); }},
    };
    // Nobody objects when nobody is registered, so the combined answer starts out as true.
    for (const auto& q : questions)
        EXPECT_TRUE(q.ask(*bus)) << q.event << " with no reactor";

    // The refusal sits in the middle on purpose. That c is still asked shows that the bus does not
    // stop at the first no, and the false result shows that c's yes does not overwrite it.
    reactor("a", true);
    reactor("b", false);
    reactor("c", true);
    for (const auto& q : questions) {
        log.clear();
        EXPECT_FALSE(q.ask(*bus)) << q.event;
        const std::string e = q.event;
        EXPECT_EQ(log, (std::vector<std::string>{"a:" + e, "b:" + e, "c:" + e}));
    }
}

TEST_F(Bus, SelectingSeveralImagesAsksEveryReactorAboutEach)
{
    // Kept by reference so that its answer can be changed for the second round.
    Recorder& first = reactor("a");
    reactor("b");
    DrArray<DrDbObjectId> ids;
    for (std::uint32_t serial : {11u, 12u})
        ids.append(DrDbObjectId(serial));
    EXPECT_TRUE(bus->preImageSelect(ids, 5, "why"));
    // The images form the outer loop and the reactors the inner one: everyone is asked about 11
    // before anyone is asked about 12.
    EXPECT_EQ(log, (std::vector<std::string>{"a:preImageSelect 11 5 why", "b:preImageSelect 11 5 why",
                                             "a:preImageSelect 12 5 why", "b:preImageSelect 12 5 why"}));
    // A refusal decides, though every reactor is still asked about every image.
    first.answer = false;
    log.clear();
    EXPECT_FALSE(bus->preImageSelect(ids, 5, "why"));
    // Two reactors times two images make four entries, even though a refuses at the very first
    // one.
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(Bus, PacketsOfOneEventMergeByObjectAndLastUntilTheNext)
{
    // Registered first, so its packets arrive before those of b, and b's packet for object 1 is
    // merged into the one already there.
    Recorder& poster = reactor("a");
    reactor("b").whileTold = [](Recorder& r) {
        VexiMessagePacket more{DrDbObjectId(1)};
        more.appendMessage("second");
        more.appendMessage("third");
        more.appendDetails("detail");
        more.setEditStatus(Vexi::EditStatus(4));
        r.putMessagePacket(more);
    };
    poster.whileTold = [](Recorder& r) {
        VexiMessagePacket packet{DrDbObjectId(1)};
        packet.appendMessage("first");
        packet.appendMessage("second");
        packet.setEditStatus(Vexi::EditStatus(2));
        r.putMessagePacket(packet);
        r.putMessagePacket(VexiMessagePacket{DrDbObjectId(2)});
    };
    bus->variableChanged("X");
    // Held as a copy, so the later events cannot change what is checked here.
    const DrArray<VexiMessagePacket> packets = bus->messageInfo();
    // Three packets were posted, two of them for object 1, which leaves one packet per object in
    // the order in which the objects first appeared.
    ASSERT_EQ(packets.length(), 2);
    EXPECT_EQ(packets[0].id(), DrDbObjectId(1));
    const DrArray<VexiRmCString> messages = packets[0].messages();
    // The first reactor posted "first" and "second", the other "second" and "third". The text they
    // share is kept once, at its earlier place.
    ASSERT_EQ(messages.length(), 3);
    EXPECT_STREQ(messages[0], "first");
    EXPECT_STREQ(messages[1], "second");
    EXPECT_STREQ(messages[2], "third");
    ASSERT_EQ(packets[0].details().length(), 1);
    // The statuses of both packets are combined: 2 from a and 4 from b give 6.
    EXPECT_EQ(packets[0].editStatus(), 6);
    EXPECT_EQ(packets[1].id(), DrDbObjectId(2));
    // No status was set for object 2, so it keeps the initial 1.
    EXPECT_EQ(packets[1].editStatus(), 1);

    poster.whileTold = nullptr;
    bus->variableChanged("Y");
    // From here on a is silent, so b's packet for object 1 is left and the one for object 2 is
    // gone.
    EXPECT_EQ(bus->messageInfo().length(), 1) << "only what the second event posted";
    bus->unregisterReactor(&poster);
    // Recorder does not override this event, so no action runs and nothing is posted by it.
    bus->imageSizeChanged(nullptr);
    bus->unregisterReactor(&poster);  // no longer registered: ignored
    bus->variableChanged("Z");
    EXPECT_EQ(bus->messageInfo().length(), 1);
}

// Works on one packet from start to end without a bus, so each check builds on the state the
// earlier ones left.
TEST(MessagePacket, TextsOnceStatusesAndMerging)
{
    VexiMessagePacket packet;
    EXPECT_TRUE(packet.id().isNull());
    EXPECT_EQ(packet.editStatus(), 1);
    EXPECT_EQ(packet.appendMessage("text"), eOk);
    // A repeated text is reported with code 23 and is not added.
    EXPECT_EQ(packet.appendMessage("text"), VexErrorCode(23));
    EXPECT_EQ(packet.appendMessage("Text"), eOk) << "texts compare exactly";
    EXPECT_EQ(packet.appendDetails("text"), eOk) << "details are a list of their own";
    EXPECT_EQ(packet.appendDetails("text"), VexErrorCode(23));
    // These are "text" and "Text"; the rejected repeat left no trace.
    EXPECT_EQ(packet.messages().length(), 2);

    // A status replaces the first one, is ORed into any other, and 1 clears it.
    const struct {
        // The rows run on the same packet, so their order matters. The initial 1 is replaced by 4,
        // then 2 makes 6, 1 clears to 0, 8 gives 0 | 8 = 8, and the last 1 clears again.
        int set, expected;
    } statuses[] = {{4, 4}, {2, 6}, {1, 0}, {8, 8}, {1, 0}};
    for (const auto& s : statuses) {
        EXPECT_EQ(packet.setEditStatus(Vexi::EditStatus(s.set)), eOk);
        EXPECT_EQ(packet.editStatus(), s.expected) << "after " << s.set;
    }

    VexiMessagePacket other{DrDbObjectId(9)};
    other.appendMessage("x");
    // The packet still has a null id while the other belongs to object 9, so "x" is not taken
    // over.
    packet += other;
    EXPECT_EQ(packet.messages().length(), 2) << "another object's packet does not merge";
    EXPECT_FALSE(packet == other);
    EXPECT_EQ(packet.setId(DrDbObjectId(9)), eOk);
    // Their messages differ, yet they count as equal because the ids now match.
    EXPECT_TRUE(packet == other) << "packets are equal by their objects";
    // The source and the target are the same list here. Its texts are already present, so the
    // merge adds none of them.
    packet += packet;
    EXPECT_EQ(packet.messages().length(), 2) << "merged into itself, nothing is doubled";
}

TEST_F(Bus, AReactorRegisteredTwiceIsToldOnce)
{
    Recorder& once = reactor("a");
    // Registering a reactor again changes nothing, and a null pointer is ignored.
    bus->registerReactor(&once);
    bus->registerReactor(nullptr);
    bus->variableChanged("V");
    EXPECT_EQ(log, (std::vector<std::string>{"a:variableChanged V"}));
    // One call is enough to take it out, although it was registered twice: registrations are not
    // counted.
    bus->unregisterReactor(&once);
    log.clear();
    bus->variableChanged("V");
    EXPECT_TRUE(log.empty());
}

// While one reactor is told, it unregisters itself and the next one and registers another:
// the one taken out is not told, the new one first hears the next event.
TEST_F(Bus, ReactorsThatComeAndGoDuringAnEvent)
{
    // Not made through reactor(), because it must stay unregistered until the action below adds
    // it; the unique_ptr on the next line owns it.
    Recorder& late = *new Recorder(log, "late");
    std::unique_ptr<Recorder> ownLate(&late);
    Recorder& second = reactor("b");
    Recorder& first = reactor("a");
    reactor("c");
    bus->unregisterReactor(&second);
    bus->registerReactor(&second);  // now after a and c
    // Runs while a, the first in line, is being told. At that moment b is registered but not yet
    // reached, and late is not registered at all.
    first.whileTold = [&](Recorder& self) {
        bus->unregisterReactor(&self);
        bus->unregisterReactor(&second);
        bus->registerReactor(&late);
    };
    // True, because both reactors that were asked agreed.
    EXPECT_TRUE(bus->beginImageEdit("app", DrDbObjectId(), 2));
    EXPECT_EQ(log, (std::vector<std::string>{"a:beginImageEdit", "c:beginImageEdit"}));
    log.clear();
    bus->imageDictionaryOpened(nullptr);
    // The next event shows the new order: a and b are gone, and late comes after c.
    EXPECT_EQ(log, (std::vector<std::string>{"c:imageDictionaryOpened", "late:imageDictionaryOpened"}));
}

class BusObjects : public Bus {
protected:
    void SetUp() override
    {
        // The bus comes first, then the two classes, and only then the objects, because the isA()
        // of the custom ones looks its class up by name.
        Bus::SetUp();
        newDrRxClass("VexiDbRasterImage", "DrDbRasterImage");
        newDrRxClass("VexiDbRasterImageDef", "DrDbRasterImageDef");
        line = drawing.append(new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 1, 0)));
        image = drawing.append(new DrDbRasterImage);
        custom = drawing.append(new CustomImage);
        definition = drawing.add(new DrDbRasterImageDef);
        customDefinition = drawing.add(new CustomDefinition);
    }
    void TearDown() override
    {
        // The classes are deleted again so that the next SetUp can register the same names.
        Bus::TearDown();
        for (const char* name : {"VexiDbRasterImage", "VexiDbRasterImageDef"})
            deleteDrRxClass(static_cast<DrRxClass*>(drrxClassDictionary()->at(name)));
    }

    // A reactor that works with the classes.
    Recorder& listening(const std::string& name, std::initializer_list<const DrRxClass*> classes)
    {
        // Registered before it has any classes. The filter still works because the bus reads
        // worksWith when an event comes, not at registration.
        Recorder& r = reactor(name);
        for (const DrRxClass* cls : classes)
            r.classes.append(const_cast<DrRxClass*>(cls));
        return r;
    }
    static DrRxClass* customClass(const char* name) { return static_cast<DrRxClass*>(drrxClassDictionary()->at(name)); }
    // The event on each object in turn.
    void tellEach(const std::function<void(const DrDbObject*)>& event, std::initializer_list<DrDbObjectId> ids)
    {
        // The object is open for reading just while its event runs, one object after the other.
        for (DrDbObjectId id : ids)
            drawing.with(id, DrDb::kForRead, [&](DrDbObject* object) { event(object); });
    }
    static std::string s(DrDbObjectId id) { return std::to_string(id.serial()); }

    hostexttest::TestDrawing drawing;
    DrDbObjectId line, image, custom, definition, customDefinition;
};

// A reactor hears of an object of a class it lists itself, never of one of a derived class;
// the custom image classes also reach reactors that list the host's image classes, twice
// those that list both.
TEST_F(BusObjects, ObjectEventsGoByTheObjectsOwnClass)
{
    // DrDbEntity is a base class of the line and the images, yet this reactor appears nowhere in
    // the expected log.
    listening("entity", {DrDbEntity::desc()});
    listening("line", {DrDbLine::desc()});
    listening("image", {DrDbRasterImage::desc(), DrDbRasterImageDef::desc()});
    // Lists the host class as well as the custom one, so a custom image matches it twice.
    listening("both", {DrDbRasterImage::desc(), customClass("VexiDbRasterImage")});
    listening("none", {});
    const struct {
        const char* name;
        std::function<void(const DrDbObject*)> event;
    } events[] = {
        {"appended", [&](const DrDbObject* o) { bus->appendedToSentinel(nullptr, o); }},
        {"unappended", [&](const DrDbObject* o) { bus->unappendedFromSentinel(nullptr, o); }},
        {"change", [&](const DrDbObject* o) { bus->sentinelListChange(nullptr, o); }},
    };
    for (const auto& e : events) {
        log.clear();
        tellEach(e.event, {line, image, custom, definition, customDefinition});
        // An event without an object has no class to go by, so it must reach nobody; the expected
        // log has no entry for it.
        e.event(nullptr);
        const std::string n = e.name;
        // Objects come in the order given and, for each, reactors in the order registered. The
        // custom image brings three entries, one for "image" and two for "both"; the custom
        // definition reaches "image" through the host's definition class.
        EXPECT_EQ(log, (std::vector<std::string>{"line:" + n + " " + s(line),
                                                 "image:" + n + " " + s(image),
                                                 "both:" + n + " " + s(image),
                                                 "image:" + n + " " + s(custom),
                                                 "both:" + n + " " + s(custom),
                                                 "both:" + n + " " + s(custom),
                                                 "image:" + n + " " + s(definition),
                                                 "image:" + n + " " + s(customDefinition)}))
            << n;
    }
}

// Objects are opened to learn their class, erased ones too; ids that do not open are passed
// over, and nothing stays open.
TEST_F(BusObjects, ObjectAttributesSkipObjectsThatDoNotOpen)
{
    drawing.erase(image);
    // Will hold the id of an image whose drawing ends with the block below, so the id outlives its
    // object.
    DrDbObjectId gone;
    {
        hostexttest::TestDrawing other;
        gone = other.append(new DrDbRasterImage);
    }
    hosttest::servicesAnswers().workingDatabase = drawing.db.get();
    listening("a", {DrDbRasterImage::desc()});
    listening("b", {DrDbLine::desc(), DrDbRasterImage::desc()});
    DrArray<DrDbObjectId> ids;
    // The five ids cover an erased object, a null id, a normal one, one whose drawing is gone and
    // a custom image.
    for (DrDbObjectId id : {image, DrDbObjectId(), line, gone, custom})
        ids.append(id);
    bus->objectAttributes(ids, "NAME");
    // Here the reactors form the outer loop, unlike the object events: a hears about its objects
    // first, then b. The null id and the one whose drawing is gone bring no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"a:attributes " + s(image) + " NAME",
                                             "a:attributes " + s(custom) + " NAME",
                                             "b:attributes " + s(image) + " NAME",
                                             "b:attributes " + s(line) + " NAME",
                                             "b:attributes " + s(custom) + " NAME"}));
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// Object events over reactors that leave while they are told.
TEST_F(BusObjects, AReactorTakenOutIsNotToldAgainAboutTheSameObject)
{
    Recorder& both = listening("both", {DrDbRasterImage::desc(), customClass("VexiDbRasterImage")});
    // The reactor leaves during its first call. It matches the custom image through both listed
    // classes, so a second call would follow if the bus did not notice that it had gone.
    both.whileTold = [&](Recorder& self) { bus->unregisterReactor(&self); };
    tellEach([&](const DrDbObject* o) { bus->appendedToSentinel(nullptr, o); }, {custom});
    // One entry, where the same pair of classes gives two when the reactor stays registered.
    EXPECT_EQ(log, (std::vector<std::string>{"both:appended " + s(custom)}));
}

}  // namespace
