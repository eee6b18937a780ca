/*
 * Stores, copies and updates geometry: CGeometry keeps model-space vertices with optional normals,
 * colours and per-vertex arrays, and CTriMesh adds triangle index arrays and texture-coordinate
 * maps held as CTriMeshUVWMap objects. Each class reads and writes its base's record first and its
 * own fields after it, and every writer must write exactly what its reader reads, in the same
 * order, while RecordSize must equal the bytes WriteRecord writes. Links are read as records in
 * ReadRecord and turned into pointers in ResolveLinks in that same order (the material first, then
 * the maps); RegisterForSave walks the same links before writing. Each frame UpdateVertices fills
 * the world-space vertices, and the normals and UpdateBound work from them.
 */
#include "engine/Geometry.h"

#include <algorithm>
#include <limits>

#include "engine/StreamArrays.h"

namespace zo {

ZO_DEFINE_CLASS(CGeometry, CSpatial)
ZO_DEFINE_REFERENCES(CGeometry, CSpatial)
ZO_DEFINE_PAGE(CGeometry, CSpatial)
ZO_DEFINE_CLASS(CTriMesh, CGeometry)
ZO_DEFINE_COPY(CTriMesh)
ZO_DEFINE_REFERENCES(CTriMesh, CGeometry)
ZO_DEFINE_PAGE(CTriMesh, CGeometry)
ZO_DEFINE_CLASS(CBoneMesh, CTriMesh)
// Not creatable by the registry, so no copy either.
CObject* CBoneMesh::CreateCopy() const {
    return nullptr;
}
ZO_DEFINE_CLASS(CShape, CGeometry)
ZO_DEFINE_CLASS(CLine, CShape)
ZO_DEFINE_COPY(CLine)
ZO_DEFINE_CLASS(CCircle, CShape)
ZO_DEFINE_COPY(CCircle)
ZO_DEFINE_CLASS(CRectangle, CShape)
ZO_DEFINE_COPY(CRectangle)
ZO_DEFINE_CLASS(CTriMeshUVWMap, CObject)
ZO_DEFINE_COPY(CTriMeshUVWMap)
ZO_DEFINE_SHARED_CLONE(CTriMeshUVWMap, CObject)
ZO_DEFINE_PAGE(CTriMeshUVWMap, CObject)

// --- CGeometry ---

void CGeometry::ForEachOwnReference(const std::function<void(CountedRefBase&)>& visit) {
    // Reference walkers reach the material only through this visit.
    visit(m_spkMaterialBase);
}

CObject* CGeometry::Clone(CopyMap& copyMap) const {
    // The same copyMap is passed to the material's Clone, so all copies made in one Clone call are
    // recorded in one map.
    auto* copy = static_cast<CGeometry*>(CSpatial::Clone(copyMap));
    if (copy != nullptr && m_spkMaterialBase) {
        copy->m_spkMaterialBase = static_cast<CMaterialBase*>(m_spkMaterialBase->Clone(copyMap));
    }
    return copy;
}

void CGeometry::SetVertices(std::vector<Vector3> positions) {
    m_akXYZ = std::move(positions);
    // The world array must match the model array in length; it stays zero until UpdateVertices
    // fills it, and the old normals no longer fit.
    m_akWorldXYZ.assign(m_akXYZ.size(), Vector3{});
    m_bNormalsValid = false;
}

bool CGeometry::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CSpatial::ReadRecord(stream, record)) {
        return false;
    }
    int32_t vertexCount = 0;
    // 12 is the byte count per vertex, the same figure RecordSize uses for each vertex.
    stream.ReadCount(vertexCount, 12);
    ReadPlainArray(stream, vertexCount, m_akXYZ);
    m_akWorldXYZ.assign(m_akXYZ.size(), Vector3{});
    // The per-vertex material IDs take their length from the vertex count, since no count of their
    // own is stored.
    ReadOptionalArray(stream, vertexCount, m_aiXYZMtlID);
    // Each quantity is kept even when its array is absent; DescribeFields reports both.
    stream.ReadI32(m_iNormalQuantity);
    ReadOptionalArray(stream, m_iNormalQuantity, m_akNormal);
    stream.ReadI32(m_iColorQuantity);
    ReadOptionalArray(stream, m_iColorQuantity, m_akColor);
    stream.ReadI32(m_iExtraQuantity);
    // All of m_aulExtra share the single count read above.
    for (std::vector<uint32_t>& extra : m_aulExtra) {
        ReadOptionalArray(stream, m_iExtraQuantity, extra);
    }
    // Only a link record is read here; ResolveLinks turns it into the material, so link reads must
    // keep this order.
    stream.ReadLink(record);
    stream.ReadBool(m_bStoredFlag);
    m_bNormalsValid = false;
    // The reads above are not checked one by one: a failure stays in the stream, and this single
    // check reports it.
    return !stream.Failed();
}

