#pragma once

#include "engine/Spatial.h"

namespace zo {

// Lights and cameras of the scene tree.

class CLight : public CSpatial {
    ZO_DECLARE_CLASS()

public:
    CLight() = default;
    CLight(const CLight&) = default;

    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    const Vector3& Color() const { return m_kRGB; }
    void SetColor(const Vector3& color) { m_kRGB = color; }
    float Intensity() const { return m_fIntensity; }
    void SetIntensity(float intensity) { m_fIntensity = intensity; }
    // Stored and copied; not interpreted.
    bool Flag() const { return m_bFlag; }
    void SetFlag(bool flag) { m_bFlag = flag; }

private:
    Vector3 m_kRGB{1.0f, 1.0f, 1.0f};
    float m_fIntensity = 1.0f;
    bool m_bFlag = false;
};

// A light at a point. Its world location follows the world transform on
// every UpdateVertices.
class CPointLight : public CLight {
    ZO_DECLARE_CLASS()

public:
    CPointLight() = default;
    CPointLight(const CPointLight&) = default;

    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;
    void UpdateVertices(float time) override;

    const Vector3& Location() const { return m_kLocation; }
    void SetLocation(const Vector3& location) { m_kLocation = location; }
    // Where UpdateVertices placed it; not streamed.
    const Vector3& WorldLocation() const { return m_kWorldLocation; }

private:
    Vector3 m_kLocation;
    Vector3 m_kWorldLocation;
};

// The point a camera looks at, placed by its transform.
class CCameraTarget : public CSpatial {
    ZO_DECLARE_CLASS()
public:
    CCameraTarget() = default;
    CCameraTarget(const CCameraTarget&) = default;
    CObject* CreateCopy() const override;
};

// A camera. Its parameters are stored and copied; UpdateVertices places its
// world location and direction.
class CCamera : public CSpatial {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

public:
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

    // Parameters stored and copied as they are.
    static constexpr int kParameterCount = 6;
    uint32_t Value() const { return m_uiValue; }
    void SetValue(uint32_t value) { m_uiValue = value; }
    float Parameter(int index) const { return m_afParameter[index]; }
    void SetParameter(int index, float value) { m_afParameter[index] = value; }
    const Vector3& ThirdVector() const { return m_kThirdVector; }
    void SetThirdVector(const Vector3& vector) { m_kThirdVector = vector; }
    bool FirstFlag() const { return m_bFirstFlag; }
    void SetFirstFlag(bool flag) { m_bFirstFlag = flag; }

    const Vector3& Location() const { return m_kLocation; }
    void SetLocation(const Vector3& location) { m_kLocation = location; }
    const Vector3& Direction() const { return m_kDirection; }
    void SetDirection(const Vector3& direction) { m_kDirection = direction; }
    // The camera's own second flag (it hides CSpatial's); see UpdateVertices.
    bool SecondFlag() const { return m_bSecondFlag; }
    void SetSecondFlag(bool flag) { m_bSecondFlag = flag; }
    const CountedRef<CCameraTarget>& Target() const { return m_spkTarget; }
    void SetTarget(CountedRef<CCameraTarget> target) { m_spkTarget = std::move(target); }
    // Where UpdateVertices placed and turned it; not streamed.
    const Vector3& WorldLocation() const { return m_kWorldLocation; }
    const Vector3& WorldDirection() const { return m_kWorldDirection; }

private:
    uint32_t m_uiValue = 0;
    float m_afParameter[kParameterCount] = {};
    Vector3 m_kLocation;
    Vector3 m_kDirection{0.0f, 0.0f, -1.0f};
    Vector3 m_kThirdVector;
    bool m_bFirstFlag = false;
    bool m_bSecondFlag = false;
    CountedRef<CCameraTarget> m_spkTarget;
    Vector3 m_kWorldLocation;
    Vector3 m_kWorldDirection;
};

}  // namespace zo
