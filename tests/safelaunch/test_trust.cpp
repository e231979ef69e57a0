#include "gatefixture.h"
#include "signing.h"

#include "safelaunch/launchpath.h"
#include "safelaunch/registry.h"
#include "safelaunch/trust.h"
#include "win32/wintrust.h"

#include <QCryptographicHash>
#include <QFile>

using namespace safelaunch;

namespace {

const QString kMaker = QStringLiteral(DZ_SIGNER_NAME);
const QString kMakerAlternate = QStringLiteral(DZ_SIGNER_NAME_ALTERNATE);

// A trusted authority in the profile, and one nobody trusts.
class TrustTest : public GateTest
{
protected:
    TrustTest() : trusted(outside() + "/ca-trusted", "Dz Test Root"), stranger(outside() + "/ca-stranger", "Stranger")
    {
        EXPECT_TRUE(trusted.isValid() && stranger.isValid());
        EXPECT_TRUE(QFile::copy(trusted.authorityCertificate(), profile() + "/trust/roots/dz-test-root.pem"));
    }

    // A fresh image signed into `path`; unsigned without a signer name.
    QString exe(const QString& path, const QString& signerName = {}, testpe::Signer* by = nullptr,
                const QByteArray& payload = "dorodaz")
    {
        const QString plain = outside() + "/plain-" + QString::number(++m_images) + ".exe";
        EXPECT_TRUE(testpe::write(plain, testpe::image(payload)));
        if (signerName.isEmpty()) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            EXPECT_TRUE(QFile::copy(plain, path));
        } else {
            QDir().mkpath(QFileInfo(path).absolutePath());
            EXPECT_TRUE((by ? by : &trusted)->sign(plain, path, signerName));
        }
        return path;
    }

    static LONG verifyCode(const QString& path)
    {
        auto verify = reinterpret_cast<WinVerifyTrust_t>(
            GetProcAddress(LoadLibraryW((getSystemDirText() + u"\\wintrust.dll").c_str()), "WinVerifyTrust"));
        const WString file = w(path);
        WINTRUST_FILE_INFO info{sizeof(WINTRUST_FILE_INFO), file.c_str(), nullptr, nullptr};
        WINTRUST_DATA data{};
        data.cbStruct = sizeof data;
        data.dwUnionChoice = WTD_CHOICE_FILE;
        data.pFile = &info;
        data.dwStateAction = WTD_STATEACTION_VERIFY;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        return verify(nullptr, &action, &data);
    }
    static WString getSystemDirText()
    {
        WCHAR buffer[MAX_PATH];
        return WString(buffer, GetSystemDirectoryW(buffer, MAX_PATH));
    }

    void listHash(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        file(videre6() + "/data/verify_hash.dat", "tool.exe;" + digest + "\n");
    }

    testpe::Signer trusted;
    testpe::Signer stranger;

private:
    int m_images = 0;
};

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(TrustTest, AuthenticodeTable)
{
    const QString valid = exe(outside() + "/valid.exe", "Anyone");
    const QString untrusted = exe(outside() + "/untrusted.exe", "Anyone", &stranger);
    const QString unsigned_ = exe(outside() + "/unsigned.exe");
    QByteArray bytes = contents(valid);
    bytes[0x205] = char(bytes[0x205] ^ 1);
    const QString tampered = file(outside() + "/tampered.exe", bytes);
    const QString truncated = file(outside() + "/truncated.exe", contents(valid).left(contents(valid).size() - 64));
    const QString text = file(outside() + "/text.exe", "MZ but nothing more");
    const struct
    {
        QString path;
        LONG code;
    } cases[] = {
        {valid, 0},
        {tampered, TRUST_E_BAD_DIGEST},
        {untrusted, CERT_E_UNTRUSTEDROOT},
        {unsigned_, TRUST_E_NOSIGNATURE},
        {truncated, TRUST_E_NOSIGNATURE},
        {text, TRUST_E_SUBJECT_FORM_UNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verifyCode(c.path), c.code) << c.path.toStdString();
        EXPECT_EQ(winVerifyTrustFile(w(c.path)), c.code == 0) << c.path.toStdString();
    }
}

TEST_F(TrustTest, SignerNames)
{
    WString name;
    EXPECT_TRUE(getSignerName(w(exe(outside() + "/m.exe", kMaker)), name));
    EXPECT_EQ(QString::fromStdU16String(name), kMaker);
    EXPECT_TRUE(isSignedByMaker(w(outside() + "/m.exe")));
    EXPECT_TRUE(isSignedByMaker(w(exe(outside() + "/a.exe", kMakerAlternate))));
    EXPECT_FALSE(isSignedByMaker(w(exe(outside() + "/o.exe", kMaker.toUpper()))));
    EXPECT_FALSE(getSignerName(w(exe(outside() + "/u.exe")), name));
}

