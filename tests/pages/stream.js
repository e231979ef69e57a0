// What the pages that test the stream of answers share, after harness.js: tallies of what the
// callbacks heard, a page that keeps calling in, the objects with events, and a bounded wait.
'use strict';

// Resolves with the promise's value, or with "never heard" when it has not come within `ms`: a
// lost answer then fails its check instead of stalling the page until the host's time-out.
function within(promise, ms = 8000) {
    let timer;
    const late = new Promise((resolve) => {
        timer = setTimeout(() => resolve('never heard'), ms);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// What a family of callbacks heard, in the order heard. `until(n)` resolves once n entries came;
// `settle()` checks, at the page's end, that nothing came after the count each check awaited.
const tallies = [];

class Tally {
    constructor(name) {
        this.name = name;
        this.heard = [];
        this.waiting = [];
        this.expected = null;
        tallies.push(this);
    }

    hear(entry) {
        this.heard.push(entry);
        for (const wait of this.waiting.splice(0))
            if (this.heard.length >= wait.count)
                wait.resolve();
            else
                this.waiting.push(wait);
    }

    until(count) {
        this.expected = count;
        if (this.heard.length >= count)
            return Promise.resolve();
        return new Promise((resolve) => this.waiting.push({count, resolve}));
    }

    // Waits for as many entries as `expected` has, then compares them.
    async expect(name, expected, ms) {
        await within(this.until(expected.length), ms);
        same(name, this.heard, expected);
    }
}

function settle() {
    for (const tally of tallies)
        if (tally.expected !== null)
            same(tally.name + ': nothing heard twice or late', tally.heard.length, tally.expected);
}

// Every object with event members, by name, and the object itself.
const everyObject = ['Event', 'Account', 'Skin', 'CloudDoc', 'CloudAdapter', 'SyncFolder', 'WebDocsControl', 'Privilege'];
const objectOf = (name) => (name === 'Privilege' ? ZuvEvazedazo.Account.Privilege : ZuvEvazedazo[name]);

// Keeps the page calling in, a synchronous call every task, until the returned function is called.
function keepCalling() {
    let going = true;
    let calls = 0;
    const step = () => {
        if (!going)
            return;
        ZuvEvazedazo.Crypto.c64Encode('busy ' + calls++);
        setTimeout(step, 0);
    };
    step();
    return () => {
        going = false;
        return calls;
    };
}

// Events dispatched in a row to this page, between other calls, with more dispatched from inside
// the listeners: heard in the order dispatched, each listener to its end before the next.
function dispatchInARow(name, object) {
    const heard = [];
    object.addEventListener('seq', (i) => {
        heard.push('outer ' + i);
        if (i % 3 === 0)
            object.dispatchEvent('nested', true, i);
        heard.push('after ' + ZuvEvazedazo.Crypto.c64Encode(String(i)).data);
    });
    object.addEventListener('nested', (i) => heard.push('nested ' + i));
    for (let i = 0; i < 6; ++i) {
        object.dispatchEvent('seq', true, i);
        object.getAllEventInfo();
    }
    same(name + ': events on this page in the order dispatched', heard,
         range(6).flatMap((i) => ['outer ' + i, ...(i % 3 === 0 ? ['nested ' + i] : []),
                                  'after ' + ZuvEvazedazo.Crypto.c64Encode(String(i)).data]));
    object.removeEventListener('seq');
    object.removeEventListener('nested');
}

const range = (n, f = (i) => i) => Array.from({length: n}, (_, i) => f(i));
