/*
 * Checks the signature embedded in a PE image, using OpenSSL for the cryptography. Parsing records
 * the offsets that everything later relies on: the checksum, the security directory entry and the
 * signature. The signature's PKCS #7 message carries a digest of the image, which is compared with
 * one computed from the bytes. Only when they match are the signer's key usage, the signature over
 * that digest and the certificate chain examined, so the status returned names the first step that
 * failed.
 */
#include "authenticode.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>

namespace win32::authenticode {

// Defined here because the header only forward-declares PKCS7 and does not include OpenSSL.
void PkcsDeleter::operator()(PKCS7* p) const { PKCS7_free(p); }

namespace {

// Copies with memcpy because PE offsets need not be aligned. The value is taken in host byte
// order, which must be little-endian like PE itself. There is no bounds check, so callers first
// make sure that at + 4 lies within the data.
std::uint32_t u32(const QByteArray& b, qint64 at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
std::uint16_t u16(const QByteArray& b, qint64 at)
{
    std::uint16_t v = 0;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}

// One DER element: its tag, and where its contents begin and end.
struct Tlv
{
    int tag = -1;
    const unsigned char* begin = nullptr;
    const unsigned char* contents = nullptr;
    const unsigned char* end = nullptr;
};

// Reads the element at p and moves p past its contents; to descend into an element, callers set a
// pointer to its contents instead. Single-byte tags are assumed. On failure p may already have
// moved, so it must not be reused.
bool readTlv(const unsigned char*& p, const unsigned char* limit, Tlv& out)
{
    if (limit - p < 2)
        return false;
    out.begin = p;
    out.tag = *p++;
    std::size_t length = *p++;
    if (length & 0x80) {
        const int n = int(length & 0x7F);
        // A count of 0 is the indefinite form, which DER forbids; more than 4 length bytes are
        // refused too.
        if (n == 0 || n > 4 || limit - p < n)
            return false;
        length = 0;
        // Big-endian: the bytes 82 01 0A give n = 2 and a length of 0x010A, or 266.
        for (int i = 0; i < n; ++i)
            length = (length << 8) | *p++;
    }
    // Compares with the bytes left rather than forming p + length, which could point outside the
    // buffer.
    if (std::size_t(limit - p) < length)
        return false;
    out.contents = p;
    out.end = p + length;
    p = out.end;
    return true;
}

// The digest algorithm and value that SpcIndirectDataContent carries, and the bytes the
// signature covers (its contents without the outer tag and length).
struct IndirectData
{
    const EVP_MD* digest = nullptr;
    QByteArray value;
    QByteArray signedBytes;
};

bool readIndirectData(PKCS7* p7, IndirectData& out)
{
    // Built once and kept for the life of the process; the 1 accepts only the dotted form.
    static const ASN1_OBJECT* spcIndirectData = OBJ_txt2obj("1.3.6.1.4.1.311.2.1.4", 1);
    PKCS7* contents = p7->d.sign->contents;
    if (!contents || !contents->type || OBJ_cmp(contents->type, spcIndirectData) != 0 || !contents->d.other ||
        contents->d.other->type != V_ASN1_SEQUENCE)
        return false;
    const ASN1_STRING* sequence = contents->d.other->value.sequence;
    const unsigned char* p = ASN1_STRING_get0_data(sequence);
    const unsigned char* limit = p + ASN1_STRING_length(sequence);
    Tlv whole, data, digestInfo, algorithm, oid, digest;
    if (!readTlv(p, limit, whole) || whole.tag != 0x30)
        return false;
    // PKCS #7 signs the content without its outer tag and length, so these bytes are what
    // PKCS7_verify needs later.
    out.signedBytes = QByteArray(reinterpret_cast<const char*>(whole.contents), int(whole.end - whole.contents));
    p = whole.contents;
    // The first element is only stepped over to reach the digest info.
    if (!readTlv(p, whole.end, data) || !readTlv(p, whole.end, digestInfo) || digestInfo.tag != 0x30)
        return false;
    p = digestInfo.contents;
    if (!readTlv(p, digestInfo.end, algorithm) || algorithm.tag != 0x30 || !readTlv(p, digestInfo.end, digest) ||
        digest.tag != 0x04)
        return false;
    const unsigned char* q = algorithm.contents;
    if (!readTlv(q, algorithm.end, oid) || oid.tag != 0x06)
        return false;
    // d2i_ASN1_OBJECT expects the tag and length as well, hence begin and not contents.
    const unsigned char* oidBytes = oid.begin;
    ASN1_OBJECT* object = d2i_ASN1_OBJECT(nullptr, &oidBytes, long(oid.end - oid.begin));
    if (!object)
        return false;
    out.digest = EVP_get_digestbynid(OBJ_obj2nid(object));
    ASN1_OBJECT_free(object);
    out.value = QByteArray(reinterpret_cast<const char*>(digest.contents), int(digest.end - digest.contents));
    return out.digest != nullptr;
}

// Everything but the checksum, the security entry and the signature itself.
QByteArray imageDigest(const Image& image, const EVP_MD* md)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, md, nullptr);
    const char* b = image.bytes.constData();
    // A signed image is hashed up to its signature, an unsigned one to its end.
    const qint64 end = image.signatureOffset ? image.signatureOffset : image.bytes.size();
    EVP_DigestUpdate(ctx, b, std::size_t(image.checksumOffset));
    // Skips the 4-byte checksum, and the next update the 8-byte directory entry, since both change
    // when a signature is added.
    EVP_DigestUpdate(ctx, b + image.checksumOffset + 4,
                     std::size_t(image.certificateEntryOffset - image.checksumOffset - 4));
    EVP_DigestUpdate(ctx, b + image.certificateEntryOffset + 8, std::size_t(end - image.certificateEntryOffset - 8));
    // Pads an unsigned image to a multiple of 8: a size of 1001 gets 7 zero bytes.
    if (!image.signatureOffset && end % 8) {
        static const char zeros[8] = {};
        EVP_DigestUpdate(ctx, zeros, std::size_t(8 - end % 8));
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, out, &length);
    EVP_MD_CTX_free(ctx);
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

// The caller owns the returned store. Files that cannot be opened or hold no PEM certificate add
// nothing, so the store may be empty and then no chain verifies.
X509_STORE* loadRoots(const QString& folder)
{
    X509_STORE* store = X509_STORE_new();
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray pem = file.readAll();
        BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
        while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            // The store takes its own reference, so ours is released straight away.
            X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
        BIO_free(bio);
    }
    // Code signing certificates carry no S/MIME purpose; the key usage is checked below.
    X509_STORE_set_purpose(store, X509_PURPOSE_ANY);
    return store;
}

// Requires exactly one signer. A certificate without the extended key usage extension passes; one
// that has it must list code signing.
bool signerMayCodeSign(PKCS7* p7)
{
    STACK_OF(X509)* signers = PKCS7_get0_signers(p7, nullptr, 0);
    bool ok = signers && sk_X509_num(signers) == 1;
    if (ok) {
        X509* signer = sk_X509_value(signers, 0);
        ok = !(X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) ||
             (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN);
    }
    // Frees only the stack; the certificates still belong to p7.
    sk_X509_free(signers);
    return ok;
}

} // namespace