bool CGeometry::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CSpatial::ResolveLinks(stream, record)) {
        return false;
    }
    m_spkMaterialBase = stream.ResolveLinkAs<CMaterialBase>(record);
    return true;
}

bool CGeometry::RegisterForSave(CStream& stream) {
    if (!CSpatial::RegisterForSave(stream)) {
        return false;
    }
    // Registering the material makes it part of the save along with the geometry that uses it.
    if (m_spkMaterialBase) {
        m_spkMaterialBase->RegisterForSave(stream);
    }
    return true;
}

void CGeometry::WriteRecord(CStream& stream) const {
    CSpatial::WriteRecord(stream);
    stream.WriteI32(VertexCount());
    WritePlainArray(stream, m_akXYZ);
    // A per-vertex array of another length cannot be stored beside the count.
    WriteOptionalArray(
        stream, m_aiXYZMtlID.size() == m_akXYZ.size() ? m_aiXYZMtlID : std::vector<int32_t>{});
    stream.WriteI32(m_iNormalQuantity);
    WriteOptionalArray(stream, m_akNormal);
    stream.WriteI32(m_iColorQuantity);
    WriteOptionalArray(stream, m_akColor);
    stream.WriteI32(m_iExtraQuantity);
    for (const std::vector<uint32_t>& extra : m_aulExtra) {
        WriteOptionalArray(stream, extra);
    }
    stream.WriteLink(m_spkMaterialBase);
    stream.WriteBool(m_bStoredFlag);
}

uint32_t CGeometry::RecordSize() const {
    // This total must stay equal to what WriteRecord writes: a fixed part, 12 bytes per vertex,
    // and ArrayBytes for each optional array.
    uint32_t size = CSpatial::RecordSize() + 12 * static_cast<uint32_t>(m_akXYZ.size()) + 45;
    size += ArrayBytes(m_aiXYZMtlID) + ArrayBytes(m_akNormal) + ArrayBytes(m_akColor);
    for (const std::vector<uint32_t>& extra : m_aulExtra) {
        size += ArrayBytes(extra);
    }
    return size;
}

void CGeometry::UpdateVertices(float time) {
    // Marked stale first so that CTriMesh::UpdateNormals, which returns at once on valid normals,
    // does its work below.
    m_bNormalsValid = false;
    // Resized here too, because the model vertices may have changed length since SetVertices or
    // ReadRecord; the raw pointers below are taken only after this.
    if (m_akWorldXYZ.size() != m_akXYZ.size()) {
        m_akWorldXYZ.resize(m_akXYZ.size());
    }
    const Matrix4& world = m_kWorldMatrix;
    const size_t count = m_akXYZ.size();
    const Vector3* model = m_akXYZ.data();
    Vector3* out = m_akWorldXYZ.data();
    for (size_t i = 0; i < count; ++i) {
        out[i] = world.TransformPoint(model[i]);
    }
    RunDeformers(time);
    // Normals are rebuilt only when the mesh asks for it and nothing during RunDeformers has
    // already made them valid; either way they count as valid afterwards.
    if (m_bRebuildNormals && !m_bNormalsValid) {
        UpdateNormals();
    }
    m_bNormalsValid = true;
}

void CGeometry::UpdateBound() {
    // With no vertices the bound is a zero sphere at the origin.
    if (m_akWorldXYZ.empty()) {
        m_kBoundCenter = Vector3{};
        m_fBoundRadius = 0.0f;
        return;
    }
    Vector3 low = m_akWorldXYZ[0];
    Vector3 high = m_akWorldXYZ[0];
    for (const Vector3& p : m_akWorldXYZ) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // The centre is the middle of the axis-aligned box, and the radius is the distance to the
    // farthest vertex; squared distances are compared and one square root taken. For (0,0,0),
    // (2,0,0) and (0,2,0) the centre is (1,1,0) and every squared distance is 2, so the radius is
    // about 1.414.
    m_kBoundCenter = (low + high) * 0.5f;
    float largest = 0.0f;
    for (const Vector3& p : m_akWorldXYZ) {
        Vector3 d = p - m_kBoundCenter;
        largest = std::max(largest, d.Dot(d));
    }
    m_fBoundRadius = std::sqrt(largest);
}

