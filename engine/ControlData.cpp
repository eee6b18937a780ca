#include "engine/ControlData.h"

namespace zo {

ZO_DEFINE_CLASS(CConnectData, CObject)
ZO_DEFINE_COPY(CConnectData)
ZO_DEFINE_SHARED_CLONE(CConnectData, CObject)
ZO_DEFINE_CLASS(CEditNormalData, CObject)
ZO_DEFINE_COPY(CEditNormalData)
ZO_DEFINE_SHARED_CLONE(CEditNormalData, CObject)

}  // namespace zo
