#pragma once

#include <vector>

#include "engine/Control.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace zo {

class CNode;

// An object of the scene tree: it has a local and a world transform, a
// bounding sphere and a list of attached objects whose controllers run with
// it. The parent pointer is not counted: the parent owns its children.
class CSpatial : public CObject {
    ZO_DECLARE_CLASS()

public:
    CSpatial() = default;
    // Copies transforms, bound and flags; the copy has no parent and no
    // attachments.
    CSpatial(const CSpatial& other);

    // Copies the attachments through the copy map, in their order.
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    CObject* FindObject(const char* name, const RuntimeClass* classRecord,
                        bool derived) const override;
    void FindAllObjects(const char* name, const RuntimeClass* classRecord, bool derived,
                        std::vector<CObject*>& result) const override;
    void BroadcastFirst(uint32_t value) override;
    void BroadcastSecond(uint32_t value) override;
    void ForEachReference(const std::function<void(CountedRefBase&)>& visit) override;
    void DescribeFields(FieldList& fields) const override;

    // Settles the world transform: runs the controllers' Update (head first);
    // unless two or more of them report a change, world = local times the
    // parent's world (local alone without a parent); then runs the modifier
    // chain's Update and the controllers of every attachment. A node then
    // updates its children, so parents always come before children.
    virtual void UpdateWorld(float time);
    // Produces world-space data: here only the deformation step (Deform on
    // the controllers, the modifier chain and the attachments' controllers).
    // Geometry transforms its vertices first and rebuilds normals after;
    // a node then recurses into its children.
    virtual void UpdateVertices(float time);

    CNode* GetParent() const { return m_parent; }

    // Attachments, head first. A new attachment becomes the head.
    const std::vector<CountedRef<CObject>>& Attachments() const { return m_attachments; }
    void AddAttachment(CObject* object);

    // The local transform (relative to the parent) and the world transform
    // that UpdateWorld settles; controllers set either.
    const Matrix4& LocalMatrix() const { return m_kMatrix; }
    void SetLocalMatrix(const Matrix4& matrix) { m_kMatrix = matrix; }
    const Matrix4& WorldMatrix() const { return m_kWorldMatrix; }
    void SetWorldMatrix(const Matrix4& matrix) { m_kWorldMatrix = matrix; }

    // The bounding sphere; geometry computes it in UpdateBound.
    const Vector3& BoundCenter() const { return m_kBoundCenter; }
    float BoundRadius() const { return m_fBoundRadius; }
    void SetBound(const Vector3& center, float radius) {
        m_kBoundCenter = center;
        m_fBoundRadius = radius;
    }

    bool ForceCull() const { return m_bForceCull; }
    void SetForceCull(bool forceCull) { m_bForceCull = forceCull; }
    // Kept in memory only; not streamed.
    bool SecondFlag() const { return m_bSecondFlag; }
    void SetSecondFlag(bool flag) { m_bSecondFlag = flag; }

protected:
    // The deformation step of UpdateVertices.
    void RunDeformers(float time);

    Matrix4 m_kMatrix = Matrix4::Identity();
    Matrix4 m_kWorldMatrix = Matrix4::Identity();
    Vector3 m_kBoundCenter;
    float m_fBoundRadius = 0.0f;
    bool m_bForceCull = true;
    bool m_bSecondFlag = false;

private:
    friend class CNode;
    CNode* m_parent = nullptr;
    // Few objects have attachments, and an empty vector costs no allocation:
    // a scene of many small objects makes and frees each of them in one block.
    std::vector<CountedRef<CObject>> m_attachments;
};

// Formats for the HTML export.
std::string FormatVector(const Vector3& value);
std::string FormatMatrix(const Matrix4& value);
// Two flags as "true false".
std::string FormatFlags(bool first, bool second);

}  // namespace zo
