#pragma once

#include "engine/Object.h"

namespace zo {

// Materials, textures and the render state.

class CMaterialBase : public CObject {
    ZO_DECLARE_CLASS()
    CMaterialBase() = default;
    CMaterialBase(const CMaterialBase&) = default;
};

class CTexture : public CMaterialBase {
    ZO_DECLARE_CLASS()
    CTexture() = default;
    CTexture(const CTexture&) = default;
};

class CTextureMap : public CTexture {
    ZO_DECLARE_CLASS()
    CTextureMap() = default;
    CTextureMap(const CTextureMap&) = default;
    CObject* CreateCopy() const override;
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

class CStandardMaterial : public CMaterial {
    ZO_DECLARE_CLASS()
    CStandardMaterial() = default;
    CStandardMaterial(const CStandardMaterial&) = default;
    CObject* CreateCopy() const override;
};

class CMultiMaterial : public CMaterial {
    ZO_DECLARE_CLASS()
    CMultiMaterial() = default;
    CMultiMaterial(const CMultiMaterial&) = default;
    CObject* CreateCopy() const override;
};

class CBlendMaterial : public CMaterial {
    ZO_DECLARE_CLASS()
    CBlendMaterial() = default;
    CBlendMaterial(const CBlendMaterial&) = default;
    CObject* CreateCopy() const override;
};

class CRenderState : public CObject {
    ZO_DECLARE_CLASS()
    CRenderState() = default;
    CRenderState(const CRenderState&) = default;
};

}  // namespace zo
