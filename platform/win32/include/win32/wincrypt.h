/*
 * Declares the part of CryptoAPI needed for two tasks. For a digest, a caller acquires a provider,
 * creates a hash on it, feeds it data, reads the result, then destroys the hash before releasing
 * the provider. For a signer's name, CryptQueryObject yields a store and a message, the message
 * yields the signer's issuer and serial number, and that pair finds the certificate in the store
 * whose display name is read.
 */
#pragma once
// CryptoAPI: hashing, and reading the signer of an embedded Authenticode signature.

#include "win32/kernel.h"

using HCRYPTPROV = std::uintptr_t;
using HCRYPTHASH = std::uintptr_t;
using HCERTSTORE = void*;
using HCRYPTMSG = void*;
using ALG_ID = UINT;

constexpr DWORD PROV_RSA_AES = 24;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
constexpr ALG_ID CALG_MD5 = 0x8003;
constexpr ALG_ID CALG_SHA1 = 0x8004;
constexpr ALG_ID CALG_SHA_256 = 0x800C;
// HP_HASHVAL asks CryptGetHashParam for the digest itself, HP_HASHSIZE for its length in bytes,
// which is 32 for SHA-256.
constexpr DWORD HP_HASHVAL = 0x2;
constexpr DWORD HP_HASHSIZE = 0x4;

BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName, DWORD type, DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, std::uintptr_t key, DWORD flags, HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);

// A counted buffer with no destructor: copying the struct shares pbData and frees nothing.
struct CRYPT_INTEGER_BLOB
{
    DWORD cbData;
    BYTE* pbData;
};
using CERT_NAME_BLOB = CRYPT_INTEGER_BLOB;

struct CERT_INFO
{
    CRYPT_INTEGER_BLOB SerialNumber;
    CERT_NAME_BLOB Issuer;
};
// Holds the same issuer and serial number pair as CERT_INFO, but in the other order and after a
// version, so copy the fields by name and not as one block.
struct CMSG_SIGNER_INFO
{
    DWORD dwVersion;
    CERT_NAME_BLOB Issuer;
    CRYPT_INTEGER_BLOB SerialNumber;
};
struct CERT_CONTEXT
{
    DWORD dwCertEncodingType;
    BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    CERT_INFO* pCertInfo;
    HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

constexpr DWORD CERT_QUERY_OBJECT_FILE = 1;
constexpr DWORD CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED = 0x400;
constexpr DWORD CERT_QUERY_FORMAT_FLAG_ALL = 0x3FFE;
constexpr DWORD CMSG_SIGNER_INFO_PARAM = 6;
constexpr DWORD X509_ASN_ENCODING = 0x1;
// The two encodings use different bits, so they combine with OR: 0x1 | 0x10000 is 0x10001.
constexpr DWORD PKCS_7_ASN_ENCODING = 0x10000;
constexpr DWORD CERT_FIND_SUBJECT_CERT = 0xB0000;
constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;

// With CERT_QUERY_OBJECT_FILE, `object` is the file path; the embedded PKCS #7 signature of a PE
// image gives its certificate store and message.
BOOL CryptQueryObject(DWORD objectType, const void* object, DWORD contentFlags, DWORD formatFlags, DWORD flags,
                      DWORD* encoding, DWORD* contentType, DWORD* formatType, HCERTSTORE* store, HCRYPTMSG* message,
                      const void** context);
BOOL CryptMsgGetParam(HCRYPTMSG message, DWORD param, DWORD index, void* data, DWORD* size);
BOOL CryptMsgClose(HCRYPTMSG message);
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encoding, DWORD findFlags, DWORD findType,
                                          const void* findPara, PCCERT_CONTEXT previous);
DWORD CertGetNameStringW(PCCERT_CONTEXT certificate, DWORD type, DWORD flags, void* typePara, LPWSTR name,
                         DWORD capacity);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT certificate);
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);
