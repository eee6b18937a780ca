#include "engine/Image.h"

namespace zo {

ZO_DEFINE_CLASS(CImage, CObject)
ZO_DEFINE_COPY(CImage)
ZO_DEFINE_SHARED_CLONE(CImage, CObject)
ZO_DEFINE_CLASS(CAnmImage, CObject)
ZO_DEFINE_COPY(CAnmImage)
ZO_DEFINE_CLASS(CSprite, CObject)
ZO_DEFINE_COPY(CSprite)

}  // namespace zo