void CGeometry::DescribeFields(FieldList& fields) const {
    CSpatial::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("m_akXYZ", std::to_string(m_akXYZ.size()) + " vertices");
    fields.Add("m_aiXYZMtlID", m_aiXYZMtlID.empty() ? "absent" : "present");
    fields.Add("m_akNormal",
               std::to_string(m_iNormalQuantity) + (m_akNormal.empty() ? " (absent)" : " normals"));
    fields.Add("m_akColor",
               std::to_string(m_iColorQuantity) + (m_akColor.empty() ? " (absent)" : " colours"));
    fields.Add("extra", std::to_string(m_iExtraQuantity));
    fields.Add("m_spkMaterialBase", LinkName(m_spkMaterialBase));
    fields.Add("bound", FormatVector(m_kBoundCenter) + " r " + std::to_string(m_fBoundRadius));
}

// --- CTriMeshUVWMap ---

bool CTriMeshUVWMap::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CObject::ReadRecord(stream, record)) {
        return false;
    }
    stream.ReadI32(m_iUVWQuantity);
    ReadOptionalArray(stream, m_iUVWQuantity, m_akUVW);
    stream.ReadI32(m_iTriangleQuantity);
    // The count is multiplied by 3 below, so anything above 715827882 would overflow int32; a
    // negative count reads as 0 corners.
    if (m_iTriangleQuantity > std::numeric_limits<int32_t>::max() / 3) {
        return stream.Fail("a UVW map with too many triangles");
    }
    ReadOptionalArray(stream, std::max(m_iTriangleQuantity, 0) * 3, m_aiUVWTriIndex);
    stream.ReadI32(m_iVertexQuantity);
    ReadOptionalArray(stream, m_iVertexQuantity, m_aiVertexUVWMap);
    if (stream.Failed()) {
        return false;
    }
    // Indices are checked against the declared coordinate count, not the length of the array that
    // was read.
    if (!IndicesBelow(m_aiUVWTriIndex, m_iUVWQuantity) ||
        !IndicesBelow(m_aiVertexUVWMap, m_iUVWQuantity)) {
        return stream.Fail("a UVW map names a texture coordinate it does not have");
    }
    return true;
}

void CTriMeshUVWMap::WriteRecord(CStream& stream) const {
    CObject::WriteRecord(stream);
    stream.WriteI32(m_iUVWQuantity);
    WriteOptionalArray(stream, m_akUVW);
    stream.WriteI32(m_iTriangleQuantity);
    WriteOptionalArray(stream, m_aiUVWTriIndex);
    stream.WriteI32(m_iVertexQuantity);
    WriteOptionalArray(stream, m_aiVertexUVWMap);
}

uint32_t CTriMeshUVWMap::RecordSize() const {
    // Counted from the arrays that are present, as the writer writes them: a
    // stream may declare counts whose arrays it leaves out.
    return CObject::RecordSize() + 24 + ArrayBytes(m_akUVW) + ArrayBytes(m_aiUVWTriIndex) +
           ArrayBytes(m_aiVertexUVWMap);
}

void CTriMeshUVWMap::DescribeFields(FieldList& fields) const {
    CObject::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("m_akUVW", std::to_string(m_iUVWQuantity) + (m_akUVW.empty() ? " (absent)" : ""));
    fields.Add("m_aiUVWTriIndex",
               std::to_string(m_iTriangleQuantity) + (m_aiUVWTriIndex.empty() ? " (absent)" : ""));
    fields.Add("m_aiVertexUVWMap",
               std::to_string(m_iVertexQuantity) + (m_aiVertexUVWMap.empty() ? " (absent)" : ""));
}

// --- CTriMesh ---

void CTriMesh::ForEachOwnReference(const std::function<void(CountedRefBase&)>& visit) {
    for (CountedRef<CTriMeshUVWMap>& map : m_apkUVWMap) {
        visit(map);
    }
}

CObject* CTriMesh::Clone(CopyMap& copyMap) const {
    // An object reached twice in one Clone call gets the one copy already recorded in copyMap.
    if (CObject* earlier = EarlierCopy(copyMap)) {
        return earlier;
    }
    auto* copy = static_cast<CTriMesh*>(CGeometry::Clone(copyMap));
    if (copy == nullptr) {
        return nullptr;
    }
    // The copy constructor shared the channels; each gets its deep copy.
    for (size_t i = 0; i < m_apkUVWMap.size(); ++i) {
        if (m_apkUVWMap[i]) {
            // Each map goes through copyMap, so a map shared by two meshes stays shared between
            // their copies.
            copy->m_apkUVWMap[i] = static_cast<CTriMeshUVWMap*>(m_apkUVWMap[i]->Clone(copyMap));
        }
    }
    return copy;
}