TEST_F(TrustTest, LocationTable)
{
    const struct
    {
        QString path;
        QString signer;
        testpe::Signer* by;
        bool trusted;
    } cases[] = {
        {addons() + "/tool/any.exe", "Anyone", nullptr, true},
        {videre6() + "/any.exe", "Anyone", nullptr, false},
        {videre6() + "/maker.exe", kMaker, nullptr, true},
        {videre6() + "/sub/alternate.exe", kMakerAlternate, nullptr, true},
        {outside() + "/Desktop/maker.exe", kMaker, nullptr, false},
        {appData() + "/tollbrix/any.exe", "Anyone", nullptr, true},
        {suite() + "/utility/any.exe", "Anyone", nullptr, false},
        // The suite's own programs below videre6 skip the signature check, not the signer's name.
        {videre6() + "/orv.exe", kMaker, &stranger, true},
        {videre6() + "/grd.exe", "Anyone", &stranger, false},
        {appData() + "/tollbrix/orv.exe", kMaker, &stranger, false},
        {addons() + "/unsigned.exe", {}, nullptr, false},
        // The launcher, two levels above videre6, is exempt and needs the maker; its path compares
        // with case.
        {profile() + "/tbxlaunch.exe", kMaker, &stranger, true},
        {profile() + "/TBXLAUNCH.EXE", kMaker, &stranger, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTrustedExecutable(w(exe(c.path, c.signer, c.by))), c.trusted) << c.path.toStdString();
    EXPECT_FALSE(isTrustedExecutable(w(file(addons() + "/notes.txt"))));
    EXPECT_FALSE(isTrustedExecutable(u""));
    EXPECT_FALSE(isTrustedExecutable(w(addons() + "/" + QString(260, 'a') + ".exe")));
}

TEST_F(TrustTest, HashListLines)
{
    file(videre6() + "/data/verify_hash.dat", "a.exe;aaaa\r\nbbbb\n;cccc\n\nd.exe;dd;ee\nE.EXE;FFFF\n");
    file(videre6() + "/cfgs/repsvrsecurity.dat", "g.exe;gggg");
    isFileHashListed(w(file(outside() + "/x.exe")), w(suite()));
    const std::set<std::string> expected = {"aaaa", "bbbb", "dd;ee", "FFFF", "gggg"};
    EXPECT_EQ(trustedHashSet(), expected);
}

TEST_F(TrustTest, AListedDigestStandsInForASignature)
{
    const QString tool = exe(addons() + "/tool.exe", {}, nullptr, "listed");
    listHash(tool);
    EXPECT_TRUE(isTrustedExecutable(w(tool)));
    const QString other = exe(addons() + "/other.exe", {}, nullptr, "not listed");
    EXPECT_FALSE(isTrustedExecutable(w(other)));
    // The log escapes backslashes.
    const QString judged = QString::fromStdU16String(normalizeLaunchPath(w(other))).replace("\\", "\\\\");
    EXPECT_TRUE(hostLog().contains("ERROR [HashVerify] " + judged + " Hash is invalid")) << hostLog().toStdString();
    // Upper-case digests never match.
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(computeFileSha256Hex(w(tool)),
              QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().toStdString());
}

TEST_F(TrustTest, UpdatersInWtoolexPassTheDigestButNeedTheMaker)
{
    EXPECT_TRUE(verifyFileHash(w(exe(suite() + "/wtoolex/quendle.exe"))));
    EXPECT_FALSE(isTrustedExecutable(w(suite() + "/wtoolex/quendle.exe")));
    EXPECT_TRUE(isTrustedExecutable(w(exe(suite() + "/wtoolex/orvupdate.exe", kMaker, &stranger))));
    EXPECT_FALSE(verifyFileHash(w(exe(outside() + "/quendle.exe"))));
}

TEST_F(TrustTest, MachineSwitchTurnsTheSignatureTestOff)
{
    ASSERT_TRUE(writeRegValueString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollbrix\\Office\\6.0\\Common", u"DVFES", u"TRUE"));
    EXPECT_TRUE(isEmbeddedSignatureCheckOff());
    // A valid signature no longer counts; a listed digest still does.
    EXPECT_FALSE(isTrustedExecutable(w(exe(addons() + "/signed.exe", "Anyone"))));
    const QString tool = exe(addons() + "/tool.exe", {}, nullptr, "listed");
    listHash(tool);
    EXPECT_TRUE(isTrustedExecutable(w(tool)));
}

TEST_F(TrustTest, OtherSwitchTextsLeaveTheSignatureTestOn)
{
    ASSERT_TRUE(writeRegValueString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollbrix\\Office\\6.0\\Common", u"DVFES", u"yes"));
    EXPECT_FALSE(isEmbeddedSignatureCheckOff());
    EXPECT_TRUE(isTrustedExecutable(w(exe(addons() + "/signed.exe", "Anyone"))));
}

TEST_F(TrustTest, WithBothTestsUnsupportedOnlyPathAndLocationRemain)
{
    ASSERT_TRUE(install("corvelconfigcenter64", videre6()));
    file(profile() + "/configcenter.json", R"({"VerifyEmbeddedSignature": false, "VerifyFileHash": false})");
    EXPECT_FALSE(configSupport("VerifyFileHash"));
    EXPECT_TRUE(configSupport("SomethingElse"));
    EXPECT_TRUE(isTrustedExecutable(w(exe(addons() + "/unsigned.exe"))));
    EXPECT_FALSE(isTrustedExecutable(w(exe(outside() + "/unsigned.exe"))));
}
