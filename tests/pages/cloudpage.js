// What the pages of the local cloud service share: signing in, and the one answer a SyncFolder
// member gives through its function.
'use strict';

async function signIn() {
    const signedIn = new Promise((resolve) => ZuvEvazedazo.Account.addLoginListener(resolve));
    ZuvEvazedazo.Account.login({bizSrc: 'page'});
    await signedIn;
}

function later(member, options) {
    return new Promise((resolve) => ZuvEvazedazo.SyncFolder[member](options, resolve));
}
