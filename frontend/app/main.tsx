import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { getCurrentWindow, markReady } from '../host';
import { Root } from './Root';
import './base.css';

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}

// Until the application frame takes over closing (with its save), a close
// request simply closes the window.
void getCurrentWindow().onCloseRequested(() => {
  void getCurrentWindow().destroy();
});
void markReady();
