/*
 * Checks the list of controllers a scene object carries: its order, the references it holds, how
 * updates and name searches run through it, and how it is saved and loaded. A probe controller
 * writes its name to updateLog and gives an answer the test can set, so both the calling order and
 * the combined result can be seen. The last tests damage the saved bytes of the list and check
 * that a load fails or leaves the controllers out. SetUp installs the factories a load needs and
 * empties the log.
 */
#include "engine/scene/graph/SceneObject.h"

#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/animation/Controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;
using namespace SceneTesting;

namespace
{

std::vector<std::string> updateLog;

// Records each update by name and answers as told ("SceneTest.Probe").
class ProbeController : public Controller
{
    FM3_DECLARE_TYPE

public:
    static Object* Factory() { return new ProbeController; }

    // Logged before the base call, so a call counts even when the base answers false. The base
    // stands left of && and therefore runs whatever answer is, which lets it note the time in each
    // case.
    bool Update(double applicationTime) override
    {
        updateLog.push_back(GetName().GetText());
        return Controller::Update(applicationTime) && answer;
    }
    bool UpdateForCamera(Camera* camera) override
    {
        updateLog.push_back(std::string("camera ") + GetName().GetText());
        return Controller::UpdateForCamera(camera) && answer;
    }

    bool answer = true;
};

FM3_IMPLEMENT_TYPE(ProbeController, "SceneTest.Probe", Controller)

Pointer<ProbeController> MakeProbe(const char* name, bool answer = true)
{
    Pointer<ProbeController> probe(new ProbeController);
    probe->SetName(String(name));
    probe->answer = answer;
    return probe;
}

class SceneObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneObject::InitializeFactory();
        Object::InstallFactory(ProbeController::ClassType(), &ProbeController::Factory);
        updateLog.clear();
    }
};

TEST_F(SceneObjectTest, AttachPutsAtTheHeadAndHoldsAReference)
{
    Pointer<SceneObject> object(new SceneObject);
    Pointer<ProbeController> a = MakeProbe("A"), b = MakeProbe("B");
    object->AttachController(a);
    object->AttachController(b);
    EXPECT_EQ(object->GetControllerCount(), 2);
    // The newest controller comes first, so index 0 is B although A was attached earlier.
    EXPECT_EQ(object->GetController(0), b.Get());
    EXPECT_EQ(object->GetController(1), a.Get());
    EXPECT_EQ(object->GetController(2), nullptr);
    EXPECT_EQ(object->GetController(-1), nullptr);
    EXPECT_EQ(a->GetObject(), object.Get());
    // One reference is the local pointer, the other the object's list.
    EXPECT_EQ(a->GetReferences(), 2);

    object->DetachController(a);
    EXPECT_EQ(a->GetObject(), nullptr);
    EXPECT_EQ(a->GetReferences(), 1);
    EXPECT_EQ(object->GetController(0), b.Get());
    EXPECT_EQ(object->GetControllerCount(), 1);
    object->DetachController(a); // no longer attached: nothing happens
    EXPECT_EQ(object->GetControllerCount(), 1);

    object = nullptr; // the destructor detaches what is left
    EXPECT_EQ(b->GetObject(), nullptr);
    EXPECT_EQ(b->GetReferences(), 1);
}

TEST_F(SceneObjectTest, RefusedAttachmentsChangeNothing)
{
    Pointer<SceneObject> object(new SceneObject);
    Pointer<ProbeController> a = MakeProbe("A"), other = MakeProbe("other");
    object->AttachController(a);
    // Without the refusal the same controller would be listed twice and hold a third reference,
    // and one detach would no longer remove it.
    object->AttachController(a);
    object->AttachController(nullptr);
    EXPECT_EQ(object->GetControllerCount(), 1);
    EXPECT_EQ(a->GetReferences(), 2);

    Pointer<ProbeController> c = MakeProbe("C");
    a->AttachController(c); // a controller carries no controllers
    EXPECT_EQ(a->GetControllerCount(), 0);
    EXPECT_EQ(c->GetObject(), nullptr);
    // A refused attach must not leave a reference behind either, or the controller would never be
    // freed.
    EXPECT_EQ(c->GetReferences(), 1);
}

