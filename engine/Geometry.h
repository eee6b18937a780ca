#pragma once

#include <cstdint>
#include <vector>

#include "engine/Material.h"
#include "engine/Spatial.h"

namespace zo {

// Geometry of the scene tree and the texture-coordinate channels of meshes.
//
// Arrays whose record holds a presence word are "optional": an empty vector
// means the array is absent. Counts that the record stores apart from their
// array (normals, colours, extras, triangles) are kept as fields, so a
// stream that gives a count without its array reads and writes unchanged.

// A spatial object with vertices: model-space positions (m_akXYZ), their
// world-space images (WorldPositions), optional normals and colours, and a
// material. Each UpdateVertices transforms the positions by the world matrix
// and then lets the controllers deform them.
class CGeometry : public CSpatial {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

public:
    CGeometry() = default;
    CGeometry(const CGeometry&) = default;

    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    // Clears the normals-valid flag, transforms every vertex by the world
    // matrix, runs the deformation step, then rebuilds the normals when
    // m_bRebuildNormals asks for it and no controller already has.
    void UpdateVertices(float time) override;
    // Bounding sphere of the world positions: centre of their axis-aligned
    // box, radius to the farthest one; centre 0 and radius 0 with none.
    virtual void UpdateBound();
    // Meshes rebuild their normals from the world-space triangles.
    virtual void UpdateNormals() {}

    // Replaces the model-space positions; the world positions are sized to
    // match and zeroed until the next UpdateVertices.
    void SetVertices(std::vector<Vector3> positions);
    int32_t VertexCount() const { return static_cast<int32_t>(m_akXYZ.size()); }
    // World-space positions, one per vertex; controllers deform these.
    std::vector<Vector3>& WorldPositions() { return m_akWorldXYZ; }
    const std::vector<Vector3>& WorldPositions() const { return m_akWorldXYZ; }

    // Whether the normals match the current world positions.
    bool NormalsValid() const { return m_bNormalsValid; }
    void SetNormalsValid(bool valid) { m_bNormalsValid = valid; }

    // Model-space positions; change them through SetVertices.
    const std::vector<Vector3>& Positions() const { return m_akXYZ; }
    // Optional: one material index per vertex.
    const std::vector<int32_t>& VertexMaterialIds() const { return m_aiXYZMtlID; }
    void SetVertexMaterialIds(std::vector<int32_t> ids) { m_aiXYZMtlID = std::move(ids); }

    // Normals and colours are optional arrays with a count of their own.
    // Their setters set the array alone; the count is set apart, as a stream
    // may give a count without its array.
    int32_t NormalCount() const { return m_iNormalQuantity; }
    void SetNormalCount(int32_t count) { m_iNormalQuantity = count; }
    const std::vector<Vector3>& Normals() const { return m_akNormal; }
    void SetNormals(std::vector<Vector3> normals) { m_akNormal = std::move(normals); }
    int32_t ColorCount() const { return m_iColorQuantity; }
    void SetColorCount(int32_t count) { m_iColorQuantity = count; }
    const std::vector<Vector3>& Colors() const { return m_akColor; }
    void SetColors(std::vector<Vector3> colors) { m_akColor = std::move(colors); }

    // Three arrays of extra words and their count, stored and copied as they
    // are; nothing interprets them.
    static constexpr int kExtraArrays = 3;
    int32_t ExtraCount() const { return m_iExtraQuantity; }
    void SetExtraCount(int32_t count) { m_iExtraQuantity = count; }
    const std::vector<uint32_t>& Extra(int index) const { return m_aulExtra[index]; }
    void SetExtra(int index, std::vector<uint32_t> words) { m_aulExtra[index] = std::move(words); }

    const CountedRef<CMaterialBase>& Material() const { return m_spkMaterialBase; }
    void SetMaterial(CountedRef<CMaterialBase> material) {
        m_spkMaterialBase = std::move(material);
    }

    // Streamed; nothing interprets it.
    bool StoredFlag() const { return m_bStoredFlag; }
    void SetStoredFlag(bool flag) { m_bStoredFlag = flag; }
    // When set, UpdateVertices rebuilds the normals. Not streamed.
    bool RebuildNormals() const { return m_bRebuildNormals; }
    void SetRebuildNormals(bool rebuild) { m_bRebuildNormals = rebuild; }

protected:
    // The deformers that change normals in the world-space step.
    friend class CConnectData;
    friend class CEditNormalData;