bool readImage(const QString& path, Image& image)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && parseImage(file.readAll(), image);
}

// On false the offsets in image may be unset or partly set and must not be used.
bool parseImage(const QByteArray& bytes, Image& image)
{
    image.bytes = bytes;
    const QByteArray& b = image.bytes;
    if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z')
        return false;
    // Widened to 64 bits so that the additions below cannot wrap, even for 0xFFFFFFFF.
    const qint64 pe = u32(b, 0x3C);
    if (pe + 24 + 2 > b.size() || std::memcmp(b.constData() + pe, "PE\0\0", 4) != 0)
        return false;
    const qint64 optional = pe + 24;
    const std::uint16_t magic = u16(b, optional);
    if (magic != 0x10B && magic != 0x20B)
        return false;
    const bool plus = magic == 0x20B;
    image.checksumOffset = optional + 64;
    // The directory count sits 4 bytes before the table; PE32+ places both 16 bytes later than
    // PE32. With pe = 0x80, optional is 152, so a PE32+ security entry, index 4, is at 152 + 112 +
    // 32 = 296.
    const qint64 directoryCount = optional + (plus ? 108 : 92);
    image.certificateEntryOffset = optional + (plus ? 112 : 96) + qint64(4) * 8;
    if (image.certificateEntryOffset + 8 > b.size() || u32(b, directoryCount) < 5)
        return false;
    image.signatureOffset = u32(b, image.certificateEntryOffset);
    image.signatureSize = u32(b, image.certificateEntryOffset + 4);
    // A signature that overlaps the headers or runs past the end is dropped, so the image counts
    // as unsigned.
    if (image.signatureOffset && (image.signatureOffset < image.certificateEntryOffset + 8 ||
                                  image.signatureOffset + image.signatureSize > b.size()))
        image.signatureOffset = image.signatureSize = 0;
    return true;
}

