/*
 * Declares a CObject that carries a name and two plain values of its own, and holds the next item
 * through a counted link, so items of this kind form a singly linked chain that an object can
 * carry. Its overrides take part in the object system's copying, stream reading and writing,
 * lookup by name and class, broadcasts, reference visits and field listing. In the stream code
 * shown, a record is read by ReadRecord and its links are turned into pointers later by
 * ResolveLinks, while RegisterForSave runs before WriteRecord. CAuthorInfo and CRawData extend the
 * chain item with five optional texts and a byte block, each with its own record, size, page and
 * field overrides.
 */
#pragma once

#include "engine/Object.h"

namespace zo {

// Data that any object can carry on its custom-data chain, which runs through
// `next`.
class CCustomData : public CObject {
    ZO_DECLARE_CLASS()

public:
    CCustomData() = default;
    CCustomData(const CCustomData& other);

    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    uint32_t RecordSize() const override;
    CObject* FindObject(const char* name, const RuntimeClass* classRecord,
                        bool derived) const override;
    void FindAllObjects(const char* name, const RuntimeClass* classRecord, bool derived,
                        std::vector<CObject*>& result) const override;
    void BroadcastFirst(uint32_t value) override;
    void BroadcastSecond(uint32_t value) override;
    void ForEachReference(const std::function<void(CountedRefBase&)>& visit) override;
    void DescribeFields(FieldList& fields) const override;

    CCustomData* GetNext() const { return m_next; }
    // Takes a raw pointer into the counted link; the seed writer passes a freshly made object
    // straight in, as in SetNext(new CRawData).
    void SetNext(CCustomData* next) { m_next = next; }

    // A name and two values of the data's own, stored and copied.
    const std::optional<std::string>& DataName() const { return m_dataName; }
    // std::optional keeps a name that was never set apart from one that was set to an empty text.
    void SetDataName(std::optional<std::string> name) { m_dataName = std::move(name); }
    uint32_t Value1() const { return m_uiValue1; }
    void SetValue1(uint32_t value) { m_uiValue1 = value; }
    uint32_t Value2() const { return m_uiValue2; }
    void SetValue2(uint32_t value) { m_uiValue2 = value; }

private:
    std::optional<std::string> m_dataName;
    uint32_t m_uiValue1 = 0;
    uint32_t m_uiValue2 = 0;
    // Held as a CountedRef rather than a bare pointer, so each item holds the one after it through
    // this link.
    CountedRef<CCustomData> m_next;
};

// Five texts about the author of a model.
class CAuthorInfo : public CCustomData {
    ZO_DECLARE_CLASS()
public:
    CAuthorInfo() = default;
    CAuthorInfo(const CAuthorInfo&) = default;
    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    static constexpr int kTextCount = 5;
    // The index goes straight into the array, so it must lie from 0 to kTextCount - 1.
    const std::optional<std::string>& Text(int index) const { return m_akText[index]; }
    void SetText(int index, std::optional<std::string> text) { m_akText[index] = std::move(text); }

private:
    std::optional<std::string> m_akText[kTextCount];
};

// A block of bytes.
class CRawData : public CCustomData {
    ZO_DECLARE_CLASS()
public:
    CRawData() = default;
    CRawData(const CRawData&) = default;
    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    const std::vector<uint8_t>& Bytes() const { return m_aucData; }
    void SetBytes(std::vector<uint8_t> bytes) { m_aucData = std::move(bytes); }

private:
    std::vector<uint8_t> m_aucData;
};

}  // namespace zo
