/*
 * Streams, copies, describes and places lights and cameras in world space. Each ReadRecord calls
 * its base first and then reads its own fields, in the same order that WriteRecord writes them.
 * RecordSize adds the byte count of exactly those fields, so the three methods must change
 * together. A camera's target is a linked object: ReadRecord reads its link, ResolveLinks later
 * turns that link into the reference, RegisterForSave registers the target with the stream, and
 * Clone clones it through the copy map. UpdateVertices runs the base update and then derives world
 * positions from m_kWorldMatrix; DescribeFields shows these derived values, but they are never
 * streamed.
 */
#include "engine/Light.h"

#include "engine/Stream.h"

namespace zo {

ZO_DEFINE_CLASS(CLight, CSpatial)
ZO_DEFINE_PAGE(CLight, CSpatial)
ZO_DEFINE_CLASS(CPointLight, CLight)
ZO_DEFINE_COPY(CPointLight)
ZO_DEFINE_PAGE(CPointLight, CLight)
ZO_DEFINE_CLASS(CCamera, CSpatial)
ZO_DEFINE_COPY(CCamera)
ZO_DEFINE_REFERENCES(CCamera, CSpatial)
ZO_DEFINE_PAGE(CCamera, CSpatial)
ZO_DEFINE_CLASS(CCameraTarget, CSpatial)
ZO_DEFINE_COPY(CCameraTarget)

// --- CLight ---

bool CLight::ReadRecord(CStream& stream, LinkRecord& record) {
    // The && chain stops at the first failed read and returns false, so later fields stay
    // untouched.
    return CSpatial::ReadRecord(stream, record) && stream.ReadVector(m_kRGB) &&
           stream.ReadFloat(m_fIntensity) && stream.ReadBool(m_bFlag);
}

void CLight::WriteRecord(CStream& stream) const {
    CSpatial::WriteRecord(stream);
    stream.WriteVector(m_kRGB);
    stream.WriteFloat(m_fIntensity);
    stream.WriteBool(m_bFlag);
}

uint32_t CLight::RecordSize() const {
    // 17 = 12 for the colour vector + 4 for the intensity float + 1 for the bool, the fields
    // WriteRecord adds after the base record.
    return CSpatial::RecordSize() + 17;
}

void CLight::DescribeFields(FieldList& fields) const {
    CSpatial::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("m_kRGB", FormatVector(m_kRGB));
    fields.Add("m_fIntensity", std::to_string(m_fIntensity));
    fields.Add("flag", m_bFlag ? "true" : "false");
}

// --- CPointLight ---

bool CPointLight::ReadRecord(CStream& stream, LinkRecord& record) {
    // The location follows the whole light record, matching WriteRecord.
    return CLight::ReadRecord(stream, record) && stream.ReadVector(m_kLocation);
}

void CPointLight::WriteRecord(CStream& stream) const {
    CLight::WriteRecord(stream);
    stream.WriteVector(m_kLocation);
}

uint32_t CPointLight::RecordSize() const {
    // 12 bytes for the one vector written after the light record.
    return CLight::RecordSize() + 12;
}

void CPointLight::DescribeFields(FieldList& fields) const {
    CLight::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("m_kLocation", FormatVector(m_kLocation));
    // The world location reflects the last UpdateVertices and is listed even though it is not
    // streamed.
    fields.Add("m_kWorldLocation", FormatVector(m_kWorldLocation));
}

void CPointLight::UpdateVertices(float time) {
    CLight::UpdateVertices(time);
    // Uses m_kWorldMatrix as it stands after the base update; for example, location (1,0,0) under
    // a matrix that only translates by (0,5,0) gives world location (1,5,0).
    m_kWorldLocation = m_kWorldMatrix.TransformPoint(m_kLocation);
}

// --- CCamera ---

void CCamera::ForEachOwnReference(const std::function<void(CountedRefBase&)>& visit) {
    // The target is the only counted reference a camera hands to visit.
    visit(m_spkTarget);
}

CObject* CCamera::Clone(CopyMap& copyMap) const {
    // If the base clone returns null, the target is not touched and null is returned.
    auto* copy = static_cast<CCamera*>(CSpatial::Clone(copyMap));
    if (copy != nullptr) {
        copy->m_spkTarget =
            m_spkTarget ? static_cast<CCameraTarget*>(m_spkTarget->Clone(copyMap)) : nullptr;
    }
    return copy;
}

bool CCamera::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CSpatial::ReadRecord(stream, record)) {
        return false;
    }
    // The remaining reads mirror WriteRecord's order; the target's link comes last and is resolved
    // in ResolveLinks.
    stream.ReadU32(m_uiValue);
    for (float& parameter : m_afParameter) {
        stream.ReadFloat(parameter);
    }
    stream.ReadVector(m_kLocation);
    stream.ReadVector(m_kDirection);
    stream.ReadVector(m_kThirdVector);
    stream.ReadBool(m_bFirstFlag);
    stream.ReadBool(m_bSecondFlag);
    return stream.ReadLink(record);
}

