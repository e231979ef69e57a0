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

section("Account", "the signed-in account, its membership and privileges", [
    ["isLoggedIn()", () => ZuvEvazedazo.Account.isLoggedIn()],
    ["getMemberInfo()", () => ZuvEvazedazo.Account.getMemberInfo()],
    ["Privilege.getMerchandises()", () => ZuvEvazedazo.Account.Privilege.getMerchandises()],
]);

section("AppCenter", "the apps a user collected", [
    ["getCollectAppEntryIds()", () => ZuvEvazedazo.AppCenter.getCollectAppEntryIds()],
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

section("Crypto", "a compact text encoding and MD5 digests", [
    ['c64Encode("abc")', () => ZuvEvazedazo.Crypto.c64Encode("abc")],
    ['c64Encode("ZuvEvazedazo")', () => ZuvEvazedazo.Crypto.c64Encode("ZuvEvazedazo")],
    ['md5Data("abc")', () => ZuvEvazedazo.Crypto.md5Data("abc")],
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

section("SyncFolder", "folder synchronisation with the cloud", [
    ["getUserTypeList()", () => ZuvEvazedazo.SyncFolder.getUserTypeList()],
    ["addNotifyListener(fn)", () => ZuvEvazedazo.SyncFolder.addNotifyListener(() => {})],
]);

section("Payment", "the suite's payment page (the local service writes it to the log)", [
    ['open({csource: "start", plan: "basic"})', () => ZuvEvazedazo.Payment.open({ csource: "start", plan: "basic" })],
]);

section("WebDocsControl", "classification labels of cloud documents", [
    ['notifySetupFinished({group_id: "g", file_id: "f", label: {level: 1}})', () =>
        ZuvEvazedazo.WebDocsControl.notifySetupFinished({ group_id: "g", file_id: "f", label: { level: 1 } })],
]);

// Run -------------------------------------------------------------------------------------

async function main() {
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
