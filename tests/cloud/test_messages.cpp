#include "cloud/sarn/sarnipcwrapper.h"
#include "cloud/sarn/sarnmessages.h"
#include "fakecloudproxy.h"
#include "scriptpage.h"
#include "thriftbytes.h"

#include <gtest/gtest.h>

#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>

using apache::thrift::protocol::TProtocolException;

TEST(SarnMessages, EveryFieldIsWrittenAndMapsComeOutSorted)
{
    orv::sarn::SyncFolderArg unfilled;
    QByteArray bytes;
    ASSERT_TRUE(thriftToByteArray(unfilled, bytes));
    orv::sarn::SyncFolderArg read;
    read.depth = 9;
    ASSERT_TRUE(thriftFromByteArray(bytes, read));
    EXPECT_EQ(read.depth, 1);
    EXPECT_TRUE(read.userId.empty() && read.groupId.empty() && read.fileId.empty() && read.extraParam.empty());

    orv::sarn::UploadFilesToCloudArg upload;
    upload.srcFiles = {"/z", "/a", "/m"};
    upload.extraParam = {{"z", "1"}, {"", "empty key"}, {"a", "2"}};
    ASSERT_TRUE(thriftToByteArray(upload, bytes));
    orv::sarn::UploadFilesToCloudArg back;
    ASSERT_TRUE(thriftFromByteArray(bytes, back));
    EXPECT_EQ(back.srcFiles, upload.srcFiles);
    EXPECT_EQ(back.extraParam, upload.extraParam);
    EXPECT_TRUE(back.createWhenNoExists);
}

TEST(SarnMessages, ARequiredFieldMissingIsInvalid)
{
    // A struct whose ids 1 and 2 are texts and 3 absent reads as a SarnIpcArg without argMap.
    orv::sarn::GetDefaultWorkspaceArg shorter;
    shorter.callFrom = "x";
    QByteArray bytes;
    ASSERT_TRUE(thriftToByteArray(shorter, bytes));
    orv::sarn::SarnIpcArg arg;
    EXPECT_FALSE(thriftFromByteArray(bytes, arg));
    EXPECT_EQ(arg.nameSpace, "x"); // what was read before the failure stays
    try {
        auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
            reinterpret_cast<std::uint8_t*>(bytes.data()), std::uint32_t(bytes.size()));
        apache::thrift::protocol::TCompactProtocol protocol(buffer);
        arg.read(&protocol);
        FAIL() << "read without argMap";
    } catch (const TProtocolException& e) {
        EXPECT_EQ(e.getType(), TProtocolException::INVALID_DATA);
    }
}

TEST(SarnIpcWrapper, OneCallbackPerRequest)
{
    FakeCloudProxy proxy;
    KSarnIpcWrapper wrapper;
    std::vector<std::pair<bool, QString>> heard;
    const auto record = [&](bool ok, const QString& id, const orv::sarn::SarnIpcResult&) {
        heard.emplace_back(ok, id);
    };
    const QString first = wrapper.sarnIpcCall(sarn::ipcArg("a"), record);
    EXPECT_EQ(proxy.last().slot, "onResponse");
    proxy.replySarn(proxy.last(), false, {});
    proxy.replySarn(proxy.last(), true, {}); // a second reply finds nothing pending
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !heard.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, (std::vector<std::pair<bool, QString>>{{false, first}}));

    // A callback that starts a new call from inside its reply.
    QString second;
    wrapper.sarnIpcCall(sarn::ipcArg("b"), [&](bool, const QString&, const orv::sarn::SarnIpcResult&) {
        second = wrapper.sarnIpcCall(sarn::ipcArg("c"), record);
    });
    proxy.replySarn(proxy.last(), true, {});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !second.isEmpty(); }));
    proxy.replySarn(proxy.last(), true, {});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard.back(), std::make_pair(true, second));

    KCoreApplication::setCloudSvrProxy(nullptr);
    EXPECT_TRUE(wrapper.sarnIpcCall(sarn::ipcArg("d"), record).isEmpty());
}