    std::vector<Vector3> m_akXYZ;
    std::vector<int32_t> m_aiXYZMtlID;  // optional, one per vertex
    int32_t m_iNormalQuantity = 0;
    std::vector<Vector3> m_akNormal;  // optional, m_iNormalQuantity entries
    int32_t m_iColorQuantity = 0;
    std::vector<Vector3> m_akColor;  // optional, m_iColorQuantity entries
    int32_t m_iExtraQuantity = 0;
    std::vector<uint32_t> m_aulExtra[kExtraArrays];
    CountedRef<CMaterialBase> m_spkMaterialBase;
    bool m_bStoredFlag = false;
    bool m_bRebuildNormals = false;
    std::vector<Vector3> m_akWorldXYZ;
    bool m_bNormalsValid = false;
};

// One texture-coordinate channel of a mesh.
class CTriMeshUVWMap : public CObject {
    ZO_DECLARE_CLASS()

public:
    CTriMeshUVWMap() = default;
    CTriMeshUVWMap(const CTriMeshUVWMap&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    // Counts the arrays that are present, exactly as the writer writes them.
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    // Three optional arrays, each with a count of its own that the record
    // stores apart: the coordinates, three coordinate indices per triangle,
    // and one coordinate index per vertex. Setters set the array alone.
    int32_t UVWCount() const { return m_iUVWQuantity; }
    void SetUVWCount(int32_t count) { m_iUVWQuantity = count; }
    const std::vector<Vector3>& UVWs() const { return m_akUVW; }
    void SetUVWs(std::vector<Vector3> uvws) { m_akUVW = std::move(uvws); }
    int32_t TriangleCount() const { return m_iTriangleQuantity; }
    void SetTriangleCount(int32_t count) { m_iTriangleQuantity = count; }
    const std::vector<int32_t>& UVWTriangleIndices() const { return m_aiUVWTriIndex; }
    void SetUVWTriangleIndices(std::vector<int32_t> indices) {
        m_aiUVWTriIndex = std::move(indices);
    }
    int32_t VertexMapCount() const { return m_iVertexQuantity; }
    void SetVertexMapCount(int32_t count) { m_iVertexQuantity = count; }
    const std::vector<int32_t>& VertexUVWMap() const { return m_aiVertexUVWMap; }
    void SetVertexUVWMap(std::vector<int32_t> map) { m_aiVertexUVWMap = std::move(map); }

private:
    int32_t m_iUVWQuantity = 0;
    std::vector<Vector3> m_akUVW;  // optional
    int32_t m_iTriangleQuantity = 0;
    std::vector<int32_t> m_aiUVWTriIndex;  // optional, 3 per triangle, into m_akUVW
    int32_t m_iVertexQuantity = 0;
    std::vector<int32_t> m_aiVertexUVWMap;  // optional, one m_akUVW index per vertex
};

// A run of triangles of a mesh.
struct AttributeRange {
    int32_t m_iID = 0;
    int32_t m_iFaceStart = 0;
    int32_t m_iFaceCount = 0;
    bool operator==(const AttributeRange&) const = default;
};

// A triangle mesh. Index arrays hold three int32 per triangle. Meshes read
// from a stream have every index checked against its array's count.
class CTriMesh : public CGeometry {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

public:
    CTriMesh() = default;
    // Shares the UVW maps; Clone puts deep copies in their place.
    CTriMesh(const CTriMesh&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    // Rebuilds m_akNormal from the world positions when the mesh has normals
    // and they are not valid: each normal is the normalised sum of the
    // (unnormalised, so area-weighted) face vectors (P1 - P0) x (P2 - P0) of
    // the triangles whose m_aiNormalTriIndex names it. A normal without any
    // face area stays the zero vector. Triangles with an index out of range
    // are skipped.
    void UpdateNormals() override;

    // Sets the triangles (three vertex indices each) and their count.
    void SetTriangles(std::vector<int32_t> xyzIndices);

    // The triangle count as stored, and the index arrays (three per
    // triangle; optional). Setters set one array alone.
    int32_t TriangleCount() const { return m_iTriangleQuantity; }
    void SetTriangleCount(int32_t count) { m_iTriangleQuantity = count; }
    const std::vector<int32_t>& TriangleIndices() const { return m_aiXYZTriIndex; }
    void SetTriangleIndices(std::vector<int32_t> indices) { m_aiXYZTriIndex = std::move(indices); }
    const std::vector<int32_t>& NormalIndices() const { return m_aiNormalTriIndex; }
    void SetNormalIndices(std::vector<int32_t> indices) { m_aiNormalTriIndex = std::move(indices); }
    const std::vector<int32_t>& ColorIndices() const { return m_aiColorTriIndex; }
    void SetColorIndices(std::vector<int32_t> indices) { m_aiColorTriIndex = std::move(indices); }
    const std::vector<int32_t>& VertexTriIndices() const { return m_aiVertexTriIndex; }
    void SetVertexTriIndices(std::vector<int32_t> indices) {
        m_aiVertexTriIndex = std::move(indices);
    }
    // Optional, one per triangle each.
    const std::vector<int32_t>& TriangleMaterialIds() const { return m_aiTriangleMtlID; }
    void SetTriangleMaterialIds(std::vector<int32_t> ids) { m_aiTriangleMtlID = std::move(ids); }
    const std::vector<uint32_t>& SmoothGroups() const { return m_aulSmooth; }
    void SetSmoothGroups(std::vector<uint32_t> groups) { m_aulSmooth = std::move(groups); }

    // Texture-coordinate channels in channel order. Held as counted
    // references, so a channel that two meshes of a stream share lives as
    // long as either.
    const std::vector<CountedRef<CTriMeshUVWMap>>& UVWMaps() const { return m_apkUVWMap; }
    void SetUVWMaps(std::vector<CountedRef<CTriMeshUVWMap>> maps) { m_apkUVWMap = std::move(maps); }
    const std::vector<AttributeRange>& AttributeRanges() const { return m_kAttributeRanges; }
    void SetAttributeRanges(std::vector<AttributeRange> ranges) {
        m_kAttributeRanges = std::move(ranges);
    }

private:
    friend class CConnectData;  // checks its indices against the meshes
    friend class CEditNormalData;

    int32_t m_iTriangleQuantity = 0;
    std::vector<int32_t> m_aiXYZTriIndex;     // optional, into m_akXYZ
    std::vector<int32_t> m_aiNormalTriIndex;  // optional, into m_akNormal
    std::vector<int32_t> m_aiColorTriIndex;   // optional, into m_akColor
    std::vector<int32_t> m_aiVertexTriIndex;  // optional
    std::vector<int32_t> m_aiTriangleMtlID;   // optional, one per triangle
    std::vector<uint32_t> m_aulSmooth;        // optional, one per triangle
    std::vector<CountedRef<CTriMeshUVWMap>> m_apkUVWMap;
    std::vector<AttributeRange> m_kAttributeRanges;
};

// A mesh deformed by bones. It has a class record but no registry entry and
// no record of its own.
class CBoneMesh : public CTriMesh {
    ZO_DECLARE_CLASS()
public:
    CBoneMesh() = default;
    CBoneMesh(const CBoneMesh&) = default;
    CObject* CreateCopy() const override;
};

// Shapes: geometry whose record is the CGeometry record.
class CShape : public CGeometry {
    ZO_DECLARE_CLASS()
public:
    CShape() = default;
    CShape(const CShape&) = default;
};

class CLine : public CShape {
    ZO_DECLARE_CLASS()
public:
    CLine() = default;
    CLine(const CLine&) = default;
    CObject* CreateCopy() const override;
};

class CCircle : public CShape {
    ZO_DECLARE_CLASS()
public:
    CCircle() = default;
    CCircle(const CCircle&) = default;
    CObject* CreateCopy() const override;
};

class CRectangle : public CShape {
    ZO_DECLARE_CLASS()
public:
    CRectangle() = default;
    CRectangle(const CRectangle&) = default;
    CObject* CreateCopy() const override;
};

}  // namespace zo
