import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { markReady } from '../host';
import { exposeAlbumViewUnderAutomation } from './automationView';
import { Root } from './Root';
import { wireProviders } from './wiring';
import './base.css';
import './frame.css';
import './chrome.css';

wireProviders();
const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}
exposeAlbumViewUnderAutomation();
void markReady();
