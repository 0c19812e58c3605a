// What every small view of the settings sheet gets from the sheet: its busy flag, the shared
// error line and the runner that sets both around an action.
import type { FormEvent } from 'react';

export type RunAction = (action: () => Promise<unknown>, e?: FormEvent) => Promise<void>;

export type ViewProps = { busy: boolean; error: string; runAction: RunAction };

// The core's minimum for a vault password; shorter ones are not sent at all.
export const PASSWORD_MIN = 8;

export const passwordReady = (password: string) => password.length >= PASSWORD_MIN;
