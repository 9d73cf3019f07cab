import { App } from './App';
import { ErrorBoundary } from './ErrorBoundary';

// The page's root: the application frame behind its error boundary.
export function Root() {
  return (
    <div className="app-root" data-testid="app-root">
      <ErrorBoundary>
        <App />
      </ErrorBoundary>
    </div>
  );
}
