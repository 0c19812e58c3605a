// Start of the page: the bridge, the theme, the zoom rule, then the root.
import '@fontsource-variable/archivo/wdth.css';
import '@fontsource-variable/jetbrains-mono/wght.css';
import './style/index.css';
import { createRoot } from 'react-dom/client';
import { startBridge } from './bridge/events';
import { startTheme } from './app/theme';
import { startZoom } from './app/zoom';
import { Root } from './app/Root';

startBridge();
startTheme();
startZoom();
createRoot(document.getElementById('root')!).render(<Root />);
