#pragma once
// What the operator is told when the device-control component cannot be created or stops:
// the Turkish text for a COM result code. Plain numbers, so the texts are tested on every
// platform.

#include <cstdint>
#include <string>

namespace kestrova {

// COM result codes that the texts tell apart.
namespace hresult {
inline constexpr std::uint32_t kClassNotRegistered = 0x80040154;     // REGDB_E_CLASSNOTREG
inline constexpr std::uint32_t kNotLicensed = 0x80040112;            // CLASS_E_NOTLICENSED
inline constexpr std::uint32_t kModuleNotFound = 0x8007007E;         // ERROR_MOD_NOT_FOUND
inline constexpr std::uint32_t kProcedureNotFound = 0x8007007F;      // ERROR_PROC_NOT_FOUND
inline constexpr std::uint32_t kDllNotFound = 0x80070485;            // ERROR_DLL_NOT_FOUND
inline constexpr std::uint32_t kBadExeFormat = 0x800700C1;           // ERROR_BAD_EXE_FORMAT
inline constexpr std::uint32_t kServerExecFailure = 0x80080005;      // CO_E_SERVER_EXEC_FAILURE
inline constexpr std::uint32_t kServerStopping = 0x80004018;         // CO_E_SERVER_STOPPING
inline constexpr std::uint32_t kAccessDenied = 0x80070005;           // E_ACCESSDENIED
inline constexpr std::uint32_t kDisconnected = 0x80010108;           // RPC_E_DISCONNECTED
inline constexpr std::uint32_t kServerUnavailable = 0x800706BA;      // RPC_S_SERVER_UNAVAILABLE
inline constexpr std::uint32_t kCallFailed = 0x800706BE;             // RPC_S_CALL_FAILED
inline constexpr std::uint32_t kCallFailedNotExecuted = 0x800706BF;  // RPC_S_CALL_FAILED_DNE
}  // namespace hresult

// Why the component could not be created, and what the operator can do about it.
std::string controlCreationMessage(std::uint32_t result);

// True for the codes of a component whose process (the COM surrogate) has gone: every later
// call fails the same way until the component is created again.
bool controlProcessLost(std::uint32_t result);

// The text of a call that failed because the component's process has gone.
std::string controlStoppedMessage(std::uint32_t result);

}  // namespace kestrova
