#pragma once

#include "engine/Object.h"

namespace zo {

// Data objects that controllers work on. Both may be shared by several
// controllers, so a deep copy copies each once.

class CConnectData : public CObject {
    ZO_DECLARE_CLASS()
    CConnectData() = default;
    CConnectData(const CConnectData&) = default;
    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
};

class CEditNormalData : public CObject {
    ZO_DECLARE_CLASS()
    CEditNormalData() = default;
    CEditNormalData(const CEditNormalData&) = default;
    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
};

}  // namespace zo
