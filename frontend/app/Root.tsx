// The page's root: the mount point of the application frame.
export function Root() {
  return <div className="app-root" data-testid="app-root" />;
}