TEST_F(SceneObjectTest, UpdatesReachEveryControllerHeadFirst)
{
    Pointer<SceneObject> object(new SceneObject);
    object->AttachController(MakeProbe("A", true));
    object->AttachController(MakeProbe("B", false));
    // B comes first and answers false, A then answers true. The log shows both, so the walk does
    // not stop at an answer and the results are joined by or.
    EXPECT_TRUE(object->UpdateControllers(1.0)) << "one answer true is enough";
    EXPECT_EQ(updateLog, (std::vector<std::string>{"B", "A"}));
    // The base update answers false for a time it has already seen, so A's own true no longer
    // counts.
    EXPECT_FALSE(object->UpdateControllers(1.0)) << "same time again";

    updateLog.clear();
    EXPECT_TRUE(object->UpdateControllersForCamera(nullptr));
    EXPECT_EQ(updateLog, (std::vector<std::string>{"camera B", "camera A"}));

    // Index 1 is A; B already answers false, so now no true is left.
    static_cast<ProbeController*>(object->GetController(1))->answer = false;
    EXPECT_FALSE(object->UpdateControllersForCamera(nullptr));
    // With no controllers there is no true answer to find, so the result is false.
    EXPECT_FALSE(SceneObject().UpdateControllers(-1.0));
}

TEST_F(SceneObjectTest, NameSearchesIncludeTheControllers)
{
    Pointer<SceneObject> object(new SceneObject);
    object->SetName(String("same"));
    Pointer<ProbeController> a = MakeProbe("same"), b = MakeProbe("only");
    object->AttachController(a);
    object->AttachController(b);

    // The object and a controller share this name; the object itself is looked at before its list.
    EXPECT_EQ(object->FindObjectNamed(String("same")), object.Get());
    EXPECT_EQ(object->FindObjectNamed(String("only")), b.Get());
    EXPECT_EQ(object->FindObjectNamed(String("none")), nullptr);

    Array<Object*> found(1, 1);
    object->CollectObjectsNamed(String("same"), found);
    ASSERT_EQ(found.GetQuantity(), 2);
    EXPECT_EQ(found[0], object.Get());
    EXPECT_EQ(found[1], a.Get());
}

TEST_F(SceneObjectTest, StreamKeepsControllerOrderAndFields)
{
    Pointer<SceneObject> object(new SceneObject);
    object->SetName(String("root"));
    Pointer<ProbeController> a = MakeProbe("A"), b = MakeProbe("B");
    // The fields get values that differ from one another, so two fields swapped in the stream
    // would be noticed.
    a->SetRepeatType(Controller::RepeatCycle);
    a->SetMinTime(-1.25);
    a->SetMaxTime(8.5);
    a->SetPhase(0.75);
    a->SetFrequency(3.0);
    a->SetActive(false);
    object->AttachController(a);
    object->AttachController(b);

    // Object part, then the count and the links from the head: B first.
    const std::string record = RecordOf(object);
    // The tail of the record is the count with 4 bytes and two links of 4 bytes each, 12 in all;
    // what comes before it is the Object part.
    const int objectPart = object->GetStreamSize(StreamFormatVersion::Current()) - 4 - 8;
    ASSERT_EQ(record.size(), static_cast<std::size_t>(objectPart) + 12);
    EXPECT_EQ(ReadAt<std::int32_t>(record, objectPart), 2);

    const std::string bytes = SaveRoots({object});
    ASSERT_FALSE(bytes.empty());
    const auto roots = LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<SceneObject*>(roots[0].Get());
    ASSERT_EQ(loaded->GetControllerCount(), 2);
    // Loading must keep the list as saved. Attaching the links one after another would put each at
    // the head and turn B, A into A, B.
    Controller* first = loaded->GetController(0);
    Controller* second = loaded->GetController(1);
    EXPECT_STREQ(first->GetName().GetText(), "B");
    EXPECT_STREQ(second->GetName().GetText(), "A");
    EXPECT_EQ(first->GetObject(), loaded);
    EXPECT_EQ(second->GetObject(), loaded);
    EXPECT_EQ(second->GetRepeatType(), Controller::RepeatCycle);
    EXPECT_EQ(second->GetMinTime(), -1.25);
    EXPECT_EQ(second->GetMaxTime(), 8.5);
    EXPECT_EQ(second->GetPhase(), 0.75);
    EXPECT_EQ(second->GetFrequency(), 3.0);
    EXPECT_FALSE(second->IsActive());
    EXPECT_TRUE(first->IsActive());
    EXPECT_EQ(second->GetReferences(), 1) << "only the object's list holds it";
}

