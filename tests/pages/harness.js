// What every test page shares: checks that print a line each, and an end that closes the page
// when all held. A failed check ends in an uncaught error, so the host exits with status 1.
'use strict';

const failures = [];

function check(name, ok, detail) {
    console.log((ok ? 'ok ' : 'FAIL ') + name + (ok || detail === undefined ? '' : ': ' + detail));
    if (!ok)
        failures.push(name);
}

// A value as text, objects with their keys sorted: the order of an object's keys is no part
// of what the native side promises.
function show(value) {
    if (value === undefined)
        return 'undefined';
    if (typeof value === 'number')
        return Object.is(value, -0) ? '-0' : String(value);
    if (value instanceof Date)
        return 'Date(' + value.getTime() + ')';
    if (Array.isArray(value))
        return '[' + Array.from(value, show).join(',') + ']';
    if (value && typeof value === 'object')
        return '{' + Object.keys(value).sort().map((key) => JSON.stringify(key) + ':' + show(value[key])).join(',') +
            '}';
    return JSON.stringify(value);
}

function same(name, actual, expected) {
    const a = show(actual);
    const e = show(expected);
    check(name, a === e, 'got ' + a + ', want ' + e);
}

function throws(name, action, type, pattern) {
    try {
        action();
        check(name, false, 'nothing was thrown');
    } catch (error) {
        const right = error instanceof type && (!pattern || pattern.test(error.message));
        check(name, right, 'threw ' + error);
    }
}

// Waits, on later tasks and for `ms` at most, until `condition` (which may answer a promise)
// holds; answers whether it did.
async function eventually(condition, ms = 5000) {
    const end = Date.now() + ms;
    while (!(await condition())) {
        if (Date.now() >= end)
            return false;
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
    return true;
}

// Starts Network.download with `options` and resolves with every event it heard once it ended or
// failed; `onEvent(event, started)` may act on each (`started` is the call's answer, set once the
// call returned: the start is heard within it). A refused start resolves with that answer alone.
function downloaded(options, onEvent = () => {}) {
    return new Promise((resolve) => {
        const events = [];
        let started = null;
        started = ZuvEvazedazo.Network.download(options, (event) => {
            events.push(event);
            onEvent(event, started);
            if (event.downloadStep === 'download.end' || event.downloadStep === 'download.error')
                resolve(events);
        });
        if (!started.success)
            resolve([started]);
    });
}

// For a page that goes on to another: stops here when a check failed.
function proceed(action) {
    if (failures.length)
        throw new Error('failed: ' + failures.join(', '));
    action();
}

// Runs the (async) test body, then closes the page if every check held.
function run(body) {
    Promise.resolve()
        .then(body)
        .then(() => {
            if (failures.length)
                throw new Error('failed: ' + failures.join(', '));
            console.log('all passed');
            window.close();
        });
}
