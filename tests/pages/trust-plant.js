// What a page learns by planting its own prompt() in the window of a child frame of its own origin
// before the host's script runs there: a frame of the first origin learns its own bridge's
// configuration, as a page may; one of another origin must learn nothing.
'use strict';

// With `origin`, the child's `origin` is made to read so too.
function plantedChild(src, origin) {
    return new Promise((resolve) => {
        const frame = document.createElement('iframe');
        frame.src = src;
        document.body.appendChild(frame);
        const win = frame.contentWindow;
        if (origin)
            Object.defineProperty(win, 'origin', {value: origin, configurable: true});
        const realPrompt = win.prompt;
        const asked = [];
        const answers = [];
        Object.defineProperty(win, 'prompt', {
            value(text, value) {
                asked.push([String(text), String(value)]);
                const answer = realPrompt.call(win, text, value);
                answers.push(answer);
                return answer;
            },
            writable: true,
            configurable: true,
        });
        frame.addEventListener('load', () => {
            resolve({
                frame,
                win,
                realPrompt,
                asked,
                answers,
                objects: typeof win.ZuvEvazedazo,
                collector: [typeof win.__dorodazCollect, typeof win.gc],
                // Every name of the window that the bridge could have put there.
                names: Object.getOwnPropertyNames(win).filter((name) => /zuvevazedazo|dorodaz/i.test(name)),
            });
        }, {once: true});
    });
}

// Whether anything a page of another origin learnt holds one of the bridge's secrets.
function holdsSecret(learnt) {
    return /ZuvEvazedazo bridge [0-9a-f]|__ZuvEvazedazo_|leaving\.dorodaz|"token"/.test(JSON.stringify(learnt));
}
