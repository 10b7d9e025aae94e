#include "model/objfactory.h"

#include <array>
#include <atomic>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    std::array<std::atomic<kepObjCreator>, 0x10000> creators{};
};

template <typename T>
std::unique_ptr<kepObj> Create() {
    return std::make_unique<T>();
}

// The model's own shared-object classes. A class of the model adds one line here, e.g.
//   r.creators[kepObjImage] = &Create<kepImage>;
// Actions (0x104) never travel as shared objects and are not registered.
void RegisterBuiltinModelTypes(Registry& r) {
    (void)r;
}

Registry& GetRegistry() {
    static Registry registry;
    static std::once_flag builtins;
    std::call_once(builtins, [] { RegisterBuiltinModelTypes(registry); });
    return registry;
}

}  // namespace

kepObjCreator RegisterObjectType(uint16_t code, kepObjCreator creator) {
    Registry& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    return r.creators[code].exchange(creator);
}

bool IsObjectTypeRegistered(uint16_t code) { return GetRegistry().creators[code].load() != nullptr; }

std::unique_ptr<kepObj> CreateObjectByType(uint16_t code) {
    const kepObjCreator creator = GetRegistry().creators[code].load(std::memory_order_acquire);
    return creator ? creator() : nullptr;
}
