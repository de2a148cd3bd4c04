import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { RootView } from './screens/RootView';
import { exposeTestHooks } from './test_hooks';
import './styles.css';

exposeTestHooks();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <RootView />
  </StrictMode>,
);
