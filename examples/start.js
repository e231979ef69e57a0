// The start page: each section shows one object answering a few harmless calls. Every answer is
// also written to the console, so that a headless run prints what the page shows.
"use strict";

const sections = [];

// section("Crypto", "text encodings", [[label, () => call], ...])
function section(name, purpose, calls) {
    sections.push({ name, purpose, calls });
}

function show(value) {
    if (value === undefined)
        return "undefined";
    if (value instanceof ArrayBuffer)
        return `ArrayBuffer(${value.byteLength})`;
    return JSON.stringify(value, (key, v) => (v instanceof ArrayBuffer ? `ArrayBuffer(${v.byteLength})` : v));
}

function isFailure(value) {
    return value && typeof value === "object" && value.success === false;
}

async function runSection({ name, purpose, calls }) {
    const element = document.createElement("section");
    element.innerHTML = `<h2>${name} <small>${purpose}</small></h2><table></table>`;
    document.getElementById("sections").append(element);
    const table = element.querySelector("table");
    let failures = 0;
    for (const [label, action] of calls) {
        const row = table.insertRow();
        row.insertCell().textContent = label;
        row.cells[0].className = "call";
        const cell = row.insertCell();
        let text;
        let bad = false;
        try {
            const answer = await action();
            text = show(answer);
            bad = isFailure(answer);
        } catch (error) {
            text = `${error.name}: ${error.message}`;
            bad = true;
        }
        cell.textContent = text;
        cell.className = bad ? "answer bad" : "answer ok";
        failures += bad ? 1 : 0;
        console.log(`${name}.${label} -> ${text}`);
    }
    return failures;
}

// Objects ---------------------------------------------------------------------------------

// A side panel answers what it is sent on a later turn; the page waits a few seconds at most.
function panelRoundTrip(register, notify, message) {
    return new Promise((resolve) => {
        const registered = register((answer) => resolve(answer));
        const sent = notify(message);
        if (!registered.success || !sent.success)
            resolve({ registered, sent });
        setTimeout(() => resolve({ success: false, msg: "the panel did not answer" }), 5000);
    });
}

section("Account", "the signed-in account, its membership and privileges", [
    ["isLoggedIn()", () => ZuvEvazedazo.Account.isLoggedIn()],
    ["getMemberInfo()", () => ZuvEvazedazo.Account.getMemberInfo()],
    ["Privilege.getMerchandises()", () => ZuvEvazedazo.Account.Privilege.getMerchandises()],
]);

section("AiDocsChat", "objects to and from the document chat panel", [
    ['registerQACallback(fn), qaNotify({type: "ask", data: "hello"})', () => panelRoundTrip(
        (f) => ZuvEvazedazo.AiDocsChat.registerQACallback(f),
        (m) => ZuvEvazedazo.AiDocsChat.qaNotify(m), { type: "ask", data: "hello" })],
]);

section("AppCenter", "the apps a user collected", [
    ["getCollectAppEntryIds()", () => ZuvEvazedazo.AppCenter.getCollectAppEntryIds()],
]);

section("ByteBufferManager", "blocks of shared memory", [
    ["create({size: 16}).getSize()", () => ZuvEvazedazo.ByteBufferManager.create({ size: 16 }).data.getSize()],
    ["create({size: 16}).data()", () => ZuvEvazedazo.ByteBufferManager.create({ size: 16 }).data.data()],
]);

section("CloudAdapter", "requests through the host's cloud adapter", [
    ['commonRequest({uri: "docs/list", params: {page: 1}}, fn)', () => new Promise((resolve) => {
        const answer = ZuvEvazedazo.CloudAdapter.commonRequest({ uri: "docs/list", params: { page: 1 } },
            (result) => resolve({ answer, result }));
    })],
]);

