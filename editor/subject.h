#pragma once
// Named notification points. Whoever changes something looks a subject up by name in the
// process-wide registry and notifies it; every attached observer hears the notification at once,
// synchronously, in attach order. A locked subject only counts notifications and sends one when its
// last lock is released. Everything here runs on the user-interface thread and takes no locks.
//
// Subject names are the constants of editor/subjectnames.h. Builds that check subject names (debug
// builds, and every build configured with the tests, which defines PLINDORIA_STRICT_SUBJECTS for
// this library) abort with a message naming the culprit when code looks up, notifies or observes a
// name that is neither one of those constants nor registered in CMySubjectManager: a misspelt name
// would otherwise fail silently. A known name with no subject at the moment (before start-up, after
// shutdown, the never-registered progress subjects) is skipped as always.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "editor/subjectnames.h"

// The argument of a notification: a small number, or a pointer to the changed object, the document
// settings or the subject itself (so it is pointer-wide, not 32 bits).
using NotifyArg = std::uintptr_t;

// Thread safety: user-interface thread only.
class CObserver {
public:
    CObserver() = default;
    CObserver(const CObserver&) = delete;
    CObserver& operator=(const CObserver&) = delete;
    virtual ~CObserver() = default;
    virtual void Update(NotifyArg arg) = 0;
};

// Thread safety: user-interface thread only, const functions included.
class CSubject {
public:
    CSubject() = default;
    CSubject(const CSubject&) = delete;
    CSubject& operator=(const CSubject&) = delete;
    // Frees the list only; observers are not deleted.
    virtual ~CSubject() = default;

    // Appends the observer; attaching it twice makes it hear every notification twice. An observer
    // attached while a notification is under way hears the next one, not that one.
    virtual void Attach(CObserver* observer);
    // Removes every entry of the observer. During a notification the observer is not called any
    // more from that point on, so an observer may detach (and then delete) itself or others from
    // its Update.
    virtual void Detach(CObserver* observer);
    // Locked: only counts. Otherwise calls Update(arg) on each observer in list order. An observer
    // may notify this or other subjects from its Update.
    virtual void Notify(NotifyArg arg);

    // One lock more.
    void Lock() { ++lockCount_; }
    // One lock less (never below 0). Releasing the last lock with suppressed notifications resets
    // their count and notifies once with 0; the suppressed arguments are not kept.
    void Unlock();

    std::int32_t GetLockCount() const { return lockCount_; }
    std::int32_t GetPendingCount() const { return pendingCount_; }
    // Live entries of the observer list (an observer attached twice counts twice).
    std::size_t GetObserverCount() const;

private:
    void Compact();

    // Non-owning: each observer belongs to whoever made it and detaches itself before it dies.
    // Null: detached during a notification, removed after it.
    std::vector<CObserver*> observers_;
    std::int32_t lockCount_ = 0;
    std::int32_t pendingCount_ = 0;
    int notifyDepth_ = 0;
    bool hasHoles_ = false;
};

// The subject "ChangeMovie": the notifier stores what changed, then notifies with the subject
// itself as the argument. Thread safety: user-interface thread only.
class CSubjectChangeMovie : public CSubject {
public:
    // Kinds in use.
    static constexpr std::int32_t kObjectAdded = 1;
    static constexpr std::int32_t kObjectRemoved = 2;
    static constexpr std::int32_t kKeyInserted = 7;
    static constexpr std::int32_t kKeyRemoved = 8;

    void SetChange(std::int32_t kind, NotifyArg first, NotifyArg second, NotifyArg third,
                   NotifyArg fourth, NotifyArg fifth);

    std::int32_t GetKind() const { return kind_; }
    // index 0 to 4: the first to fifth value of the last change.
    NotifyArg GetValue(int index) const { return values_[index]; }

private:
    std::int32_t kind_ = 0;
    NotifyArg values_[5] = {0, 0, 0, 0, 0};
};

// A map from name (compared byte by byte, case-sensitive) to subject. It owns the subjects
// registered in it (non-owning once unregistered). Thread safety: user-interface thread only,
// const functions included.
class CSubjectRegistry {
public:
    CSubjectRegistry() = default;
    CSubjectRegistry(const CSubjectRegistry&) = delete;
    CSubjectRegistry& operator=(const CSubjectRegistry&) = delete;
    // Deletes every subject still registered (once, even when it stands under several names).
    virtual ~CSubjectRegistry();
    // map[name] = subject. A subject that stood under the name before is not deleted: its creator
    // keeps it.
    virtual void Register(const std::string& name, CSubject* subject);
    // Erases the entry; the subject is not deleted.
    virtual void Unregister(const std::string& name);
    // The subject registered under the name, or null.
    virtual CSubject* Find(std::string_view name) const;

    std::size_t GetCount() const { return subjects_.size(); }

private:
    // Owned by the registry while registered (a subject under several names is deleted once);
    // Unregister hands a subject back to its creator. The shared, name-keyed ownership is why
    // these are not unique_ptrs.
    std::map<std::string, CSubject*, std::less<>> subjects_;
};

// The registry of the editor's and the application's subjects: one instance per process, created
// on first use and deleted (with its subjects) by ReleaseInstance at exit. Thread safety:
// user-interface thread only.
class CMySubjectManager : public CSubjectRegistry {
public:
    static CMySubjectManager* GetInstance();
    // The instance when it exists, without creating it.
    static CMySubjectManager* GetExisting() { return instance_; }
    static void ReleaseInstance();

private:
    static CMySubjectManager* instance_;  // owned: created by GetInstance, deleted by ReleaseInstance
};

// A second registry of the same shape, consulted for the progress subjects of SWF reading and
// writing. Nothing registers subjects in it, so its lookups give null and callers skip. Thread
// safety: user-interface thread only.
class CSubjectManager : public CSubjectRegistry {
public:
    static CSubjectManager* GetInstance();
    static void ReleaseInstance();

private:
    static CSubjectManager* instance_;  // owned: created by GetInstance, deleted by ReleaseInstance
};

// The subject registered in CMySubjectManager under the name, or null. Checks the name.
CSubject* FindSubject(std::string_view name);
// Notifies the named subject of CMySubjectManager; nothing when no subject stands under the name.
// Checks the name.
void NotifySubject(std::string_view name, NotifyArg arg);

// One of the names of editor/subjectnames.h.
bool IsProgramSubjectName(std::string_view name);
// Whether this build checks subject names.
bool SubjectNameChecksEnabled();
// In a build that checks subject names: aborts, naming it, when name is neither one of the
// program's names nor registered in CMySubjectManager. Otherwise does nothing.
void CheckSubjectName(std::string_view name);

// Creates one subject for every standard name (a CSubjectChangeMovie for "ChangeMovie") and
// registers it, in the order of kStandardSubjects.
void RegisterStandardSubjects(CSubjectRegistry& registry);

// An observer that attaches itself to the named subject of CMySubjectManager on construction and
// detaches itself on destruction (looking the subject up again each time; a name that is not
// registered then is skipped). Owners hold one as a member so it lives exactly as long as they do.
// Construction checks the name. Thread safety: user-interface thread only.
class CNamedObserver : public CObserver {
public:
    explicit CNamedObserver(std::string subjectName);
    ~CNamedObserver() override;
    const std::string& GetSubjectName() const { return subjectName_; }

private:
    std::string subjectName_;
};
