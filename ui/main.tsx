import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { RootView } from './screens/RootView';
import './styles.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <RootView />
  </StrictMode>,
);
