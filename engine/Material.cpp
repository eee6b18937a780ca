/*
 * Streams, clones, registers and describes materials and textures that link to other objects.
 * Every linked class follows one shape. ReadRecord reads its base, then its own fields and links
 * in a fixed order. ResolveLinks runs afterwards and turns those links into references in that
 * same order. RegisterForSave registers each referenced object with the stream, WriteRecord writes
 * the same fields and links in the same order, and RecordSize counts their bytes. Clone has the
 * base clone make the copy, then clones each reference with CloneInto through the shared copy map.
 * A change to any field must touch all of these methods together.
 */
#include "engine/Material.h"

#include "engine/Spatial.h"
#include "engine/Stream.h"

namespace zo {

ZO_DEFINE_CLASS(CMaterialBase, CObject)
ZO_DEFINE_PAGE(CMaterialBase, CObject)
ZO_DEFINE_CLASS(CTexture, CMaterialBase)
ZO_DEFINE_CLASS(CTextureMap, CTexture)
ZO_DEFINE_COPY(CTextureMap)
ZO_DEFINE_REFERENCES(CTextureMap, CTexture)
ZO_DEFINE_PAGE(CTextureMap, CTexture)
ZO_DEFINE_CLASS(CMultiTex, CTexture)
ZO_DEFINE_CLASS(CBlendTex, CTexture)
ZO_DEFINE_CLASS(CMaterial, CMaterialBase)
ZO_DEFINE_CLASS(CStandardMaterial, CMaterial)
ZO_DEFINE_COPY(CStandardMaterial)
ZO_DEFINE_REFERENCES(CStandardMaterial, CMaterial)
ZO_DEFINE_PAGE(CStandardMaterial, CMaterial)
ZO_DEFINE_CLASS(CMultiMaterial, CMaterial)
ZO_DEFINE_COPY(CMultiMaterial)
ZO_DEFINE_REFERENCES(CMultiMaterial, CMaterial)
ZO_DEFINE_PAGE(CMultiMaterial, CMaterial)
ZO_DEFINE_CLASS(CBlendMaterial, CMaterial)
ZO_DEFINE_COPY(CBlendMaterial)
ZO_DEFINE_REFERENCES(CBlendMaterial, CMaterial)
ZO_DEFINE_PAGE(CBlendMaterial, CMaterial)
ZO_DEFINE_CLASS(CRenderState, CObject)

namespace {

// Clones a referenced object through the copy map into a reference of the copy.
template <class T>
void CloneInto(const CountedRef<T>& from, CountedRef<T>& to, CopyMap& copyMap) {
    // A null source gives a null reference; otherwise the object is cloned through the copy map
    // and cast back to T.
    to = from ? static_cast<T*>(from->Clone(copyMap)) : nullptr;
}

// Empty references are skipped, so callers can pass empty slots, masks and images without a check.
void Register(CObject* object, CStream& stream) {
    if (object != nullptr) {
        object->RegisterForSave(stream);
    }
}

}  // namespace

// kNames is indexed by TextureType value, so it must stay in enum order.
const char* TextureTypeName(int type) {
    static const char* const kNames[kTextureTypeCount] = {
        "TT_Ambient",    "TT_Diffuse",           "TT_Specular",
        "TT_Shininess",  "TT_ShininessStrength", "TT_SelfIllumination",
        "TT_Opacity",    "TT_FilterColor",       "TT_Bump",
        "TT_Reflection", "TT_Refraction",        "TT_Displacement"};
    // An out-of-range type, such as -1 or 12, gets an empty name instead of reading past the
    // table.
    return type >= 0 && type < kTextureTypeCount ? kNames[type] : "";
}

// --- CMaterialBase ---

bool CMaterialBase::ReadRecord(CStream& stream, LinkRecord& record) {
    // One bool after the object record; RecordSize counts it as one byte.
    return CObject::ReadRecord(stream, record) && stream.ReadBool(m_bTwoSided);
}

void CMaterialBase::WriteRecord(CStream& stream) const {
    CObject::WriteRecord(stream);
    stream.WriteBool(m_bTwoSided);
}

uint32_t CMaterialBase::RecordSize() const {
    return CObject::RecordSize() + 1;
}

void CMaterialBase::DescribeFields(FieldList& fields) const {
    CObject::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("m_bTwoSided", m_bTwoSided ? "true" : "false");
}

// --- CTextureMap ---

void CTextureMap::ForEachOwnReference(const std::function<void(CountedRefBase&)>& visit) {
    // The image is the texture map's only counted reference.
    visit(m_spkImage);
}

CObject* CTextureMap::Clone(CopyMap& copyMap) const {
    auto* copy = static_cast<CTextureMap*>(CTexture::Clone(copyMap));
    if (copy != nullptr) {
        // A null image stays null in the copy; otherwise it is cloned through the same copy map.
        CloneInto(m_spkImage, copy->m_spkImage, copyMap);
    }
    return copy;
}

bool CTextureMap::ReadRecord(CStream& stream, LinkRecord& record) {
    // The channel comes first, then the image link, mirroring WriteRecord; the link is turned into
    // m_spkImage only in ResolveLinks.
    return CMaterialBase::ReadRecord(stream, record) && stream.ReadI32(m_iUVWChannel) &&
           stream.ReadLink(record);
}

bool CTextureMap::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CTexture::ResolveLinks(stream, record)) {
        return false;
    }
    // Consumes the one image link ReadRecord read.
    m_spkImage = stream.ResolveLinkAs<CImage>(record);
    return true;
}

