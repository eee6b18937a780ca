/*
 * Declares the material and texture classes. They hold counted references to images, textures and
 * other materials, plus plain colour and factor data. The linked classes override one shared set
 * of stream, clone and reference methods, defined in Material.cpp, and keep each referenced object
 * in a CountedRef. TextureType indexes the slots of a standard material and names them through
 * TextureTypeName. CTexture, CMultiTex, CBlendTex, CMaterial and CRenderState declare no fields or
 * overrides here.
 */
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

public:
    CMaterialBase() = default;
    CMaterialBase(const CMaterialBase&) = default;

    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    bool TwoSided() const { return m_bTwoSided; }
    void SetTwoSided(bool twoSided) { m_bTwoSided = twoSided; }

private:
    // Streamed as one byte after the object record and shown by DescribeFields.
    bool m_bTwoSided = false;
};

// Adds nothing to CMaterialBase here. Materials hold their textures as this type, so any texture
// subclass fits a slot or a mask.
class CTexture : public CMaterialBase {
    ZO_DECLARE_CLASS()
public:
    CTexture() = default;
    CTexture(const CTexture&) = default;
};

// A texture made from an image, with the texture-coordinate channel (the
// index of the mesh's CTriMeshUVWMap) that places it.
class CTextureMap : public CTexture {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

public:
    CTextureMap() = default;
    CTextureMap(const CTextureMap&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    // ReadRecord reads only the image link; m_spkImage is set when ResolveLinks runs afterwards.
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    // The index of the mesh's texture-coordinate channel that places it.
    int32_t UVWChannel() const { return m_iUVWChannel; }
    void SetUVWChannel(int32_t channel) { m_iUVWChannel = channel; }
    const CountedRef<CImage>& Image() const { return m_spkImage; }
    void SetImage(CountedRef<CImage> image) { m_spkImage = std::move(image); }

private:
    // Streamed as a 4-byte integer before the image link.
    int32_t m_iUVWChannel = 0;
    // May be empty; Register skips it, and CloneInto leaves the copy's image null.
    CountedRef<CImage> m_spkImage;
};

// Adds no fields or stream overrides here.
class CMultiTex : public CTexture {
    ZO_DECLARE_CLASS()
public:
    CMultiTex() = default;
    CMultiTex(const CMultiTex&) = default;
};

// Adds no fields or stream overrides here.
class CBlendTex : public CTexture {
    ZO_DECLARE_CLASS()
public:
    CBlendTex() = default;
    CBlendTex(const CBlendTex&) = default;
};

// Adds nothing to CMaterialBase here. The standard, multi and blend materials derive from it, and
// their ResolveLinks and RegisterForSave call it first.
class CMaterial : public CMaterialBase {
    ZO_DECLARE_CLASS()
public:
    CMaterial() = default;
    CMaterial(const CMaterial&) = default;
};

// The texture slots of a standard material.
enum TextureType : int {
    // The values index m_aspkTexture and the name table, so they must stay zero-based and
    // consecutive.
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
    // One past the last slot. It sizes the slot array and the name table, and sets the number of
    // slot links every standard material writes.
    kTextureTypeCount = 12,
};

// The names of the texture types, by index.
const char* TextureTypeName(int type);

class CStandardMaterial : public CMaterial {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

public:
    CStandardMaterial() = default;
    CStandardMaterial(const CStandardMaterial&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    // Rejects a record with more slot links than kTextureTypeCount.
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    const Vector3& Ambient() const { return m_kAmbient; }
    void SetAmbient(const Vector3& color) { m_kAmbient = color; }
    const Vector3& Diffuse() const { return m_kDiffuse; }
    void SetDiffuse(const Vector3& color) { m_kDiffuse = color; }
    const Vector3& Specular() const { return m_kSpecular; }
    void SetSpecular(const Vector3& color) { m_kSpecular = color; }
    const Vector3& Filter() const { return m_kFilter; }
    void SetFilter(const Vector3& color) { m_kFilter = color; }
    float Shininess() const { return m_fShininess; }
    void SetShininess(float value) { m_fShininess = value; }
    float ShineStrength() const { return m_fShineStrength; }
    void SetShineStrength(float value) { m_fShineStrength = value; }
    float SelfIllum() const { return m_fSelfIllum; }
    void SetSelfIllum(float value) { m_fSelfIllum = value; }
    float Opacity() const { return m_fOpacity; }
    void SetOpacity(float value) { m_fOpacity = value; }
    float Opfall() const { return m_fOpfall; }
    void SetOpfall(float value) { m_fOpfall = value; }
    float WireSize() const { return m_fWireSize; }
    void SetWireSize(float value) { m_fWireSize = value; }
    float IORefract() const { return m_fIORefract; }
    void SetIORefract(float value) { m_fIORefract = value; }
    float DimIntens() const { return m_fDimIntens; }
    void SetDimIntens(float value) { m_fDimIntens = value; }
    float DimMult() const { return m_fDimMult; }
    void SetDimMult(float value) { m_fDimMult = value; }
    float SoftThresh() const { return m_fSoftThresh; }
    void SetSoftThresh(float value) { m_fSoftThresh = value; }

    // The texture of a TextureType slot; empty slots allowed.
    const CountedRef<CTexture>& Texture(int type) const { return m_aspkTexture[type]; }
    // type must be 0 to kTextureTypeCount - 1; std::array's operator[] does not check it.
    void SetTexture(int type, CountedRef<CTexture> texture) {
        m_aspkTexture[type] = std::move(texture);
    }

private:
    Vector3 m_kAmbient;
    Vector3 m_kDiffuse;
    Vector3 m_kSpecular;
    Vector3 m_kFilter;
    float m_fShininess = 0.0f;
    float m_fShineStrength = 0.0f;
    float m_fSelfIllum = 0.0f;
    // Opacity, wire size and index of refraction start at 1; the other floats start at 0.
    float m_fOpacity = 1.0f;
    float m_fOpfall = 0.0f;
    float m_fWireSize = 1.0f;
    float m_fIORefract = 1.0f;
    float m_fDimIntens = 0.0f;
    float m_fDimMult = 0.0f;
    float m_fSoftThresh = 0.0f;
    // One reference per TextureType value; any slot may be empty.
    std::array<CountedRef<CTexture>, kTextureTypeCount> m_aspkTexture;
    // Set by ReadRecord and read by ResolveLinks; it is never written, because WriteRecord always
    // writes all twelve slots.
    int32_t m_uiStoredSlots = 0;  // slot links of the record being read
};

// Sub-materials selected by the material index of vertices or triangles.
class CMultiMaterial : public CMaterial {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

public:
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

