// The sample plug-in's script, shown by its start page.
document.addEventListener('DOMContentLoaded', () => {
    document.body.dataset.plugin = 'sample';
});
