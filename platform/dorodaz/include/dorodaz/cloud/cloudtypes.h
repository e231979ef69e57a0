#pragma once
// The cloud service's login record and the reply types of its calls, as the proxy hands them to
// a receiver's slot.

#include <QMetaType>
#include <QString>

#include <map>
#include <string>

struct CloudLoginInfo
{
    QString userId;
    QString userName;
    bool isLoggedIn = false;
};

namespace orv::sarn {
using StringMap = std::map<std::string, std::string>;

struct SarnIpcResult
{
    std::int32_t resultCode = 0; // 0 success
    StringMap resultMap;
    std::string result; // a task id or a message, as the operation defines
};
} // namespace orv::sarn

struct SyncFolderResult
{
    std::int32_t resultCode = 0;
    orv::sarn::StringMap resultMap;
};

struct UploadFilesToCloudResult
{
    std::int32_t resultCode = 0;
};

struct OpenVirtualCloudDiskResult
{
    std::int32_t resultCode = 0;
};

struct SaveToCloudDirResult
{
    std::int32_t resultCode = 0;
};

struct GetCloudFileCachePathResult
{
    QString cachePath;
};

struct GetDefaultWorkspaceResult
{
    std::int32_t resultCode = 0;
    QString showPath;
    QString uploadPath;
    QString groupId;
};

struct KRpcResponse
{
};

// The login state in the form the roaming-mode query reports it.
class KIpcLoginInfo
{
public:
    static KIpcLoginInfo& getInstance();
    // The roaming mode the cloud service keeps for the user: "auto" (the default) or "manual".
    QString makeRomaingMode(const QString& userId) const;
};
