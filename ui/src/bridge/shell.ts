// The interface our shell injects into the page before its scripts run. Only this folder talks
// to it.
type ShellEvent = { event: string; payload: unknown };
export type Shell = {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (e: ShellEvent) => void): Promise<() => void>;
};

declare global {
  interface Window {
    __TARNOVELL__?: Shell;
  }
}

export const shell: Shell | null = (typeof window !== 'undefined' && window.__TARNOVELL__) || null;

// Desktop mode: inside our shell and without touch input. Only then does the page send its
// state to the menus and tray, hear the core's events and show native menus.
export const macMode: boolean =
  shell !== null && (typeof navigator === 'undefined' || (navigator.maxTouchPoints ?? 0) === 0);

// A shell operation ("window.inner_size", …); fails outside the shell.
// T is what the shell answers for the operation.
export function shellOp<T = unknown>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!shell) return Promise.reject(new Error('no shell'));
  return shell.invoke(`shell:${op}`, args) as Promise<T>;
}
