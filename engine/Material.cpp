#include "engine/Material.h"

namespace zo {

ZO_DEFINE_CLASS(CMaterialBase, CObject)
ZO_DEFINE_CLASS(CTexture, CMaterialBase)
ZO_DEFINE_CLASS(CTextureMap, CTexture)
ZO_DEFINE_COPY(CTextureMap)
ZO_DEFINE_CLASS(CMultiTex, CTexture)
ZO_DEFINE_CLASS(CBlendTex, CTexture)
ZO_DEFINE_CLASS(CMaterial, CMaterialBase)
ZO_DEFINE_CLASS(CStandardMaterial, CMaterial)
ZO_DEFINE_COPY(CStandardMaterial)
ZO_DEFINE_CLASS(CMultiMaterial, CMaterial)
ZO_DEFINE_COPY(CMultiMaterial)
ZO_DEFINE_CLASS(CBlendMaterial, CMaterial)
ZO_DEFINE_COPY(CBlendMaterial)
ZO_DEFINE_CLASS(CRenderState, CObject)

}  // namespace zo