section("CloudDoc", "cloud documents, uploads and the cloud API kit", [
    ['createUploadFileTask({filePath, businessSource: "start"})', () => {
        const file = ZuvEvazedazo.FileSystem.officeData().data + "/start.txt";
        const task = ZuvEvazedazo.CloudDoc.createUploadFileTask({ filePath: file, businessSource: "start" });
        return { success: task.success, members: Object.keys(task.data) };
    }],
    ["Ombrelapi", () => ({ members: Object.keys(ZuvEvazedazo.CloudDoc.Ombrelapi) })],
    ["openCloudFolder(\"\")", () => ZuvEvazedazo.CloudDoc.openCloudFolder("").then(
        () => "opened", (error) => ({ refused: String(error && error.message !== undefined ? error.message : error) }))],
    ["its members", () => Object.keys(ZuvEvazedazo.CloudDoc)],
]);

section("ConfigCenter", "the key-value store, a scope for each user", [
    ['setValue({key: "startpage.shown", value: true})', () =>
        ZuvEvazedazo.ConfigCenter.setValue({ key: "startpage.shown", value: true })],
    ['value({key: "startpage.shown", defaultValue: false})', () =>
        ZuvEvazedazo.ConfigCenter.value({ key: "startpage.shown", defaultValue: false })],
]);

section("Crypto", "a compact text encoding and MD5 digests", [
    ['c64Encode("abc")', () => ZuvEvazedazo.Crypto.c64Encode("abc")],
    ['c64Encode("ZuvEvazedazo")', () => ZuvEvazedazo.Crypto.c64Encode("ZuvEvazedazo")],
    ['md5Data("abc")', () => ZuvEvazedazo.Crypto.md5Data("abc")],
]);

section("DispatchManager", "COM automation objects", [
    ['create("Sample.Dictionary"), Add("a", 1), Count', () => {
        const dict = ZuvEvazedazo.DispatchManager.create("Sample.Dictionary").data;
        dict.invoke2({ MethodName: "Add", Param1: "a", Param2: 1 });
        return dict.getPropertyByName({ PropertyName: "Count" });
    }],
]);

section("Event", "events between pages", [
    ['addEventListener, dispatchEvent("hello", true, 1, "a")', () => {
        const heard = [];
        const listener = (...args) => heard.push(args);
        ZuvEvazedazo.Event.addEventListener("hello", listener);
        ZuvEvazedazo.Event.dispatchEvent("hello", true, 1, "a");
        ZuvEvazedazo.Event.removeEventListener("hello", listener);
        ZuvEvazedazo.Event.dispatchEvent("hello", true, 2, "b");
        return { heard };
    }],
    ["getAllEventInfo()", () => ZuvEvazedazo.Event.getAllEventInfo()],
]);

section("FileSystem", "local files and folders", [
    ["tempPath()", () => ZuvEvazedazo.FileSystem.tempPath()],
    ["officeData()", () => ZuvEvazedazo.FileSystem.officeData()],
    ["exists(officeData)", () => ZuvEvazedazo.FileSystem.exists(ZuvEvazedazo.FileSystem.officeData().data)],
    ['mkpath(officeData + "/start"), remove it', () => {
        const folder = ZuvEvazedazo.FileSystem.officeData().data + "/start";
        const made = ZuvEvazedazo.FileSystem.mkpath(folder);
        return { made, removed: ZuvEvazedazo.FileSystem.remove(folder) };
    }],
    ['mkpath("/etc/x")', () => ({ refused: !ZuvEvazedazo.FileSystem.mkpath("/etc/x").success })],
]);

section("KContract", "objects to and from the contract panel", [
    ['registerCallback(fn), panelNotify({action: "open", viewId: this view})', () => panelRoundTrip(
        (f) => ZuvEvazedazo.KContract.registerCallback(f),
        (m) => ZuvEvazedazo.KContract.panelNotify(m),
        { action: "open", viewId: ZuvEvazedazo.Webview.getID().data })],
]);

section("KDcSdk", "usage events, kept in the profile", [
    ['postEvent({eventName: "startpage.shown", ...})', () => ZuvEvazedazo.KDcSdk.postEvent({
        eventName: "startpage.shown", pb: 1, postContent: { sections: sections.length },
    })],
]);

section("Log", "lines in the host's log", [
    ['logInfo({moduleName: "startpage", logStr: "shown"})', () => ZuvEvazedazo.Log.logInfo({
        moduleName: "startpage", logStr: "shown",
    })],
]);

