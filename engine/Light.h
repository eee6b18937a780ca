#pragma once

#include "engine/Spatial.h"

namespace zo {

// Lights and cameras of the scene tree.

class CLight : public CSpatial {
    ZO_DECLARE_CLASS()
    CLight() = default;
    CLight(const CLight&) = default;
};

class CPointLight : public CLight {
    ZO_DECLARE_CLASS()
    CPointLight() = default;
    CPointLight(const CPointLight&) = default;
    CObject* CreateCopy() const override;
};

class CCamera : public CSpatial {
    ZO_DECLARE_CLASS()
    CCamera() = default;
    CCamera(const CCamera&) = default;
    CObject* CreateCopy() const override;
};

class CCameraTarget : public CSpatial {
    ZO_DECLARE_CLASS()
    CCameraTarget() = default;
    CCameraTarget(const CCameraTarget&) = default;
    CObject* CreateCopy() const override;
};

}  // namespace zo
