// The page side of the native objects. The host has this run in every frame before the
// frame's own scripts, with __BRIDGE_CONFIG__ replaced by
// {origin, names, marker, delivery, headless}.
//
// Each frame's script world is one page of the script core. A request travels as a prompt()
// whose text is the marker and whose default value is "VERB TOKEN [JSON]"; the host answers
// in the prompt's result. Messages that come later arrive through the delivery function.
(function () {
    'use strict';
    const config = __BRIDGE_CONFIG__;
    // Only frames of the first page's origin get the objects; an opaque origin reads "null".
    if (self.origin !== config.origin)
        return;

    // Taken now, so that what page scripts later replace changes nothing here.
    const prompt = self.prompt;
    const apply = Reflect.apply;
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    const defineProperty = Object.defineProperty;
    const keys = Object.keys;
    const freeze = Object.freeze;
    const isArray = Array.isArray;
    const isFinite = Number.isFinite;
    const getTime = Date.prototype.getTime;
    const queueMicrotask = self.queueMicrotask;
    const fromBase64 = self.atob;
    const EventTargetClass = EventTarget;
    const EventClass = Event;
    const listen = EventTarget.prototype.addEventListener;
    const fire = EventTarget.prototype.dispatchEvent;

    const maxDepth = 100; // the script core refuses deeper values
    // Values a call's arguments may hold, every level counted: an array or object is walked only
    // when its items fit in what is left, so that a huge or sparse array, or one that holds the
    // same child many times over, is refused before it is walked.
    const mostValues = 1000000;
    const token = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(36)).join('');
    const isTop = self === top;
    let opened = false;
    // The stream from the native side: the last item this frame ran, and the last it told of.
    let ran = 0;
    let acknowledged = 0;
    const ackEvery = 256; // posts alone, with no request between them, are acknowledged in batches

    // The channel carries text; NULs and lone surrogates survive it only escaped, so the JSON
    // goes as pure ASCII.
    const nonAscii = /[\u007f-\uffff]/g;
    const escapeChar = (c) => '\\u' + ('000' + c.charCodeAt(0).toString(16)).slice(-4);

    function exchange(verb, json) {
        const text = json === undefined ? verb + ' ' + token : verb + ' ' + token + ' ' + json;
        const answer = apply(prompt, self, [config.marker, text]);
        if (typeof answer !== 'string')
            throw new Error('the host did not answer');
        return parse(answer);
    }

    function request(message) {
        if (!opened) {
            exchange('frame');
            opened = true;
        }
        message.a = ran;
        message.r = received;
        acknowledged = ran;
        const answer = exchange('call', stringify(message).replace(nonAscii, escapeChar));
        const value = decode(answer.v);
        receive(answer);
        if (typeof answer.e === 'string')
            throw new Error(answer.e);
        return value;
    }

    // A failing callback must not break the call that fired it. Run as an event listener, it
    // is reported as uncaught where it threw, in the page's own script, and the next one runs.
    function invoke(fn, args) {
        const target = new EventTargetClass();
        apply(listen, target, ['call', () => apply(fn, undefined, args)]);
        apply(fire, target, [new EventClass('call')]);
    }

    // Page functions travel as ids: the same function always as the same id, until the native
    // side lets go of it.
    const fnIds = new WeakMap();
    const fns = new Map();
    let nextFnId = 1;

    function fnId(fn) {
        let id = fnIds.get(fn);
        if (id === undefined) {
            id = nextFnId++;
            fnIds.set(fn, id);
            fns.set(id, fn);
        } else {
            keepFunction(id);
        }
        return id;
    }

    // Passed again before its drop ran: the native side turns that drop into an item that does
    // nothing, and does not send again what this frame holds already; the copy waiting here
    // becomes the same.
    function keepFunction(id) {
        for (const entry of pending)
            if (isArray(entry[1]) && entry[1][0] === 'd' && entry[1][1] === id)
                entry[1] = 0;
    }

    function forget(id) {
        const fn = fns.get(id);
        if (fn === undefined)
            return;
        fns.delete(id);
        fnIds.delete(fn);
    }

    // Promises by id; a settlement may come before the promise it settles.
    const promises = new Map();
    const earlySettlements = new Map();

    function promiseFor(id) {
        const known = promises.get(id);
        if (known)
            return known.promise;
        const entry = {};
        entry.promise = new Promise((resolve, reject) => {
            entry.resolve = resolve;
            entry.reject = reject;
        });
        promises.set(id, entry);
        const early = earlySettlements.get(id);
        if (early) {
            earlySettlements.delete(id);
            settle(id, early.fulfilled, early.value);
        }
        return entry.promise;
    }

    function settle(id, fulfilled, value) {
        const entry = promises.get(id);
        if (!entry) {
            earlySettlements.set(id, {fulfilled, value});
            return;
        }
        promises.delete(id);
        if (fulfilled)
            entry.resolve(value);
        else
            entry.reject(new Error(String(value)));
    }

    // Native objects: one script object per id while the page holds it; when the page drops
    // it, the native side is told.
    const objects = new Map(); // id -> WeakRef
    const objectIds = new WeakMap();
    const dropped = [];
    const registry = new FinalizationRegistry((id) => {
        if (objects.get(id)?.deref())
            return; // made again since: that one is still held
        objects.delete(id);
        dropped.push(id);
        if (dropped.length === 1)
            queueMicrotask(releaseDropped);
    });

    function releaseDropped() {
        const ids = dropped.splice(0);
        try {
            request({op: 'release', ids});
        } catch (error) {
            // The page is going: the native side lets go of everything anyway.
        }
    }

    function method(id, member, name) {
        // Named, so that stacks and the console show the member.
        return {
            [name](...args) {
                return request({op: 'call', obj: id, m: member, args: encodeArguments(args)});
            },
        }[name];
    }

    function nativeObject(id, members) {
        const known = objects.get(id)?.deref();
        if (known)
            return known;
        const object = {};
        for (const [name, kind, member] of members) {
            if (kind === 0)
                defineProperty(object, name, {value: method(id, member, name), enumerable: true});
            else
                defineProperty(object, name, {get: () => request({op: 'get', obj: id, m: member}), enumerable: true});
        }
        freeze(object);
        objects.set(id, new WeakRef(object));
        objectIds.set(object, id);
        registry.register(object, id);
        return object;
    }

    // Byte blocks come in the value, or, when large, named by it and taken at once in pieces, by
    // requests outside the stream.
    function bytes(value) {
        if (typeof value.v === 'string') {
            const text = apply(fromBase64, self, [value.v]);
            return copyBytes(new Uint8Array(text.length), 0, text).buffer;
        }
        const out = new Uint8Array(value.size);
        for (let at = 0; at < out.length;) {
            const piece = exchange('call', stringify({op: 'bytes', id: value.id, at}));
            if (typeof piece.v !== 'string' || piece.v.length === 0)
                throw new Error(typeof piece.e === 'string' ? piece.e : 'the bytes did not come');
            const text = apply(fromBase64, self, [piece.v]);
            at = copyBytes(out, at, text).end;
        }
        return out.buffer;
    }

    function copyBytes(out, at, text) {
        for (let i = 0; i < text.length; ++i)
            out[at + i] = text.charCodeAt(i);
        return {buffer: out.buffer, end: at + text.length};
    }

    function encodeArguments(args) {
        const walk = {ancestors: [], left: mostValues};
        return Array.from(args, (arg) => encode(arg, walk));
    }

    // `walk` holds the arrays and objects above `value`, to refuse cycles and depth, and how many
    // more values the arguments may hold.
    function encode(value, walk) {
        const ancestors = walk.ancestors;
        if (ancestors.length > maxDepth)
            throw new TypeError('argument nested more than ' + maxDepth + ' deep');
        if (--walk.left < 0)
            throw new TypeError('arguments holding more than ' + mostValues + ' values cannot be passed');
        switch (typeof value) {
        case 'undefined':
            return {$: 'u'};
        case 'boolean':
        case 'string':
            return value;
        case 'number':
            return isFinite(value) ? value : {$: 'num', v: String(value)};
        case 'function':
            return {$: 'f', id: fnId(value)};
        case 'object':
            break;
        default:
            throw new TypeError('a ' + typeof value + ' cannot be passed');
        }
        if (value === null)
            return null;
        const objectId = objectIds.get(value);
        if (objectId !== undefined)
            return {$: 'n', id: objectId};
        if (value instanceof Date) {
            const msecs = apply(getTime, value, []);
            if (!isFinite(msecs))
                throw new TypeError('an invalid Date cannot be passed');
            return {$: 'd', v: msecs};
        }
        if (ancestors.includes(value))
            throw new TypeError('a cyclic argument cannot be passed');
        const names = isArray(value) ? null : keys(value);
        if ((names ? names.length : value.length) > walk.left)
            throw new TypeError('arguments holding more than ' + mostValues + ' values cannot be passed');
        ancestors.push(value);
        try {
            if (!names)
                return Array.from(value, (item) => encode(item, walk));
            const members = Object.create(null);
            for (const key of names)
                members[key] = encode(value[key], walk);
            return {$: 'o', v: members};
        } finally {
            ancestors.pop();
        }
    }

    function decode(value) {
        if (value === null || typeof value !== 'object')
            return value;
        if (isArray(value))
            return value.map(decode);
        switch (value.$) {
        case 'num':
            return Number(value.v);
        case 'd':
            return new Date(decode(value.v));
        case 'o': {
            const object = {};
            // Defined, not assigned: a key such as "__proto__" stays a key.
            for (const key of keys(value.v)) {
                const member = decode(value.v[key]);
                defineProperty(object, key, {value: member, writable: true, enumerable: true, configurable: true});
            }
            return object;
        }
        case 'f':
            return fns.get(value.id);
        case 'n':
            return nativeObject(value.id, value.m);
        case 'p':
            return promiseFor(value.id);
        case 'b':
            return bytes(value);
        default:
            return undefined;
        }
    }

    // What the native side sends is one numbered stream, carried by two roads: the answers to
    // requests, and posts through the delivery function. Every answer carries, up to a bound, what
    // this frame has not yet received; each request says how far it ran and how far it received.
    // Each number runs once, in order, so that nothing overtakes what was sent before it, and
    // each item runs to its end before the next starts. A request made from inside a callback may receive items that were on
    // their way before it (those below the answer's "f"): they wait until that callback has
    // returned, and the request's own callbacks wait behind them. When nothing earlier waits
    // (drops of functions, which run no script, do not count), a request's own callbacks run
    // before it returns.
    const pending = []; // [number, item], received and not yet run
    let received = 0; // the last number received
    let running = 0; // items running, one inside the other

    function receive(message) {
        const queued = message.q;
        if (!isArray(queued))
            return;
        const first = message.n;
        // A post behind a message that never came: ask for all that is missing first, as long as
        // each answer brings some (an answer carries a bounded part of what waits).
        for (let before = -1; first > received + 1 && received !== before;) {
            before = received;
            request({op: 'ack'});
        }
        for (let i = 0; i < queued.length; ++i) {
            const number = first + i;
            if (number <= received) {
                // Still waiting: the native side may have sent it anew since (a drop that a
                // later pass of its function undid).
                const waiting = pending.length ? pending[number - pending[0][0]] : undefined;
                if (waiting && waiting[0] === number)
                    waiting[1] = queued[i];
                continue;
            }
            received = number;
            pending.push([number, queued[i]]);
        }
        if (running > 0) {
            // Letting go of a function changes nothing a script sees, so a drop next in turn runs
            // at once, even inside an item: the drop of the callback now running holds back
            // nothing that the callback's own calls send.
            while (pending.length && !isCall(pending[0][1])) {
                ran = pending[0][0];
                runItem(pending.shift()[1]);
            }
            // The loop that runs the item now running runs what was sent before this call after it.
            if (pending.length && !(pending[0][0] >= message.f))
                return;
        }
        while (pending.length) {
            const [number, item] = pending.shift();
            ran = number;
            ++running;
            try {
                runItem(item);
            } finally {
                --running;
            }
        }
    }

    // Whether the item runs script of the page: a function call or a settled promise.
    const isCall = (item) => isArray(item) && (item[0] === 'c' || item[0] === 's');

    function runItem(item) {
        if (!isArray(item))
            return;
        switch (item[0]) {
        case 'c': {
            const fn = fns.get(item[1]);
            if (typeof fn === 'function')
                invoke(fn, isArray(item[2]) ? item[2].map(decode) : []);
            break;
        }
        case 's':
            settle(item[1], item[2] === true, item[2] === true ? decode(item[3]) : item[3]);
            break;
        case 'd':
            forget(item[1]);
            break;
        }
    }

    // The host reaches a frame through the main frame: the message goes to the frame whose
    // token it names, found among the frames below (those of another origin are passed through).
    // The host's script hands the main frame the message as a value; a frame below gets it as
    // text and reads it in its own realm, so that its arrays and objects are its own.
    function deliver(to, message) {
        if (to === token) {
            receive(typeof message === 'string' ? parse(message) : message);
            if (ran - acknowledged >= ackEvery)
                request({op: 'ack'});
            return true;
        }
        return deliverBelow(self, to, typeof message === 'string' ? message : stringify(message));
    }

    function deliverBelow(win, to, text) {
        for (let i = 0; i < win.length; ++i) {
            const child = win[i];
            let handler;
            try {
                handler = child[config.delivery];
            } catch (error) {
                // a frame of another origin: look further down
            }
            if (typeof handler === 'function' ? handler(to, text) : deliverBelow(child, to, text))
                return true;
        }
        return false;
    }

    const root = {};
    for (const name of config.names) {
        let bound;
        defineProperty(root, name, {
            enumerable: true,
            get() {
                if (bound === undefined)
                    bound = request({op: 'bind', name});
                return bound;
            },
        });
    }
    freeze(root);
    defineProperty(self, 'ZuvEvazedazo', {value: root});
    // Tells a page whether anybody watches it: run headless, a page closes when it is done.
    defineProperty(self, 'ZuvEvazedazoHost', {value: freeze({headless: config.headless})});
    defineProperty(self, config.delivery, {value: deliver});

    // A new document in the main frame ends the earlier ones of this view.
    if (isTop) {
        exchange('top');
        opened = true;
    }
})();
