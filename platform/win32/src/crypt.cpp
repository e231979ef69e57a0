/*
 * Answers a subset of the Windows CryptoAPI with OpenSSL: digests on one side, the signature
 * embedded in an image file on the other. Handles are pointers to heap objects, freed by their
 * matching release, destroy or close call. For a signature, CryptQueryObject parses the file and
 * hands out a store and a message. CryptMsgGetParam reads a signer's issuer and serial from the
 * message, CertFindCertificateInStore looks these up in the store, and CertGetNameStringW gives
 * the subject name of the certificate found.
 */
#include "win32/wincrypt.h"

#include "authenticode.h"
#include "kernel_internal.h"

#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

using namespace win32::kernel;
using namespace win32::authenticode;

namespace {

// Holds no state: a provider handle only has to be non-zero for CryptCreateHash to accept it.
struct Provider
{
};

struct Hash
{
    EVP_MD_CTX* ctx = nullptr;
    std::vector<unsigned char> value; // once read
    ~Hash() { EVP_MD_CTX_free(ctx); }
};

// The certificates of a signature, and the message they came with.
struct Store
{
    // Each pointer owns one OpenSSL reference, taken in CryptQueryObject and dropped by the
    // destructor.
    std::vector<X509*> certificates;
    ~Store()
    {
        for (X509* c : certificates)
            X509_free(c);
    }
};

struct Message
{
    Pkcs7Ptr p7;
};

// Backs the CERT_CONTEXT given to callers. The context points to info and encoded, and info points
// into issuer and serial, so the object must stay at its address and the arrays must not change
// once those pointers are set.
struct Certificate
{
    CERT_CONTEXT context{};
    CERT_INFO info{};
    X509* x509 = nullptr;
    QByteArray encoded, issuer, serial;
    ~Certificate() { X509_free(x509); }
};

QByteArray der(X509_NAME* name)
{
    // With a null out pointer i2d allocates the buffer itself, hence the OPENSSL_free after
    // copying. A negative length, its error result, becomes an empty array.
    unsigned char* out = nullptr;
    const int n = i2d_X509_NAME(name, &out);
    QByteArray bytes(reinterpret_cast<const char*>(out), n > 0 ? n : 0);
    OPENSSL_free(out);
    return bytes;
}

// Content bytes in the order OpenSSL stores them, without the DER tag and length. Signer and
// certificate serials both pass through here, so blobEquals can compare them directly; a change of
// byte order has to reach both.
QByteArray serialBytes(const ASN1_INTEGER* serial)
{
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)), ASN1_STRING_length(serial));
}

