#include "model/datakeeper.h"

#include "model/library.h"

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
