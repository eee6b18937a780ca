#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/Stream.h"

namespace zo {

// Creates the object of one record: constructs an empty object, gives it a
// link record in the stream and lets it read the rest of the record (the
// class name is already read). Null when the class is abstract or the record
// cannot be read; the stream then says why.
using ClassFactory = CObject* (*)(CStream& stream);

// The process-wide class registry, which maps class names to factories. Every
// engine class that can appear in a stream is registered during static
// initialisation; registering a name that is present replaces its factory.
// Locked: registrations and lookups may come from any thread at any time.
void RegisterClass(std::string_view name, ClassFactory factory);
// Null for a name that is not registered.
ClassFactory FindClassFactory(std::string_view name);
std::vector<std::string> RegisteredClassNames();

// The factory of classes that streams name but that have no objects of their own.
CObject* CreateNoObject(CStream& stream);

// The factory of a class that the registry creates.
template <class T>
CObject* ReadNewObject(CStream& stream) {
    T* object = NewObject<T>();
    if (object == nullptr) {
        stream.Fail("no free object ID for a new object");
        return nullptr;
    }
    // From here on the link record owns the object.
    LinkRecord& record = stream.NewRecord(object);
    if (!object->ReadRecord(stream, record)) {
        stream.Fail(std::string("cannot read a record of class ") + T::kClass.name);
        return nullptr;
    }
    if (record.replacement) {
        record.object = record.replacement;  // destroys the object made above
    }
    return record.object;
}

}  // namespace zo
