#pragma once

#include "engine/Control.h"

namespace zo {

// The controllers that animate their targets. Each carries, for now, only
// the CControl part of its record; its own fields join it with its animation.

class CKeyframeControl : public CControl {
    ZO_DECLARE_CLASS()
    CKeyframeControl() = default;
    CKeyframeControl(const CKeyframeControl&) = default;
    CObject* CreateCopy() const override;
};

class CMorphControl : public CControl {
    ZO_DECLARE_CLASS()
    CMorphControl() = default;
    CMorphControl(const CMorphControl&) = default;
    CObject* CreateCopy() const override;
};

class CBoneSkinControl : public CControl {
    ZO_DECLARE_CLASS()
    CBoneSkinControl() = default;
    CBoneSkinControl(const CBoneSkinControl&) = default;
    CObject* CreateCopy() const override;
};

class CSkinBoneControl : public CControl {
    ZO_DECLARE_CLASS()
    CSkinBoneControl() = default;
    CSkinBoneControl(const CSkinBoneControl&) = default;
    CObject* CreateCopy() const override;
};

class CMeshSelControl : public CControl {
    ZO_DECLARE_CLASS()
    CMeshSelControl() = default;
    CMeshSelControl(const CMeshSelControl&) = default;
    CObject* CreateCopy() const override;
};

class CEditNormalControl : public CControl {
    ZO_DECLARE_CLASS()
    CEditNormalControl() = default;
    CEditNormalControl(const CEditNormalControl&) = default;
    CObject* CreateCopy() const override;
};

class CConnectControl : public CControl {
    ZO_DECLARE_CLASS()
    CConnectControl() = default;
    CConnectControl(const CConnectControl&) = default;
    CObject* CreateCopy() const override;
};

class CAnmImageControl : public CControl {
    ZO_DECLARE_CLASS()
    CAnmImageControl() = default;
    CAnmImageControl(const CAnmImageControl&) = default;
    CObject* CreateCopy() const override;
};

class CLightControl : public CControl {
    ZO_DECLARE_CLASS()
    CLightControl() = default;
    CLightControl(const CLightControl&) = default;
    CObject* CreateCopy() const override;
};

}  // namespace zo
