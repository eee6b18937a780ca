#include "engine/Light.h"

namespace zo {

ZO_DEFINE_CLASS(CLight, CSpatial)
ZO_DEFINE_CLASS(CPointLight, CLight)
ZO_DEFINE_COPY(CPointLight)
ZO_DEFINE_CLASS(CCamera, CSpatial)
ZO_DEFINE_COPY(CCamera)
ZO_DEFINE_CLASS(CCameraTarget, CSpatial)
ZO_DEFINE_COPY(CCameraTarget)

}  // namespace zo
