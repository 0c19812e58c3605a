// Calls one core command with its named arguments. Resolves with the JSON result and rejects with
// the core's text (or the shell's own when the call cannot be dispatched).
import { shell } from './shell';

export function invokeCommand<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!shell) return Promise.reject('Tarnovell läuft hier ohne seinen Kern');
  return shell.invoke(cmd, args) as Promise<T>;
}
