// Run in a view's main frame before its own scripts. The browser ignores close() from a page that
// has navigated; the host closes the page however it got there, so the call goes to the host,
// which takes it from a document of the origin the main frame's document has.
(function () {
    'use strict';
    const prompt = self.prompt;
    const apply = Reflect.apply;
    self.close = {
        close() {
            apply(prompt, self, ['ZuvEvazedazo close', '']);
        },
    }.close;
})();
