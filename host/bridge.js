// The page side of the native objects. The host has this run in every frame before the
// frame's own scripts. It holds no secret of the host: a frame asks for the bridge's
// configuration with a prompt, and the host answers it only when the browser reports the frame to
// be of the first page's origin (docs/architecture.md, "What the host trusts").
//
// Each frame's script world is one page of the script core. A request travels as a prompt()
// whose text is the marker and whose default value is "VERB TOKEN [JSON]"; the host answers
// in the prompt's result. What the native side sends later waits in the host: the host only wakes
// the view's main frame, which fetches it, and wakes its frames that have something waiting.
(function () {
    'use strict';
    // Everything the bridge uses later is taken now, before any page script runs, so that nothing a
    // page defines or replaces afterwards (a global such as `length`, a prototype's method, JSON)
    // changes what it does. Methods are applied to their object, never looked up on it.
    const global = globalThis;
    const {Error, TypeError, ErrorEvent, console, Map, WeakMap, WeakRef, FinalizationRegistry, Promise, Date, Uint8Array,
           ArrayBuffer} = global;
    const prompt = global.prompt;
    const apply = Reflect.apply;
    const uncurry = (fn) => (target, ...args) => apply(fn, target, args);
    const getterOf = (proto, name) => uncurry(Object.getOwnPropertyDescriptor(proto, name).get);
    // A getter of the window's own or of one of its prototypes, as the engine places it.
    const windowGetter = (name) => {
        for (let at = global; at !== null; at = Object.getPrototypeOf(at))
            if (Object.getOwnPropertyDescriptor(at, name))
                return getterOf(at, name);
        return () => undefined;
    };
    const isClosed = windowGetter('closed');
    const parse = JSON.parse;
    const defineProperty = Object.defineProperty;
    const keys = Object.keys;
    const freeze = Object.freeze;
    const setPrototypeOf = Object.setPrototypeOf;
    const hasOwn = uncurry(Object.prototype.hasOwnProperty);
    const isArray = Array.isArray;
    const push = uncurry(Array.prototype.push);
    const pop = uncurry(Array.prototype.pop);
    const unshift = uncurry(Array.prototype.unshift);
    const splice = uncurry(Array.prototype.splice);
    const includes = uncurry(Array.prototype.includes);
    const indexOf = uncurry(Array.prototype.indexOf);
    const slice = uncurry(String.prototype.slice);
    const startsWith = uncurry(String.prototype.startsWith);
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
    const detailOf = getterOf(CustomEvent.prototype, 'detail');
    // The value of an object's own key: what an answer lacks is never read from a prototype.
    const own = (object, key) => (hasOwn(object, key) ? object[key] : undefined);

    // Arrays of the bridge's own: no accessor a page puts on Array.prototype sees what they hold.
    const list = () => setPrototypeOf([], null);
    const location = global.location; // unforgeable: no page script can replace it
    const isTop = global === top;

    // A child frame of no address of its own (about:blank, srcdoc) gets no objects, whenever it is
    // made: its parent's objects are there for it (parent.ZuvEvazedazo).
    if (!isTop && location.protocol === 'about:')
        return;

    // The configuration, answered only to a frame the browser reports of the first page's origin;
    // nothing when the browser keeps this frame from prompting (sandboxed without "allow-modals").
    // A page that replaced this window's prompt before this script ran answers itself, and learns
    // only that a frame asked.
    let config;
    try {
        const hello = apply(prompt, global, ['ZuvEvazedazo bridge', isTop ? 'hello top' : 'hello frame']);
        if (typeof hello !== 'string')
            return;
        config = parse(hello);
    } catch (error) {
        return;
    }
    const token = toText(own(config, 'token'));
    const marker = toText(own(config, 'marker'));
    const leavingAddress = toText(own(config, 'leaving'));
    const wakeName = toText(own(config, 'wake'));
    const names = own(config, 'names');
    if (!isArray(names))
        return;

    const maxDepth = 100; // the script core refuses deeper values
    // Values a call's arguments may hold, every level counted: an array or object is walked only
    // when its items fit in what is left, so that a huge or sparse array, or one that holds the
    // same child many times over, is refused before it is walked.
    const mostValues = 1000000;
    // The stream from the native side: the last item this frame ran, and the last it told of.
    let ran = 0;
    let acknowledged = 0;
    const ackEvery = 256; // items sent to a page that makes no request are acknowledged in batches

    // Requests go as JSON text the bridge writes itself, so that no toJSON or accessor a page
    // defines takes part. The channel carries text; NULs and lone surrogates survive it only
    // escaped, so the text is pure ASCII. Its own exec and flags, so that the replacement reads none
    // of RegExp.prototype's.
    const escaped = /[\u0000-\u001f"\\\u007f-\uffff]/g;
    defineProperty(escaped, 'exec', {value: regExpExec});
    defineProperty(escaped, 'global', {value: true});
    defineProperty(escaped, 'unicode', {value: false});
    const escapeChar = (c) => '\\u' + slice('000' + numberText(charCodeAt(c, 0), 16), -4);
    const quote = (text) => '"' + regExpReplace(escaped, text, escapeChar) + '"';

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
        // A frame's document goes (the frame removed or sent elsewhere): the host closes its realm
        // shortly, once the calls of its unload handlers are in. The host sees the main frame's
        // new document itself, and a view that closes sends nothing.
        if (!isTop)
            beacon('gone', '');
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
        const answer = apply(prompt, global, [marker, verb + ' ' + token + ' ' + json]);
        return typeof answer === 'string' ? parse(answer) : undefined;
    }

    // `fields` is the JSON text of the request's own fields, "op" first.
    function request(fields, verb = 'call') {
        const json = '{' + fields + ',"a":' + ran + ',"r":' + received + '}';
        acknowledged = ran;
        // The answer's items must find room on the stack to run; a page at its own limit gets the
        // RangeError here, before anything is sent, and nothing is lost.
        headroom(answerDepth);
        if (leaving)
            return sendLeaving(fields, json);
        const answer = exchange(verb, json);
        if (answer === undefined) {
            if (dismissing)
                return sendLeaving(fields, json);
            throw new Error('the host did not answer');
        }
        const value = decode(own(answer, 'v'));
        if (own(answer, 'g') === 1)
            collect();
        receive(answer);
        const error = own(answer, 'e');
        if (typeof error === 'string')
            throw new Error(error);
        return own(answer, 'w') === undefined ? value : own(answer, 'w');
    }

    // While the page leaves, a call of a member goes as a beacon, which the browser still sends:
    // the host runs it, and the page does not wait for its answer.
    function sendLeaving(fields, json) {
        // What the page ran is told by its next request, if it stays; a page that goes owes nothing.
        if (startsWith(fields, '"op":"ack"'))
            return undefined;
        if (!startsWith(fields, '"op":"call"') && !startsWith(fields, '"op":"release"'))
            throw new Error('the page is leaving: only members of objects it holds can be called');
        if (!beacon('call', json))
            throw new Error(isClosed(global) ? 'the frame is gone: its objects can no longer be called'
                                             : 'the page is leaving: the call is too large to send');
        return undefined;
    }

    function beacon(verb, json) {
        try {
            return apply(sendBeacon, navigator, [leavingAddress + token + '/' + verb + '?' + encodeURIComponent(json)]);
        } catch (error) {
            return false;
        }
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
        for (let i = 0; i < pending.size(); ++i) {
            const entry = pending.at(i);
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
    const dropped = list();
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
        let text = '';
        for (let i = 0; i < ids.length; ++i)
            text += (i ? ',' : '') + ids[i];
        try {
            request('"op":"release","ids":[' + text + ']');
        } catch (error) {
            // The page is going: the native side lets go of everything anyway.
        }
    }

    // Asked by the native side when a budget is full, which may be of objects the page has dropped:
    // their drops run after this task and are told with the next request. A large buffer made and
    // let go of at once has the engine collect (it counts memory held outside its heap), with no
    // function a page could call. Once a task, since a second collection before the drops have
    // run frees nothing more (nor do objects made in this task).
    let collected = false;
    function collect() {
        if (collected)
            return;
        collected = true;
        try {
            new ArrayBuffer(96 * 1024 * 1024);
        } catch (error) {
            // no room for it: the engine collects on its own
        }
        setTimeout(() => {
            collected = false;
        });
    }

    function method(id, member, name) {
        // Named, so that stacks and the console show the member.
        return {
            [name](...args) {
                return request('"op":"call","obj":' + id + ',"m":' + member + ',"args":' + encodeArguments(args));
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
                defineProperty(object, name, {get: () => request('"op":"get","obj":' + id + ',"m":' + member),
                                              enumerable: true});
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
            const piece = exchange('call', '{"op":"bytes","id":' + value.id + ',"at":' + at + '}');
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

    // The arguments as the JSON text of an array.
    function encodeArguments(args) {
        const walk = {ancestors: list(), left: mostValues};
        let text = '[';
        for (let i = 0; i < args.length; ++i)
            text += (i ? ',' : '') + encode(args[i], walk);
        return text + ']';
    }

    // A Date's time, read by the engine's own check of what the value is: undefined for anything
    // else, whatever a page makes `instanceof Date` say.
    function timeOf(value) {
        try {
            return {msecs: apply(getTime, value, [])};
        } catch (error) {
            return undefined;
        }
    }

    // The JSON text of one value. `walk` holds the arrays and objects above `value`, to refuse
    // cycles and depth, and how many more values the arguments may hold.
    function encode(value, walk) {
        const ancestors = walk.ancestors;
        if (ancestors.length > maxDepth)
            throw new TypeError('argument nested more than ' + maxDepth + ' deep');
        if (--walk.left < 0)
            throw new TypeError('arguments holding more than ' + mostValues + ' values cannot be passed');
        switch (typeof value) {
        case 'undefined':
            return '{"$":"u"}';
        case 'boolean':
            return value ? 'true' : 'false';
        case 'string':
            return quote(value);
        case 'number':
            return isFinite(value) ? numberText(value) : '{"$":"num","v":' + quote(toText(value)) + '}';
        case 'function':
            return '{"$":"f","id":' + fnId(value) + '}';
        case 'object':
            break;
        default:
            throw new TypeError('a ' + typeof value + ' cannot be passed');
        }
        if (value === null)
            return 'null';
        const objectId = weakGet(objectIds, value);
        if (objectId !== undefined)
            return '{"$":"n","id":' + objectId + '}';
        const date = timeOf(value);
        if (date !== undefined) {
            if (!isFinite(date.msecs))
                throw new TypeError('an invalid Date cannot be passed');
            return '{"$":"d","v":' + numberText(date.msecs) + '}';
        }
        if (includes(ancestors, value))
            throw new TypeError('a cyclic argument cannot be passed');
        const array = isArray(value);
        const keyList = array ? null : keys(value);
        if ((array ? value.length : keyList.length) > walk.left)
            throw new TypeError('arguments holding more than ' + mostValues + ' values cannot be passed');
        push(ancestors, value);
        try {
            let text = '';
            if (array) {
                for (let i = 0; i < value.length; ++i)
                    text += (i ? ',' : '') + encode(value[i], walk);
                return '[' + text + ']';
            }
            for (let i = 0; i < keyList.length; ++i) {
                const key = keyList[i];
                text += (i ? ',' : '') + quote(key) + ':' + encode(value[key], walk);
            }
            return '{"$":"o","v":{' + text + '}}';
        } finally {
            pop(ancestors);
        }
    }

    // Defined, not assigned: no setter of a prototype takes an item or a key such as "__proto__".
    const put = (target, key, value) =>
        defineProperty(target, key, {value, writable: true, enumerable: true, configurable: true});

    function decode(value) {
        if (value === null || typeof value !== 'object')
            return value;
        if (isArray(value)) {
            const items = [];
            for (let i = 0; i < value.length; ++i)
                put(items, i, decode(value[i]));
            return items;
        }
        switch (own(value, '$')) {
        case 'num':
            return toNumber(value.v);
        case 'd':
            return new Date(decode(value.v));
        case 'o': {
            const object = {};
            const names = keys(value.v);
            for (let i = 0; i < names.length; ++i)
                put(object, names[i], decode(value.v[names[i]]));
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
    // [number, item], received and not yet run: a queue of the bridge's own, whose every step costs
    // the same however long it is (the array methods have no fast way on an array of no prototype).
    const pending = {
        items: list(),
        head: 0,
        size() {
            return this.items.length - this.head;
        },
        at(i) {
            return this.items[this.head + i];
        },
        push(entry) {
            this.items[this.items.length] = entry;
        },
        shift() {
            const entry = this.items[this.head];
            this.items[this.head++] = undefined;
            if (this.head === this.items.length) {
                this.items.length = 0;
                this.head = 0;
            }
            return entry;
        },
        unshift(entry) {
            if (this.head > 0)
                this.items[--this.head] = entry;
            else
                unshift(this.items, entry);
        },
    };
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
            request('"op":"ack"');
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
                const waiting = pending.size() ? pending.at(number - pending.at(0)[0]) : undefined;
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
            while (pending.size() && !isCall(pending.at(0)[1])) {
                ran = pending.at(0)[0];
                runItem(pending.shift()[1]);
            }
            // The loop that runs the item now running runs what was sent before this call after it.
            if (pending.size() && !(pending.at(0)[0] >= own(message, 'f')))
                return;
        }
        while (pending.size()) {
            const entry = pending.shift();
            ran = entry[0];
            ++running;
            try {
                runItem(entry[1]);
            } catch (error) {
                // No room left on the stack to start it: it waits for the loop below this one, once
                // the page's own call has thrown the RangeError.
                pending.unshift(entry);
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

    // What waits for this realm, fetched. While an item runs, the loop that runs it takes what
    // comes next. With `others`, the host also names the other realms of the view that have
    // something waiting, and the frames below are woken: all that the main frame reaches, and
    // those below a frame reached only by a post.
    function fetchWaiting(others) {
        if (leaving || running > 0)
            return;
        // What it fetched is told once it ran, so that the bytes it ran are let go.
        if (!others) {
            request('"op":"ack"');
            if (ran > acknowledged)
                request('"op":"ack"');
            return;
        }
        const tokens = request('"op":"ack"', 'wake');
        if (ran > acknowledged)
            request('"op":"ack"');
        if (!isArray(tokens) || !tokens.length)
            return;
        if (isTop)
            wakeFrames(tokens);
        else
            wakeBelow(global, copy(tokens));
    }

    function copy(items) {
        const out = list();
        for (let i = 0; i < items.length; ++i)
            push(out, toText(items[i]));
        return out;
    }

    // The realms of `tokens`, looked for in the frames below: a frame of this origin is reached
    // through its window, by the name the host gave the bridge (`config.wake`); one out of reach (of
    // another origin, or of this one with document.domain set on one side only) is looked into for
    // frames below it, and is posted a wake that names nothing, since whoever receives it may be of
    // any origin. Those found nowhere, with no frame out of reach, are gone: the host is told.
    function wakeFrames(tokens) {
        const missing = copy(tokens);
        const outOfReach = wakeBelow(global, missing);
        if (missing.length && !outOfReach) {
            let text = '';
            for (let i = 0; i < missing.length; ++i)
                text += (i ? ',' : '') + quote(missing[i]);
            request('"op":"ack","lost":[' + text + ']', 'lost');
        }
    }

    // Wakes the frames below `win` whose tokens are in `missing`, taking them out of it; answers
    // whether a frame was out of reach.
    function wakeBelow(win, missing) {
        let outOfReach = false;
        for (let i = 0; missing.length; ++i) {
            let child;
            try {
                child = win[i];
            } catch (error) {
                // past the last frame of a window out of reach
            }
            if (child === undefined)
                break;
            let handler;
            try {
                handler = child[wakeName];
            } catch (error) {
                child.postMessage('ZuvEvazedazo wake', '*');
                outOfReach = true;
            }
            if (typeof handler === 'function') {
                const at = indexOf(missing, handler());
                if (at >= 0)
                    splice(missing, at, 1);
            }
            if (wakeBelow(child, missing))
                outOfReach = true;
        }
        return outOfReach;
    }

    // The frame's realm is open; a new document in the main frame ends the earlier ones of this
    // view.
    const root = {};
    for (let i = 0; i < names.length; ++i) {
        const name = toText(names[i]);
        let bound;
        defineProperty(root, name, {
            enumerable: true,
            get() {
                if (bound === undefined)
                    bound = request('"op":"bind","name":' + quote(name));
                return bound;
            },
        });
    }
    freeze(root);
    defineProperty(global, 'ZuvEvazedazo', {value: root});
    // Tells a page whether anybody watches it: run headless, a page closes when it is done.
    defineProperty(global, 'ZuvEvazedazoHost', {value: freeze({headless: own(config, 'headless') === true})});
    // What the host sends the main frame's realm comes as an event of a type only this bridge knows,
    // from the frame's isolated world, where the host's script checked the document's origin: the
    // items for this realm, and the other realms of the view that have something waiting.
    if (isTop) {
        listen(global, 'ZuvEvazedazo ' + token, (event) => {
            stopEvent(event);
            let message;
            try {
                message = parse(toText(detailOf(event)));
            } catch (error) {
                return;
            }
            if (leaving)
                return;
            receive(message);
            // "k": much waits for this page, so what it ran is told at once.
            if (ran - acknowledged >= ackEvery || (ran > acknowledged && own(message, 'k') === 1))
                request('"op":"ack"');
            const others = own(message, 'w');
            if (isArray(others) && others.length)
                wakeFrames(others);
        }, true);
    }
    // How the main frame wakes this one: the answer is this frame's token, which tells it found.
    defineProperty(global, wakeName, {
        value: () => {
            fetchWaiting();
            return token;
        },
    });
    // A wake posted through a frame of another origin: fetched in a task of its own.
    listen(global, 'message', (event) => {
        if (messageData(event) !== 'ZuvEvazedazo wake')
            return;
        stopEvent(event);
        fetchWaiting(true);
    }, true);
})();
