#pragma once

// The face player control as its host sees it: the class id it is created by,
// the dispatch interface it is driven through, the dispatch ids of its
// properties and methods, and the options of SetOption. This header is the
// whole contract between the control (build/lib/FacePlayer.so) and the
// application's wrapper (voice/FacePlayerControl).

#include <cstdint>

#include "picture/ImageContext.h"
#include "platform/com/Unknown.h"

namespace zo {

inline constexpr CLSID kFacePlayerClsid = Guid::FromLiteral("13149882-F480-4F6B-8C6A-0764F75B99ED");

// The types a dispatch value may hold; the numbers are the variant type codes
// of automation, so that an argument's size is part of its type.
enum class DispatchType : uint16_t {
    kEmpty = 0,
    kInt16 = 2,  // 2-byte signed
    kInt32 = 3,  // 4-byte signed
    kText = 8,   // NUL-terminated UTF-8
    kBool = 11,  // 2-byte boolean: 0 false, -1 true (any non-zero is read as true)
};

// One argument or result of Invoke. For arguments, `text` belongs to the
// caller and need only live for the call. A text result is allocated with
// CoTaskMemAlloc (platform/com/Memory.h) and freed by the caller.
struct DispatchValue {
    DispatchType type = DispatchType::kEmpty;
    int32_t number = 0;  // kInt16, kInt32 and kBool
    const char* text = nullptr;

    static DispatchValue Int16(int16_t value) { return {DispatchType::kInt16, value, nullptr}; }
    static DispatchValue Int32(int32_t value) { return {DispatchType::kInt32, value, nullptr}; }
    static DispatchValue Bool(bool value) { return {DispatchType::kBool, value ? -1 : 0, nullptr}; }
    static DispatchValue Text(const char* value) { return {DispatchType::kText, 0, value}; }
};

// How a dispatch id is invoked.
enum DispatchKind : uint16_t {
    kDispatchMethod = 1,
    kDispatchPropertyGet = 2,
    kDispatchPropertyPut = 4,
};

// Results of Invoke beyond the common ones.
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeResult(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeResult(0x80020005);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeResult(0x8002000E);

// Dispatch ids.
enum FacePlayerDispatchId : int32_t {
    kDispIdBackColor = -501,   // property, 4-byte colour 0x00BBGGRR behind the face
    kDispIdFaceFile = 2,       // property, text: path of the .vxm face to show
    kDispIdScriptFile = 3,     // property, text: path of the .vxs emotion script to play next
    kDispIdFrameRate = 7,      // property, 4-byte: pictures per second; -1 the control's own (25)
    kDispIdIdleLife = 12,      // property, 4-byte: 1 blinks and sways the face by itself, 0 not
    kDispIdHold = 13,          // property, 2-byte: 1 holds the animation still, 0 lets it run
    kDispIdPlay = 21,          // method (4-byte start in ms into the script): plays ScriptFile
    kDispIdStop = 22,          // method: ends the script that plays
    kDispIdAddVisemeKey = 24,  // method (4-byte start, 4-byte length, 2-byte track,
                               //   2-byte viseme id, 2-byte strength) -> boolean
    kDispIdSetLookAt = 25,     // method (four 2-byte values) -> boolean
    kDispIdSetHeadPose = 26,   // method (three 2-byte values) -> boolean
    kDispIdSetOption = 34,     // method (4-byte option, 4-byte value) -> boolean
};

// SetOption ids.
enum FacePlayerOption : int32_t {
    // Idle head sway in tenths of a degree of turn (10: a slight sway); 0 keeps
    // the head still. Values are capped at 100.
    kOptionSwayTenthsOfDegree = 0,
    // 1: the mouth follows the keys of track 6; 0: it rests and the track is cleared.
    kOptionLipSync = 1,
    // 1: the sound clips of emotion scripts are not played.
    kOptionSilence = 2,
    // 1: every rendered picture also goes into the virtual camera's frame.
    kOptionFeedCamera = 8001,
    // 1: pictures are rendered for the host's face area (GetPicture); with this
    // and 8001 both 0 the control renders nothing.
    kOptionShowInHost = 8002,
    // 1: standby, nobody in a call sees the face: while 8001 is 0 the face area
    // is rendered at 10 pictures per second to spare the processor; 0: full rate.
    kOptionStandby = 8003,
    // 1: textures are sampled bilinearly (smooth); 0: nearest texel (sharp, cheaper).
    kOptionSmooth = 8004,
};

// The track of mouth keys; keys on other tracks are refused.
inline constexpr int16_t kMouthTrack = 6;

// The control's automation interface: Invoke with the dispatch ids above.
// Arguments are passed in their natural order (first argument first). A
// property put takes one argument; a property get takes none and fills
// *result. Results: S_OK; DISP_E_MEMBERNOTFOUND for an unknown id or a kind the
// id does not support; DISP_E_BADPARAMCOUNT; DISP_E_TYPEMISMATCH when an
// argument is not of the type the id takes; E_FAIL when a FaceFile or
// ScriptFile put cannot load the file (the previous face or script stays).
class IFacePlayerDispatch : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("5C1D3E80-7A2B-4F61-9E0C-3B8D2A6F4E11");

    virtual HRESULT Invoke(int32_t dispatchId, uint16_t kind, const DispatchValue* arguments,
                           uint32_t argumentCount, DispatchValue* result) = 0;
};

// The control's picture for the host's face area.
class IFacePlayerView : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("5C1D3E80-7A2B-4F61-9E0C-3B8D2A6F4E12");

    // Copies the latest rendered picture (320 x 240) into `target`, which is
    // made a format 1 picture of that size when it is not one. Returns S_FALSE
    // when no picture has been rendered yet (target untouched), S_OK otherwise.
    // `sequence` (may be null) receives the number of the picture, counting
    // from 1, so a host can tell a new picture from one it has shown.
    virtual HRESULT GetPicture(ImageContext* target, uint32_t* sequence) = 0;
};

}  // namespace zo
