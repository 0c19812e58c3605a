// The front-end in the real window: it runs under the page's policy, finds itself inside the
// shell, loads its fonts from the embedded files, and never leaves the user on an empty page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './harness.mjs';

let app;
before(async () => {
  // A German desktop; no language has been chosen in Tarnovell yet.
  app = await launch({ LANGUAGE: 'de', LANG: 'de_DE.UTF-8' });
  await app.ready();
});
after(async () => app && app.close());

test('the page renders a screen, or the reason it cannot and a retry', async () => {
  const text = () => app.driver.executeScript("return document.getElementById('root').innerText");
  await app.driver.wait(async () => (await text()).trim() !== '', 10000);
  const shown = await text();
  const screen = /Neue Wallet erstellen|Create new wallet|Entsperren|Unlock/.test(shown);
  const failed = /Erneut versuchen|Try again/.test(shown);
  assert.ok(screen || failed, shown);
  if (failed) {
    // The retry asks the core again and keeps the page usable.
    const before = await app.driver.executeScript(
      "return [...document.querySelectorAll('button')].filter((b) => /Erneut versuchen|Try again/.test(b.textContent)).length");
    assert.equal(before, 1);
  }
});

test('on a first start the page speaks the desktop\'s language', async () => {
  assert.equal(await app.driver.executeScript('return navigator.language'), 'de');
  assert.equal(await app.driver.executeScript('return document.documentElement.lang'), 'de');
});

test('inside the shell, with its fonts from the embedded files', async () => {
  assert.match(await app.driver.executeScript('return document.documentElement.className'), /\bmac-app\b/);
  const fonts = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     Promise.all([document.fonts.load('900 40px "Archivo Variable"'), document.fonts.load('13px "JetBrains Mono Variable"')])
       .then(() => {
         const loaded = (family) => [...document.fonts].some((f) => f.family.replace(/"/g, '') === family && f.status === 'loaded');
         done([loaded('Archivo Variable'), loaded('JetBrains Mono Variable'),
               [...document.fonts].filter((f) => f.status === 'error').length]);
       });`);
  assert.deepEqual(fonts, [true, true, 0]);
  const theme = await app.driver.executeScript('return document.documentElement.dataset.theme');
  assert.ok(theme === 'dark' || theme === 'light', theme);
});
