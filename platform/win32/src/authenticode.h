#pragma once
// The embedded Authenticode signature of a PE image: where it lies, the image digest it signs,
// and its PKCS #7 message.

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct pkcs7_st PKCS7;
typedef struct evp_md_st EVP_MD;

namespace win32::authenticode {

struct PkcsDeleter
{
    void operator()(PKCS7* p) const;
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, PkcsDeleter>;

struct Image
{
    QByteArray bytes;
    qint64 checksumOffset = 0;
    qint64 certificateEntryOffset = 0; // the security entry of the data directory
    qint64 signatureOffset = 0;        // 0 when unsigned
    qint64 signatureSize = 0;
};

enum class Status { Ok, NotPe, NoSignature, BadSignatureFormat, BadDigest, BadSignature, UntrustedRoot };

// Reads a PE image and finds its signature; false when the file is no PE image.
bool readImage(const QString& path, Image& image);
bool parseImage(const QByteArray& bytes, Image& image);
// The PKCS #7 message of the signature, or null.
Pkcs7Ptr signatureMessage(const Image& image);
// The whole check: digest, signature and chain to the roots kept in `rootsFolder`.
Status verify(const QString& path, const QString& rootsFolder);
// The same check of an image already read.
Status verifyImage(const Image& image, const QString& rootsFolder);

} // namespace win32::authenticode