section("Network", "HTTP requests and downloads", [
    ["isConnected()", () => ZuvEvazedazo.Network.isConnected()],
    ["genarateRequestId()", () => ZuvEvazedazo.Network.genarateRequestId()],
    ["fetch({url: this page}), its size", async () => {
        const answer = await ZuvEvazedazo.Network.fetch({ url: location.href });
        return { success: answer.success, bytes: answer.data.length };
    }],
]);

section("Orvoffice", "the installed suite and the machine", [
    ["getOrvVersion()", () => ZuvEvazedazo.Orvoffice.getOrvVersion()],
    ["getComputerName()", () => ZuvEvazedazo.Orvoffice.getComputerName()],
    ["getCurrentOrvDpi()", () => ZuvEvazedazo.Orvoffice.getCurrentOrvDpi()],
]);

section("Payment", "the suite's payment page (the local service writes it to the log)", [
    ['open({csource: "start", plan: "basic"})', () => ZuvEvazedazo.Payment.open({ csource: "start", plan: "basic" })],
]);

section("PluginManager", "the host's plug-ins", [
    ['getPlugin("sample").getProp("version")', () => ZuvEvazedazo.PluginManager.getPlugin("sample").data.getProp("version")],
    ['getPlugin("sample").load({}, step)', () => new Promise((resolve) => {
        const steps = [];
        ZuvEvazedazo.PluginManager.getPlugin("sample").data.load({ option: 1 }, (step) => {
            steps.push(step.step);
            if (step.step !== "Progress")
                resolve({ steps });
        });
    })],
]);

section("Product", "product strings, configuration values and the language", [
    ["language({})", () => ZuvEvazedazo.Product.language({})],
    ["getAppVersionInfo()", () => ZuvEvazedazo.Product.getAppVersionInfo()],
]);

section("Profile", "how this page was loaded", [
    ["getBrowserTraceId()", () => ZuvEvazedazo.Profile.getBrowserTraceId()],
    ["getProfileInfo()", () => ZuvEvazedazo.Profile.getProfileInfo()],
]);

section("SettingsManager", "a page's own settings store", [
    ['settings({format: 0}).getValue({key: "startpage/theme", defaultValue: "light"})', () =>
        ZuvEvazedazo.SettingsManager.settings({ format: 0 }).data.getValue({ key: "startpage/theme", defaultValue: "light" })],
]);

section("Skin", "the skin's name, colours, file-type icons and icon paths", [
    ["getCurrentSkinName()", () => ZuvEvazedazo.Skin.getCurrentSkinName()],
    ['getSkinColorConfig({config: {StartPage: {accent: "#000"}}})', () => ZuvEvazedazo.Skin.getSkinColorConfig({
        config: { StartPage: { accent: "#000" } },
    })],
    ['getFileTypeIconInfo({fileIdentify: ["docx", "pdf"]})', () => ZuvEvazedazo.Skin.getFileTypeIconInfo({
        fileIdentify: ["docx", "pdf"],
    })],
    ['getSkinIconPathInfo({icons: [{name: "filetype_pdf", ...}]})', () => {
        const answer = ZuvEvazedazo.Skin.getSkinIconPathInfo({
            icons: [{ name: "filetype_writer", width: "24", height: "24" },
                    { name: "filetype_pdf", width: "24", height: "24" }],
            themeArea: "defaultThemeArea",
        });
        document.getElementById("icons").innerHTML =
            (answer.data || []).map((icon) => `<img alt="${icon.name}" src="${icon.path}" width="24" height="24">`)
                .join("");
        return answer;
    }],
]);

section("StratelConfig", "remote switches and configuration data", [
    ['getAuthSwitch({configKey: "startpage"})', () => ZuvEvazedazo.StratelConfig.getAuthSwitch({ configKey: "startpage" })],
]);

section("SyncFolder", "folder synchronisation with the cloud", [
    ["getUserTypeList()", () => ZuvEvazedazo.SyncFolder.getUserTypeList()],
    ["addNotifyListener(fn)", () => ZuvEvazedazo.SyncFolder.addNotifyListener(() => {})],
]);

