#include "engine/Geometry.h"

namespace zo {

ZO_DEFINE_CLASS(CGeometry, CSpatial)
ZO_DEFINE_CLASS(CTriMesh, CGeometry)
ZO_DEFINE_COPY(CTriMesh)
ZO_DEFINE_SHARED_CLONE(CTriMesh, CGeometry)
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

}  // namespace zo
