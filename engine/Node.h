#pragma once

#include <vector>

#include "engine/Spatial.h"

namespace zo {

// A group of the scene tree. Children sit in slots of m_kChild; a slot may be
// empty, and each child's parent pointer names this node.
class CNode : public CSpatial {
    ZO_DECLARE_CLASS()

public:
    // The registry's factory makes nodes with parameter 1.
    explicit CNode(uint32_t parameter = 1) : m_uiParameter(parameter) {}
    // Copies the node's own values; the children are copied by Clone.
    CNode(const CNode& other);
    ~CNode() override;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    bool ExportTree(const std::string& folder) const override;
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
    // The node's own update, then each child's, in slot order.
    void UpdateWorld(float time) override;
    void UpdateVertices(float time) override;

    // Slots, empty ones included.
    size_t ChildCount() const { return m_kChild.size(); }
    // Null for an empty slot or an index past the end.
    CSpatial* GetChild(size_t index) const;
    // Puts `child` (null empties the slot) into slot `index`, growing the
    // array as needed, and hands the previous occupant back.
    CountedRef<CSpatial> SetChild(size_t index, CSpatial* child);
    // Refused for null. The child takes the first empty slot; when there is
    // none the array grows by two empty slots and it takes the first.
    bool AttachChild(CSpatial* child);
    // Refused for null; empties every slot that holds the child. Returns
    // whether one did.
    bool DetachChild(CSpatial* child);

    // The value given to the constructor; stored and copied.
    uint32_t Parameter() const { return m_uiParameter; }
    void SetParameter(uint32_t parameter) { m_uiParameter = parameter; }
    // Two flags, stored and copied; nothing interprets them.
    bool FirstFlag() const { return m_bFirstFlag; }
    void SetFirstFlag(bool flag) { m_bFirstFlag = flag; }
    bool SecondNodeFlag() const { return m_bSecondNodeFlag; }
    void SetSecondNodeFlag(bool flag) { m_bSecondNodeFlag = flag; }

private:
    uint32_t m_uiParameter;
    bool m_bFirstFlag = true;
    bool m_bSecondNodeFlag = true;

    // Clears the parent pointer of a child that has left every slot.
    void Orphan(CSpatial* child);

    std::vector<CountedRef<CSpatial>> m_kChild;
};

}  // namespace zo
