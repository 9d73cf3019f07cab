import { Component, type ErrorInfo, type ReactNode } from 'react';
import { translate } from '../shared/translate';

interface State {
  error: unknown;
}

// A render error anywhere below replaces the page with a way back.
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error ?? new Error('unknown') };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('[ErrorBoundary]', error, info.componentStack);
  }

  override render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    const message = error instanceof Error && error.message ? error.message : String(error);
    return (
      <div className="error-boundary" role="alert">
        <h1>{translate('Something went wrong')}</h1>
        <pre>{message}</pre>
        <button type="button" className="btn primary" onClick={() => location.reload()}>
          {translate('Reload the app')}
        </button>
      </div>
    );
  }
}
