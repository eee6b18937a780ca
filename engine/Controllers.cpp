#include "engine/Controllers.h"

namespace zo {

ZO_DEFINE_CLASS(CKeyframeControl, CControl)
ZO_DEFINE_COPY(CKeyframeControl)
ZO_DEFINE_CLASS(CMorphControl, CControl)
ZO_DEFINE_COPY(CMorphControl)
ZO_DEFINE_CLASS(CBoneSkinControl, CControl)
ZO_DEFINE_COPY(CBoneSkinControl)
ZO_DEFINE_CLASS(CSkinBoneControl, CControl)
ZO_DEFINE_COPY(CSkinBoneControl)
ZO_DEFINE_CLASS(CMeshSelControl, CControl)
ZO_DEFINE_COPY(CMeshSelControl)
ZO_DEFINE_CLASS(CEditNormalControl, CControl)
ZO_DEFINE_COPY(CEditNormalControl)
ZO_DEFINE_CLASS(CConnectControl, CControl)
ZO_DEFINE_COPY(CConnectControl)
ZO_DEFINE_CLASS(CAnmImageControl, CControl)
ZO_DEFINE_COPY(CAnmImageControl)
ZO_DEFINE_CLASS(CLightControl, CControl)
ZO_DEFINE_COPY(CLightControl)

}  // namespace zo