bool CCamera::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CSpatial::ResolveLinks(stream, record)) {
        return false;
    }
    // Consumes the one link ReadRecord read, after the base class has taken its own.
    m_spkTarget = stream.ResolveLinkAs<CCameraTarget>(record);
    return true;
}

bool CCamera::RegisterForSave(CStream& stream) {
    if (!CSpatial::RegisterForSave(stream)) {
        return false;
    }
    if (m_spkTarget) {
        // The object behind the target link is registered with the same stream as the camera.
        m_spkTarget->RegisterForSave(stream);
    }
    return true;
}

void CCamera::WriteRecord(CStream& stream) const {
    CSpatial::WriteRecord(stream);
    stream.WriteU32(m_uiValue);
    for (float parameter : m_afParameter) {
        stream.WriteFloat(parameter);
    }
    stream.WriteVector(m_kLocation);
    stream.WriteVector(m_kDirection);
    stream.WriteVector(m_kThirdVector);
    stream.WriteBool(m_bFirstFlag);
    stream.WriteBool(m_bSecondFlag);
    stream.WriteLink(m_spkTarget);
}

uint32_t CCamera::RecordSize() const {
    // 4 for the value, 24 for the six parameter floats, 36 for three vectors, 2 for the two bools
    // and 4 for the target link.
    return CSpatial::RecordSize() + 4 + 24 + 36 + 2 + 4;
}

void CCamera::UpdateVertices(float time) {
    CSpatial::UpdateVertices(time);
    m_kWorldLocation = m_kWorldMatrix.TransformPoint(m_kLocation);
    // Direction goes through TransformDirection, so the matrix's translation does not move it.
    m_kWorldDirection = m_kWorldMatrix.TransformDirection(m_kDirection);
    // With a target and the second flag clear, the transformed direction is replaced by
    // kTargetDirection; with the flag set or no target, it stays.
    if (!m_bSecondFlag && m_spkTarget) {
        m_kWorldDirection = kTargetDirection;
    }
}

void CCamera::DescribeFields(FieldList& fields) const {
    CSpatial::DescribeFields(fields);
    fields.Begin(kClass.name);
    // The value and the six parameters form one space-separated line; for example, value 3 with
    // every parameter 1.5 gives "3 1.500000 1.500000 …".
    std::string parameters = std::to_string(m_uiValue);
    for (float parameter : m_afParameter) {
        parameters.append(" ").append(std::to_string(parameter));
    }
    fields.Add("parameters", parameters);
    fields.Add("location", FormatVector(m_kLocation));
    fields.Add("direction", FormatVector(m_kDirection));
    fields.Add("third vector", FormatVector(m_kThirdVector));
    fields.Add("flags", FormatFlags(m_bFirstFlag, m_bSecondFlag));
    fields.Add("target", LinkName(m_spkTarget));
    fields.Add("world location", FormatVector(m_kWorldLocation));
    fields.Add("world direction", FormatVector(m_kWorldDirection));
}

}  // namespace zo
