// The design is drawn for a 520 × 860 window and scales up with it; from 900 logical pixels on,
// the home screen gets its side column ("wide").
import { innerSize, scaleFactor, setZoom } from '../bridge/native';
import { macMode } from '../bridge/shell';

let wide = false;
const watchers = new Set<(wide: boolean) => void>();

export function isWide(): boolean {
  return wide;
}

export function onWideChange(fn: (wide: boolean) => void): () => void {
  watchers.add(fn);
  return () => watchers.delete(fn);
}

export function zoomFor(width: number, height: number): { wide: boolean; zoom: number } {
  const isWideNow = width >= 900;
  const s = isWideNow ? width / 900 : width / 520;
  const zoom = Math.min(1.8, Math.max(1, Math.min(s, height / 860)));
  return { wide: isWideNow, zoom: Math.round(zoom * 100) / 100 };
}

export function startZoom(): void {
  if (!macMode) return;
  let zoom = 1;
  const update = async () => {
    try {
      const [size, scale] = await Promise.all([innerSize(), scaleFactor()]);
      const next = zoomFor(size.width / scale, size.height / scale);
      if (next.wide !== wide) {
        wide = next.wide;
        document.documentElement.classList.toggle('wide', wide);
        watchers.forEach((fn) => fn(wide));
      }
      if (next.zoom !== zoom) {
        zoom = next.zoom;
        await setZoom(zoom);
      }
    } catch {
      // Unscaled is fine.
    }
  };
  update();
  window.addEventListener('resize', update);
  window.matchMedia('(resolution: 1dppx)').addEventListener?.('change', update);
}