section("TasteNewPage", "the try-new-features guides", [
    ['notifyClientTasteNewEntryGuidePopup({source: "start page"})', () =>
        ZuvEvazedazo.TasteNewPage.notifyClientTasteNewEntryGuidePopup({ source: "start page" })],
]);

section("Tessaly", "remote feature configuration", [
    ["getData({childId: 1})", () => ZuvEvazedazo.Tessaly.getData({ childId: 1 })],
    ['translateContext({placeholder: "welcome", defaultText: "Welcome"})', () =>
        ZuvEvazedazo.Tessaly.translateContext({ placeholder: "welcome", defaultText: "Welcome" })],
]);

section("Tools", "the desktop and the suite", [
    ["getIntranetType()", () => ZuvEvazedazo.Tools.getIntranetType()],
]);

section("Utils", "desktop utilities", [
    ["getPrimaryScreenGeometry()", () => ZuvEvazedazo.Utils.getPrimaryScreenGeometry()],
    ['setTextToClipboard("hello"), getClipboardText()', () => {
        ZuvEvazedazo.Utils.setTextToClipboard("hello");
        return ZuvEvazedazo.Utils.getClipboardText();
    }],
    ['inBlacvOvirivuvDir("")', () => ZuvEvazedazo.Utils.inBlacvOvirivuvDir("")],
]);

section("WebDocsControl", "classification labels of cloud documents", [
    ['notifySetupFinished({group_id: "g", file_id: "f", label: {level: 1}})', () =>
        ZuvEvazedazo.WebDocsControl.notifySetupFinished({ group_id: "g", file_id: "f", label: { level: 1 } })],
]);

section("Webview", "this page's own view and window", [
    ["getID()", () => ZuvEvazedazo.Webview.getID()],
    ["getSize()", () => ZuvEvazedazo.Webview.getSize()],
    ["isMaximize()", () => ZuvEvazedazo.Webview.isMaximize()],
]);

section("WebviewMgr", "views that pages open", [
    ["getWebview().getID()", () => ZuvEvazedazo.WebviewMgr.getWebview().data.getID()],
    ["getWebview(id).isMinimize()", () =>
        ZuvEvazedazo.WebviewMgr.getWebview(ZuvEvazedazo.Webview.getID().data).data.isMinimize()],
]);

// The skin ---------------------------------------------------------------------------------

// The page draws itself in the skin's colours, and again whenever the skin changes.
const skinColors = {
    background: "--bg", card: "--card", text: "--text", muted: "--muted", accent: "--accent", line: "--line",
};

function applySkin() {
    const defaults = {};
    for (const [key, variable] of Object.entries(skinColors))
        defaults[key] = getComputedStyle(document.documentElement).getPropertyValue(variable).trim() || "#000000";
    const answer = ZuvEvazedazo.Skin.getSkinColorConfig({ config: { StartPage: defaults } });
    if (!answer.success)
        return;
    for (const [key, variable] of Object.entries(skinColors))
        document.documentElement.style.setProperty(variable, answer.data.StartPage[key]);
    const name = ZuvEvazedazo.Skin.getCurrentSkinName().data;
    document.getElementById("skin").textContent = name;
    for (const button of document.querySelectorAll("#skins button"))
        button.classList.toggle("current", button.dataset.skin === name);
    console.log(`skin: ${name}`);
}

function setUpSkins() {
    for (const button of document.querySelectorAll("#skins button"))
        button.addEventListener("click", () => ZuvEvazedazo.Skin.switchSkin(button.dataset.skin));
    ZuvEvazedazo.Skin.addSkinChangeListener(applySkin);
    applySkin();
}

// Run -------------------------------------------------------------------------------------

async function main() {
    setUpSkins();
    const names = Object.keys(ZuvEvazedazo);
    document.getElementById("objects").innerHTML = names.map((n) => `<span>${n}</span>`).join("");
    console.log(`objects: ${names.join(", ")}`);
    let failures = 0;
    for (const s of sections)
        failures += await runSection(s);
    const summary = `${sections.length} objects shown, ${failures} unexpected answers`;
    document.getElementById("summary").textContent = summary;
    console.log(summary);
    if (window.ZuvEvazedazoHost && ZuvEvazedazoHost.headless)
        window.close();
}

main();
