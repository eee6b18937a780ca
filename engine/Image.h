#pragma once

#include "engine/Object.h"

namespace zo {

// Pictures: the image object, animated images and sprites.

class CImage : public CObject {
    ZO_DECLARE_CLASS()
    CImage() = default;
    CImage(const CImage&) = default;
    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
};

class CAnmImage : public CObject {
    ZO_DECLARE_CLASS()
    CAnmImage() = default;
    CAnmImage(const CAnmImage&) = default;
    CObject* CreateCopy() const override;
};

class CSprite : public CObject {
    ZO_DECLARE_CLASS()
    CSprite() = default;
    CSprite(const CSprite&) = default;
    CObject* CreateCopy() const override;
};

}  // namespace zo