void CTriMesh::SetTriangles(std::vector<int32_t> xyzIndices) {
    // Leftover indices that make no whole triangle are dropped: 7 indices give 2 triangles and
    // keep 6.
    m_iTriangleQuantity = static_cast<int32_t>(xyzIndices.size() / 3);
    xyzIndices.resize(static_cast<size_t>(m_iTriangleQuantity) * 3);
    m_aiXYZTriIndex = std::move(xyzIndices);
}

bool CTriMesh::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CGeometry::ReadRecord(stream, record)) {
        return false;
    }
    stream.ReadI32(m_iTriangleQuantity);
    if (m_iTriangleQuantity > std::numeric_limits<int32_t>::max() / 3) {
        return stream.Fail("a mesh with too many triangles");
    }
    // All four index arrays hold three entries per triangle.
    const int32_t corners = std::max(m_iTriangleQuantity, 0) * 3;
    ReadOptionalArray(stream, corners, m_aiXYZTriIndex);
    ReadOptionalArray(stream, corners, m_aiNormalTriIndex);
    ReadOptionalArray(stream, corners, m_aiColorTriIndex);
    ReadOptionalArray(stream, corners, m_aiVertexTriIndex);
    ReadOptionalArray(stream, m_iTriangleQuantity, m_aiTriangleMtlID);
    ReadOptionalArray(stream, m_iTriangleQuantity, m_aulSmooth);
    int32_t mapCount = 0;
    // The maps start out null, one per link read; ResolveLinks fills them in the same order.
    stream.ReadCount(mapCount, 4);
    m_apkUVWMap.assign(static_cast<size_t>(mapCount), CountedRef<CTriMeshUVWMap>());
    for (int32_t i = 0; i < mapCount; ++i) {
        stream.ReadLink(record);
    }
    int32_t rangeCount = 0;
    // 12 bytes per range: the three int32 values read for each below.
    stream.ReadCount(rangeCount, 12);
    m_kAttributeRanges.assign(static_cast<size_t>(rangeCount), AttributeRange{});
    for (AttributeRange& range : m_kAttributeRanges) {
        stream.ReadI32(range.m_iID);
        stream.ReadI32(range.m_iFaceStart);
        stream.ReadI32(range.m_iFaceCount);
    }
    // The index checks only make sense once every array has been read in full.
    if (stream.Failed()) {
        return false;
    }
    // Indices reach into the arrays during every update; one out of range
    // would read or write past them.
    if (!IndicesBelow(m_aiXYZTriIndex, VertexCount())) {
        return stream.Fail("a triangle names a vertex the mesh does not have");
    }
    if (!IndicesBelow(m_aiNormalTriIndex, m_iNormalQuantity)) {
        return stream.Fail("a triangle names a normal the mesh does not have");
    }
    if (!IndicesBelow(m_aiColorTriIndex, m_iColorQuantity)) {
        return stream.Fail("a triangle names a colour the mesh does not have");
    }
    return true;
}

bool CTriMesh::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CGeometry::ResolveLinks(stream, record)) {
        return false;
    }
    // CGeometry::ResolveLinks has already taken the material's link, so these take the next ones,
    // one per map, as they were read.
    for (CountedRef<CTriMeshUVWMap>& map : m_apkUVWMap) {
        map = stream.ResolveLinkAs<CTriMeshUVWMap>(record);
    }
    return true;
}

bool CTriMesh::RegisterForSave(CStream& stream) {
    if (!CGeometry::RegisterForSave(stream)) {
        return false;
    }
    for (const CountedRef<CTriMeshUVWMap>& map : m_apkUVWMap) {
        if (map) {
            map->RegisterForSave(stream);
        }
    }
    return true;
}

void CTriMesh::WriteRecord(CStream& stream) const {
    CGeometry::WriteRecord(stream);
    stream.WriteI32(m_iTriangleQuantity);
    WriteOptionalArray(stream, m_aiXYZTriIndex);
    WriteOptionalArray(stream, m_aiNormalTriIndex);
    WriteOptionalArray(stream, m_aiColorTriIndex);
    WriteOptionalArray(stream, m_aiVertexTriIndex);
    WriteOptionalArray(stream, m_aiTriangleMtlID);
    WriteOptionalArray(stream, m_aulSmooth);
    // The map count comes before the links, just as ReadRecord reads it.
    stream.WriteI32(static_cast<int32_t>(m_apkUVWMap.size()));
    for (const CountedRef<CTriMeshUVWMap>& map : m_apkUVWMap) {
        stream.WriteLink(map);
    }
    stream.WriteI32(static_cast<int32_t>(m_kAttributeRanges.size()));
    for (const AttributeRange& range : m_kAttributeRanges) {
        stream.WriteI32(range.m_iID);
        stream.WriteI32(range.m_iFaceStart);
        stream.WriteI32(range.m_iFaceCount);
    }
}

