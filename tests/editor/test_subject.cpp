/*
 * Checks how subjects deliver notifications to their observers, and how registries find subjects
 * by name and own them. TagObserver writes what it hears to a shared trace, so one comparison
 * covers both who was called and in which order; its action can then change the list, notify again
 * or throw from inside Update. Tests with named observers work on the process-wide registry of
 * CMySubjectManager. They release it first, register the standard subjects before building an
 * observer, and release it again so that no state passes to the next test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "editor/subject.h"
#include "editor_fakes.h"

namespace {

// Writes "<tag>:<arg>" into a shared trace and then runs an optional action.
class TagObserver : public CObserver {
public:
    // The trace is held by reference and must outlive the observer.
    TagObserver(std::vector<std::string>& trace, std::string tag) : trace_(trace), tag_(std::move(tag)) {}
    void Update(NotifyArg arg) override
    {
        // The entry is written before the action runs, so it stays in the trace even when the
        // action throws or detaches this observer.
        trace_.push_back(tag_ + ":" + std::to_string(arg));
        if (action)
            action(arg);
    }
    std::function<void(NotifyArg)> action;

private:
    std::vector<std::string>& trace_;
    std::string tag_;
};

using Trace = std::vector<std::string>;

TEST(Subject, NotifiesInAttachOrderAndDuplicatesHearTwice)
{
    Trace trace;
    TagObserver a(trace, "a"), b(trace, "b");
    CSubject subject;
    subject.Attach(&a);
    subject.Attach(&b);
    subject.Attach(&a);
    subject.Notify(7);
    EXPECT_EQ(trace, (Trace{"a:7", "b:7", "a:7"}));

    trace.clear();
    subject.Detach(&a);  // removes both entries
    subject.Notify(8);
    EXPECT_EQ(trace, (Trace{"b:8"}));
    EXPECT_EQ(subject.GetObserverCount(), 1u);
    subject.Detach(&a);  // not attached: nothing happens
    EXPECT_EQ(subject.GetObserverCount(), 1u);
}

// One row of the locking table: how many calls of each sort to make, in the order lock, notify,
// unlock, then the whole expected trace and the lock count left over.
struct LockCase {
    const char* name;
    int locks;
    int notifies;
    int unlocks;
    Trace heard;
    int lockCountAfter;
};
// GoogleTest finds this overload by argument lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const LockCase& c, std::ostream* os)
{
    *os << c.name;
}


class SubjectLocking : public ::testing::TestWithParam<LockCase> {};

// Notifications sent under a lock are counted, not stored: three calls with 5 come out as a single
// one with 0 when the count gets back to 0. If none was held back, the last unlock calls nobody.
TEST_P(SubjectLocking, DefersToOneNotificationAtTheLastUnlock)
{
    const LockCase& c = GetParam();
    Trace trace;
    TagObserver a(trace, "a"), b(trace, "b");
    CSubject subject;
    subject.Attach(&a);
    subject.Attach(&b);
    for (int i = 0; i < c.locks; ++i)
        subject.Lock();
    for (int i = 0; i < c.notifies; ++i)
        subject.Notify(5);
    // Without a lock each notification has already been delivered, so there is no pending count to
    // compare with.
    if (c.locks > 0) {
        EXPECT_EQ(subject.GetPendingCount(), c.notifies);
    }
    for (int i = 0; i < c.unlocks; ++i)
        subject.Unlock();
    EXPECT_EQ(trace, c.heard);
    EXPECT_EQ(subject.GetLockCount(), c.lockCountAfter);
}

// clang-format off
const LockCase kLockCases[] = {
    {"three_suppressed_give_one_with_0", 1, 3, 1, {"a:0", "b:0"}, 0},
    {"unlock_without_suppressed_calls_nobody", 1, 0, 1, {}, 0},
    {"nested_locks_wait_for_the_last", 2, 2, 1, {}, 1},
    {"nested_locks_released", 2, 2, 2, {"a:0", "b:0"}, 0},
    {"extra_unlocks_stop_at_0", 1, 1, 3, {"a:0", "b:0"}, 0},
    {"unlocked_subject_notifies_at_once", 0, 2, 0, {"a:5", "b:5", "a:5", "b:5"}, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, SubjectLocking, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Subject, UnlockingBelowZeroDoesNotSilenceLaterNotifications)
{
    Trace trace;
    TagObserver a(trace, "a");
    CSubject subject;
    subject.Attach(&a);
    // The extra unlock must leave the count at 0. A count of -1 could pass for locked and hold
    // back the 3.
    subject.Unlock();
    subject.Notify(3);
    EXPECT_EQ(trace, (Trace{"a:3"}));
}

// Detaching and attaching from inside Update: who still hears the running notification.
TEST(Subject, ObserversChangingTheListDuringNotification)
{
    // The table fixes the rule for a list that changes while it is being walked: an observer
    // detached before its turn is not called, one attached meanwhile waits for the next
    // notification, and detaching an earlier one must not make the walk skip c.
    struct Case {
        const char* name;
        std::function<void(CSubject&, TagObserver*[4])> onB;  // what b does when it hears
        Trace first;                                          // heard in the notification
        Trace second;                                         // heard in the next one
    } cases[] = {
        {"b_detaches_itself", [](CSubject& s, TagObserver* o[4]) { s.Detach(o[1]); },
         {"a:1", "b:1", "c:1"}, {"a:2", "c:2"}},
        {"b_detaches_a_later_one", [](CSubject& s, TagObserver* o[4]) { s.Detach(o[2]); },
         {"a:1", "b:1"}, {"a:2", "b:2"}},
        {"b_detaches_an_earlier_one", [](CSubject& s, TagObserver* o[4]) { s.Detach(o[0]); },
         {"a:1", "b:1", "c:1"}, {"b:2", "c:2"}},
        {"b_attaches_d", [](CSubject& s, TagObserver* o[4]) { s.Attach(o[3]); },
         {"a:1", "b:1", "c:1"}, {"a:2", "b:2", "c:2", "d:2"}},
        {"b_detaches_everyone", [](CSubject& s, TagObserver* o[4]) { for (int i = 0; i < 3; ++i) s.Detach(o[i]); },
         {"a:1", "b:1"}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        TagObserver a(trace, "a"), b(trace, "b"), cc(trace, "c"), d(trace, "d");
        // The actions pick their targets by index; d, at 3, is not attached at the start.
        TagObserver* all[4] = {&a, &b, &cc, &d};
        CSubject subject;
        subject.Attach(&a);
        subject.Attach(&b);
        subject.Attach(&cc);
        b.action = [&](NotifyArg) { c.onB(subject, all); };
        subject.Notify(1);
        EXPECT_EQ(trace, c.first);
        trace.clear();
        // The second notification runs without the action, so its trace shows just what the first
        // one left in the list.
        b.action = nullptr;
        subject.Notify(2);
        EXPECT_EQ(trace, c.second);
    }
}

TEST(Subject, ObserverDeletedByAnotherDuringNotificationIsNotCalled)
{
    // The second observer is deleted (detaching itself by name) from the first one's Update; under
    // the sanitizer a call into it would fail the test.
    CMySubjectManager::ReleaseInstance();
    RegisterStandardSubjects(*CMySubjectManager::GetInstance());
    // The base class attaches the observer to the subject "Select" on construction and detaches it
    // on destruction, which is why the observer count below falls as the pointers are reset.
    struct Owned : CNamedObserver {
        Owned(Trace& t, std::string tag) : CNamedObserver("Select"), trace(t), tag(std::move(tag)) {}
        void Update(NotifyArg) override
        {
            trace.push_back(tag);
            // This has to be the last step: the callback may delete this very object, after which
            // no member may be touched.
            if (onUpdate)
                onUpdate();
        }
        Trace& trace;
        std::string tag;
        std::function<void()> onUpdate;
    };
    // Declared before the observers, which hold a reference to it.
    Trace trace;
    auto first = std::make_unique<Owned>(trace, "first");
    auto second = std::make_unique<Owned>(trace, "second");
    auto third = std::make_unique<Owned>(trace, "third");
    first->onUpdate = [&] { second.reset(); };
    third->onUpdate = [&] { third.reset(); };  // deletes itself too
    NotifySubject("Select", 0);
    EXPECT_EQ(trace, (Trace{"first", "third"}));
    // Only first is left: second was deleted before its turn and third during its own.
    EXPECT_EQ(FindSubject("Select")->GetObserverCount(), 1u);
    first.reset();
    EXPECT_EQ(FindSubject("Select")->GetObserverCount(), 0u);
    CMySubjectManager::ReleaseInstance();
}

TEST(Subject, NestedNotificationsAndThrowingObserversKeepTheListSound)
{
    Trace trace;
    CSubject subject;
    TagObserver a(trace, "a"), b(trace, "b"), c(trace, "c");
    subject.Attach(&a);
    subject.Attach(&b);
    subject.Attach(&c);
    // a notifies again with 2 and detaches c from inside that nested notification.
    a.action = [&](NotifyArg arg) {
        if (arg == 1)
            subject.Notify(2);
        else
            subject.Detach(&c);
    };
    // The nested notification runs to its end inside a's turn: a:2 detaches c, then b hears 2.
    // Back in the outer walk b hears 1, and c, detached by now, is passed over there too.
    subject.Notify(1);
    EXPECT_EQ(trace, (Trace{"a:1", "a:2", "b:2", "b:1"}));
    EXPECT_EQ(subject.GetObserverCount(), 2u);

    trace.clear();
    a.action = [&](NotifyArg) {
        subject.Detach(&b);
        throw std::runtime_error("observer failed");
    };
    // The exception passes through Notify to the caller and ends the walk before b's turn. The
    // subject must still leave its notifying state on the way out, so that b's removal takes
    // effect and the next notification reaches a.
    EXPECT_THROW(subject.Notify(3), std::runtime_error);
    a.action = nullptr;
    subject.Notify(4);
    EXPECT_EQ(trace, (Trace{"a:3", "a:4"}));
    EXPECT_EQ(subject.GetObserverCount(), 1u);
}

TEST(Subject, ChangeMovieCarriesItsRecord)
{
    CSubjectChangeMovie subject;
    EXPECT_EQ(subject.GetKind(), 0);
    Recorder r;
    subject.Attach(&r);
    // The record is filled in before notifying, because observers get no copy: the argument is the
    // subject's own address, and they read the kind and values from it during Update.
    subject.SetChange(CSubjectChangeMovie::kKeyRemoved, 11, 22, 33, 44, 0);
    subject.Notify(reinterpret_cast<NotifyArg>(&subject));
    ASSERT_EQ(r.heard.size(), 1u);
    // The cast must name the same class whose pointer was turned into the argument.
    auto* heard = reinterpret_cast<CSubjectChangeMovie*>(r.heard[0]);
    EXPECT_EQ(heard->GetKind(), 8);
    EXPECT_EQ(heard->GetValue(0), 11u);
    EXPECT_EQ(heard->GetValue(3), 44u);
    EXPECT_EQ(heard->GetValue(4), 0u);
}

// Counts deletions, to check that the registry deletes each subject once.
class CountedSubject : public CSubject {
public:
    explicit CountedSubject(int& deleted) : deleted_(deleted) {}
    // The registry deletes through a CSubject pointer, so this count depends on the base
    // destructor being virtual.
    ~CountedSubject() override { ++deleted_; }

private:
    int& deleted_;
};

TEST(SubjectRegistry, RegisterFindUnregisterAndOwnership)
{
    int deleted = 0;
    // Created with new so that the test decides when the registry goes and can look at the counter
    // right afterwards.
    auto* registry = new CSubjectRegistry;
    auto* first = new CountedSubject(deleted);
    auto* second = new CountedSubject(deleted);
    auto* shared = new CountedSubject(deleted);
    registry->Register("Select", first);
    EXPECT_EQ(registry->Find("Select"), first);
    EXPECT_EQ(registry->Find("select"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(registry->Find("Selec"), nullptr);
    // From here on first belongs to the test again, which deletes it at the end.
    registry->Register("Select", second);  // replaces; first stays alive
    EXPECT_EQ(registry->Find("Select"), second);
    EXPECT_EQ(deleted, 0);
    registry->Register("A", shared);
    // One subject under two names must still be deleted once; deleting it per name would free it
    // twice.
    registry->Register("B", shared);
    auto gone = std::make_unique<CSubject>();
    registry->Register("Gone", gone.get());
    registry->Unregister("Gone");  // no longer the registry's: its creator deletes it
    registry->Unregister("Never registered");
    EXPECT_EQ(registry->Find("Gone"), nullptr);
    delete registry;
    // The counter goes from 0 to 2 with the registry, and to 3 when the replaced subject is
    // deleted by hand.
    EXPECT_EQ(deleted, 2) << "second and shared, each once";
    delete first;
    EXPECT_EQ(deleted, 3);
}

TEST(SubjectRegistry, StandardSubjectsAreAllRegistered)
{
    CSubjectRegistry registry;
    RegisterStandardSubjects(registry);
    EXPECT_EQ(registry.GetCount(), kStandardSubjectCount);
    std::set<CSubject*> distinct;
    for (std::string_view name : kStandardSubjects) {
        CSubject* s = registry.Find(name);
        // Stops the test on a null, which would otherwise be counted as one of the distinct
        // subjects.
        ASSERT_NE(s, nullptr) << name;
        distinct.insert(s);
    }
    EXPECT_EQ(distinct.size(), kStandardSubjectCount);
    EXPECT_NE(dynamic_cast<CSubjectChangeMovie*>(registry.Find("ChangeMovie")), nullptr);
    EXPECT_EQ(dynamic_cast<CSubjectChangeMovie*>(registry.Find("Select")), nullptr);
    // Literal values pin the size and some positions of the list, so adding or moving a name means
    // changing these lines too.
    EXPECT_EQ(kStandardSubjectCount, 29u);
    EXPECT_EQ(kStandardSubjects[0], "Select");
    EXPECT_EQ(kStandardSubjects[8], "ModifyDocument");
    EXPECT_EQ(kStandardSubjects[28], "ChangeMovieSize");
    // Names are unique, and every one counts as a program name.
    std::set<std::string_view> names(std::begin(kStandardSubjects), std::end(kStandardSubjects));
    EXPECT_EQ(names.size(), kStandardSubjectCount);
    for (std::string_view name : kStandardSubjects)
        EXPECT_TRUE(IsProgramSubjectName(name)) << name;
    // This name is accepted by the check although RegisterStandardSubjects creates no subject for
    // it.
    EXPECT_TRUE(IsProgramSubjectName(kSubjectImportSWF));
    EXPECT_FALSE(IsProgramSubjectName("select"));
}

TEST(SubjectRegistry, ProcessRegistriesAreSeparateAndRecreatedAfterRelease)
{
    CMySubjectManager::ReleaseInstance();
    CMySubjectManager* mine = CMySubjectManager::GetInstance();
    EXPECT_EQ(CMySubjectManager::GetInstance(), mine);
    RegisterStandardSubjects(*mine);
    // The standard subjects went into the other manager, so this one knows none of them.
    EXPECT_EQ(CSubjectManager::GetInstance()->Find("Select"), nullptr);
    EXPECT_EQ(CSubjectManager::GetInstance()->Find("ImportSWF"), nullptr);
    EXPECT_EQ(FindSubject("ImportSWF"), nullptr);
    NotifySubject("ImportSWF", 1);  // not registered: nothing happens

    // An observer that outlives the registry detaches without bringing it back.
    struct Probe : CNamedObserver {
        Probe() : CNamedObserver("Zoom") {}
        void Update(NotifyArg) override { ++heard; }
        int heard = 0;
    } probe;
    // Attached to "Zoom" like probe, but on the heap, so that it can be destroyed after the
    // registry has been released.
    auto late = std::make_unique<Probe>();
    NotifySubject("Zoom", 0);
    EXPECT_EQ(probe.heard, 1);
    CMySubjectManager::ReleaseInstance();
    EXPECT_EQ(CMySubjectManager::GetExisting(), nullptr);
    late.reset();
    // The destructor has to detach through the existing registry only; going through GetInstance
    // would create a new one here.
    EXPECT_EQ(CMySubjectManager::GetExisting(), nullptr);
    CSubjectManager::ReleaseInstance();
}

// A misspelt or unregistered name fails loudly where names are checked: looking it up, notifying
// it, observing it or locking it from a command. Names registered at run time are accepted.
TEST(SubjectNames, UnknownNamesAbortWhereNamesAreChecked)
{
    if (!SubjectNameChecksEnabled())
        GTEST_SKIP() << "this build does not check subject names";
    // In this style each death test runs the test program anew in a child process, which repeats
    // the setup below before reaching its statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CMySubjectManager::ReleaseInstance();
    RegisterStandardSubjects(*CMySubjectManager::GetInstance());
    // The second argument is a pattern looked for in the error output, so the message must contain
    // the offending name.
    EXPECT_DEATH(NotifySubject("ModifyDocumnet", 1), "ModifyDocumnet");
    EXPECT_DEATH(FindSubject("select"), "\"select\"");
    EXPECT_DEATH(
        {
            struct Probe : CNamedObserver {
                Probe() : CNamedObserver("Zoooom") {}
                void Update(NotifyArg) override {}
            } probe;
        },
        "Zoooom");
    EXPECT_DEATH(CCmdLockSubjectNotify("NoSuchSubject", 1), "NoSuchSubject");

    // Known names pass, registered or not; so does a name registered at run time.
    EXPECT_EQ(FindSubject(kSubjectImportSWF), nullptr);
    NotifySubject(kSubjectCreateMovie, 90);
    // The registry takes ownership, so releasing the instance below deletes this subject.
    auto* custom = new CSubject;
    CMySubjectManager::GetInstance()->Register("PluginProgress", custom);
    EXPECT_EQ(FindSubject("PluginProgress"), custom);
    CMySubjectManager::ReleaseInstance();
}

}  // namespace
