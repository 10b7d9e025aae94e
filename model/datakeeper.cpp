#include "model/datakeeper.h"

#include "model/library.h"
#include "platform/check.h"

namespace {
kepDataKeeper* g_keeper = nullptr;  // owned: created by GetInstance, deleted by Release
}

kepDataKeeper::kepDataKeeper() : m_library(std::make_unique<kepLibrary>()) {}
kepDataKeeper::~kepDataKeeper() = default;

kepDataKeeper* kepDataKeeper::GetInstance() {
    if (!g_keeper) g_keeper = new kepDataKeeper;
    return g_keeper;
}

void kepDataKeeper::Release() {
    delete g_keeper;
    g_keeper = nullptr;
}

void kepDataKeeper::PrepareReader(iBinStream& in) const {
    in.SetVersion(m_major, m_minor);
    in.SetTargetLibrary(GetLibrary());
}

kepDataKeeper::ClipView kepDataKeeper::s_clipView;

namespace {
const kepDataKeeper::ClipView& ClipViewFor(const kepMovieClip*) {
    const auto& view = kepDataKeeper::s_clipView;
    PL_CHECK(view.currentFrame && view.currentLayer && view.frameClip,
             "the data keeper holds a clip but the timeline's view is not installed (RegisterTimelineTypes)");
    return view;
}
}  // namespace

int32_t kepDataKeeper::GetCurrentFrame() const {
    return m_currentClip ? ClipViewFor(m_currentClip).currentFrame(*m_currentClip) : 0;
}

kepLayer* kepDataKeeper::GetCurrentLayer() const {
    return m_currentClip ? ClipViewFor(m_currentClip).currentLayer(*m_currentClip) : nullptr;
}

kepFrameClip* kepDataKeeper::GetCurrentFrameClip() const {
    if (!m_currentClip) return nullptr;
    kepLayer* layer = GetCurrentLayer();
    return layer ? ClipViewFor(m_currentClip).frameClip(*layer, GetCurrentFrame()) : nullptr;
}
