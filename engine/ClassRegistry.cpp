#include "engine/ClassRegistry.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "engine/Control.h"
#include "engine/ControlData.h"
#include "engine/Controllers.h"
#include "engine/CustomData.h"
#include "engine/EngineEnd.h"
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Light.h"
#include "engine/Material.h"
#include "engine/Node.h"

namespace zo {

namespace {

using ClassMap = std::map<std::string, ClassFactory, std::less<>>;

// Registrations may come at any time, also while streams are read on other
// threads, so the map is locked: shared by lookups, exclusive by changes.
struct Registry {
    std::shared_mutex lock;
    ClassMap classes;
};

void AddEngineClasses(ClassMap& registry) {
    // Abstract classes: a stream may name them, but they have no objects.
    for (const RuntimeClass* abstract :
         {&CObject::kClass, &CCustomData::kClass, &CControl::kClass, &CModifier::kClass,
          &CMaterialBase::kClass, &CTexture::kClass, &CMultiTex::kClass, &CBlendTex::kClass,
          &CMaterial::kClass, &CRenderState::kClass, &CSpatial::kClass, &CGeometry::kClass,
          &CShape::kClass, &CLight::kClass}) {
        registry[abstract->name] = &CreateNoObject;
    }
    // CBoneMesh has a class record but no entry.
    const std::pair<const RuntimeClass*, ClassFactory> creatable[] = {
        {&CImage::kClass, &ReadNewObject<CImage>},
        {&CAuthorInfo::kClass, &ReadNewObject<CAuthorInfo>},
        {&CRawData::kClass, &ReadNewObject<CRawData>},
        {&CConnectData::kClass, &ReadNewObject<CConnectData>},
        {&CEditNormalData::kClass, &ReadNewObject<CEditNormalData>},
        {&CKeyframeControl::kClass, &ReadNewObject<CKeyframeControl>},
        {&CMorphControl::kClass, &ReadNewObject<CMorphControl>},
        {&CBoneSkinControl::kClass, &ReadNewObject<CBoneSkinControl>},
        {&CSkinBoneControl::kClass, &ReadNewObject<CSkinBoneControl>},
        {&CMeshSelControl::kClass, &ReadNewObject<CMeshSelControl>},
        {&CEditNormalControl::kClass, &ReadNewObject<CEditNormalControl>},
        {&CConnectControl::kClass, &ReadNewObject<CConnectControl>},
        {&CAnmImageControl::kClass, &ReadNewObject<CAnmImageControl>},
        {&CLightControl::kClass, &ReadNewObject<CLightControl>},
        {&CSprite::kClass, &ReadNewObject<CSprite>},
        {&CAnmImage::kClass, &ReadNewObject<CAnmImage>},
        {&CTextureMap::kClass, &ReadNewObject<CTextureMap>},
        {&CStandardMaterial::kClass, &ReadNewObject<CStandardMaterial>},
        {&CMultiMaterial::kClass, &ReadNewObject<CMultiMaterial>},
        {&CBlendMaterial::kClass, &ReadNewObject<CBlendMaterial>},
        {&CNode::kClass, &ReadNewObject<CNode>},
        {&CTriMesh::kClass, &ReadNewObject<CTriMesh>},
        {&CLine::kClass, &ReadNewObject<CLine>},
        {&CCircle::kClass, &ReadNewObject<CCircle>},
        {&CRectangle::kClass, &ReadNewObject<CRectangle>},
        {&CTriMeshUVWMap::kClass, &ReadNewObject<CTriMeshUVWMap>},
        {&CPointLight::kClass, &ReadNewObject<CPointLight>},
        {&CCamera::kClass, &ReadNewObject<CCamera>},
        {&CCameraTarget::kClass, &ReadNewObject<CCameraTarget>},
    };
    for (const auto& [classRecord, factory] : creatable) {
        registry[classRecord->name] = factory;
    }
}

// The engine's classes enter when the registry is created, before any other
// registration, so that a registration made elsewhere during static
// initialisation replaces them whatever the order of initialisation.
Registry& TheRegistry() {
    // Not a static object itself: a stream read by a static object's
    // destructor may still need it. The engine's end frees it (EngineEnd.h).
    static Registry* const registry = [] {
        auto* created = new Registry;
        AddEngineClasses(created->classes);
        FreeAtEngineEnd([] { delete registry; });
        return created;
    }();
    return *registry;
}

// Creates the registry during static initialisation. The stream reader and
// every other user of the registry live in this file's library, so the linker
// always keeps this file.
[[maybe_unused]] const bool kRegistryReady = (TheRegistry(), true);

}  // namespace

CObject* CreateNoObject(CStream& /*stream*/) {
    return nullptr;
}

void RegisterClass(std::string_view name, ClassFactory factory) {
    Registry& registry = TheRegistry();
    std::unique_lock<std::shared_mutex> hold(registry.lock);
    registry.classes[std::string(name)] = factory;
}

ClassFactory FindClassFactory(std::string_view name) {
    Registry& registry = TheRegistry();
    std::shared_lock<std::shared_mutex> hold(registry.lock);
    auto found = registry.classes.find(name);
    return found == registry.classes.end() ? nullptr : found->second;
}

std::vector<std::string> RegisteredClassNames() {
    Registry& registry = TheRegistry();
    std::shared_lock<std::shared_mutex> hold(registry.lock);
    std::vector<std::string> names;
    for (const auto& entry : registry.classes) {
        names.push_back(entry.first);
    }
    return names;
}

}  // namespace zo
