#!/usr/bin/python3
"""Writes, with Python's Thrift library (Debian's python3-thrift), the cloud API kit's request and
result that the kit tests hold as fixed bytes, and prints them in hex.

    tests/cloud/kitbytes.py            # prints kRequest and kResult
    tests/cloud/kitbytes.py --check    # exits 1 when the test's bytes differ from these

It needs the thrift compiler and python3-thrift; the test suite runs the check.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MESSAGES = os.path.join(HERE, "..", "..", "platform", "messages")
TEST = os.path.join(HERE, "test_ombrelapi.cpp")


def generate(out):
    for name in ("ombrelapi.thrift", "ombrelapi_others.thrift"):
        subprocess.run(["thrift", "--gen", "py", "-I", MESSAGES, "-out", out, os.path.join(MESSAGES, name)],
                       check=True)
    sys.path.insert(0, out)


def encode(struct):
    from thrift.protocol import TCompactProtocol
    from thrift.transport import TTransport

    buffer = TTransport.TMemoryBuffer()
    struct.write(TCompactProtocol.TCompactProtocol(buffer))
    return buffer.getvalue()


def kit_bytes():
    # The generated modules live only while they are used.
    with tempfile.TemporaryDirectory(prefix="kitbytes-") as out:
        generate(out)
        return made_bytes()


def made_bytes():
    from ombrelapi.ttypes import DirectJsonResult, OmbrelApiResult, RequestBaseInfo
    from ombrelapi_others.ttypes import WebCommonRequestArg

    # What Ombrelapi.commonRequest makes of the test's options for the signed-in user "u-1".
    request = WebCommonRequestArg(
        baseInfo=RequestBaseInfo(requestKey="key-1", bizSource="", timeout=15000, canRetry=False,
                                 extraParam={"userId": "u-1"}),
        hostNode="docs", authType=1, contextType="json", api="/v1/list?page=2", reqBody='{"a":1}', reqType=2,
        extraParam={})
    # A result for the same user in other letters, carrying a JSON text.
    json = DirectJsonResult(jsonValue='{"files":["a","b"],"n":2}', extraParam={})
    result = OmbrelApiResult(
        resultState=0, kNetworkError=0, qNetworkError=5, httpStatusCode=201, result="", message="",
        resultData=encode(json), headerMap={"h": "1", "h2": "2"}, replyTimestamp=1, duration=2, host="docs",
        api="/v1", userId="U-1")
    return {"kRequest": encode(request).hex(), "kResult": encode(result).hex()}


def in_test(name):
    text = open(TEST, encoding="utf-8").read()
    block = re.search(name + r" = QByteArray::fromHex\((.*?)\);", text, re.S).group(1)
    return "".join(re.findall(r'"([0-9a-f]*)"', block))


def main():
    made = kit_bytes()
    if "--check" in sys.argv:
        differ = [name for name, hex_ in made.items() if in_test(name) != hex_]
        for name in differ:
            print(f"{name} differs:\n  test   {in_test(name)}\n  python {made[name]}")
        print("the test's bytes are Python's" if not differ else "")
        return 1 if differ else 0
    for name, hex_ in made.items():
        print(f"{name} {hex_}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