Pkcs7Ptr signatureMessage(const Image& image)
{
    if (!image.signatureOffset || image.signatureSize < 8)
        return {};
    const qint64 at = image.signatureOffset;
    // The 8-byte header holds the length at 0 and the type at 6; the length includes the header,
    // so the DER data takes length - 8 bytes.
    const std::uint32_t length = u32(image.bytes, at);
    const std::uint16_t type = u16(image.bytes, at + 6);
    if (type != 2 || length < 8 || length > image.signatureSize) // WIN_CERT_TYPE_PKCS_SIGNED_DATA
        return {};
    const auto* p = reinterpret_cast<const unsigned char*>(image.bytes.constData() + at + 8);
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, long(length - 8)));
    if (!p7 || !PKCS7_type_is_signed(p7.get()))
        return {};
    return p7;
}

Status verify(const QString& path, const QString& rootsFolder)
{
    Image image;
    if (!readImage(path, image))
        return Status::NotPe;
    return verifyImage(image, rootsFolder);
}

Status verifyImage(const Image& image, const QString& rootsFolder)
{
    if (!image.signatureOffset)
        return Status::NoSignature;
    Pkcs7Ptr p7 = signatureMessage(image);
    IndirectData indirect;
    if (!p7 || !readIndirectData(p7.get(), indirect))
        return Status::BadSignatureFormat;
    // The algorithm comes from the message, so both digests are of the same kind.
    if (imageDigest(image, indirect.digest) != indirect.value)
        return Status::BadDigest;
    if (!signerMayCodeSign(p7.get()))
        return Status::BadSignature;
    X509_STORE* store = loadRoots(rootsFolder);
    BIO* content = BIO_new_mem_buf(indirect.signedBytes.constData(), indirect.signedBytes.size());
    // The content is passed separately as the exact bytes signed, and PKCS7_BINARY keeps them from
    // being altered as text.
    const int verified = PKCS7_verify(p7.get(), nullptr, store, content, nullptr, PKCS7_BINARY);
    BIO_free(content);
    X509_STORE_free(store);
    if (verified == 1)
        return Status::Ok;
    // Tell a broken signature from a chain that ends at a root we do not trust.
    X509_STORE* empty = X509_STORE_new();
    // The first BIO has been read to its end, so the second pass needs a new one.
    BIO* again = BIO_new_mem_buf(indirect.signedBytes.constData(), indirect.signedBytes.size());
    // PKCS7_NOVERIFY skips the chain but still checks the signature, so 1 here means that only the
    // chain failed.
    const int signatureOnly = PKCS7_verify(p7.get(), nullptr, empty, again, nullptr, PKCS7_BINARY | PKCS7_NOVERIFY);
    BIO_free(again);
    X509_STORE_free(empty);
    return signatureOnly == 1 ? Status::UntrustedRoot : Status::BadSignature;
}

} // namespace win32::authenticode
