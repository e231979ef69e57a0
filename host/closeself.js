// Run in a view's main frame before its own scripts, with __CLOSE_MARKER__ replaced. The browser
// ignores close() from a page that has navigated; the host closes the page however it got there,
// so the call goes to the host.
(function () {
    'use strict';
    const prompt = self.prompt;
    const apply = Reflect.apply;
    const marker = __CLOSE_MARKER__;
    self.close = {
        close() {
            apply(prompt, self, [marker, '']);
        },
    }.close;
})();
