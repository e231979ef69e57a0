#include "safelaunch/trust.h"

#include "safelaunch/environment.h"
#include "safelaunch/launchpath.h"
#include "safelaunch/registry.h"
#include "win32/shlwapi.h"
#include "win32/wincrypt.h"
#include "win32/wintrust.h"

#include <array>
#include <cstdio>
#include <memory>

namespace safelaunch {

namespace {

constexpr const char* kHashLists[] = {
    "/videre6/data/verify_hash.dat",
    "/videre6/data/verify_oem_hash.dat",
    "/videre6/cfgs/repsvrsecurity.dat",
};

bool isOneOf(const WString& name, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* candidate : names) {
        if (_wcsicmp(name.c_str(), candidate) == 0)
            return true;
    }
    return false;
}

WString fileNameOf(const WString& path) { return PathFindFileNameW(path.c_str()); }

const WString& normalizedLauncherPath()
{
    static const WString path = normalizeLaunchPath(getLauncherPath());
    return path;
}

} // namespace

const WString& makerSignerName()
{
    static const WString name = u"" DZ_SIGNER_NAME;
    return name;
}

const WString& makerSignerNameAlternate()
{
    static const WString name = u"" DZ_SIGNER_NAME_ALTERNATE;
    return name;
}

std::set<std::string>& trustedHashSet()
{
    static std::set<std::string> set;
    return set;
}

bool isTrustedExecutable(const WString& path)
{
    if (path.empty())
        return false;
    const WString p = normalizeLaunchPath(path);
    if (!isAbsolutePath(p) || !hasExtension(p, u".exe") || !fileIsReadable(p))
        return false;

    static const bool signatureCheckOff = isEmbeddedSignatureCheckOff();
    if (signatureCheckOff) {
        if (!isFileHashCheckOff() && !verifyFileHash(p))
            return false;
    } else if (!verifyEmbeddedSignature(p) && !verifyFileHash(p)) {
        return false;
    }

    if (isUnderAddonsDir(p))
        return true;
    // The launcher's path compares as the file system does: with case.
    if (isUnderVidere6Dir(p) || isUnderUtilityDir(p) || isUnderWtoolexDir(p) || samePath(p, getLauncherPath()))
        return isSignedByMaker(p);
    return isUnderAppDataMakerDir(p);
}

bool verifyEmbeddedSignature(const WString& path)
{
    if (path.empty())
        return false;
    if (isSignatureExemptExe(path))
        return true;
    return winVerifyTrustFile(path);
}

bool winVerifyTrustFile(const WString& path)
{
    if (path.empty())
        return false;
    static const WinVerifyTrust_t verify = []() -> WinVerifyTrust_t {
        HMODULE wintrust = LoadLibraryW((getSystemDir() + u"\\wintrust.dll").c_str());
        return wintrust ? reinterpret_cast<WinVerifyTrust_t>(GetProcAddress(wintrust, "WinVerifyTrust")) : nullptr;
    }();
    if (!verify)
        return false;
    WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), path.c_str(), nullptr, nullptr};
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(WINTRUST_DATA);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = verify(nullptr, &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    verify(nullptr, &action, &data);
    return result == 0;
}

bool verifyFileHash(const WString& path)
{
    if (path.empty())
        return false;
    const WString p = normalizeLaunchPath(path);
    if (isFileHashCheckOff())
        return false;
    if (isExemptUpdater(p))
        return true;
    return isFileHashListed(p, getInstallRoot(true));
}

bool isFileHashListed(const WString& path, const WString& root)
{
    if (root.empty())
        return false;
    std::set<std::string>& listed = trustedHashSet();
    if (listed.empty()) {
        for (const char* list : kHashLists)
            loadHashList(root, list);
    }
    const std::string digest = computeFileSha256Hex(path);
    if (digest.empty())
        return false;
    if (listed.count(digest))
        return true;
    logHashVerifyError(path + u" Hash is invalid");
    return false;
}

