#pragma once
// A page as tests see it: it binds objects and calls members through the script core, with
// values written as plain JSON and sent as the bridge sends them, in ASCII.
//
//     ScriptPage page;
//     EXPECT_EQ(page.call("Crypto.c64Encode", {"abc"}), ok("X9sO"));
//     const auto heard = page.function();
//     page.call("Event.addEventListener", {"ping", heard});

#include "dorodaz/script/scriptcore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>

namespace js {
// Values plain JSON cannot carry.
QJsonValue undefined();
QJsonValue date(double msecs);
bool isUndefined(const QJsonValue& value);
} // namespace js

// Failed expectations show JSON as text.
void PrintTo(const QJsonValue& value, std::ostream* out);
void PrintTo(const QJsonObject& value, std::ostream* out);
void PrintTo(const QJsonArray& value, std::ostream* out);

// The envelopes members answer with.
QJsonObject ok(const QJsonValue& data = js::undefined(), const QString& msg = {});
QJsonObject failed(int code, const QString& msg = {});

class ScriptPage : private dorodaz::IPageTransport
{
public:
    // A fresh profile and script core, with the library's objects in it; the page is shown in
    // `window`, if one is given.
    explicit ScriptPage(HWND window = nullptr);
    ~ScriptPage();

    // A test function: its calls are recorded, and it may act when called.
    struct Function
    {
        int id;
        operator QJsonValue() const;
    };
    Function function(std::function<void(const QJsonArray& args)> onCall = {});
    const std::vector<QJsonArray>& calls(const Function& f) const;
    // Whether the native side has let go of the function.
    bool released(const Function& f) const { return m_released.count(f.id) != 0; }

    struct Answer
    {
        QJsonValue value;
        QString error; // set when the core refused the request
    };
    // "Object.member" with arguments; objects are bound on first use. The value comes back as
    // plain JSON: objects as objects, native objects as {"$":"n",...}, promises as {"$":"p",...}.
    QJsonValue call(const QString& objectMember, const QJsonArray& args = {});
    Answer tryCall(const QString& objectMember, const QJsonArray& args = {});
    // A member of a native object that an earlier answer handed out.
    QJsonValue callOn(const QJsonValue& object, const QString& member, const QJsonArray& args = {});
    Answer tryCallOn(const QJsonValue& object, const QString& member, const QJsonArray& args = {});
    QJsonValue get(const QJsonValue& object, const QString& member);
    // The raw request and answer, for malformed input.
    QByteArray send(const QByteArray& request);
    QJsonValue bind(const QString& name);

    struct Settled
    {
        bool fulfilled;
        QJsonValue value; // the value, or the rejection text
    };
    // Waits (for the condition, with a generous deadline) until the promise settles.
    Settled await(const QJsonValue& promise, int timeoutMs = 10000);
    // Members the object lists, in order.
    QStringList members(const QJsonValue& object) const;

    dorodaz::KScriptCore& core() { return *m_core; }
    std::int32_t browserId() const { return m_browserId; }
    QString profile() const { return m_profile.path(); }
    // Closes the page as a navigation would.
    void close();
    // How many messages the core has posted to the page outside its answers.
    int posted() const { return m_posted; }

    // Pumps the event loop until `done` holds; false when it never did.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000);

private:
    void post(const QByteArray& message) override;
    QJsonValue handle(const QJsonObject& answer);
    QJsonValue toWire(const QJsonValue& value) const;
    QJsonValue fromWire(const QJsonValue& value);
    int memberId(const QJsonValue& object, const QString& member, int kind) const;

    QTemporaryDir m_profile;
    std::unique_ptr<dorodaz::KScriptCore> m_core;
    std::int32_t m_browserId = 0;
    std::map<QString, QJsonValue> m_bound;
    std::map<int, std::function<void(const QJsonArray&)>> m_functions;
    std::map<int, std::vector<QJsonArray>> m_calls;
    std::set<int> m_released;
    std::map<double, Settled> m_settled;
    int m_nextFunction = 1;
    qint64 m_ran = 0; // the last item of the stream this page ran
    int m_posted = 0;
};
