/*
 * Delivers notifications by name to attached observers. NotifySubject checks the name, finds the
 * subject in the process-wide registry and calls its Notify, which runs the observers' Update on
 * the caller's stack. Since an Update may attach, detach or notify again, the list never shrinks
 * while a notification is running; detached entries become null and are swept out afterwards.
 * CNamedObserver ties attachment to an object's lifetime.
 */
#include "editor/subject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

void CSubject::Attach(CObserver* observer)
{
    observers_.push_back(observer);
}

void CSubject::Detach(CObserver* observer)
{
    if (notifyDepth_ > 0) {
        // A notification walks the list by index: leave holes so that its positions stay valid.
        for (CObserver*& entry : observers_) {
            if (entry == observer && entry != nullptr) {
                entry = nullptr;
                hasHoles_ = true;
            }
        }
        return;
    }
    std::erase(observers_, observer);
}

void CSubject::Compact()
{
    std::erase(observers_, nullptr);
    hasHoles_ = false;
}

void CSubject::Notify(NotifyArg arg)
{
    if (lockCount_ != 0) {
        ++pendingCount_;
        return;
    }
    // Works as a destructor so that the depth also drops when an Update throws. In nested
    // notifications only the outermost one compacts: the inner one lowers the depth from 2 to 1
    // and leaves the holes, because the outer loop still indexes the list.
    struct DepthGuard {
        CSubject& subject;
        explicit DepthGuard(CSubject& s) : subject(s) { ++subject.notifyDepth_; }
        ~DepthGuard()
        {
            if (--subject.notifyDepth_ == 0 && subject.hasHoles_)
                subject.Compact();
        }
    } guard(*this);

    // Observers attached meanwhile stand beyond the count taken here and hear the next notification.
    const std::size_t count = observers_.size();
    // An index survives the reallocation that an Attach from an Update can cause, where an
    // iterator would not. With three observers, a fourth attached by the second is not reached, as
    // count stays 3.
    for (std::size_t i = 0; i < count; ++i) {
        CObserver* observer = observers_[i];  // re-read: an earlier Update may have detached it
        if (observer != nullptr)
            observer->Update(arg);
    }
}

void CSubject::Unlock()
{
    if (lockCount_ > 0)
        --lockCount_;
    if (lockCount_ == 0 && pendingCount_ > 0) {
        // Reset before notifying, so that an Update that locks and unlocks this subject starts
        // from zero. With two locks and three notifications, the first Unlock sends nothing and
        // the second sends a single Update(0) to each observer.
        pendingCount_ = 0;
        Notify(0);
    }
}

std::size_t CSubject::GetObserverCount() const
{
    return static_cast<std::size_t>(
        std::count_if(observers_.begin(), observers_.end(), [](CObserver* o) { return o != nullptr; }));
}

void CSubjectChangeMovie::SetChange(std::int32_t kind, NotifyArg first, NotifyArg second,
                                    NotifyArg third, NotifyArg fourth, NotifyArg fifth)
{
    kind_ = kind;
    values_[0] = first;
    values_[1] = second;
    values_[2] = third;
    values_[3] = fourth;
    values_[4] = fifth;
}

CSubjectRegistry::~CSubjectRegistry()
{
    // Remembers the pointers already deleted, so a subject registered under two names is not
    // deleted twice.
    std::set<CSubject*> deleted;
    for (auto& [name, subject] : subjects_) {
        if (subject != nullptr && deleted.insert(subject).second)
            delete subject;
    }
    subjects_.clear();
}

void CSubjectRegistry::Register(const std::string& name, CSubject* subject)
{
    subjects_[name] = subject;
}

void CSubjectRegistry::Unregister(const std::string& name)
{
    subjects_.erase(name);
}

CSubject* CSubjectRegistry::Find(std::string_view name) const
{
    // The map's std::less<> comparator lets a string_view be looked up without building a
    // std::string.
    auto it = subjects_.find(name);
    return it == subjects_.end() ? nullptr : it->second;
}

CMySubjectManager* CMySubjectManager::instance_ = nullptr;

CMySubjectManager* CMySubjectManager::GetInstance()
{
    if (instance_ == nullptr)
        instance_ = new CMySubjectManager;
    return instance_;
}

void CMySubjectManager::ReleaseInstance()
{
    // Clear the pointer first: deleting subjects must not find a half-destroyed registry.
    CMySubjectManager* instance = instance_;
    instance_ = nullptr;
    delete instance;
}

CSubjectManager* CSubjectManager::instance_ = nullptr;

CSubjectManager* CSubjectManager::GetInstance()
{
    if (instance_ == nullptr)
        instance_ = new CSubjectManager;
    return instance_;
}

void CSubjectManager::ReleaseInstance()
{
    CSubjectManager* instance = instance_;
    instance_ = nullptr;
    delete instance;
}

bool IsProgramSubjectName(std::string_view name)
{
    for (std::string_view known : kStandardSubjects) {
        if (known == name)
            return true;
    }
    for (std::string_view known : kUnregisteredSubjects) {
        if (known == name)
            return true;
    }
    return false;
}

bool SubjectNameChecksEnabled()
{
#if defined(PLINDORIA_STRICT_SUBJECTS) || !defined(NDEBUG)
    return true;
#else
    return false;
#endif
}

void CheckSubjectName(std::string_view name)
{
    if (!SubjectNameChecksEnabled() || IsProgramSubjectName(name))
        return;
    // Uses GetExisting so that a mere check does not create the registry. A name outside the
    // constants passes as long as a subject is registered under it.
    CMySubjectManager* registry = CMySubjectManager::GetExisting();
    if (registry != nullptr && registry->Find(name) != nullptr)
        return;
    // A string_view need not end in a null character, so the length is passed along with the data.
    std::fprintf(stderr, "no subject registers the name \"%.*s\" (see editor/subjectnames.h)\n",
                 static_cast<int>(name.size()), name.data());
    std::abort();
}

CSubject* FindSubject(std::string_view name)
{
    CheckSubjectName(name);
    return CMySubjectManager::GetInstance()->Find(name);
}

void NotifySubject(std::string_view name, NotifyArg arg)
{
    if (CSubject* subject = FindSubject(name))
        subject->Notify(arg);
}

void RegisterStandardSubjects(CSubjectRegistry& registry)
{
    // Register replaces an entry without deleting the old subject, and nothing else keeps the ones
    // made here, so run this once per registry.
    for (std::string_view name : kStandardSubjects) {
        if (name == kSubjectChangeMovie)
            registry.Register(std::string(name), new CSubjectChangeMovie);
        else
            registry.Register(std::string(name), new CSubject);
    }
}

CNamedObserver::CNamedObserver(std::string subjectName) : subjectName_(std::move(subjectName))
{
    // The lookup happens only here: if no subject is registered yet, the observer stays unattached
    // even when one is registered under the name later.
    if (CSubject* subject = FindSubject(subjectName_))
        subject->Attach(this);
}

CNamedObserver::~CNamedObserver()
{
    // Without creating the registry anew: at exit it may already be gone.
    if (CMySubjectManager* registry = CMySubjectManager::GetExisting()) {
        // Calls Find directly rather than FindSubject, which would check the name and could abort
        // if it has been unregistered since construction.
        if (CSubject* subject = registry->Find(subjectName_))
            subject->Detach(this);
    }
}
