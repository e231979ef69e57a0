// Arguments of the cloud service's calls, as the host's cloud-service proxy carries them.
namespace cpp orv.sarn

struct SarnIpcArg {
    1: required string nameSpace,
    2: required string method,
    3: required map<string, string> argMap,
}

struct GetCloudFileCachePathArg {
    1: required string userId,
    2: required string cloudPath,
    3: map<string, string> extraParam,
}

struct GetDefaultWorkspaceArg {
    1: required string callFrom,
    2: map<string, string> extraParam,
}

struct OpenVirtualCloudDiskArg {
    1: required string userId,
    2: required string openFrom,
    3: required string fileId,
    4: required string cloudPath,
    5: required bool createWhenNoExists = true,
    6: string entryIdentifier,
    7: map<string, string> extraParam,
}

struct SaveToCloudDirArg {
    1: required string groupId,
    2: required string userId,
    3: required string fileId,
    4: required string fname,
    // 1 a file, 2 a folder
    5: i32 itemType,
    6: map<string, string> extraParam,
}

struct SyncFolderArg {
    1: required string userId,
    2: required string groupId,
    3: required string fileId,
    4: required i32 depth = 1,
    5: map<string, string> extraParam,
}

struct UploadFilesToCloudArg {
    1: required string userId,
    2: required string cloudPath,
    3: required list<string> srcFiles,
    4: required bool createWhenNoExists = true,
    5: required string userData,
    6: required string uploadFrom,
    7: map<string, string> extraParam,
}
