#pragma once
// ZuvEvazedazo.SettingsManager and its child ZuvEvazedazo.SettingsManager.Settings: a page's own
// small store, in the suite's native settings or in an INI file of its choosing. An INI store is
// Qt's on a private copy in the profile; the host reads the page's file in through the folder
// judged for it and writes it back whole, judging the path again, never by name (see IniFile in
// the source).

#include "framework/jsobject.h"

#include "qmr/pathgate.h"

#include <QSettings>

#include <memory>
#include <optional>

class KJsApiSettingsManager : public KJCExtendJsObj<KJsApiSettingsManager>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.SettingsManager";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT settings(MemberCall& call);
};

class KJsApiSettings : public KJCExtendJsObj<KJsApiSettings>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.SettingsManager.Settings";
    static constexpr CreationMode creationMode = CreationMode::Child;
    void registerMethods(const CallerContext*, MemberList& list);

    // Opens the store its creation argument names: {"format": 0} or {"format": 1, "path": ...}; a
    // file store through the place judged for it, when one was handed over first.
    void initialize() override;
    void holdPlace(qmr::gate::Place place) { m_place = std::move(place); }
    // Whether the store opened: a file store may not (a damaged file that cannot be kept aside).
    bool isOpen() const { return m_store != nullptr; }
    // Writes what the store holds back to its file, when a file store has changes.
    ~KJsApiSettings() override;

    HRESULT setValue(MemberCall& call);
    HRESULT getValue(MemberCall& call);

private:
    // The failure answer of a call without a store, options or key; else fills them in.
    std::optional<HRESULT> refuse(MemberCall& call, ComPtr<IJSONValue>& options, QString& key);

    ComPtr<IJSONValue> m_options;          // the creation argument, kept while the host may read it
    qmr::gate::Place m_place;              // the file's place, until initialize hands it to the file it opens
    std::shared_ptr<class IniFile> m_file; // the page's INI file, shared by every child on it; null for none
    std::unique_ptr<QSettings> m_store;
};
