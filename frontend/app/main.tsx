import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { markReady } from '../host';
import { bindSpreadThumbs } from '../render/spreadImage';
import { exposeAlbumViewUnderAutomation } from './automationView';
import { Root } from './Root';
import './base.css';
import './frame.css';
import './chrome.css';

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}
bindSpreadThumbs();
exposeAlbumViewUnderAutomation();
void markReady();
