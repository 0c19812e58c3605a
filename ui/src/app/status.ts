// The core's status answer, as the screens read it.
export type TorState = { state: 'off' | 'starting' | 'ready' | 'failed'; progress?: number; message?: string };

export type AppStatus = {
  has_wallet: boolean;
  unlocked: boolean;
  network: string | null;
  server: string | null;
  explorer: string | null;
  tor: TorState;
  fiat: string;
  language: string | null;
  show_blocks: boolean;
  unit: string;
  auto_update: boolean | null;
  ramp: boolean;
  touch_id: boolean | null;
  mac?: { tray: boolean; notify: boolean; sound: boolean; widget: boolean; widget_amounts: boolean };
};