TEST_F(SceneObjectTest, SavingAControllerBringsItsObject)
{
    Pointer<SceneObject> object(new SceneObject);
    Pointer<ProbeController> a = MakeProbe("A");
    object->AttachController(a);

    // Only the controller is given as a root. Its object comes along through the controller's
    // link, so one root is loaded and not two.
    const auto roots = LoadRoots(SaveRoots({a}));
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<Controller*>(roots[0].Get());
    ASSERT_NE(loaded->GetObject(), nullptr);
    EXPECT_EQ(loaded->GetObject()->GetController(0), loaded);
}

TEST_F(SceneObjectTest, DamagedControllerCountFailsTheLoad)
{
    Pointer<SceneObject> object(new SceneObject);
    object->AttachController(MakeProbe("A"));
    std::string bytes = SaveRoots({object});
    ASSERT_FALSE(bytes.empty());
    // The record of the object comes first; its count sits after its
    // Object part.
    const std::string record = RecordOf(object);
    const std::size_t at = bytes.find(record);
    ASSERT_NE(at, std::string::npos);
    // With one controller the tail is the count and a single link, 4 + 4 bytes, so the count
    // starts 8 bytes before the record's end.
    const std::size_t countAt = at + record.size() - 8;
    ASSERT_EQ(ReadAt<std::int32_t>(bytes, countAt), 1);
    // One count is negative, the other is 268435456, whose links alone would take 1 GiB. Both must
    // be turned down against the data at hand, without a matching allocation or loop.
    for (std::int32_t bad : {-1, 1 << 28})
    {
        std::string damaged = bytes;
        WriteAt<std::int32_t>(damaged, countAt, bad);
        EXPECT_TRUE(LoadRoots(damaged).empty()) << bad;
    }
}

TEST_F(SceneObjectTest, LoadedControllersCarryNoControllers)
{
    // A controller saved on its own, then given a controller list that names
    // the controller itself (or another one): attaching refuses both, and a
    // load must too, or the naming searches would run in a circle.
    Pointer<ProbeController> a = MakeProbe("A"), b = MakeProbe("B");
    const std::string saved = SaveRoots({a, b});
    ASSERT_FALSE(saved.empty());
    const std::string typeName = "SceneTest.Probe";
    const std::size_t aRecord = saved.find(typeName) - 4;
    // The search resumes just behind the first type name, so it finds the second record and not
    // the first again.
    const std::size_t bRecord = saved.find(typeName, aRecord + 4 + typeName.size()) - 4;
    const std::string aId = saved.substr(aRecord + 4 + typeName.size(), 4);
    const std::string bId = saved.substr(bRecord + 4 + typeName.size(), 4);
    // a's controller count: before the 41 bytes of the controller part.
    const std::size_t countAt = aRecord + RecordOf(a).size() - 41 - 4;
    // Confirms the computed offset before it is written to: a controller saved on its own has an
    // empty list.
    ASSERT_EQ(ReadAt<std::int32_t>(saved, countAt), 0);

    for (const std::string& target : {aId, bId})
    {
        std::string damaged = saved;
        WriteAt<std::int32_t>(damaged, countAt, 1);
        // The empty list has no link to overwrite, so four bytes are inserted after the new count
        // and the rest moves back. The count says 1, and the record stays well formed apart from
        // what it names.
        damaged.insert(countAt + 4, target);
        const auto roots = LoadRoots(damaged);
        ASSERT_EQ(roots.size(), 2u);
        auto* loadedA = static_cast<Controller*>(roots[0].Get());
        EXPECT_EQ(loadedA->GetControllerCount(), 0);
        // If a were listed under itself, this search would go from a to a without end; looking for
        // a name that does not exist forces it through the whole list.
        EXPECT_EQ(loadedA->FindObjectNamed(String("none")), nullptr);
        // The second root is b. A single reference, the one in roots, shows that a did not take
        // hold of it.
        EXPECT_EQ(roots[1]->GetReferences(), 1);
    }
}

} // namespace