bool CTextureMap::RegisterForSave(CStream& stream) {
    if (!CTexture::RegisterForSave(stream)) {
        return false;
    }
    // The image is registered with the same stream, and Register skips it when empty.
    Register(m_spkImage, stream);
    return true;
}

void CTextureMap::WriteRecord(CStream& stream) const {
    CMaterialBase::WriteRecord(stream);
    stream.WriteI32(m_iUVWChannel);
    stream.WriteLink(m_spkImage);
}

uint32_t CTextureMap::RecordSize() const {
    // 8 = 4 for the channel + 4 for the image link.
    return CMaterialBase::RecordSize() + 8;
}

void CTextureMap::DescribeFields(FieldList& fields) const {
    CTexture::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("m_iUVWChannel", std::to_string(m_iUVWChannel));
    fields.Add("m_spkImage", LinkName(m_spkImage));
}

// --- CStandardMaterial ---

void CStandardMaterial::ForEachOwnReference(const std::function<void(CountedRefBase&)>& visit) {
    // All twelve slots are visited, empty ones included.
    for (CountedRef<CTexture>& texture : m_aspkTexture) {
        visit(texture);
    }
}

CObject* CStandardMaterial::Clone(CopyMap& copyMap) const {
    auto* copy = static_cast<CStandardMaterial*>(CMaterial::Clone(copyMap));
    if (copy != nullptr) {
        // The slot array has a fixed size, so slot i of the copy always exists for CloneInto.
        for (size_t i = 0; i < m_aspkTexture.size(); ++i) {
            CloneInto(m_aspkTexture[i], copy->m_aspkTexture[i], copyMap);
        }
    }
    return copy;
}

bool CStandardMaterial::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CMaterialBase::ReadRecord(stream, record)) {
        return false;
    }
    // Four colours, then ten floats, in the same order as WriteRecord's lists; reordering only one
    // of the two lists breaks reading.
    for (Vector3* colour : {&m_kAmbient, &m_kDiffuse, &m_kSpecular, &m_kFilter}) {
        stream.ReadVector(*colour);
    }
    for (float* value : {&m_fShininess, &m_fShineStrength, &m_fSelfIllum, &m_fOpacity, &m_fOpfall,
                         &m_fWireSize, &m_fIORefract, &m_fDimIntens, &m_fDimMult, &m_fSoftThresh}) {
        stream.ReadFloat(*value);
    }
    int32_t slots = 0;
    stream.ReadCount(slots, 4);
    // m_aspkTexture has only kTextureTypeCount slots, so a record claiming, say, 13 slot links
    // fails the stream with a message.
    if (slots > kTextureTypeCount) {
        return stream.Fail("a standard material with " + std::to_string(slots) + " texture slots");
    }
    // Kept so that ResolveLinks takes exactly as many links as were read; a record with 8 slots
    // fills slots 0 to 7 and leaves 8 to 11 as they were.
    m_uiStoredSlots = slots;
    for (int32_t i = 0; i < slots; ++i) {
        stream.ReadLink(record);
    }
    // The reads above do not stop on failure; the result comes from the stream's failed state.
    return !stream.Failed();
}

