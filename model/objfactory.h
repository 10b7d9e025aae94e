#pragma once
// The type-code factory: the reference protocol recreates each shared object with the class its
// u16 type code names. Classes register a creator for their code. The model's own classes are
// registered by the factory itself on first use (RegisterBuiltinModelTypes in objfactory.cpp);
// libraries above the model expose a RegisterXxxTypes() function that their users call once.
//
// Thread safety: the registry functions may run on several threads at once (creators are
// swapped atomically).

#include <cstdint>
#include <memory>

#include "model/obj.h"

using kepObjCreator = std::unique_ptr<kepObj> (*)();

// Registers creator for code and returns the creator it replaces (null when there was none), so
// a caller can put it back. A null creator removes the code.
kepObjCreator RegisterObjectType(uint16_t code, kepObjCreator creator);
bool IsObjectTypeRegistered(uint16_t code);

// A new object of the class code names, made to be read (its Read gives it its content; it may
// skip parts that Read replaces), or null for a code nobody registered.
std::unique_ptr<kepObj> CreateObjectByType(uint16_t code);

// Registers a creator for the lifetime of the guard and then restores the previous one.
// Thread safety: a guard is made and destroyed on one thread; it has no const functions.
class ScopedObjectType {
public:
    ScopedObjectType(uint16_t code, kepObjCreator creator)
        : m_code(code), m_previous(RegisterObjectType(code, creator)) {}
    ~ScopedObjectType() { RegisterObjectType(m_code, m_previous); }
    ScopedObjectType(const ScopedObjectType&) = delete;
    ScopedObjectType& operator=(const ScopedObjectType&) = delete;

private:
    uint16_t m_code;
    kepObjCreator m_previous;
};
