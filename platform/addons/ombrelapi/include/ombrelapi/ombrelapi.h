#pragma once
// The cloud API kit as a library loaded by name: its three exports and its callback interface.
// A request and its result are Thrift structs in the compact protocol.

#include <QByteArray>
#include <QString>

#include <memory>

template <class Result> class IOmbrelApiCallback
{
public:
    virtual ~IOmbrelApiCallback() = default;
    // Whether the callback wants the named extra; the kit asks before it adds one.
    virtual bool query(const QString& what) = 0;
    // The encoded result; called once per request, on any thread, while the callback exists.
    virtual void onResult(const Result& result) = 0;
};

using OmbrelApiCallbackRef = std::weak_ptr<IOmbrelApiCallback<QByteArray>>;

extern "C" {
// Readies the kit; the caller may leave it to the first call.
using OmbrelApiInitFn = bool (*)();
// Ends the kit: waits for the requests in flight and answers no more.
using OmbrelApiFreeFn = void (*)();
// Runs `method` with the encoded request; true when the kit took it.
using OmbrelApiCallFn = bool (*)(const QString& method, const QByteArray& request, OmbrelApiCallbackRef callback);
}
