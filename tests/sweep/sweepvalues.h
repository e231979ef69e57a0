#pragma once
// The values the sweep hands members, already in the bridge's wire form (ASCII JSON), so that
// texts of a mebibyte and nesting deeper than any parser takes cost nothing to build again.

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace sweep {

struct Value
{
    const char* kind;
    QByteArray wire;
};

// Every hostile value: each type the bridge carries, extreme numbers, empty, huge and broken
// texts, and nesting just inside and far beyond the core's limit. `functionId` is a function
// the page lends; `nativeObject` a bound object of the page (empty: left out). With `sandbox`,
// the roads a page takes toward guarded places too (see `prepareRoads`).
std::vector<Value> hostileValues(int functionId, const QByteArray& nativeObject, const QString& sandbox = {});

// Makes in `sandbox` what those roads go through: "work/hop", a link that parent steps follow
// into the profile's "trust/roots"; "work/dangling", a link to a file not yet there; "work/pipe",
// a pipe; "work/trust", a link to the profile's trust folder; and "home/.bashrc". False when any
// of them cannot be made.
bool prepareRoads(const QString& sandbox, const QString& profile);
// What the guarded places hold, to be compared before and after.
QStringList guardedState(const QString& sandbox, const QString& profile);

// An option object on the wire: each key with its value.
QByteArray options(const QStringList& keys, const std::vector<QByteArray>& values);
QByteArray text(const QString& value);

// Option keys as the sources read them, by the scripting name of the class that reads them.
// A class gets the keys of its own sources: the file named as its header and those that start
// with that name, else every source of its folder.
class OptionKeys
{
public:
    explicit OptionKeys(const QString& sourceRoot);
    QStringList of(const QString& scriptName) const;
    QStringList all() const { return m_all; }

private:
    std::vector<std::pair<QString, QStringList>> m_byClass;
    QStringList m_all;
};

} // namespace sweep
