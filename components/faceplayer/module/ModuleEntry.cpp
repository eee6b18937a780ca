// The entry points of the face player's module: class objects for the
// control's class id, and registration of that class under the classes root.
#include <string>

#include "components/faceplayer/FacePlayer.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassStore.h"
#include "platform/com/InprocModule.h"
#include "platform/com/Runtime.h"

namespace {

// The ProgID is written both under the class key and as a key of its own pointing back to the
// class id; DllUnregisterServer deletes that same key.
constexpr const char* kProgId = "FacePlayer.FacePlayerCtrl.1";
constexpr const char* kTypeName = "Face Player Control";

// Where this module was loaded from, as a full path, so that any process can
// load it by what the registration says.
std::string ModulePath() {
    // The address of a function inside this module makes the lookup find the file holding this
    // code, not the program that loaded it. An empty result makes registration fail.
    return zo::ModuleFileContaining(reinterpret_cast<const void*>(&ModulePath));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) zo::HRESULT DllGetClassObject(const zo::CLSID* clsid,
                                                                     const zo::IID* iid,
                                                                     void** out) {
    // All three pointers are checked before `out` is written. It is then cleared, so every later
    // failure leaves a null there.
    if (out == nullptr || clsid == nullptr || iid == nullptr) {
        return zo::E_POINTER;
    }
    *out = nullptr;
    // Only the face player's class id is served.
    if (*clsid != zo::kFacePlayerClsid) {
        return zo::CLASS_E_CLASSNOTAVAILABLE;
    }
    auto* factory = zo::NewComObject<zo::ClassFactory>(&zo::FacePlayer::Create);
    if (factory == nullptr) {
        return zo::E_OUTOFMEMORY;
    }
    // The caller gets its reference from QueryInterface; releasing the factory's own one
    // afterwards leaves only what QueryInterface handed out.
    const zo::HRESULT result = factory->QueryInterface(*iid, out);
    factory->Release();
    return result;
}

__attribute__((visibility("default"))) zo::HRESULT DllCanUnloadNow() {
    return zo::ModuleLifetime::InUse() ? zo::S_FALSE : zo::S_OK;
}

__attribute__((visibility("default"))) zo::HRESULT DllRegisterServer() {
    const std::string module = ModulePath();
    auto store = zo::ClassesRoot();
    if (module.empty() || !store) {
        return zo::SELFREG_E_CLASS;
    }
    const std::string key = zo::ClassKey(zo::kFacePlayerClsid);
    // The && chain stops at the first failed write. Writes made before it stay in place, and the
    // result is SELFREG_E_CLASS.
    const bool ok = store->SetString(key, "", kTypeName) &&
                    store->SetString(key + "\\InprocServer32", "", module) &&
                    store->SetString(key + "\\InprocServer32", "ThreadingModel", "Apartment") &&
                    store->SetString(key + "\\ProgID", "", kProgId) &&
                    store->SetString(key + "\\Control", "", "") &&
                    store->SetString(kProgId, "", kTypeName) &&
                    store->SetString(std::string(kProgId) + "\\CLSID", "",
                                     zo::FormatGuid(zo::kFacePlayerClsid));
    return ok ? zo::S_OK : zo::SELFREG_E_CLASS;
}

__attribute__((visibility("default"))) zo::HRESULT DllUnregisterServer() {
    auto store = zo::ClassesRoot();
    if (!store) {
        return zo::SELFREG_E_CLASS;
    }
    // The deletes' own results are ignored. Success is judged only by whether the class key is
    // gone afterwards; the ProgID key is not checked.
    store->DeleteTree(zo::ClassKey(zo::kFacePlayerClsid));
    store->DeleteTree(kProgId);
    return store->KeyExists(zo::ClassKey(zo::kFacePlayerClsid)) ? zo::SELFREG_E_CLASS : zo::S_OK;
}

}  // extern "C"
