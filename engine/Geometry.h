#pragma once

#include "engine/Spatial.h"

namespace zo {

// Geometry of the scene tree and the texture-coordinate channels of meshes.

class CGeometry : public CSpatial {
    ZO_DECLARE_CLASS()
    CGeometry() = default;
    CGeometry(const CGeometry&) = default;
};

class CTriMesh : public CGeometry {
    ZO_DECLARE_CLASS()
    CTriMesh() = default;
    CTriMesh(const CTriMesh&) = default;
    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
};

class CBoneMesh : public CTriMesh {
    ZO_DECLARE_CLASS()
    CBoneMesh() = default;
    CBoneMesh(const CBoneMesh&) = default;
    CObject* CreateCopy() const override;
};

class CShape : public CGeometry {
    ZO_DECLARE_CLASS()
    CShape() = default;
    CShape(const CShape&) = default;
};

class CLine : public CShape {
    ZO_DECLARE_CLASS()
    CLine() = default;
    CLine(const CLine&) = default;
    CObject* CreateCopy() const override;
};

class CCircle : public CShape {
    ZO_DECLARE_CLASS()
    CCircle() = default;
    CCircle(const CCircle&) = default;
    CObject* CreateCopy() const override;
};

class CRectangle : public CShape {
    ZO_DECLARE_CLASS()
    CRectangle() = default;
    CRectangle(const CRectangle&) = default;
    CObject* CreateCopy() const override;
};

class CTriMeshUVWMap : public CObject {
    ZO_DECLARE_CLASS()
    CTriMeshUVWMap() = default;
    CTriMeshUVWMap(const CTriMeshUVWMap&) = default;
    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
};

}  // namespace zo
