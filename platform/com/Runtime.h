#pragma once

#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"

namespace zo {

// Creating objects by class id, as a program does. A class is found first among
// the classes the process registered for itself (RegisterProcessClass), then in
// the class store under "CLSID\\{clsid}\\InprocServer32", whose default value is
// the path of the in-process server to load. Loaded servers stay loaded until
// CoFreeUnusedLibraries finds them unused. Safe to call from any thread.

// Results: REGDB_E_CLASSNOTREG when the class is known nowhere, the loading
// errors of InprocModule::Load, and whatever the server's factory returns.
HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** out);
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** out);

template <class T>
HRESULT CoCreateInstance(const CLSID& clsid, ComPtr<T>& out) {
    return CoCreateInstance(clsid, nullptr, T::kIid, out.PutVoid());
}

// Makes a class of this program creatable by id; a later registration of the
// same id replaces the earlier one.
void RegisterProcessClass(const CLSID& clsid, CreateFunction create);

// Unloads every loaded server whose DllCanUnloadNow says S_OK.
void CoFreeUnusedLibraries();

// The key of a class: "CLSID\\{...}".
std::string ClassKey(const CLSID& clsid);

}  // namespace zo