uint32_t CTriMesh::RecordSize() const {
    return CGeometry::RecordSize() + 36 + ArrayBytes(m_aiXYZTriIndex) +
           ArrayBytes(m_aiNormalTriIndex) + ArrayBytes(m_aiColorTriIndex) +
           ArrayBytes(m_aiVertexTriIndex) + ArrayBytes(m_aiTriangleMtlID) +
           ArrayBytes(m_aulSmooth) + 4 * static_cast<uint32_t>(m_apkUVWMap.size()) +
           12 * static_cast<uint32_t>(m_kAttributeRanges.size());
}

void CTriMesh::UpdateNormals() {
    // Nothing is done when the mesh has no normals or they are already up to date.
    if (m_akNormal.empty() || m_bNormalsValid) {
        return;
    }
    std::fill(m_akNormal.begin(), m_akNormal.end(), Vector3{});
    // Limiting to the shorter index array and to three per triangle keeps every read inside both
    // arrays; the loop then takes whole triangles only, so with 7 corners it visits c = 0 and 3.
    const size_t corners = std::min({m_aiXYZTriIndex.size(), m_aiNormalTriIndex.size(),
                                     static_cast<size_t>(std::max(m_iTriangleQuantity, 0)) * 3});
    const auto vertexCount = static_cast<uint32_t>(m_akWorldXYZ.size());
    const auto normalCount = static_cast<uint32_t>(m_akNormal.size());
    const int32_t* xyz = m_aiXYZTriIndex.data();
    const int32_t* nrm = m_aiNormalTriIndex.data();
    const Vector3* world = m_akWorldXYZ.data();
    Vector3* normals = m_akNormal.data();
    for (size_t c = 0; c + 2 < corners; c += 3) {
        // Unsigned comparison also rejects negative indices.
        if (static_cast<uint32_t>(xyz[c]) >= vertexCount ||
            static_cast<uint32_t>(xyz[c + 1]) >= vertexCount ||
            static_cast<uint32_t>(xyz[c + 2]) >= vertexCount ||
            static_cast<uint32_t>(nrm[c]) >= normalCount ||
            static_cast<uint32_t>(nrm[c + 1]) >= normalCount ||
            static_cast<uint32_t>(nrm[c + 2]) >= normalCount) {
            continue;
        }
        const Vector3& p0 = world[xyz[c]];
        // The cross product is left unnormalised, so larger triangles weigh more in the averaged
        // normal; its direction follows the corner order p0, p1, p2.
        Vector3 face = (world[xyz[c + 1]] - p0).Cross(world[xyz[c + 2]] - p0);
        normals[nrm[c]] += face;
        normals[nrm[c + 1]] += face;
        normals[nrm[c + 2]] += face;
    }
    // Each summed normal is scaled to unit length only after all faces have added to it.
    for (Vector3& normal : m_akNormal) {
        normal = normal.Normalized();
    }
    m_bNormalsValid = true;
}

void CTriMesh::DescribeFields(FieldList& fields) const {
    CGeometry::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("m_iTriangleQuantity", std::to_string(m_iTriangleQuantity));
    // Only whether each array is present is listed, not its contents.
    auto presence = [](const auto& array) { return array.empty() ? "absent" : "present"; };
    fields.Add("m_aiXYZTriIndex", presence(m_aiXYZTriIndex));
    fields.Add("m_aiNormalTriIndex", presence(m_aiNormalTriIndex));
    fields.Add("m_aiColorTriIndex", presence(m_aiColorTriIndex));
    fields.Add("m_aiVertexTriIndex", presence(m_aiVertexTriIndex));
    fields.Add("m_aiTriangleMtlID", presence(m_aiTriangleMtlID));
    fields.Add("m_aulSmooth", presence(m_aulSmooth));
    std::string maps;
    for (const CountedRef<CTriMeshUVWMap>& map : m_apkUVWMap) {
        // Lists the maps' links separated by commas, for example "2: a, b" for two maps.
        maps += (maps.empty() ? "" : ", ") + LinkName(map);
    }
    fields.Add("m_apkUVWMap",
               std::to_string(m_apkUVWMap.size()) + (maps.empty() ? "" : ": ") + maps);
    fields.Add("m_kAttributeRanges", std::to_string(m_kAttributeRanges.size()));
}

}  // namespace zo
