// Waiting in a node test for what another process does: a condition polled until it holds or a
// deadline passes, so that a test that never sees it fails with its message instead of hanging.

// Resolves with the first truthy value of `holds()` (which may be async); rejects with "`what`
// within `ms` ms" once the deadline has passed. `what` may be a function, for a message that tells
// what was seen instead.
export async function until(holds, what, { ms = 10000, every = 50 } = {}) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await holds();
    if (value) return value;
    if (Date.now() >= end) {
      const text = typeof what === 'function' ? await what() : what;
      throw new Error(`no ${text} within ${ms} ms`);
    }
    await new Promise((r) => setTimeout(r, every));
  }
}
