// The ways into the home screen besides its buttons: menu and tray items, Ctrl+K and "/", a
// PSBT dropped on the window and the payment links the application was opened with. A dropped
// file or a link never replaces an open sheet.
import { useEffect } from 'react';
import { onAppEvent } from '../bridge/events';
import { useLatestAnswer } from '../bridge/latest-answer';
import { takeOpened } from '../bridge/mac-ui';
import { t } from '../i18n/lang';
import { useCurrent } from '../components/use-current';
import { useToast } from '../components/Toasts';

type Handlers = {
  sheetOpen: { readonly current: unknown };
  onMenu: (id: string) => void;
  openAsk: () => void;
  openPsbt: (text: string) => void;
  openLink: (link: string) => void;
};

export function useWindowEvents(handlers: Handlers) {
  const toast = useToast();
  const answers = useLatestAnswer();
  // Listeners are set once; each event reaches the handlers of the latest render.
  const latest = useCurrent(handlers);

  useEffect(() => onAppEvent('menu', (id) => latest.current.onMenu(String(id))), [latest]);

  // Ctrl+K anywhere and "/" outside text fields open the command sheet.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as HTMLElement | null;
      const typing = !!target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
      const ctrlK = (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'k';
      const slash = e.key === '/' && !e.ctrlKey && !e.metaKey && !e.altKey && !typing;
      if (!ctrlK && !slash) return;
      if (slash && latest.current.sheetOpen.current) return;
      e.preventDefault();
      latest.current.openAsk();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [latest]);

  useEffect(
    () =>
      onAppEvent('psbt-dropped', (text) => {
        if (latest.current.sheetOpen.current) toast(t('Schließe zuerst das offene Fenster, dann die PSBT-Datei erneut hineinziehen.'));
        else latest.current.openPsbt(String(text));
      }),
    [toast, latest],
  );

  useEffect(() => {
    const take = () =>
      answers.shown(takeOpened()).then((link) => {
        if (!link) return;
        if (latest.current.sheetOpen.current)
          toast(t('Zahlungslink ignoriert, weil gerade ein Fenster offen ist. Schließe es und klicke den Link erneut.'));
        else latest.current.openLink(link);
      });
    take();
    return onAppEvent('opened', take);
  }, [toast, answers, latest]);
}
