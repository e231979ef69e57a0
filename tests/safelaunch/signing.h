#pragma once
// Executables for the gate's tests: a tiny PE image written on the spot, and code-signing
// certificates made with openssl and applied with osslsigncode.

#include <QByteArray>
#include <QString>

namespace testpe {

// A PE32+ image of 1 KiB with one section, a payload and, when `version` is given ("12.1.0.17"),
// a version block.
QByteArray image(const QByteArray& payload = "dorodaz", const QString& version = {});
bool write(const QString& path, const QByteArray& bytes);

// A certificate authority and the leaves it signs, in a folder of their own.
class Signer
{
public:
    // Makes the authority's key and self-signed certificate in `folder`.
    Signer(const QString& folder, const QString& authorityName);
    bool isValid() const { return m_valid; }
    QString authorityCertificate() const;
    // Signs `in` into `out` with a code-signing leaf named `signerName`.
    bool sign(const QString& in, const QString& out, const QString& signerName);

private:
    QString m_folder;
    bool m_valid = false;
    int m_leaves = 0;
};

} // namespace testpe
