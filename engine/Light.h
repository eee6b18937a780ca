#pragma once

#include "engine/Spatial.h"

namespace zo {

// Lights and cameras of the scene tree.

class CLight : public CSpatial {
    ZO_DECLARE_CLASS()

    CLight() = default;
    CLight(const CLight&) = default;

    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    Vector3 m_kRGB{1.0f, 1.0f, 1.0f};
    float m_fIntensity = 1.0f;
    bool m_bFlag = false;  // stored and copied; not interpreted
};

// A light at a point. Its world location follows the world transform on
// every UpdateVertices.
class CPointLight : public CLight {
    ZO_DECLARE_CLASS()

    CPointLight() = default;
    CPointLight(const CPointLight&) = default;

    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;
    void UpdateVertices(float time) override;

    Vector3 m_kLocation;
    Vector3 m_kWorldLocation;  // not streamed
};

// The point a camera looks at, placed by its transform.
class CCameraTarget : public CSpatial {
    ZO_DECLARE_CLASS()
    CCameraTarget() = default;
    CCameraTarget(const CCameraTarget&) = default;
    CObject* CreateCopy() const override;
};

// A camera. Its parameters are stored and copied; UpdateVertices places its
// world location and direction.
class CCamera : public CSpatial {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

    CCamera() = default;
    CCamera(const CCamera&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    // After the deformation step: world location = location transformed by
    // the world matrix; world direction = direction turned by its rotation
    // part. A camera with a target whose second flag is clear gets the
    // fixed direction kTargetDirection instead.
    void UpdateVertices(float time) override;

    // The world direction of a camera that has a target and its second
    // flag clear: down the negative z axis.
    static constexpr Vector3 kTargetDirection{0.0f, 0.0f, -1.0f};

    uint32_t m_uiValue = 0;
    float m_afParameter[6] = {};
    Vector3 m_kLocation;
    Vector3 m_kDirection{0.0f, 0.0f, -1.0f};
    Vector3 m_kThirdVector;
    bool m_bFirstFlag = false;
    bool m_bSecondFlag = false;
    CountedRef<CCameraTarget> m_spkTarget;
    Vector3 m_kWorldLocation;   // not streamed
    Vector3 m_kWorldDirection;  // not streamed
};

}  // namespace zo
