// The cloud API kit's web request.
include "ombrelapi.thrift"
namespace cpp ombrelapi.others

struct WebCommonRequestArg {
    1: required ombrelapi.RequestBaseInfo baseInfo,
    2: string hostNode,
    3: i32 authType,
    4: string contextType,
    5: string api,
    // compact JSON text
    6: string reqBody,
    7: i32 reqType,
    8: map<string, string> extraParam,
}