bool blobEquals(const CRYPT_INTEGER_BLOB& blob, const QByteArray& bytes)
{
    // The length is compared first, so memcmp never reads past the shorter of the two.
    return blob.cbData == DWORD(bytes.size()) && std::memcmp(blob.pbData, bytes.constData(), blob.cbData) == 0;
}

} // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR, LPCWSTR, DWORD type, DWORD)
{
    if (!provider || type != PROV_RSA_AES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *provider = reinterpret_cast<HCRYPTPROV>(new Provider);
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD)
{
    delete reinterpret_cast<Provider*>(provider);
    return provider ? TRUE : FALSE;
}

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, std::uintptr_t, DWORD, HCRYPTHASH* hash)
{
    // An algorithm outside these three leaves md null and is refused below, before anything is
    // allocated.
    const EVP_MD* md = algorithm == CALG_SHA_256 ? EVP_sha256()
                       : algorithm == CALG_SHA1  ? EVP_sha1()
                       : algorithm == CALG_MD5   ? EVP_md5()
                                                 : nullptr;
    if (!provider || !hash || !md) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* h = new Hash;
    h->ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(h->ctx, md, nullptr);
    *hash = reinterpret_cast<HCRYPTHASH>(h);
    return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD)
{
    auto* h = reinterpret_cast<Hash*>(hash);
    // Once CryptGetHashParam has read the digest, value is filled and the context finalised, so
    // more data is refused. Null data passes only with length 0.
    if (!h || !h->value.empty() || (!data && length)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return EVP_DigestUpdate(h->ctx, data, length) == 1;
}

BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD)
{
    auto* h = reinterpret_cast<Hash*>(hash);
    if (!h || !length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD size = DWORD(EVP_MD_CTX_get_size(h->ctx));
    if (param == HP_HASHSIZE) {
        if (!data || *length < 4) {
            *length = 4;
            SetLastError(ERROR_MORE_DATA);
            return data ? FALSE : TRUE;
        }
        std::memcpy(data, &size, 4);
        *length = 4;
        return TRUE;
    }
    if (param != HP_HASHVAL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null buffer asks for the size alone, such as 32 for SHA-256, and does not finalise the
    // hash, so data can still be added afterwards.
    if (!data) {
        *length = size;
        return TRUE;
    }
    if (*length < size) {
        *length = size;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    // OpenSSL allows one final call per context, so the first read keeps the digest and later
    // reads copy it again.
    if (h->value.empty()) {
        h->value.resize(size);
        unsigned int n = 0;
        EVP_DigestFinal_ex(h->ctx, h->value.data(), &n);
    }
    std::memcpy(data, h->value.data(), size);
    *length = size;
    return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hash)
{
    delete reinterpret_cast<Hash*>(hash);
    return hash ? TRUE : FALSE;
}

BOOL CryptQueryObject(DWORD objectType, const void* object, DWORD contentFlags, DWORD, DWORD, DWORD* encoding,
                      DWORD* contentType, DWORD* formatType, HCERTSTORE* store, HCRYPTMSG* message, const void**)
{
    if (objectType != CERT_QUERY_OBJECT_FILE || !object ||
        !(contentFlags & CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The outputs are written only after both parsing steps succeed, so a failed call leaves them
    // untouched. Each output pointer may be null if the caller does not want it.
    Image image;
    if (!readImage(fileSystemPath(static_cast<LPCWSTR>(object)), image)) {
        SetLastError(ERROR_BAD_FORMAT);
        return FALSE;
    }
    Pkcs7Ptr p7 = signatureMessage(image);
    if (!p7) {
        SetLastError(ERROR_BAD_FORMAT);
        return FALSE;
    }
    if (encoding)
        *encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    if (contentType)
        *contentType = 10; // CERT_QUERY_CONTENT_PKCS7_SIGNED_EMBED
    if (formatType)
        *formatType = 1; // CERT_QUERY_FORMAT_BINARY
    // The store has to be filled before the message below, which moves p7 away.
    if (store) {
        auto* s = new Store;
        STACK_OF(X509)* certs = p7->d.sign->cert;
        for (int i = 0; certs && i < sk_X509_num(certs); ++i) {
            X509* c = sk_X509_value(certs, i);
            // The extra reference keeps the certificate alive after CryptMsgClose frees the PKCS7
            // that lent it.
            X509_up_ref(c);
            s->certificates.push_back(c);
        }
        *store = s;
    }
    if (message)
        *message = new Message{std::move(p7)};
    return TRUE;
}

BOOL CryptMsgGetParam(HCRYPTMSG handle, DWORD param, DWORD index, void* data, DWORD* size)
{
    auto* message = static_cast<Message*>(handle);
    if (!message || !size || param != CMSG_SIGNER_INFO_PARAM) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(message->p7.get());
    if (!signers || int(index) >= sk_PKCS7_SIGNER_INFO_num(signers)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, int(index));
    const QByteArray issuer = der(signer->issuer_and_serial->issuer);
    const QByteArray serial = serialBytes(signer->issuer_and_serial->serial);
    // The result is one block: the struct, then the issuer bytes, then the serial bytes. With an
    // issuer of 100 bytes and a serial of 16, needed is the struct size plus 116 and the serial
    // starts 100 bytes after the struct. Callers usually ask with null data first, then pass a
    // buffer of that size.
    const DWORD needed = DWORD(sizeof(CMSG_SIGNER_INFO) + issuer.size() + serial.size());
    if (!data) {
        *size = needed;
        return TRUE;
    }
    if (*size < needed) {
        *size = needed;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    auto* info = static_cast<CMSG_SIGNER_INFO*>(data);
    BYTE* tail = static_cast<BYTE*>(data) + sizeof(CMSG_SIGNER_INFO);
    info->dwVersion = DWORD(ASN1_INTEGER_get(signer->version));
    // Both blobs point into the caller's own buffer, so they are valid only while it stays in
    // place; a plain copy of the bytes would still point to the old block.
    info->Issuer = {DWORD(issuer.size()), tail};
    std::memcpy(tail, issuer.constData(), std::size_t(issuer.size()));
    info->SerialNumber = {DWORD(serial.size()), tail + issuer.size()};
    std::memcpy(tail + issuer.size(), serial.constData(), std::size_t(serial.size()));
    *size = needed;
    return TRUE;
}

BOOL CryptMsgClose(HCRYPTMSG message)
{
    delete static_cast<Message*>(message);
    return TRUE;
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE handle, DWORD, DWORD, DWORD findType, const void* findPara,
                                          PCCERT_CONTEXT previous)
{
    auto* store = static_cast<Store*>(handle);
    const auto* wanted = static_cast<const CERT_INFO*>(findPara);
    // The previous context is consumed before the arguments are checked, so the caller must not
    // use it again even if this call returns null.
    if (previous)
        CertFreeCertificateContext(previous);
    if (!store || !wanted || findType != CERT_FIND_SUBJECT_CERT)
        return nullptr;
    for (X509* candidate : store->certificates) {
        const QByteArray issuer = der(X509_get_issuer_name(candidate));
        const QByteArray serial = serialBytes(X509_get0_serialNumber(candidate));
        // Issuer and serial together identify a certificate, and both have to match byte for byte.
        if (!blobEquals(wanted->Issuer, issuer) || !blobEquals(wanted->SerialNumber, serial))
            continue;
        auto* cert = new Certificate;
        // The context's own reference, released by ~Certificate, keeps the X509 usable after
        // CertCloseStore.
        X509_up_ref(candidate);
        cert->x509 = candidate;
        unsigned char* out = nullptr;
        const int n = i2d_X509(candidate, &out);
        cert->encoded = QByteArray(reinterpret_cast<const char*>(out), n > 0 ? n : 0);
        OPENSSL_free(out);
        cert->issuer = issuer;
        cert->serial = serial;
        // Non-const data() detaches the array from the local it was copied from, so the pointer
        // refers to bytes that cert itself owns.
        cert->info.Issuer = {DWORD(cert->issuer.size()), reinterpret_cast<BYTE*>(cert->issuer.data())};
        cert->info.SerialNumber = {DWORD(cert->serial.size()), reinterpret_cast<BYTE*>(cert->serial.data())};
        cert->context = {X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, reinterpret_cast<BYTE*>(cert->encoded.data()),
                         DWORD(cert->encoded.size()), &cert->info, handle};
        return &cert->context;
    }
    SetLastError(0x80092004); // CRYPT_E_NOT_FOUND
    return nullptr;
}

namespace {
Certificate* certificateOf(PCCERT_CONTEXT context)
{
    // The context is the first member of its certificate.
    return context ? reinterpret_cast<Certificate*>(const_cast<CERT_CONTEXT*>(context)) : nullptr;
}
// certificateOf casts a context pointer straight to its Certificate; a member placed ahead of
// context would break that, and this stops the build instead.
static_assert(offsetof(Certificate, context) == 0);
} // namespace

DWORD CertGetNameStringW(PCCERT_CONTEXT context, DWORD type, DWORD, void*, LPWSTR name, DWORD capacity)
{
    Certificate* cert = certificateOf(context);
    QString text;
    if (cert && type == CERT_NAME_SIMPLE_DISPLAY_TYPE) {
        X509_NAME* subject = X509_get_subject_name(cert->x509);
        // The first attribute present wins, from common name down to e-mail address; the later
        // ones are not tried even if its conversion to UTF-8 fails.
        for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
            const int at = X509_NAME_get_index_by_NID(subject, nid, -1);
            if (at < 0)
                continue;
            unsigned char* utf8 = nullptr;
            const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
            if (n >= 0)
                text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
            OPENSSL_free(utf8);
            break;
        }
    }
    // Like Windows, the answer counts the NUL, and an empty name is the NUL alone.
    const std::u16string out = toU16(text);
    if (!name || capacity == 0)
        return DWORD(out.size() + 1);
    // A short buffer gets a truncated, still terminated name: "Example" with capacity 5 is written
    // as "Exam" plus the NUL and returns 5, while a null name returns the full 8.
    const std::size_t n = std::min<std::size_t>(out.size(), capacity - 1);
    std::copy_n(out.begin(), n, name);
    name[n] = 0;
    return DWORD(n + 1);
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context)
{
    // Also drops the X509 reference; a null context is harmless, as deleting null does nothing.
    delete certificateOf(context);
    return TRUE;
}

BOOL CertCloseStore(HCERTSTORE store, DWORD)
{
    delete static_cast<Store*>(store);
    return TRUE;
}
