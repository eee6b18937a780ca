/*
 * Defines results as signed 32-bit values whose sign tells success from failure. It names the
 * codes used across the platform and turns Win32 error numbers into results.
 */
#pragma once

#include <cstdint>
#include <string>

namespace zo {

// COM result codes with the values the system and its callers compare against.
// Negative values are failures; S_OK and the other non-negative values succeed.
using HRESULT = std::int32_t;

// Reinterprets the bit pattern, so a pattern with the top bit set, such as 0x80004001, becomes a
// negative value and counts as a failure.
constexpr HRESULT MakeResult(std::uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

inline constexpr HRESULT S_OK = 0;
// S_FALSE is non-negative, so Succeeded is true for it; callers that need S_OK itself must compare
// for equality.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeResult(0x8004F064);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeResult(0x800401F9);
// SELFREG_E_TYPELIB has the same value as VFW_E_INVALIDMEDIATYPE below, so comparing a result
// cannot tell those two apart.
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeResult(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = MakeResult(0x80040201);
inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = MakeResult(0x80070490);
inline constexpr HRESULT E_PROP_SET_UNSUPPORTED = MakeResult(0x80070492);

// Win32 error codes carried in a result (facility 7).
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
// Keeps only the low 16 bits of the error and adds the failure bit and facility 7:
// ERROR_ACCESS_DENIED (5) gives 0x80070005, and 0x12345 gives 0x80072345. Zero maps to S_OK.
constexpr HRESULT HResultFromWin32(std::uint32_t error) {
    return error == 0 ? S_OK : MakeResult((error & 0xFFFF) | 0x80070000);
}

// Media-graph results.
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = MakeResult(0x00040103);
inline constexpr HRESULT VFW_S_NO_STOP_TIME = MakeResult(0x00040270);
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeResult(0x80040200);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = MakeResult(0x80040209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeResult(0x8004020A);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = MakeResult(0x80040211);
inline constexpr HRESULT VFW_E_SIZENOTSET = MakeResult(0x80040212);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeResult(0x80040204);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeResult(0x80040207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeResult(0x80040208);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeResult(0x8004025F);
inline constexpr HRESULT VFW_E_NOT_STOPPED = MakeResult(0x80040224);
inline constexpr HRESULT VFW_E_WRONG_STATE = MakeResult(0x80040227);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeResult(0x8004022A);
inline constexpr HRESULT VFW_E_NOT_FOUND = MakeResult(0x80040216);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = MakeResult(0x8004023B);
inline constexpr HRESULT VFW_S_NOPREVIEWPIN = MakeResult(0x0004027E);

constexpr bool Succeeded(HRESULT result) {
    return result >= 0;
}
constexpr bool Failed(HRESULT result) {
    return result < 0;
}

// "0x80040154" style text, for diagnostics and tools.
std::string FormatResult(HRESULT result);

}  // namespace zo
