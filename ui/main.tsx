import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { startBoot } from './core/boot';
import { testHooksWanted } from './core/test_hooks_switch';
import { RootView } from './screens/RootView';
import './styles.css';

// The host is asked for the settings and the language files before anything is drawn.
startBoot();

function render(): void {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <RootView />
    </StrictMode>,
  );
}

// The hooks reach into every part of the page, so they load only for the tests that asked, and
// before the first render so that a test finds them as soon as it sees the window.
if (testHooksWanted()) {
  void import('./test_hooks')
    .then(({ exposeTestHooks }) => exposeTestHooks())
    .catch((error) => console.error('test hooks', error))
    .finally(render);
} else {
  render();
}