bool CStandardMaterial::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CMaterial::ResolveLinks(stream, record)) {
        return false;
    }
    for (int32_t i = 0; i < m_uiStoredSlots; ++i) {
        // Slot i takes the i-th slot link, in the order ReadRecord read them.
        m_aspkTexture[static_cast<size_t>(i)] = stream.ResolveLinkAs<CTexture>(record);
    }
    return true;
}

bool CStandardMaterial::RegisterForSave(CStream& stream) {
    if (!CMaterial::RegisterForSave(stream)) {
        return false;
    }
    // Every slot is passed on, and Register skips the empty ones.
    for (const CountedRef<CTexture>& texture : m_aspkTexture) {
        Register(texture, stream);
    }
    return true;
}

void CStandardMaterial::WriteRecord(CStream& stream) const {
    CMaterialBase::WriteRecord(stream);
    for (const Vector3* colour : {&m_kAmbient, &m_kDiffuse, &m_kSpecular, &m_kFilter}) {
        stream.WriteVector(*colour);
    }
    for (float value : {m_fShininess, m_fShineStrength, m_fSelfIllum, m_fOpacity, m_fOpfall,
                        m_fWireSize, m_fIORefract, m_fDimIntens, m_fDimMult, m_fSoftThresh}) {
        stream.WriteFloat(value);
    }
    // All twelve slots are always written, empty ones included, so a record written here reads
    // back with a slot count of 12.
    stream.WriteI32(kTextureTypeCount);
    for (const CountedRef<CTexture>& texture : m_aspkTexture) {
        stream.WriteLink(texture);
    }
}

uint32_t CStandardMaterial::RecordSize() const {
    // 48 for four colours, 40 for ten floats, 4 for the slot count and 48 for twelve slot links:
    // 140 bytes over the base.
    return CMaterialBase::RecordSize() + 4 * 12 + 10 * 4 + 4 + 4 * kTextureTypeCount;
}

void CStandardMaterial::DescribeFields(FieldList& fields) const {
    CMaterial::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("m_kAmbient", FormatVector(m_kAmbient));
    fields.Add("m_kDiffuse", FormatVector(m_kDiffuse));
    fields.Add("m_kSpecular", FormatVector(m_kSpecular));
    fields.Add("m_kFilter", FormatVector(m_kFilter));
    // Only shininess and opacity are listed out of the ten floats.
    fields.Add("m_fShininess", std::to_string(m_fShininess));
    fields.Add("m_fOpacity", std::to_string(m_fOpacity));
    for (int i = 0; i < kTextureTypeCount; ++i) {
        // Empty slots are left out, and each filled slot is labelled with its TextureTypeName.
        if (m_aspkTexture[static_cast<size_t>(i)]) {
            fields.Add(TextureTypeName(i), LinkName(m_aspkTexture[static_cast<size_t>(i)]));
        }
    }
}

// --- CMultiMaterial ---

void CMultiMaterial::ForEachOwnReference(const std::function<void(CountedRefBase&)>& visit) {
    // Every sub-material is visited, in vector order.
    for (CountedRef<CMaterialBase>& material : m_kSubMaterials) {
        visit(material);
    }
}

CObject* CMultiMaterial::Clone(CopyMap& copyMap) const {
    auto* copy = static_cast<CMultiMaterial*>(CMaterial::Clone(copyMap));
    if (copy != nullptr) {
        // Resizing first makes every index exist in the copy before CloneInto writes to it.
        copy->m_kSubMaterials.resize(m_kSubMaterials.size());
        for (size_t i = 0; i < m_kSubMaterials.size(); ++i) {
            CloneInto(m_kSubMaterials[i], copy->m_kSubMaterials[i], copyMap);
        }
    }
    return copy;
}

bool CMultiMaterial::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CMaterialBase::ReadRecord(stream, record)) {
        return false;
    }
    int32_t count = 0;
    stream.ReadCount(count, 4);
    // The vector is sized to the count, filled with empty references; ResolveLinks then fills one
    // element per link, so the vector's size carries the link count from this method to that one.
    m_kSubMaterials.assign(static_cast<size_t>(count), CountedRef<CMaterialBase>());
    for (int32_t i = 0; i < count; ++i) {
        stream.ReadLink(record);
    }
    return !stream.Failed();
}

bool CMultiMaterial::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CMaterial::ResolveLinks(stream, record)) {
        return false;
    }
    for (CountedRef<CMaterialBase>& material : m_kSubMaterials) {
        // One link is consumed per element, in the order ReadRecord read them.
        material = stream.ResolveLinkAs<CMaterialBase>(record);
    }
    return true;
}