    const std::vector<CountedRef<CMaterialBase>>& SubMaterials() const { return m_kSubMaterials; }
    // The new vector's size becomes the link count that WriteRecord writes and RecordSize counts.
    void SetSubMaterials(std::vector<CountedRef<CMaterialBase>> materials) {
        m_kSubMaterials = std::move(materials);
    }

private:
    // Each element is one link in the record, and the vector's size is written ahead of the links
    // as their count.
    std::vector<CountedRef<CMaterialBase>> m_kSubMaterials;
};

// Two materials blended by a factor, optionally through a mask texture.
class CBlendMaterial : public CMaterial {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

public:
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

    float Blend() const { return m_fBlend; }
    void SetBlend(float blend) { m_fBlend = blend; }
    const CountedRef<CTexture>& Mask() const { return m_spkMask; }
    void SetMask(CountedRef<CTexture> mask) { m_spkMask = std::move(mask); }
    // The two blended materials, 0 and 1.
    const CountedRef<CMaterialBase>& BlendedMaterial(int index) const { return m_aspkMtl[index]; }
    // index must be 0 or 1, since the plain array is not bounds-checked.
    void SetBlendedMaterial(int index, CountedRef<CMaterialBase> material) {
        m_aspkMtl[index] = std::move(material);
    }

private:
    // Stored and streamed as is; nothing here limits its range.
    float m_fBlend = 0.0f;
    // May be empty; Register skips it, and CloneInto leaves the copy's mask null.
    CountedRef<CTexture> m_spkMask;
    CountedRef<CMaterialBase> m_aspkMtl[2];
};

// Declares no fields or overrides here.
class CRenderState : public CObject {
    ZO_DECLARE_CLASS()
public:
    CRenderState() = default;
    CRenderState(const CRenderState&) = default;
};

}  // namespace zo
