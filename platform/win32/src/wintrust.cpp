#include "win32/wintrust.h"

#include "authenticode.h"
#include "builtins.h"
#include "kernel_internal.h"
#include "win32/system.h"

using namespace win32::kernel;

namespace win32::builtin {

LONG WinVerifyTrust(HWND, GUID* action, LPVOID data)
{
    if (!action || *action != WINTRUST_ACTION_GENERIC_VERIFY_V2)
        return TRUST_E_ACTION_UNKNOWN;
    auto* trust = static_cast<WINTRUST_DATA*>(data);
    if (!trust || trust->cbStruct < sizeof(WINTRUST_DATA) || trust->dwUnionChoice != WTD_CHOICE_FILE || !trust->pFile ||
        trust->pFile->cbStruct < sizeof(WINTRUST_FILE_INFO) || !trust->pFile->pcwszFilePath)
        return LONG(E_INVALIDARG);
    if (trust->dwStateAction == WTD_STATEACTION_CLOSE)
        return 0;
    const std::u16string state = win32::stateFolder();
    const QString roots = state.empty() ? QString() : QString::fromStdU16String(state) + QStringLiteral("/trust/roots");
    using win32::authenticode::Status;
    switch (win32::authenticode::verify(fileSystemPath(trust->pFile->pcwszFilePath), roots)) {
    case Status::Ok:
        return 0;
    case Status::NotPe:
        return TRUST_E_SUBJECT_FORM_UNKNOWN;
    case Status::NoSignature:
        return TRUST_E_NOSIGNATURE;
    case Status::BadDigest:
        return TRUST_E_BAD_DIGEST;
    case Status::UntrustedRoot:
        return CERT_E_UNTRUSTEDROOT;
    case Status::BadSignatureFormat:
    case Status::BadSignature:
        break;
    }
    return TRUST_E_CERT_SIGNATURE;
}

} // namespace win32::builtin