bool CMultiMaterial::RegisterForSave(CStream& stream) {
    if (!CMaterial::RegisterForSave(stream)) {
        return false;
    }
    for (const CountedRef<CMaterialBase>& material : m_kSubMaterials) {
        Register(material, stream);
    }
    return true;
}

void CMultiMaterial::WriteRecord(CStream& stream) const {
    CMaterialBase::WriteRecord(stream);
    // The count is written first, so ReadRecord can size the vector before it reads the links.
    stream.WriteI32(static_cast<int32_t>(m_kSubMaterials.size()));
    for (const CountedRef<CMaterialBase>& material : m_kSubMaterials) {
        stream.WriteLink(material);
    }
}

uint32_t CMultiMaterial::RecordSize() const {
    // For example, 3 sub-materials give the base size + 4 + 12.
    return CMaterialBase::RecordSize() + 4 + 4 * static_cast<uint32_t>(m_kSubMaterials.size());
}

void CMultiMaterial::DescribeFields(FieldList& fields) const {
    CMaterial::DescribeFields(fields);
    fields.Begin(kClass.name);
    for (size_t i = 0; i < m_kSubMaterials.size(); ++i) {
        // Each entry is labelled by its index, such as m_kSubMaterials[0].
        fields.Add("m_kSubMaterials[" + std::to_string(i) + "]", LinkName(m_kSubMaterials[i]));
    }
}

// --- CBlendMaterial ---

void CBlendMaterial::ForEachOwnReference(const std::function<void(CountedRefBase&)>& visit) {
    // Mask first, then the two blended materials.
    visit(m_spkMask);
    visit(m_aspkMtl[0]);
    visit(m_aspkMtl[1]);
}

CObject* CBlendMaterial::Clone(CopyMap& copyMap) const {
    auto* copy = static_cast<CBlendMaterial*>(CMaterial::Clone(copyMap));
    if (copy != nullptr) {
        CloneInto(m_spkMask, copy->m_spkMask, copyMap);
        CloneInto(m_aspkMtl[0], copy->m_aspkMtl[0], copyMap);
        CloneInto(m_aspkMtl[1], copy->m_aspkMtl[1], copyMap);
    }
    return copy;
}

bool CBlendMaterial::ReadRecord(CStream& stream, LinkRecord& record) {
    // The blend factor comes first, then three links: the mask, material 0 and material 1;
    // ResolveLinks takes them in that order.
    return CMaterialBase::ReadRecord(stream, record) && stream.ReadFloat(m_fBlend) &&
           stream.ReadLink(record) && stream.ReadLink(record) && stream.ReadLink(record);
}

bool CBlendMaterial::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CMaterial::ResolveLinks(stream, record)) {
        return false;
    }
    // The order must match the three link reads in ReadRecord.
    m_spkMask = stream.ResolveLinkAs<CTexture>(record);
    m_aspkMtl[0] = stream.ResolveLinkAs<CMaterialBase>(record);
    m_aspkMtl[1] = stream.ResolveLinkAs<CMaterialBase>(record);
    return true;
}

bool CBlendMaterial::RegisterForSave(CStream& stream) {
    if (!CMaterial::RegisterForSave(stream)) {
        return false;
    }
    // Register skips an empty mask or an empty material.
    Register(m_spkMask, stream);
    Register(m_aspkMtl[0], stream);
    Register(m_aspkMtl[1], stream);
    return true;
}

void CBlendMaterial::WriteRecord(CStream& stream) const {
    CMaterialBase::WriteRecord(stream);
    stream.WriteFloat(m_fBlend);
    stream.WriteLink(m_spkMask);
    stream.WriteLink(m_aspkMtl[0]);
    stream.WriteLink(m_aspkMtl[1]);
}

uint32_t CBlendMaterial::RecordSize() const {
    // 16 = 4 for the blend float + 4 for each of the three links.
    return CMaterialBase::RecordSize() + 16;
}

void CBlendMaterial::DescribeFields(FieldList& fields) const {
    CMaterial::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("m_fBlend", std::to_string(m_fBlend));
    fields.Add("m_spkMask", LinkName(m_spkMask));
    fields.Add("m_aspkMtl[0]", LinkName(m_aspkMtl[0]));
    fields.Add("m_aspkMtl[1]", LinkName(m_aspkMtl[1]));
}

}  // namespace zo
