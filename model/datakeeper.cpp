/*
 * Keeps one keeper for the process, made on demand, and answers where the user is working by
 * passing the current clip to installed hooks.
 */
#include "model/datakeeper.h"

#include "model/library.h"
#include "platform/check.h"

namespace {
kepDataKeeper* g_keeper = nullptr;  // owned: made by GetInstance (or Release, anew), deleted by Release
}

// The constructor and destructor are defined here because unique_ptr needs the complete kepLibrary
// to delete it, and the header only declares the class.
kepDataKeeper::kepDataKeeper() : m_library(std::make_unique<kepLibrary>()) {}
kepDataKeeper::~kepDataKeeper() = default;

kepDataKeeper* kepDataKeeper::GetInstance() {
    if (!g_keeper) g_keeper = new kepDataKeeper;
    return g_keeper;
}

// Does nothing before the first GetInstance. Pointers obtained earlier are dead afterwards, and
// the new keeper starts without a clip, an edited object or a lent library.
void kepDataKeeper::Release() {
    if (!g_keeper) return;
    const Hooks hooks = g_keeper->m_hooks;
    delete g_keeper;
    g_keeper = nullptr;
    // The hooks belong to the program, not to one document: the fresh keeper starts with them.
    g_keeper = new kepDataKeeper;
    g_keeper->m_hooks = hooks;
}

std::unique_ptr<kepLibrary> kepDataKeeper::TakeDocumentLibrary() {
    m_currentClip = nullptr;
    m_editedObject = nullptr;
    std::unique_ptr<kepLibrary> taken = std::move(m_library);
    // Refilled at once so that GetDocumentLibrary does not return null. A lent library stays lent.
    m_library = std::make_unique<kepLibrary>();
    return taken;
}

void kepDataKeeper::PrepareReader(iBinStream& in) const {
    in.SetVersion(m_major, m_minor);
    in.SetTargetLibrary(GetLibrary());
}

namespace {
const kepDataKeeper::Hooks& ClipView(const kepDataKeeper::Hooks& hooks) {
    PL_CHECK(hooks.currentFrame && hooks.currentLayer && hooks.frameClip,
             "the data keeper holds a clip but the timeline's view is not installed (RegisterTimelineTypes)");
    return hooks;
}
}  // namespace

int32_t kepDataKeeper::GetCurrentFrame() const {
    return m_currentClip ? ClipView(m_hooks).currentFrame(*m_currentClip) : 0;
}

kepLayer* kepDataKeeper::GetCurrentLayer() const {
    return m_currentClip ? ClipView(m_hooks).currentLayer(*m_currentClip) : nullptr;
}

kepFrameClip* kepDataKeeper::GetCurrentFrameClip() const {
    if (!m_currentClip) return nullptr;
    // The layer must be checked first, since the frameClip hook takes a reference.
    kepLayer* layer = GetCurrentLayer();
    return layer ? ClipView(m_hooks).frameClip(*layer, GetCurrentFrame()) : nullptr;
}
