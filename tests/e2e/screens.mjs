// Small steps of a user in the front-end, through WebDriver's real pointer and key input: find a
// button by its text, type into a labelled field, wait for a text, keep a screenshot.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';

// The independent BIP-39 and BIP-32 implementations the tests check the core against.
const oracle = createRequire(new URL('../oracle/package.json', import.meta.url));
export const bip39 = await import(oracle.resolve('@scure/bip39'));
export const { wordlist: english } = await import(oracle.resolve('@scure/bip39/wordlists/english.js'));
export const { HDKey } = await import(oracle.resolve('@scure/bip32'));

export function screens(app) {
  const { driver } = app;
  const rootText = () => driver.executeScript("return document.getElementById('root').textContent");

  const s = {
    rootText,
    async waitText(pattern, ms = 15000) {
      try {
        await driver.wait(async () => pattern.test(await rootText()), ms);
      } catch {
        throw new Error(`no ${pattern} in:\n${await rootText()}`);
      }
    },
    // The enabled or disabled button whose visible text (or label) is exactly `text`.
    async button(text) {
      const el = await driver.executeScript(
        `const want = arguments[0];
         const all = [...document.querySelectorAll('button')].filter((b) =>
           b.textContent.trim() === want || b.getAttribute('aria-label') === want);
         return all.find((b) => b.getClientRects().length > 0) || all[0] || null;`,
        text);
      if (!el) throw new Error(`no button "${text}" in:\n${await rootText()}`);
      return el;
    },
    async click(text) {
      await s.clickFound(() => s.button(text), `"${text}"`);
    },
    // Clicks what `find` answers once it is enabled and has stood still for two frames, finding
    // it again while a sheet still rises or the page draws it anew.
    async clickFound(find, what) {
      const end = Date.now() + 10000;
      for (;;) {
        const el = await find();
        await driver.wait(() => el.isEnabled(), 10000, `${what} stays disabled`);
        // Where the element stands for two frames running: a click aimed while a sheet's content
        // still arrives and moves it lands beside it.
        await driver.executeAsyncScript(
          `const [b, done] = arguments, end = performance.now() + 2000;
           let last = '';
           const look = () => {
             const r = b.getBoundingClientRect(), now = [r.x, r.y, r.width, r.height].join();
             if (now === last || performance.now() > end) return done();
             last = now;
             requestAnimationFrame(() => requestAnimationFrame(look));
           };
           look();`,
          el).catch(() => {});
        try {
          await el.click();
          return;
        } catch (e) {
          // A sheet still sliding in, or the element drawn anew meanwhile: the element as it is now.
          const passing = ['ElementNotInteractableError', 'ElementClickInterceptedError',
            'StaleElementReferenceError'].includes(e.name);
          if (!passing || Date.now() > end) throw e;
          await new Promise((r) => setTimeout(r, 200));
        }
      }
    },
    async enabled(text) {
      return (await s.button(text)).isEnabled();
    },
    // The input of the field labelled `label`, cleared and typed into key by key.
    async type(label, text) {
      const el = await driver.executeScript(
        `const l = [...document.querySelectorAll('label')].find((x) => x.textContent.trim() === arguments[0]);
         return l ? document.getElementById(l.htmlFor) : null;`,
        label);
      if (!el) throw new Error(`no field "${label}"`);
      await driver.executeScript(
        `const i = arguments[0];
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(i, '');
         i.dispatchEvent(new Event('input', { bubbles: true }));`,
        el);
      await el.sendKeys(text);
      return el;
    },
    // The page's clock moved on: Date.now() runs `ms` ahead from now on, then the window gains
    // the focus, which makes the idle check look at once.
    async advanceClock(ms) {
      await driver.executeScript(
        `if (!window.__e2eClock) {
           const real = Date.now.bind(Date);
           window.__e2eClock = { offset: 0 };
           Date.now = () => real() + window.__e2eClock.offset;
         }
         window.__e2eClock.offset += arguments[0];
         window.dispatchEvent(new Event('focus'));`,
        ms);
    },
    // Saved beside the test's other output, for a person to look at.
    async screenshot(name) {
      const dir = process.env.TARNOVELL_E2E_ARTIFACTS;
      if (!dir) return;
      mkdirSync(dir, { recursive: true });
      // Once the transitions (the strength meter's among them) have run and the page has drawn.
      await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const frame = () => requestAnimationFrame(() => requestAnimationFrame(() => done()));
         Promise.all(document.getAnimations().filter((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity)
           .map((a) => a.finished.catch(() => {}))).then(frame);`);
      app.windowShot(join(dir, `${name}.png`));
    },
    // Presses the refresh button `label` until the page shows `found` (a pattern of its text, or
    // an async test of the page); the core answers a sync within 10 s of the last one from
    // memory, so the button is pressed again after that.
    async refreshUntil(found, label = 'Aktualisieren') {
      const shown = typeof found === 'function' ? found : async () => found.test(await rootText());
      const end = Date.now() + 60000;
      while (Date.now() < end) {
        await s.click(label);
        if (await driver.wait(shown, 11000).then(() => true, () => false)) return;
      }
      throw new Error(`no ${found} in:\n${await rootText()}`);
    },
    // The title of the sheet shown, or null.
    sheetTitle: () => driver.executeScript("return document.querySelector('.sheet h2')?.textContent ?? null"),
    // Waits for the sheet titled `title` and for it to finish rising (0.32 s): a click while it
    // rises lands where its button was.
    async sheetOpen(title, ms = 10000) {
      await driver.wait(async () => (await s.sheetTitle()) === title, ms, `no sheet "${title}"`);
      await driver.wait(() => driver.executeScript(
        "return !document.getAnimations().some((a) => a.playState === 'running' && a.effect?.target?.closest?.('.sheet, .backdrop'))"), 5000);
    },
    sheetClosed: () => driver.wait(async () => (await s.sheetTitle()) === null, 10000, 'the sheet stays open'),
    // Clicks a menu entry by its label (the detail beside it may change).
    async entry(label) {
      await s.clickFound(async () => {
        const el = await driver.executeScript(
          `return [...document.querySelectorAll('.menu button.entry')].find((b) => b.firstElementChild?.textContent === arguments[0]) ?? null`,
          label);
        if (!el) throw new Error(`no entry "${label}" in:\n${await rootText()}`);
        return el;
      }, `the entry "${label}"`);
    },
    // The window at a size, and the page laid out for it (its viewport follows the window).
    async resize({ width, height }) {
      const win = driver.manage().window();
      await win.setRect({ width, height });
      let seen;
      await driver.wait(async () => {
        const r = await win.getRect();
        seen = [r.width, r.height, ...(await driver.executeScript('return [window.innerWidth, window.innerHeight]'))];
        // At its smallest the window is as wide as its menu bar (421 px in German).
        return r.width >= width && r.width <= width + 40 && r.height === height;
      }, 5000).catch(() => {
        throw new Error(`the window did not take ${width}×${height}: ${seen}`);
      });
    },
    async setTheme(theme) {
      await driver.executeScript('document.documentElement.dataset.theme = arguments[0]', theme);
    },
  };
  return s;
}

// The fingerprint and account key (m/84'/coin'/0') that a phrase gives, by the oracle.
export function keysOf(words, coinType = 1) {
  const master = HDKey.fromMasterSeed(bip39.mnemonicToSeedSync(words.join(' '), ''),
    { private: 0x04358394, public: 0x043587cf });
  return {
    fingerprint: master.fingerprint.toString(16).padStart(8, '0'),
    xpub: master.derive(`m/84'/${coinType}'/0'`).publicExtendedKey,
  };
}
