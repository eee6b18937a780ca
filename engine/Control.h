#pragma once

#include "engine/Object.h"

namespace zo {

// The base of every controller. Controllers of one object form a chain
// through `next`; the object's controller (or modifier) is the chain's head.
// The target is a plain pointer: the target owns its controllers, never the
// reverse, and clears their target when it dies.
class CControl : public CObject {
    ZO_DECLARE_CLASS()

public:
    CControl() = default;
    CControl(const CControl& other);
    ~CControl() override;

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

    // Slots added by controllers.
    virtual void SetTarget(CObject* target) { m_target = target; }
    // Whether it changed the target's transform. The base does nothing.
    virtual bool Update(float /*time*/) { return false; }
    // Whether it changed world-space data. The base does nothing.
    virtual bool Deform(float /*time*/) { return false; }

    // The controller's own time for an application time: u = time x
    // frequency + phase, then by the repeat type: clamp (0) to the range;
    // wrap (1) into it (an empty range gives the minimum); cycle (2) as wrap,
    // running backwards on odd rounds.
    float ControlTime(float time) const;

    CObject* GetTarget() const { return m_target; }
    CControl* GetNext() const { return m_next; }
    void SetNext(CControl* next) { m_next = next; }

    // The time mapping of ControlTime: repeat type 0 clamp, 1 wrap, 2 cycle.
    int32_t RepeatType() const { return m_iRepeatType; }
    void SetRepeatType(int32_t type) { m_iRepeatType = type; }
    float Frequency() const { return m_fFrequency; }
    void SetFrequency(float frequency) { m_fFrequency = frequency; }
    float MinTime() const { return m_fMinTime; }
    void SetMinTime(float time) { m_fMinTime = time; }
    float MaxTime() const { return m_fMaxTime; }
    void SetMaxTime(float time) { m_fMaxTime = time; }
    float Phase() const { return m_fPhase; }
    void SetPhase(float phase) { m_fPhase = phase; }
    // An inactive controller leaves its target alone (keyframes may still
    // set the rest pose).
    bool Active() const { return m_bActive; }
    void SetActive(bool active) { m_bActive = active; }

protected:
    int32_t m_iRepeatType = 0;
    float m_fFrequency = 1.0f;
    float m_fMinTime = 0.0f;
    float m_fMaxTime = 0.0f;
    float m_fPhase = 0.0f;
    bool m_bActive = true;

private:
    CObject* m_target = nullptr;
    CountedRef<CControl> m_next;
};

// Where a time falls in a sorted list of key times: the keys on either side
// and how far between them.
struct KeyPosition {
    size_t k0 = 0;
    size_t k1 = 0;
    float fraction = 0.0f;
};

// The key search that keyframe, morph, light and picture controllers share.
// At or before the first time both keys are 0; at or after the last both are
// the last; otherwise times[k0] <= u < times[k1] with k1 = k0 + 1. `cache`
// holds the last k0 and is where the walk starts, so playing forward costs a
// step or two per frame. `times` must not be empty.
KeyPosition SearchKeys(const std::vector<float>& times, int32_t& cache, float u);

// A controller of the modifier chain.
class CModifier : public CControl {
    ZO_DECLARE_CLASS()
};

}  // namespace zo
