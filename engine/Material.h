#pragma once

#include <array>
#include <vector>

#include "engine/Image.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace zo {

// Materials, textures and the render state. Geometry refers to a material;
// materials refer to textures; textures refer to images.

class CMaterialBase : public CObject {
    ZO_DECLARE_CLASS()

    CMaterialBase() = default;
    CMaterialBase(const CMaterialBase&) = default;

    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    bool m_bTwoSided = false;
};

class CTexture : public CMaterialBase {
    ZO_DECLARE_CLASS()
    CTexture() = default;
    CTexture(const CTexture&) = default;
};

// A texture made from an image, with the texture-coordinate channel (the
// index of the mesh's CTriMeshUVWMap) that places it.
class CTextureMap : public CTexture {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

    CTextureMap() = default;
    CTextureMap(const CTextureMap&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    int32_t m_iUVWChannel = 0;
    CountedRef<CImage> m_spkImage;
};

class CMultiTex : public CTexture {
    ZO_DECLARE_CLASS()
    CMultiTex() = default;
    CMultiTex(const CMultiTex&) = default;
};

class CBlendTex : public CTexture {
    ZO_DECLARE_CLASS()
    CBlendTex() = default;
    CBlendTex(const CBlendTex&) = default;
};

class CMaterial : public CMaterialBase {
    ZO_DECLARE_CLASS()
    CMaterial() = default;
    CMaterial(const CMaterial&) = default;
};

// The texture slots of a standard material.
enum TextureType : int {
    TT_Ambient = 0,
    TT_Diffuse = 1,
    TT_Specular = 2,
    TT_Shininess = 3,
    TT_ShininessStrength = 4,
    TT_SelfIllumination = 5,
    TT_Opacity = 6,
    TT_FilterColor = 7,
    TT_Bump = 8,
    TT_Reflection = 9,
    TT_Refraction = 10,
    TT_Displacement = 11,
    kTextureTypeCount = 12,
};

// The names of the texture types, by index.
const char* TextureTypeName(int type);

class CStandardMaterial : public CMaterial {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

    CStandardMaterial() = default;
    CStandardMaterial(const CStandardMaterial&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    Vector3 m_kAmbient;
    Vector3 m_kDiffuse;
    Vector3 m_kSpecular;
    Vector3 m_kFilter;
    float m_fShininess = 0.0f;
    float m_fShineStrength = 0.0f;
    float m_fSelfIllum = 0.0f;
    float m_fOpacity = 1.0f;
    float m_fOpfall = 0.0f;
    float m_fWireSize = 1.0f;
    float m_fIORefract = 1.0f;
    float m_fDimIntens = 0.0f;
    float m_fDimMult = 0.0f;
    float m_fSoftThresh = 0.0f;
    // One per TextureType; empty slots allowed.
    std::array<CountedRef<CTexture>, kTextureTypeCount> m_aspkTexture;

private:
    int32_t m_uiStoredSlots = 0;  // slot links of the record being read
};

// Sub-materials selected by the material index of vertices or triangles.
class CMultiMaterial : public CMaterial {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

    CMultiMaterial() = default;
    CMultiMaterial(const CMultiMaterial&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    std::vector<CountedRef<CMaterialBase>> m_kSubMaterials;
};

// Two materials blended by a factor, optionally through a mask texture.
class CBlendMaterial : public CMaterial {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

    CBlendMaterial() = default;
    CBlendMaterial(const CBlendMaterial&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    float m_fBlend = 0.0f;
    CountedRef<CTexture> m_spkMask;
    CountedRef<CMaterialBase> m_aspkMtl[2];
};

class CRenderState : public CObject {
    ZO_DECLARE_CLASS()
    CRenderState() = default;
    CRenderState(const CRenderState&) = default;
};

}  // namespace zo
