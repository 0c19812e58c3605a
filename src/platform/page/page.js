// Shows the core's events as they arrive; nothing else works without the front-end.
const shell = window.__TARNOVELL__;
const list = document.getElementById('events');
const seen = [];
window.tarnovellEvents = seen;

function show(name, payload) {
  seen.push({ name, payload });
  const item = document.createElement('li');
  item.textContent = payload == null ? name : `${name}: ${String(payload).slice(0, 120)}`;
  list.append(item);
}

if (shell) {
  for (const name of ['menu', 'locked', 'opened', 'psbt-dropped', 'drop-unknown']) {
    shell.listen(name, (e) => show(name, e.payload)).catch(() => {});
  }
  shell.invoke('take_opened', {}).then((link) => { if (link) show('opened', link); }).catch(() => {});
}
