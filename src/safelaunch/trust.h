#pragma once
// Whether an executable may be started: a readable ".exe" with a valid Authenticode signature or
// a listed SHA-256 digest, in a trusted folder, and signed by the maker where the suite's own
// folders require it.

#include "safelaunch/wstring.h"

#include <set>
#include <string>

namespace safelaunch {

bool isTrustedExecutable(const WString& path);

bool verifyEmbeddedSignature(const WString& path);
bool winVerifyTrustFile(const WString& path);
bool verifyFileHash(const WString& path);
bool isFileHashListed(const WString& path, const WString& root);
bool isSignedByMaker(const WString& path);
bool getSignerName(const WString& path, WString& name);
bool isEmbeddedSignatureCheckOff();
bool isFileHashCheckOff();
bool isExemptUpdater(const WString& path);
bool isSignatureExemptExe(const WString& path);
void loadHashList(const WString& root, const std::string& relativePath);
std::string computeFileSha256Hex(const WString& path);
void logHashVerifyError(const WString& text);
bool configSupport(const char* name);
FARPROC getConfigCenterProc(const char* name);

// The listed digests, as lowercase hexadecimal text; filled from the lists on first use.
std::set<std::string>& trustedHashSet();

// The maker's two spellings of its name, as signers carry it.
const WString& makerSignerName();
const WString& makerSignerNameAlternate();

} // namespace safelaunch