void loadHashList(const WString& root, const std::string& relativePath)
{
    WString relative;
    const int n = MultiByteToWideChar(CP_UTF8, 0, relativePath.c_str(), int(relativePath.size()), nullptr, 0);
    if (n > 0) {
        relative.resize(std::size_t(n));
        MultiByteToWideChar(CP_UTF8, 0, relativePath.c_str(), int(relativePath.size()), relative.data(), n);
    }
    const WString file = root + relative;
    std::string fileName(std::size_t(WideCharToMultiByte(CP_UTF8, 0, file.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                         '\0');
    WideCharToMultiByte(CP_UTF8, 0, file.c_str(), -1, fileName.data(), int(fileName.size()), nullptr, nullptr);
    for (char& c : fileName) {
        if (c == '\\')
            c = '/';
    }
    std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(fileName.c_str(), "rb"), &std::fclose);
    if (!stream)
        return;
    std::string line;
    for (int c = 0; c != EOF;) {
        c = std::fgetc(stream.get());
        if (c != EOF && c != '\n') {
            line.push_back(char(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t semicolon = line.find(';');
        const std::string name = line.substr(0, semicolon);
        if (!name.empty())
            trustedHashSet().insert(semicolon == std::string::npos ? line : line.substr(semicolon + 1));
        line.clear();
    }
}

std::string computeFileSha256Hex(const WString& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    std::string hex;
    if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
        CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        std::array<BYTE, 4096> block;
        DWORD read = 0;
        bool hashed = true;
        while (hashed && ReadFile(file, block.data(), DWORD(block.size()), &read, nullptr) && read > 0)
            hashed = CryptHashData(hash, block.data(), read, 0) != FALSE;
        DWORD size = 0;
        DWORD sizeLength = sizeof(size);
        if (hashed && CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0)) {
            std::string digest(size, '\0');
            if (CryptGetHashParam(hash, HP_HASHVAL, reinterpret_cast<BYTE*>(digest.data()), &size, 0)) {
                static constexpr char digits[] = "0123456789abcdef";
                for (unsigned char byte : digest) {
                    hex.push_back(digits[byte >> 4]);
                    hex.push_back(digits[byte & 0xF]);
                }
            }
        }
    }
    if (hash)
        CryptDestroyHash(hash);
    if (provider)
        CryptReleaseContext(provider, 0);
    CloseHandle(file);
    return hex;
}

void logHashVerifyError(const WString& text)
{
    using LogEntry = void (*)(const WCHAR* level, const WCHAR* module, const WCHAR* text);
    static const LogEntry entry = []() -> LogEntry {
        HMODULE host = GetModuleHandleW(u"dorodaz.dll");
        return host ? reinterpret_cast<LogEntry>(GetProcAddress(host, "_tbx_log_msg")) : nullptr;
    }();
    if (entry)
        entry(u"Error", u"HashVerify", text.c_str());
}

bool isSignedByMaker(const WString& path)
{
    WString name;
    return getSignerName(path, name) && (name == makerSignerName() || name == makerSignerNameAlternate());
}

bool getSignerName(const WString& path, WString& name)
{
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    DWORD encoding = 0, contentType = 0, formatType = 0;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_ALL, 0, &encoding, &contentType, &formatType, &store, &message,
                          nullptr))
        return false;
    bool found = false;
    DWORD size = 0;
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size) {
        auto buffer = std::make_unique<BYTE[]>(size);
        auto* signer = reinterpret_cast<CMSG_SIGNER_INFO*>(buffer.get());
        if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, signer, &size)) {
            CERT_INFO wanted{};
            wanted.Issuer = signer->Issuer;
            wanted.SerialNumber = signer->SerialNumber;
            if (PCCERT_CONTEXT cert = CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                                 CERT_FIND_SUBJECT_CERT, &wanted, nullptr)) {
                const DWORD length = CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
                if (length > 1) {
                    WString text(length, u'\0');
                    CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text.data(), length);
                    text.resize(length - 1);
                    name = text;
                    found = true;
                }
                CertFreeCertificateContext(cert);
            }
        }
    }
    CryptMsgClose(message);
    CertCloseStore(store, 0);
    return found;
}

bool isEmbeddedSignatureCheckOff()
{
    if (!configSupport("VerifyEmbeddedSignature"))
        return true;
    return readProductRegSwitch(u"DVFES", false, {1, u"Tollbrix", u"Office", {u"6.0", u"Common"}});
}

bool isFileHashCheckOff()
{
    static const bool off = !configSupport("VerifyFileHash");
    return off;
}

bool configSupport(const char* name)
{
    using Support = bool (*)(const char*);
    static const Support support = reinterpret_cast<Support>(getConfigCenterProc("support"));
    return support ? support(name) : true;
}

FARPROC getConfigCenterProc(const char* name)
{
    static const HMODULE library = LoadLibraryW((getVidere6Dir(true) + u"/corvelconfigcenter64" + u".dll").c_str());
    return library ? GetProcAddress(library, name) : nullptr;
}

bool isExemptUpdater(const WString& path)
{
    const WString p = normalizeLaunchPath(path);
    if (!isAbsolutePath(p) || !fileIsReadable(p))
        return false;
    return isOneOf(fileNameOf(p), {u"quendle.exe", u"orvupdate.exe"}) && isUnderWtoolexDir(p);
}

bool isSignatureExemptExe(const WString& path)
{
    const WString p = normalizeLaunchPath(path);
    if (!isAbsolutePath(p) || !fileIsReadable(p))
        return false;
    const WString name = fileNameOf(p);
    if (!isOneOf(name, {u"orv.exe", u"grd.exe", u"slv.exe", u"orvpdf.exe", u"tbxlaunch.exe"}))
        return false;
    if (isUnderVidere6Dir(p))
        return true;
    return _wcsicmp(name.c_str(), u"tbxlaunch.exe") == 0 && samePath(p, normalizedLauncherPath());
}

} // namespace safelaunch
