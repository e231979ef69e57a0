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
    // The engine's collector, which the host exposes under this name for the bridge alone. The engine
    // makes the name a global that cannot be deleted: no page script sees the function behind it.
    // Engine flags given to the host may expose it as `gc` instead, for the page as well.
    const collector = globalThis.__dorodazCollect || globalThis.gc;
    if (globalThis.__dorodazCollect !== undefined)
        Object.defineProperty(globalThis, '__dorodazCollect', {value: undefined, writable: false});
    // Only frames of the first page's origin get the objects; an opaque origin reads "null".
    if (self.origin !== config.origin)
        return;

    // Everything the bridge uses later is taken now, before any page script runs, so that nothing a
    // page defines or replaces afterwards (a global such as `length`, a prototype's method, JSON)
    // changes what it does. Methods are applied to their object, never looked up on it.
    const global = globalThis;
    const {Error, TypeError, ErrorEvent, console, Map, WeakMap, WeakRef, FinalizationRegistry, Promise, Date, Uint8Array} = global;
    const prompt = global.prompt;
    const apply = Reflect.apply;
    const uncurry = (fn) => (target, ...args) => apply(fn, target, args);
    const getterOf = (proto, name) => uncurry(Object.getOwnPropertyDescriptor(proto, name).get);
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    const defineProperty = Object.defineProperty;
    const keys = Object.keys;
    const freeze = Object.freeze;
    const create = Object.create;
    const hasOwn = uncurry(Object.prototype.hasOwnProperty);
    const isArray = Array.isArray;
    const arrayFrom = Array.from;
    const push = uncurry(Array.prototype.push);
    const pop = uncurry(Array.prototype.pop);
    const shift = uncurry(Array.prototype.shift);
    const unshift = uncurry(Array.prototype.unshift);
    const splice = uncurry(Array.prototype.splice);
    const includes = uncurry(Array.prototype.includes);
    const slice = uncurry(String.prototype.slice);
    const charCodeAt = uncurry(String.prototype.charCodeAt);
    const numberText = uncurry(Number.prototype.toString);
    const regExpReplace = uncurry(RegExp.prototype[Symbol.replace]);
    const regExpExec = RegExp.prototype.exec;
    const mapGet = uncurry(Map.prototype.get);
    const mapSet = uncurry(Map.prototype.set);
    const mapDelete = uncurry(Map.prototype.delete);
    const weakGet = uncurry(WeakMap.prototype.get);
    const weakSet = uncurry(WeakMap.prototype.set);
    const weakDelete = uncurry(WeakMap.prototype.delete);
    const deref = uncurry(WeakRef.prototype.deref);
    const register = uncurry(FinalizationRegistry.prototype.register);
    const getTime = Date.prototype.getTime;
    const bufferOf = getterOf(Object.getPrototypeOf(Uint8Array.prototype), 'buffer');
    const isFinite = Number.isFinite;
    const toNumber = Number;
    const toText = String;
    const atob = global.atob;
    const queueMicrotask = global.queueMicrotask;
    const setTimeout = global.setTimeout;
    const navigator = global.navigator;
    const sendBeacon = navigator.sendBeacon;
    const encodeURIComponent = global.encodeURIComponent;
    const listen = uncurry(EventTarget.prototype.addEventListener);
    const fire = uncurry(EventTarget.prototype.dispatchEvent);
    const stopEvent = uncurry(Event.prototype.stopImmediatePropagation);
    const consoleError = console.error;
    const messageData = getterOf(MessageEvent.prototype, 'data');
    const messageOrigin = getterOf(MessageEvent.prototype, 'origin');
    // The value of an object's own key: what an answer lacks is never read from a prototype.
    const own = (object, key) => (hasOwn(object, key) ? object[key] : undefined);

    const maxDepth = 100; // the script core refuses deeper values
    // Values a call's arguments may hold, every level counted: an array or object is walked only
    // when its items fit in what is left, so that a huge or sparse array, or one that holds the
    // same child many times over, is refused before it is walked.
    const mostValues = 1000000;
    const token = arrayFrom(crypto.getRandomValues(new Uint32Array(4)), (n) => numberText(n, 36)).join('');
    const isTop = global === top;
    // The stream from the native side: the last item this frame ran, and the last it told of.
    let ran = 0;
    let acknowledged = 0;
    const ackEvery = 256; // posts alone, with no request between them, are acknowledged in batches

    // The channel carries text; NULs and lone surrogates survive it only escaped, so the JSON
    // goes as pure ASCII.
    // Its own exec and flags, so that the replacement reads none of RegExp.prototype's.
    const nonAscii = /[\u007f-\uffff]/g;
    defineProperty(nonAscii, 'exec', {value: regExpExec});
    defineProperty(nonAscii, 'global', {value: true});
    defineProperty(nonAscii, 'unicode', {value: false});
    const escapeChar = (c) => '\\u' + slice('000' + numberText(charCodeAt(c, 0), 16), -4);

    // The browser blocks prompt() while a page leaves: in beforeunload, then from pagehide on. From
    // pagehide the bridge does not ask at all; a prompt blocked while beforeunload is dispatched
    // is sent again the leaving way, since a page that set its location may go on calling in the
    // same task, when prompts work again. The host keeps the browser's notice of a blocked prompt,
    // which holds the marker, out of what it prints. Its own listeners come first.
    let leaving = false; // since pagehide or unload, until pageshow
    let dismissing = false; // beforeunload was dispatched in this task
    listen(global, 'beforeunload', () => {
        dismissing = true;
        setTimeout(() => {
            dismissing = false;
        });
    }, true);
    listen(global, 'pagehide', () => {
        leaving = true;
    }, true);
    listen(global, 'unload', () => {
        leaving = true;
    }, true);
    listen(global, 'pageshow', () => {
        leaving = false;
    }, true);

    // The host's answer, parsed; undefined when none came (the browser keeps this frame from
    // prompting).
    function exchange(verb, json) {
        const text = json === undefined ? verb + ' ' + token : verb + ' ' + token + ' ' + json;
        const answer = apply(prompt, global, [config.marker, text]);
        return typeof answer === 'string' ? parse(answer) : undefined;
    }

    function request(message) {
        defineProperty(message, 'a', {value: ran, enumerable: true});
        defineProperty(message, 'r', {value: received, enumerable: true});
        acknowledged = ran;
        const json = regExpReplace(nonAscii, stringify(message), escapeChar);
        // The answer's items must find room on the stack to run; a page at its own limit gets the
        // RangeError here, before anything is sent, and nothing is lost.
        headroom(answerDepth);
        if (leaving)
            return sendLeaving(message.op, json);
        const answer = exchange('call', json);
        if (answer === undefined) {
            if (dismissing)
                return sendLeaving(message.op, json);
            throw new Error('the host did not answer');
        }
        const value = decode(own(answer, 'v'));
        if (own(answer, 'g') === 1)
            collect();
        receive(answer);
        const error = own(answer, 'e');
        if (typeof error === 'string')
            throw new Error(error);
        return value;
    }

    // While the page leaves, a call of a member goes as a beacon, which the browser still sends:
    // the host runs it, and the page does not wait for its answer.
    function sendLeaving(op, json) {
        // What the page ran is told by its next request, if it stays; a page that goes owes nothing.
        if (op === 'ack')
            return undefined;
        if (op !== 'call' && op !== 'release')
            throw new Error('the page is leaving: only members of objects it holds can be called');
        if (!apply(sendBeacon, navigator, [config.leaving + token + '?' + encodeURIComponent(json)]))
            throw new Error('the page is leaving: the call is too large to send');
        return undefined;
    }

    // Frames as deep as decoding an answer's deepest value and running its items take.
    const answerDepth = maxDepth + 16;
    function headroom(depth) {
        return depth > 0 ? headroom(depth - 1) + 1 : 0;
    }

    // A callback is called directly, so that a callback that calls in, and so on, costs the page
    // a few frames of its stack a level and reaches the depth its own script allows. A failing
    // one must not break the call that fired it: its error goes to the page's error listeners,
    // and unless one of them takes it, it is reported as uncaught; then the next item runs.
    function invoke(fn, args) {
        try {
            apply(fn, undefined, args);
        } catch (error) {
            report(error);
        }
    }

    function report(error) {
        try {
            const message = 'Uncaught ' + describe(error);
            if (fire(global, new ErrorEvent('error', {error, message, cancelable: true})))
                apply(consoleError, console, [message]);
        } catch (failure) {
            // No room left on the stack to report it here: it is reported once the stack has unwound.
            queueMicrotask(() => report(error));
        }
    }

    // A thrown value as the console shows it: an error with the stack where it was made.
    function describe(error) {
        try {
            const stack = error instanceof Error ? error.stack : undefined;
            return typeof stack === 'string' ? stack : toText(error);
        } catch (failure) {
            return 'exception';
        }
    }

    // Page functions travel as ids: the same function always as the same id, until the native
    // side lets go of it.
    const fnIds = new WeakMap();
    const fns = new Map();
    let nextFnId = 1;

    function fnId(fn) {
        let id = weakGet(fnIds, fn);
        if (id === undefined) {
            id = nextFnId++;
            weakSet(fnIds, fn, id);
            mapSet(fns, id, fn);
        } else {
            keepFunction(id);
        }
        return id;
    }

    // Passed again before its drop ran: the copy of the drop waiting here does nothing.
    function keepFunction(id) {
        for (let i = 0; i < pending.length; ++i) {
            const entry = pending[i];
            if (isArray(entry[1]) && entry[1][0] === 'd' && entry[1][1] === id)
                entry[1] = 0;
        }
    }

    function forget(id) {
        const fn = mapGet(fns, id);
        if (fn === undefined)
            return;
        mapDelete(fns, id);
        weakDelete(fnIds, fn);
    }

    // Promises by id; a settlement may come before the promise it settles.
    const promises = new Map();
    const earlySettlements = new Map();

    function promiseFor(id) {
        const known = mapGet(promises, id);
        if (known)
            return known.promise;
        // Its keys are its own from the start, so that no setter of a prototype takes them.
        const entry = {promise: undefined, resolve: undefined, reject: undefined};
        entry.promise = new Promise((resolve, reject) => {
            entry.resolve = resolve;
            entry.reject = reject;
        });
        mapSet(promises, id, entry);
        const early = mapGet(earlySettlements, id);
        if (early) {
            mapDelete(earlySettlements, id);
            settle(id, early.fulfilled, early.value);
        }
        return entry.promise;
    }

    function settle(id, fulfilled, value) {
        const entry = mapGet(promises, id);
        if (!entry) {
            mapSet(earlySettlements, id, {fulfilled, value});
            return;
        }
        mapDelete(promises, id);
        if (fulfilled)
            entry.resolve(value);
        else
            entry.reject(new Error(toText(value)));
    }

    // Native objects: one script object per id while the page holds it; when the page drops
    // it, the native side is told.
    const objects = new Map(); // id -> WeakRef
    const objectIds = new WeakMap();
    const dropped = [];
    const registry = new FinalizationRegistry((id) => {
        if (held(id))
            return; // made again since: that one is still held
        mapDelete(objects, id);
        push(dropped, id);
        if (dropped.length === 1)
            queueMicrotask(releaseDropped);
    });

    function releaseDropped() {
        const ids = splice(dropped, 0);
        try {
            request({op: 'release', ids});
        } catch (error) {
            // The page is going: the native side lets go of everything anyway.
        }
    }

    // Asked by the native side when a budget is full, which may be of objects the page has dropped:
    // their drops run after this task and are told with the next request. Once a task, since a
    // second collection before they have run frees nothing more (nor do objects made in this task).
    let collected = false;
    function collect() {
        if (typeof collector !== 'function' || collected)
            return;
        collected = true;
        apply(collector, undefined, []);
        setTimeout(() => {
            collected = false;
        });
    }

    function method(id, member, name) {
        // Named, so that stacks and the console show the member.
        return {
            [name](...args) {
                return request({op: 'call', obj: id, m: member, args: encodeArguments(args)});
            },
        }[name];
    }

    // The object of this id, while the page holds it.
    function held(id) {
        const ref = mapGet(objects, id);
        return ref === undefined ? undefined : deref(ref);
    }

    function nativeObject(id, members) {
        const known = held(id);
        if (known)
            return known;
        const object = {};
        for (let i = 0; i < members.length; ++i) {
            const name = members[i][0];
            const kind = members[i][1];
            const member = members[i][2];
            if (kind === 0)
                defineProperty(object, name, {value: method(id, member, name), enumerable: true});
            else
                defineProperty(object, name, {get: () => request({op: 'get', obj: id, m: member}), enumerable: true});
        }
        freeze(object);
        mapSet(objects, id, new WeakRef(object));
        weakSet(objectIds, object, id);
        register(registry, object, id);
        return object;
    }

    // Byte blocks come in the value, or, when large, named by it and taken at once in pieces, by
    // requests outside the stream.
    function bytes(value) {
        if (typeof value.v === 'string') {
            const text = atob(value.v);
            const out = new Uint8Array(text.length);
            copyBytes(out, 0, text);
            return bufferOf(out);
        }
        const out = new Uint8Array(value.size);
        for (let at = 0; at < out.length;) {
            const piece = exchange('call', stringify({op: 'bytes', id: value.id, at}));
            const text = piece === undefined ? undefined : own(piece, 'v');
            if (typeof text !== 'string' || text.length === 0) {
                const error = piece === undefined ? undefined : own(piece, 'e');
                throw new Error(typeof error === 'string' ? error : 'the bytes did not come');
            }
            at = copyBytes(out, at, atob(text));
        }
        return bufferOf(out);
    }

    // Writes the bytes of a Base64-decoded text into `out` from `at`; answers where they end.
    function copyBytes(out, at, text) {
        for (let i = 0; i < text.length; ++i)
            out[at + i] = charCodeAt(text, i);
        return at + text.length;
    }

    function encodeArguments(args) {
        const walk = {ancestors: [], left: mostValues};
        const encoded = [];
        for (let i = 0; i < args.length; ++i)
            encoded[i] = encode(args[i], walk);
        return encoded;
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
            return isFinite(value) ? value : {$: 'num', v: toText(value)};
        case 'function':
            return {$: 'f', id: fnId(value)};
        case 'object':
            break;
        default:
            throw new TypeError('a ' + typeof value + ' cannot be passed');
        }
        if (value === null)
            return null;
        const objectId = weakGet(objectIds, value);
        if (objectId !== undefined)
            return {$: 'n', id: objectId};
        if (value instanceof Date) {
            const msecs = apply(getTime, value, []);
            if (!isFinite(msecs))
                throw new TypeError('an invalid Date cannot be passed');
            return {$: 'd', v: msecs};
        }
        if (includes(ancestors, value))
            throw new TypeError('a cyclic argument cannot be passed');
        const names = isArray(value) ? null : keys(value);
        if ((names ? names.length : value.length) > walk.left)
            throw new TypeError('arguments holding more than ' + mostValues + ' values cannot be passed');
        push(ancestors, value);
        try {
            if (!names) {
                const items = [];
                for (let i = 0; i < value.length; ++i)
                    items[i] = encode(value[i], walk);
                return items;
            }
            const members = create(null);
            for (let i = 0; i < names.length; ++i)
                members[names[i]] = encode(value[names[i]], walk);
            return {$: 'o', v: members};
        } finally {
            pop(ancestors);
        }
    }

    function decode(value) {
        if (value === null || typeof value !== 'object')
            return value;
        if (isArray(value)) {
            const items = [];
            for (let i = 0; i < value.length; ++i)
                items[i] = decode(value[i]);
            return items;
        }
        switch (value.$) {
        case 'num':
            return toNumber(value.v);
        case 'd':
            return new Date(decode(value.v));
        case 'o': {
            const object = {};
            // Defined, not assigned: a key such as "__proto__" stays a key.
            const names = keys(value.v);
            for (let i = 0; i < names.length; ++i) {
                const key = names[i];
                const member = decode(value.v[key]);
                defineProperty(object, key, {value: member, writable: true, enumerable: true, configurable: true});
            }
            return object;
        }
        case 'f':
            return mapGet(fns, value.id);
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

    // The stream from the native side, as docs/architecture.md states it ("What the native side
    // sends a page"): each number runs once, in order, each item to its end before the next.
    const pending = []; // [number, item], received and not yet run
    let received = 0; // the last number received
    let running = 0; // items running, one inside the other

    function receive(message) {
        const queued = own(message, 'q');
        if (!isArray(queued))
            return;
        const first = own(message, 'n');
        // A post behind a message that never came: ask for all that is missing first, as long as
        // each answer brings some (an answer carries a bounded part of what waits).
        for (let before = -1; first > received + 1 && received !== before;) {
            before = received;
            request({op: 'ack'});
        }
        for (let i = 0; i < queued.length; ++i) {
            const number = first + i;
            // A call written ["c", id, 1] has the arguments of the item before it in this message.
            const item = queued[i];
            if (isArray(item) && item[0] === 'c' && item[2] === 1 && i > 0 && isArray(queued[i - 1]))
                item[2] = queued[i - 1][2];
            if (number <= received) {
                // Still waiting: the native side may have sent it anew since (a drop that a
                // later pass of its function undid).
                const waiting = pending.length ? pending[number - pending[0][0]] : undefined;
                if (waiting && waiting[0] === number)
                    waiting[1] = queued[i];
                continue;
            }
            received = number;
            push(pending, [number, queued[i]]);
        }
        if (running > 0) {
            // Letting go of a function changes nothing a script sees, so a drop next in turn runs
            // at once, even inside an item: the drop of the callback now running holds back
            // nothing that the callback's own calls send.
            while (pending.length && !isCall(pending[0][1])) {
                ran = pending[0][0];
                runItem(shift(pending)[1]);
            }
            // The loop that runs the item now running runs what was sent before this call after it.
            if (pending.length && !(pending[0][0] >= own(message, 'f')))
                return;
        }
        while (pending.length) {
            const entry = shift(pending);
            ran = entry[0];
            ++running;
            try {
                runItem(entry[1]);
            } catch (error) {
                // No room left on the stack to start it: it waits for the loop below this one, once
                // the page's own call has thrown the RangeError.
                unshift(pending, entry);
                ran = entry[0] - 1;
                throw error;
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
            const fn = mapGet(fns, item[1]);
            if (typeof fn === 'function')
                invoke(fn, isArray(item[2]) ? decode(item[2]) : []);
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
    // token it names, found among the frames below. The host's script hands the main frame the
    // message as a value; a frame below gets it as text and reads it in its own realm, so that its
    // arrays and objects are its own. Answers true when the frame was found, false when no frame
    // has the token, and undefined when it may be one that only a post reaches.
    function deliver(to, message) {
        if (to === token) {
            const value = typeof message === 'string' ? parse(message) : message;
            receive(value);
            // "k": much waits for this frame, so what it ran is told at once.
            if (ran - acknowledged >= ackEvery || (ran > acknowledged && own(value, 'k') === 1))
                request({op: 'ack'});
            return true;
        }
        return deliverBelow(global, to, typeof message === 'string' ? message : stringify(message));
    }

    // A window's frames are found by index, which no page can shadow as it can `length` or
    // `frames`. A frame out of reach (of another origin, or of this one with document.domain set
    // on one side only) is looked into for frames below it, and is posted the message, which the
    // browser hands on only to a document of this origin.
    const posts = /^https?:/.test(config.origin);
    function deliverBelow(win, to, text) {
        let maybe = false;
        for (let i = 0; ; ++i) {
            let child;
            try {
                child = win[i];
            } catch (error) {
                // past the last frame of a window out of reach
            }
            if (child === undefined)
                return maybe ? undefined : false;
            let handler;
            try {
                handler = child[config.delivery];
            } catch (error) {
                if (posts) {
                    child.postMessage([config.delivery, to, text], config.origin);
                    maybe = true;
                }
            }
            const found = typeof handler === 'function' ? handler(to, text) : deliverBelow(child, to, text);
            if (found)
                return true;
            if (found === undefined)
                maybe = true;
        }
    }

    // The frame's realm opens now; a new document in the main frame ends the earlier ones of this
    // view. A frame the host does not answer gets no objects: one inside a page of another origin,
    // or one the browser keeps from prompting (sandboxed without "allow-modals").
    if (exchange(isTop ? 'top' : 'frame') === undefined)
        return;

    const root = {};
    for (let i = 0; i < config.names.length; ++i) {
        const name = config.names[i];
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
    defineProperty(global, 'ZuvEvazedazo', {value: root});
    // Tells a page whether anybody watches it: run headless, a page closes when it is done.
    defineProperty(global, 'ZuvEvazedazoHost', {value: freeze({headless: config.headless})});
    defineProperty(global, config.delivery, {value: deliver});
    // A post of the main frame's bridge, for this frame or one below it.
    listen(global, 'message', (event) => {
        const data = messageData(event);
        if (!isArray(data) || data[0] !== config.delivery || messageOrigin(event) !== config.origin)
            return;
        stopEvent(event);
        deliver(data[1], data[2]);
    }, true);
})();
